// Circuit expressions evaluated for calibration references.
#include "instrument/reference_impedance.h"

#include "circuit/circuit_expression.h"

namespace quelnor::instrument {

void check_circuit(const std::string& expression) {
  circuit::CircuitExpression::parse(expression);
}

std::complex<double> circuit_impedance(const std::string& expression, double frequency_hz) {
  return circuit::CircuitExpression::parse(expression).impedance(frequency_hz);
}

std::vector<std::complex<double>> circuit_impedances(const std::string& expression,
                                                     const std::vector<double>& frequency_hz) {
  const circuit::CircuitExpression circuit = circuit::CircuitExpression::parse(expression);
  std::vector<std::complex<double>> z;
  z.reserve(frequency_hz.size());
  for (const double hz : frequency_hz) z.push_back(circuit.impedance(hz));
  return z;
}

bool is_open_circuit(const std::string& expression) {
  const circuit::CircuitExpression circuit = circuit::CircuitExpression::parse(expression);
  // No element of the grammar is open at some frequencies of the band only (a capacitor
  // opens at 0 Hz, outside it), so three frequencies across it decide.
  for (const double hz : {1.0, 1e3, 1e6}) {
    if (!circuit::is_open(circuit.impedance(hz))) return false;
  }
  return true;
}

}  // namespace quelnor::instrument
