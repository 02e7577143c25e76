// The impedance of a reference or test circuit written as a circuit expression.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <vector>

namespace quelnor::instrument {

// Raises std::invalid_argument naming the position when the expression is malformed.
void check_circuit(const std::string& expression);
std::complex<double> circuit_impedance(const std::string& expression, double frequency_hz);
// The expression parsed once and evaluated at every frequency.
std::vector<std::complex<double>> circuit_impedances(const std::string& expression,
                                                     const std::vector<double>& frequency_hz);
// A reference as an operator types it: a resistance ("10k" is R10k), "open", or a circuit
// expression ("R100k||C22p"); nothing when it is none of them.
std::optional<std::string> reference_from_text(const std::string& typed);
// The expression is an open circuit ("open"): no current at any frequency.
bool is_open_circuit(const std::string& expression);

}  // namespace quelnor::instrument
