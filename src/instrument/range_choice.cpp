// Range and PGA choice per point, and the calibration entries a plan may use.
#include "instrument/range_choice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "instrument/dc_level.h"
#include "instrument/dft_kernel.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {

std::string combination_name(Combination c) {
  return "range " + std::to_string(c.range) + " pga x" + std::to_string(c.pga);
}

std::string short_number(double value) {
  std::ostringstream text;
  // Six significant digits in the stream's default format, so 16776000 prints as 1.6776e+07 and
  // 1000 as 1000.
  text.precision(6);
  text << value;
  return text.str();
}

bool same_value(double a, double b) {
  // Relative tolerance of 1e-9 of the larger magnitude: 16e6 and 16e6 + 0.01 compare equal (0.01
  // <= 0.016). Two zeros are equal, but zero never equals any nonzero value.
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

CalibrationView::CalibrationView(const SweepPlan& plan, const CalibrationSet* set,
                                 double feedback_ohm, std::vector<std::string>& warnings)
    : plan_(plan), set_(set), feedback_ohm_(feedback_ohm) {
  // Fills both gains' DC parts before the null check below, so a view without a calibration still
  // has DC levels. Index 0 holds PGA 1 and index 1 holds PGA 5, as dc_fraction() and dc_counts()
  // read them.
  for (const int pga : {1, 5}) {
    // The die's temperature is not known here: taken as far from the level's as allowed.
    const DcEstimate dc = dc_estimate(set_, pga, std::numeric_limits<double>::quiet_NaN());
    dc_fraction_[pga == 1 ? 0 : 1] = headroom_dc_counts(dc) / adc_full_scale_counts;
    dc_counts_[pga == 1 ? 0 : 1] = dc.counts;
  }
  // With no set, no warnings are added and entry() returns null for everything, so every
  // correction is nominal.
  if (set_ == nullptr) return;
  // entry() refuses every entry under this same mismatch, so one warning covers all rows.
  if (!same_value(set_->feedback_resistance_ohm, feedback_ohm)) {
    warnings.push_back("the calibration was taken with a " +
                       short_number(set_->feedback_resistance_ohm) +
                       " Ohm feedback resistor and the board has " + short_number(feedback_ohm) +
                       " Ohm: rows are uncalibrated");
  }
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const SweepSegment& s = plan.segments[i];
    const std::vector<const CalibrationEntry*> on_clock = set_->on_clock(s.clock);
    // Warns when any entry on the segment's clock has another MCLK, naming the first one found,
    // even if other entries match.
    const auto other_mclk = std::find_if(on_clock.begin(), on_clock.end(), [&](const auto* e) {
      return !same_value(e->mclk_hz, s.mclk_hz);
    });
    if (on_clock.empty()) {
      // Segments are numbered from 1 in messages. Each segment warns on its own, so two segments
      // on one uncovered clock give two warnings.
      warnings.push_back("segment " + std::to_string(i + 1) + " uses the " + clock_name(s.clock) +
                         " clock and the calibration has no entry on it: its rows are "
                         "uncalibrated");
    } else if (other_mclk != on_clock.end()) {
      warnings.push_back("segment " + std::to_string(i + 1) + " uses the " + clock_name(s.clock) +
                         " clock at " + short_number(s.mclk_hz) + " Hz and the calibration the " +
                         clock_name(s.clock) + " clock at " + short_number((*other_mclk)->mclk_hz) +
                         " Hz: its rows are uncalibrated");
    }
  }
}

const CalibrationEntry* CalibrationView::entry(const PlannedPoint& p, Combination c) const {
  if (set_ == nullptr || !same_value(set_->feedback_resistance_ohm, feedback_ohm_)) return nullptr;
  const SweepSegment& s = plan_.segments[p.segment];
  const CalibrationEntry* e = set_->find(c.range, c.pga, s.clock);
  // Null also when the entry's MCLK differs from the segment's or it has no points. covers()
  // relies on that to read points.front() and back().
  return e != nullptr && same_value(e->mclk_hz, s.mclk_hz) && !e->points.empty() ? e : nullptr;
}

Correction CalibrationView::correction(const PlannedPoint& p, Combination c,
                                       bool* calibrated) const {
  const CalibrationEntry* e = entry(p, c);
  // The flag is optional; a null pointer skips it.
  if (calibrated != nullptr) *calibrated = e != nullptr;
  if (e == nullptr) return nominal_correction(c.range, c.pga, feedback_ohm_);
  return correction_at(*e, p.frequency_hz);
}

