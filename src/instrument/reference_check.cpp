// Judging a calibration reference's reading against its stated value.
#include "instrument/reference_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "instrument/dc_level.h"
#include "instrument/dft_kernel.h"
#include "instrument/reference_impedance.h"
#include "instrument/signal_window.h"
#include "util/engineering_format.h"

namespace quelnor::instrument {
namespace {

// The readings of one kind (through the calibration, or with the nominal gain).
struct Readings {
  std::vector<double> ratio;       // the reading closest to the stated |Z|, over it
  std::vector<double> read_ohm;    // |Z| as read
  std::vector<double> stated_ohm;  // |Z| stated
};

double median(std::vector<double> values) {
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + mid, values.end());
  if (values.size() % 2 == 1) return values[mid];
  const double upper = values[mid];
  return (upper + *std::max_element(values.begin(), values.begin() + mid)) / 2.0;
}

// |Z| through an entry, as the range of values its undetermined series resistance allows:
// with one reference Zr, a reading Z stands for Z + Zs (Z / Zr - 1) for Zs in
// [0, largest_series_resistance_ohm].
std::pair<double, double> calibrated_span(std::complex<double> z, const CalibrationEntry& entry,
                                          const Correction& c, double frequency_hz) {
  const double read = std::abs(z);
  if (!c.single_reference) return {read, read};
  const std::complex<double> zr =
      circuit_impedance(entry.references.front().reference, frequency_hz);
  const double far = std::abs(z + largest_series_resistance_ohm * (z / zr - 1.0));
  if (!std::isfinite(far)) return {read, read};
  return {std::min(read, far), std::max(read, far)};
}

std::string ohm_text(double ohm) {
  return util::engineering_text(ohm, "Ohm", 3);
}

}  // namespace

std::string reference_disagreement(const ReferenceCheck& check,
                                   const std::vector<TakenSweep>& taken) {
  Readings calibrated, nominal;
  for (const TakenSweep& t : taken) {
    const Combination c = t.combination;
    const CalibrationEntry* entry =
        check.before == nullptr ? nullptr : check.before->find(c.range, c.pga, check.clock);
    if (entry != nullptr && entry->points.empty()) entry = nullptr;
    const DcEstimate dc =
        dc_estimate(check.before, c.pga, std::numeric_limits<double>::quiet_NaN());
    const double dc_words = dc.counts * dc_words_per_count;
    const std::size_t n = std::min(t.dft.size(), check.frequency_hz.size());
    for (std::size_t i = 0; i < n; ++i) {
      const double hz = check.frequency_hz[i];
      const double stated = std::abs(circuit_impedance(check.reference, hz));
      if (!std::isfinite(stated) || stated == 0.0) continue;  // open (or shorted) reference
      const std::complex<double> wanted =
          wanted_term(t.dft[i], radians_per_sample(hz, check.mclk_hz), dc_words);
      const double fraction = signal_fraction(wanted);
      if (fraction >= clip_fraction || fraction < low_signal_fraction) continue;
      // Where the DC level's possible leakage is a large part of the reading, the reading
      // cannot judge the reference (a weak signal at few cycles with the level unknown).
      const double leakage = dc.uncertainty_counts * dc_words_per_count *
                             std::abs(dft_kernel(radians_per_sample(hz, check.mclk_hz)));
      if (leakage > 0.25 * std::abs(wanted)) continue;
      if (entry != nullptr) {
        const Correction correction = correction_at(*entry, hz);
        const std::complex<double> z = corrected_impedance(wanted, correction);
        auto [low, high] = calibrated_span(z, *entry, correction, hz);
        if (!dc.measured) {
          // The DC level is not known: the reading stands for any level in the plausible
          // range, which at few cycles and weak signals moves it far.
          for (const double sign : {-1.0, 1.0}) {
            const double moved = std::abs(
                corrected_impedance(wanted_term(t.dft[i], radians_per_sample(hz, check.mclk_hz),
                                                sign * dc.uncertainty_counts * dc_words_per_count),
                                    correction));
            if (std::isfinite(moved)) {
              low = std::min(low, moved);
              high = std::max(high, moved);
            }
          }
        }
        calibrated.ratio.push_back(std::clamp(stated, low, high) / stated);
        calibrated.read_ohm.push_back(std::abs(z));
        calibrated.stated_ohm.push_back(stated);
      } else {
        const std::complex<double> z = corrected_impedance(
            wanted, nominal_correction(c.range, c.pga, check.feedback_resistance_ohm));
        nominal.ratio.push_back(std::abs(z) / stated);
        nominal.read_ohm.push_back(std::abs(z));
        nominal.stated_ohm.push_back(stated);
      }
    }
  }
  const auto message = [&](const Readings& r, const std::string& how, const std::string& by,
                           const std::string& advice) {
    return check.reference + " reads about " + ohm_text(median(r.read_ohm)) + " " + how +
           ", more than " + by + " from the " + ohm_text(median(r.stated_ohm)) +
           " it is stated to be: check that the part connected is the reference named" + advice +
           "; nothing was added to the calibration";
  };
  if (!calibrated.ratio.empty() &&
      std::fabs(median(calibrated.ratio) - 1.0) > calibrated_reference_tolerance) {
    return message(calibrated, "through the calibration so far",
                   util::percent_text(calibrated_reference_tolerance), "");
  }
  if (!nominal.ratio.empty()) {
    const double ratio = median(nominal.ratio);
    if (ratio > nominal_reference_factor || ratio < 1.0 / nominal_reference_factor) {
      return message(
          nominal, "with the board's nominal gain",
          "a factor of " + util::exact_si_text(nominal_reference_factor, false),
          " and that the feedback resistor is " + ohm_text(check.feedback_resistance_ohm));
    }
  }
  return {};
}

}  // namespace quelnor::instrument
