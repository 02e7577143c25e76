// Frequency masking for the fit: the span first, then the single frequencies.
#include "analysis/frequency_mask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "util/engineering_format.h"

namespace quelnor::analysis {
namespace {

// Excluded frequencies match within this fraction of their own value: excluding 10 kHz drops any
// point from 9990 Hz to 10010 Hz.
constexpr double exclude_tolerance = 1e-3;  // relative
// Widens each span end by this fraction of itself: a max_hz of 100 kHz still keeps a point at
// 100000.0001 Hz.
constexpr double span_rounding = 1e-9;      // relative

// The tolerance scales with the excluded value, so excluding 0 Hz matches only a point at exactly
// 0 Hz.
bool names(double excluded_hz, double frequency_hz) {
  return std::fabs(frequency_hz - excluded_hz) <= exclude_tolerance * std::fabs(excluded_hz);
}

}  // namespace

Spectrum masked_spectrum(const Spectrum& spectrum, const FrequencyMask& mask) {
  // The negated comparison refuses a NaN bound as well as a reversed pair.
  if (!(mask.min_hz <= mask.max_hz)) {
    throw std::invalid_argument(
        "the lowest frequency to fit (" + util::engineering_text(mask.min_hz, "Hz", 4) +
        ") lies above the highest (" + util::engineering_text(mask.max_hz, "Hz", 4) + ")");
  }
  // Checked against the whole spectrum before filtering, so an excluded frequency outside the kept
  // span is accepted as long as some point carries it.
  for (const double excluded : mask.excluded_hz) {
    const bool found =
        std::any_of(spectrum.points.begin(), spectrum.points.end(),
                    [&](const SpectrumPoint& p) { return names(excluded, p.frequency_hz); });
    if (!found) {
      throw std::invalid_argument("no point at " + util::engineering_text(excluded, "Hz", 4) +
                                  " to exclude (a point must lie within 0.1 % of it)");
    }
  }
  // Copied whole and then emptied, so metadata, warnings and other fields survive while the points
  // are rebuilt.
  Spectrum kept = spectrum;
  kept.points.clear();
  for (const SpectrumPoint& p : spectrum.points) {
    // The ends are kept, also when the frequency was computed a rounding off the value typed.
    const double f = p.frequency_hz;
    // An infinite max_hz stays infinite after widening, so the default keeps every point at or
    // above min_hz; a NaN frequency fails both comparisons and is dropped.
    if (!(f >= mask.min_hz * (1.0 - span_rounding) && f <= mask.max_hz * (1.0 + span_rounding))) {
      continue;
    }
    if (std::any_of(mask.excluded_hz.begin(), mask.excluded_hz.end(),
                    [&](double excluded) { return names(excluded, p.frequency_hz); })) {
      continue;
    }
    if (std::any_of(mask.excluded_spans.begin(), mask.excluded_spans.end(),
                    [&](const FrequencySpan& s) {
                      return f >= s.low_hz * (1.0 - span_rounding) &&
                             f <= s.high_hz * (1.0 + span_rounding);
                    })) {
      continue;
    }
    kept.points.push_back(p);
  }
  if (kept.points.empty()) {
    std::string where;
    // The span is named only when it differs from the defaults of 0 Hz and infinity.
    if (mask.min_hz > 0 || std::isfinite(mask.max_hz)) {
      where = " between " + util::engineering_text(mask.min_hz, "Hz", 4) + " and " +
              util::engineering_text(mask.max_hz, "Hz", 4);
    }
    if (!mask.excluded_spans.empty())
      where += (where.empty() ? "" : ",") + std::string(" outside the spans left out");
    // The count is taken from the spectrum before masking.
    throw std::invalid_argument("no point of the " + std::to_string(spectrum.points.size()) +
                                " is left to fit" + where);
  }
  return kept;
}

}  // namespace quelnor::analysis
