// Start values read from a measured spectrum for the parameters written "?": from the
// high-frequency intercept, the arcs' sizes and characteristic frequencies, the inductive
// rise and the low-frequency tail (the rules are in this folder's README).
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "circuit/circuit_expression.h"

namespace quelnor::circuit {

// One value per parameter of circuit, in its order: the given start (NaN: none), else an
// estimate from the points (frequencies in Hz, impedances in ohms, any order), or NaN
// where the circuit's structure gives no reading of the data (the caller then picks a
// generic start). Estimates are not yet held to the parameters' bounds.
std::vector<double> start_values_from_data(const CircuitExpression& circuit,
                                           std::vector<double> given,
                                           std::span<const double> frequencies_hz,
                                           std::span<const std::complex<double>> impedances_ohm);

}  // namespace quelnor::circuit
