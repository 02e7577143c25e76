// Advice per flag, from the combinations the flagged rows used and the chain's thresholds.
#include "instrument/flag_advice.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "analysis/point_flags.h"
#include "instrument/control_byte.h"
#include "instrument/signal_window.h"
#include "util/engineering_format.h"

namespace quelnor::instrument {
namespace {

// The ADC's input for a full-scale reading, volts peak, as nominal_correction takes it.
constexpr double adc_peak_v = 1.5;

// The smallest and largest signal the board can make of an impedance.
constexpr int smallest_range = 4, smallest_pga = 1;
// Range numbers run opposite to amplitude (range 1 is 2 V p-p and range 4 is 0.2 V p-p), so range
// 4 with PGA x1 gives the smallest signal and range 1 with PGA x5 the largest.
constexpr int largest_range = 1, largest_pga = 5;

std::string ohm_text(double ohm) {
  return util::engineering_text(ohm, "Ohm", 3);
}

// Joins the combinations in set order, by range and then PGA, with " and " before the last one.
// For example, {(1,5),(2,1),(4,1)} gives "range 1 pga x5, range 2 pga x1 and range 4 pga x1". An
// empty set means that no flagged row recorded a range.
std::string combinations_text(const std::set<std::pair<int, int>>& used) {
  std::string text;
  std::size_t i = 0;
  for (const auto& [range, pga] : used) {
    if (i > 0) text += i + 1 == used.size() ? " and " : ", ";
    text += "range " + std::to_string(range) + " pga x" + std::to_string(pga);
    ++i;
  }
  return text.empty() ? "an unknown range" : text;
}

// Takes the vector by value so nth_element can reorder its own copy. With an even count it picks
// the upper middle value: for four values that is index 2. An empty vector gives NaN.
double median_magnitude(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Builds one advice text for a flag bit from the flagged rows. Combinations are gathered only from
// rows with a range above 0. Magnitudes are gathered only where |Z| is finite, so they can feed
// the median.
std::string advice(std::uint32_t bit, const std::vector<const analysis::SpectrumPoint*>& rows,
                   double feedback_ohm) {
  std::set<std::pair<int, int>> used;
  std::vector<double> magnitudes;
  for (const analysis::SpectrumPoint* p : rows) {
    if (p->range > 0) used.insert({p->range, p->pga});
    if (std::isfinite(std::abs(p->impedance_ohm))) magnitudes.push_back(std::abs(p->impedance_ohm));
  }
  namespace flag = analysis::point_flag;
  // The ADC reaching the clip fraction at the smallest peak x gain means peak x gain x Rfb / |Z|
  // >= ADC peak x clip fraction. Rearranging gives the upper bound on |Z| used below.
  if (bit == flag::clipped) {
    if (used.contains({smallest_range, smallest_pga})) {
      // Clipping at the smallest excitation: |Z| <= peak x Rfb / (ADC peak x clip fraction).
      const double below_ohm =
          range_peak_v(smallest_range) * smallest_pga * feedback_ohm / (adc_peak_v * clip_fraction);
      return "even range 4 with PGA x1 clipped, so the impedance is below about " +
             ohm_text(below_ohm) + "; fit a feedback resistor no larger than the impedance (now " +
             ohm_text(feedback_ohm) + ")";
    }
    return "measured on " + combinations_text(used) +
           "; a smaller excitation (range 4 is the smallest) or PGA x1 would not clip: leave "
           "--range and --pga on auto";
  }
  if (bit == flag::low_signal) {
    // This mirrors the clipped case. If the largest excitation and gain still stay under the
    // low-signal fraction of full scale, then |Z| must be above the bound.
    if (used.contains({largest_range, largest_pga})) {
      const double above_ohm = range_peak_v(largest_range) * largest_pga * feedback_ohm /
                               (adc_peak_v * low_signal_fraction);
      return "even range 1 with PGA x5 gave too little signal, so the impedance is above about " +
             ohm_text(above_ohm) + "; fit a larger feedback resistor (now " +
             ohm_text(feedback_ohm) + ")";
    }
    return "measured on " + combinations_text(used) +
           "; a larger excitation (range 1 is the largest) or PGA x5 gives more signal: leave "
           "--range and --pga on auto";
  }
  // Suggests a reference near the median |Z| of the flagged rows, so the calibration sits where
  // these rows measured.
  if (bit == flag::uncalibrated) {
    return "calibrate " + combinations_text(used) +
           " (calibrate --reference with a resistor near " +
           ohm_text(median_magnitude(magnitudes)) +
           ", then --append a second of another value) and measure with --calibration";
  }
  if (bit == flag::extrapolated) {
    return "the calibration of " + combinations_text(used) +
           " does not span these frequencies: take it over the plan's frequencies";
  }
  if (bit == flag::single_reference) {
    return combinations_text(used) +
           " has one reference in the calibration: calibrate --append a reference of another "
           "value (a factor of 3 to 10 from the first; one near " +
           ohm_text(median_magnitude(magnitudes)) + " suits these rows)";
  }
  // fmax returns the other argument when one is NaN. Starting from NaN therefore yields the
  // largest estimate among the rows that have one. A result stays NaN only if no row was
  // estimated.
  if (bit == flag::uncertain) {
    // The worst estimate among the rows, so the operator sees how far past the tolerance.
    double u_magnitude_pct = std::nan(""), u_phase_deg = std::nan("");
    for (const analysis::SpectrumPoint* p : rows) {
      u_magnitude_pct = std::fmax(u_magnitude_pct, p->u_magnitude_pct);  // NaN: not estimated
      u_phase_deg = std::fmax(u_phase_deg, p->u_phase_deg);
    }
    const std::string largest =
        std::isnan(u_magnitude_pct) && std::isnan(u_phase_deg)
            ? ""
            : "the largest estimated error is " + util::percent_text(u_magnitude_pct / 100.0) +
                  " in |Z| and " + util::phase_text(u_phase_deg) + " in phase; ";
    // This is never vacuously true, because flag_advice calls advice only with a non-empty row
    // list.
    const bool all_single = std::all_of(rows.begin(), rows.end(), [](const auto* p) {
      return (p->flags & flag::single_reference) != 0;
    });
    if (all_single) {
      return largest +
             "on these rows it is mostly the series resistance a single-reference combination "
             "leaves undetermined: add the reference of another value above";
    }
    return largest +
           "add an open-circuit reference to the calibration (calibrate --append --reference "
           "open), average more (--average) or widen --tolerance";
  }
  // A flag bit with no case above gets an empty advice. Its line then ends right after the colon.
  return {};
}

}  // namespace

// Walks the flag table in its own order and gathers the rows whose flags include each bit. Flags
// that mark no row are skipped, so a clean run gives an empty list.
std::vector<std::string> flag_advice(const analysis::Spectrum& spectrum,
                                     double feedback_resistance_ohm) {
  std::vector<std::string> lines;
  const std::size_t total = spectrum.points.size();
  for (const analysis::FlagInfo& flag : analysis::flag_table()) {
    std::vector<const analysis::SpectrumPoint*> rows;
    for (const analysis::SpectrumPoint& p : spectrum.points) {
      if ((p.flags & flag.bit) != 0) rows.push_back(&p);
    }
    if (rows.empty()) continue;
    lines.push_back(std::to_string(rows.size()) + " of " + std::to_string(total) + " rows " +
                    flag.name + " (" + flag.meaning +
                    "): " + advice(flag.bit, rows, feedback_resistance_ohm));
  }
  return lines;
}

// Counts the rows that carry none of the bits in unusable_flags. Rows with other flags, such as
// uncalibrated, still count.
std::size_t usable_rows(const analysis::Spectrum& spectrum) {
  return static_cast<std::size_t>(
      std::count_if(spectrum.points.begin(), spectrum.points.end(),
                    [](const auto& p) { return (p.flags & analysis::unusable_flags) == 0; }));
}

}  // namespace quelnor::instrument