bool CalibrationView::determined(const PlannedPoint& p, Combination c) const {
  const CalibrationEntry* e = entry(p, c);
  // Determined means at least two references, or the series resistance marked determined by other
  // means.
  return e != nullptr && (e->references.size() >= 2 || e->series_determined);
}

bool CalibrationView::covers(const PlannedPoint& p, Combination c) const {
  const CalibrationEntry* e = entry(p, c);
  // Both ends are inclusive.
  return e != nullptr && p.frequency_hz >= e->points.front().frequency_hz &&
         p.frequency_hz <= e->points.back().frequency_hz;
}

Combination AutoChooser::first(const PlannedPoint& p) {
  const std::vector<Combination> allowed = candidates(p);
  // previous_ is set only through chosen(), so the last row's combination is reused when it is
  // still in this point's best tier.
  if (previous_ && std::find(allowed.begin(), allowed.end(), *previous_) != allowed.end()) {
    return *previous_;
  }
  // Nothing known yet: the smallest gain cannot clip.
  return *std::min_element(allowed.begin(), allowed.end(), [](Combination a, Combination b) {
    return nominal_gain(a.range, a.pga) < nominal_gain(b.range, b.pga);
  });
}

namespace {

// The combinations not read yet at this point.
std::vector<Combination> untried_of(const std::vector<Combination>& combinations,
                                    const std::vector<Reading>& tried) {
  // Keeps the order of combinations, which later tie-breaking depends on.
  std::vector<Combination> untried;
  for (const Combination c : combinations) {
    const bool seen = std::any_of(tried.begin(), tried.end(),
                                  [&](const Reading& r) { return r.combination == c; });
    if (!seen) untried.push_back(c);
  }
  return untried;
}

}  // namespace

std::optional<Combination> AutoChooser::next(const PlannedPoint& p,
                                             const std::vector<Reading>& tried) {
  const std::vector<Combination> untried = untried_of(candidates(p), tried);
  if (untried.empty()) return std::nullopt;
  // Requires at least one reading: next() follows a first() measurement.
  const Reading& last = tried.back();
  const std::complex<double> last_wanted = wanted(p, last);
  const double fraction = signal_fraction(last_wanted);
  const double last_gain = nominal_gain(last.combination.range, last.combination.pga);
  // A saturated DFT register counts as clipped even when the solved fraction looks small.
  const bool clipped =
      fraction + dc_fraction(last.combination.pga) >= clip_fraction || register_saturated(last.dft);
  const Correction last_correction = calibration_.correction(p, last.combination, nullptr);
  const std::complex<double> z = corrected_impedance(last_wanted, last_correction);

  std::optional<Combination> best;
  double best_fraction = 0.0;
  for (const Combination c : untried) {
    const double gain = nominal_gain(c.range, c.pga);
    // After a clip, equal or higher gains would clip too.
    if (clipped && gain >= last_gain) continue;
    double predicted = 0.0;
    if (fraction == 0.0 || !std::isfinite(std::abs(z))) {
      // With no usable signal, any higher gain is predicted at target_fraction and the rest at 0,
      // so the loop picks the first higher gain.
      predicted = gain > last_gain ? target_fraction : 0.0;  // no signal: try more gain
    } else {
      const Correction cc = calibration_.correction(p, c, nullptr);
      // The fraction scales by the gain ratio and by the change in total impedance seen with each
      // series resistance. For example, 0.1 at gain 1 with Zs 0, z = 1000 Ohm, predicts 0.5 ×
      // 1000/1100 ≈ 0.45 for gain 5 with Zs 100 Ohm.
      predicted = fraction * gain / last_gain * std::abs(z + last_correction.series_ohm) /
                  std::abs(z + cc.series_ohm);
    }
    // Keeps the largest prediction whose sum with the gain's DC part stays within target_fraction.
    if (predicted + dc_fraction(c.pga) <= target_fraction && predicted > best_fraction) {
      best = c;
      best_fraction = predicted;
    }
  }
  if (clipped && !best) {
    // Even the prediction clips (a clipped reading hides how large the signal is): step to
    // the smallest gain below; where the best calibrated combinations have none, to the
    // best calibrated of the rest (a single-reference or uncalibrated reading, flagged as
    // such, says more than a clipped one).
    for (const std::vector<Combination>& tier : tiers(p)) {
      // Searches past the candidate tier as well, so this step may leave the best calibrated
      // combinations.
      for (const Combination c : untried_of(tier, tried)) {
        const double gain = nominal_gain(c.range, c.pga);
        if (gain < last_gain && (!best || gain < nominal_gain(best->range, best->pga))) best = c;
      }
      if (best) break;
    }
    return best;
  }
  // Not worth a measurement for less than a quarter more signal.
  if (!clipped && best && best_fraction < 1.25 * fraction) return std::nullopt;
  return best;
}

