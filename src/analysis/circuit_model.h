// A circuit expression ("R10k||C1n") as an impedance function and as a model trace over a
// list of frequencies: the analyzer's theoretical traces.
#pragma once

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::analysis {

using ImpedanceFunction = std::function<std::complex<double>(double frequency_hz)>;

// Raises std::invalid_argument with the parser's words when the text is malformed.
ImpedanceFunction circuit_impedance(const std::string& expression);

// The expression's impedance at each frequency, with the metadata "model" naming it.
Spectrum model_spectrum(const std::string& expression, const std::vector<double>& frequencies_hz);

}  // namespace quelnor::analysis
