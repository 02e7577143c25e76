// Leaving points out of a fit by frequency: a span to keep and single frequencies to drop.
#pragma once

#include <limits>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::analysis {

struct FrequencyMask {
  double min_hz = 0.0;
  double max_hz = std::numeric_limits<double>::infinity();
  // Each drops the point within 0.1 % of it (the frequency the chip ran may differ from the
  // one typed by its resolution).
  std::vector<double> excluded_hz;
};

// The points with min_hz <= f <= max_hz that no excluded frequency names, metadata and
// warnings kept. Raises std::invalid_argument when the span is empty or reversed, or an
// excluded frequency names no point of the spectrum.
Spectrum masked_spectrum(const Spectrum& spectrum, const FrequencyMask& mask);

}  // namespace quelnor::analysis