std::vector<Combination> allowed_combinations(const SweepSegment& s) {
  std::vector<Combination> allowed;
  for (const int pga : {1, 5}) {
    // A segment with an explicit PGA keeps only that gain; auto_select keeps both, giving up to
    // eight combinations.
    if (s.pga != auto_select && s.pga != pga) continue;
    for (int range = 1; range <= 4; ++range) {
      if (s.range == auto_select || s.range == range) allowed.push_back({range, pga});
    }
  }
  return allowed;
}

std::vector<std::vector<Combination>> AutoChooser::tiers(const PlannedPoint& p) const {
  const std::vector<Combination> allowed = allowed_combinations(plan_.segments[p.segment]);
  // The four tests nest: determined implies covered, which implies an entry. So each tier takes
  // what the stricter tiers above it left.
  const auto determined = [&](Combination c) {
    return calibration_.covers(p, c) && calibration_.determined(p, c);
  };
  const auto covered = [&](Combination c) { return calibration_.covers(p, c); };
  const auto with_entry = [&](Combination c) { return calibration_.entry(p, c) != nullptr; };
  const auto any = [](Combination) { return true; };
  std::vector<std::vector<Combination>> tiers;
  std::vector<Combination> placed;
  for (const auto& tier :
       {std::function<bool(Combination)>(determined), std::function<bool(Combination)>(covered),
        std::function<bool(Combination)>(with_entry), std::function<bool(Combination)>(any)}) {
    std::vector<Combination> members;
    for (const Combination c : allowed) {
      // placed keeps the tiers disjoint: a combination joins only the first tier whose test holds.
      if (tier(c) && std::find(placed.begin(), placed.end(), c) == placed.end()) {
        members.push_back(c);
        placed.push_back(c);
      }
    }
    if (!members.empty()) tiers.push_back(std::move(members));
  }
  return tiers;
}

std::vector<Combination> AutoChooser::candidates(const PlannedPoint& p) const {
  const std::vector<std::vector<Combination>> all = tiers(p);
  // Empty only when the segment allows no combination at all.
  return all.empty() ? std::vector<Combination>{} : all.front();
}

std::complex<double> AutoChooser::wanted(const PlannedPoint& p, const Reading& r) const {
  // The gain's DC level is converted from ADC counts to DFT words before being solved out at the
  // point's radians per sample.
  return wanted_term(r.dft, radians_per_sample(p.frequency_hz, plan_.segments[p.segment].mclk_hz),
                     calibration_.dc_counts(r.combination.pga) * dc_words_per_count);
}

const Reading& best_reading(const PlannedPoint& point, const std::vector<Reading>& tried,
                            const RangeChooser& chooser) {
  const Reading* best = nullptr;
  double best_fraction = 0.0;
  for (const Reading& r : tried) {
    const double fraction = signal_fraction(chooser.wanted(point, r));
    // The same clip test as next(), with the chooser's DC part; a FixedChooser counts none.
    if (fraction + chooser.dc_fraction(r.combination.pga) >= clip_fraction ||
        register_saturated(r.dft))
      continue;
    // The strict comparison keeps the earliest reading on ties.
    if (best == nullptr || fraction > best_fraction) {
      best = &r;
      best_fraction = fraction;
    }
  }
  if (best != nullptr) return *best;
  // Every reading clipped: the smallest gain tried is kept, ties to the earliest. tried must not
  // be empty.
  best = &tried.front();
  for (const Reading& r : tried) {
    if (nominal_gain(r.combination.range, r.combination.pga) <
        nominal_gain(best->combination.range, best->combination.pga)) {
      best = &r;
    }
  }
  return *best;
}

}  // namespace quelnor::instrument
