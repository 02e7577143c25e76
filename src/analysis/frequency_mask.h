// Leaving points out of a fit by frequency: a span to keep, single frequencies and spans to
// drop.
#pragma once

#include <limits>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::analysis {

// Both ends included, in Hz.
struct FrequencySpan {
  double low_hz = 0.0;
  double high_hz = 0.0;
};

struct FrequencyMask {
  double min_hz = 0.0;
  double max_hz = std::numeric_limits<double>::infinity();
  // Each drops the point within 0.1 % of it (the frequency the chip ran may differ from the
  // one typed by its resolution).
  std::vector<double> excluded_hz;
  // Stretches of the spectrum left out whole (a disturbance over a band, marked on a plot).
  std::vector<FrequencySpan> excluded_spans;
};

// The points with min_hz <= f <= max_hz that no excluded frequency names and no excluded
// span holds, metadata and warnings kept. Raises std::invalid_argument when the span is empty or
// reversed, or an excluded frequency names no point of the spectrum.
Spectrum masked_spectrum(const Spectrum& spectrum, const FrequencyMask& mask);

}  // namespace quelnor::analysis
