// Choosing the next calibration reference from the calibration's coverage of the plan.
#include "instrument/reference_proposal.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "instrument/signal_window.h"
#include "util/engineering_format.h"

namespace quelnor::instrument {
namespace {

// The ranges' typical output resistance in series with the reference (ohms): only to predict
// the signal; the calibration measures the real one.
constexpr double typical_series_ohm[4] = {200.0, 2400.0, 1000.0, 600.0};

// Where a proposed reference's signal should lie, as a fraction of the ADC's full scale:
// inside the window a take keeps, with room for the DC level the wave rides on (about a fifth
// of full scale), the chip's gain tolerance and the spread of the series resistance.
constexpr double lowest_fraction = 1.5 * calibration_low_fraction;
constexpr double highest_fraction = calibration_high_fraction - 0.25;
// References closer than this factor are too alike to separate gain from series resistance.
constexpr double distinct_factor = 2.0;

// The E3 values (10, 22, 47 per decade) from 10 Ohm to 10 MOhm, built from whole numbers so
// that each reads as typed ("2.2k", not "2.2000000000000002k").
std::vector<double> candidate_values() {
  std::vector<double> values;
  for (double decade = 1.0; decade <= 1e6; decade *= 10.0) {
    for (const double mantissa : {10.0, 22.0, 47.0}) {
      if (mantissa * decade <= 10e6) values.push_back(mantissa * decade);
    }
  }
  return values;
}

bool decade_value(double ohm) {
  const double exponent = std::log10(ohm);
  return std::fabs(exponent - std::round(exponent)) < 1e-9;
}

double predicted_fraction(Combination c, double ohm, double feedback_ohm) {
  return std::abs(nominal_correction(c.range, c.pga, feedback_ohm).scale) /
         (full_scale_magnitude * (ohm + typical_series_ohm[c.range - 1]));
}

bool fits(Combination c, double ohm, double feedback_ohm) {
  const double f = predicted_fraction(c, ohm, feedback_ohm);
  return f >= lowest_fraction && f <= highest_fraction;
}

bool alike(double a, double b) {
  return std::max(a, b) < distinct_factor * std::min(a, b);
}

bool alike_any(double value, const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [&](double v) { return alike(value, v); });
}

// How many clearly different values a list holds.
std::size_t distinct(const std::vector<double>& values) {
  std::vector<double> seen;
  for (const double v : values) {
    if (!alike_any(v, seen)) seen.push_back(v);
  }
  return seen.size();
}

std::string combination_text(Combination c) {
  return "range " + std::to_string(c.range) + " x" + std::to_string(c.pga);
}

// Which combinations would be determined after a take of `added_ohm` (0: none), counted as
// the solve counts them: two different values on the combination, or on both gains of its
// range together once some reference was seen at both gains of a range (the PGA ratio).
std::vector<bool> determined_after(const CalibrationCoverage& coverage, double added_ohm) {
  const std::vector<CombinationCoverage>& rows = coverage.combinations;
  std::vector<std::vector<double>> values(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    values[i] = rows[i].reference_ohm;
    if (added_ohm > 0.0 && fits(rows[i].combination, added_ohm, coverage.feedback_resistor_ohm) &&
        !alike_any(added_ohm, values[i]))
      values[i].push_back(added_ohm);
  }
  const auto partner = [&](std::size_t i) -> std::optional<std::size_t> {
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (rows[j].combination.range == rows[i].combination.range &&
          rows[j].combination.pga != rows[i].combination.pga && !values[j].empty())
        return j;
    }
    return std::nullopt;
  };
  bool ratio_known = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::optional<std::size_t> j = partner(i);
    if (!j) continue;
    for (const double v : values[i]) ratio_known = ratio_known || alike_any(v, values[*j]);
  }
  std::vector<bool> determined(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<double> together = values[i];
    if (const std::optional<std::size_t> j = partner(i); ratio_known && j && !values[i].empty())
      together.insert(together.end(), values[*j].begin(), values[*j].end());
    determined[i] = rows[i].coverage == Coverage::determined || distinct(together) >= 2;
  }
  return determined;
}

}  // namespace

ReferenceProposal propose_reference(const CalibrationCoverage& coverage) {
  if (!coverage.open_circuit)
    return {"open", "measures the DC level low frequencies need (nothing connected)"};
  const std::vector<CombinationCoverage>& rows = coverage.combinations;
  const std::vector<bool> before = determined_after(coverage, 0.0);
  std::vector<std::size_t> targets;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!before[i]) targets.push_back(i);
  }
  if (targets.empty()) return {"", "every range/PGA combination the plan allows is determined"};
  // Missing before single-reference; then the highest impedances first (largest gain), and
  // of equal gains the larger excitation.
  std::stable_sort(targets.begin(), targets.end(), [&](std::size_t a, std::size_t b) {
    const Combination ca = rows[a].combination, cb = rows[b].combination;
    return std::make_tuple(rows[a].coverage != Coverage::missing, -nominal_gain(ca.range, ca.pga),
                           ca.range) < std::make_tuple(rows[b].coverage != Coverage::missing,
                                                       -nominal_gain(cb.range, cb.pga), cb.range);
  });
  const double feedback_ohm = coverage.feedback_resistor_ohm;
  std::string unreachable;
  for (const std::size_t t : targets) {
    const Combination target = rows[t].combination;
    // The middle of the window on a log scale: the best-placed signal.
    const double middle = std::sqrt(lowest_fraction * highest_fraction);
    std::optional<double> best;
    std::tuple<bool, bool, int, double> best_score;
    for (const double ohm : candidate_values()) {
      if (!fits(target, ohm, feedback_ohm) || alike_any(ohm, rows[t].reference_ohm)) continue;
      const std::vector<bool> after = determined_after(coverage, ohm);
      int gained = 0;
      for (std::size_t i = 0; i < rows.size(); ++i) gained += after[i] && !before[i];
      const auto score = std::make_tuple(
          after[t], decade_value(ohm), gained,
          -std::fabs(std::log(predicted_fraction(target, ohm, feedback_ohm) / middle)));
      if (!best || score > best_score) {
        best = ohm;
        best_score = score;
      }
    }
    if (!best) {
      unreachable += (unreachable.empty() ? "" : ", ") + combination_text(target);
      continue;
    }
    const int others = std::get<2>(best_score) - (std::get<0>(best_score) ? 1 : 0);
    std::string reason = std::get<0>(best_score)
                             ? "determines " + combination_text(target)
                             : "adds " + combination_text(target) + " (its first reference)";
    if (std::get<0>(best_score) && others > 0)
      reason += " and " + std::to_string(others) + " more combination" + (others > 1 ? "s" : "");
    return {util::exact_si_text(*best), reason};
  }
  return {"", "no common resistor value gives a usable signal on " + unreachable + " with a " +
                  util::engineering_text(feedback_ohm, "Ohm") + " feedback resistor"};
}

}  // namespace quelnor::instrument
