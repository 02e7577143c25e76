// Circuit expressions as impedance functions and model traces.
#include "analysis/circuit_model.h"

#include "circuit/circuit_expression.h"

namespace quelnor::analysis {

// The text is parsed once, here, so a malformed expression raises before any function exists. The
// lambda holds its own copy of the parsed circuit, so the function stays usable after this call
// returns.
ImpedanceFunction circuit_impedance(const std::string& expression) {
  const auto circuit = circuit::CircuitExpression::parse(expression);
  return [circuit](double frequency_hz) { return circuit.impedance(frequency_hz); };
}

Spectrum model_spectrum(const std::string& expression, const std::vector<double>& frequencies_hz) {
  const ImpedanceFunction model = circuit_impedance(expression);
  Spectrum spectrum;
  spectrum.metadata = {{"model", expression}};
  spectrum.points.reserve(frequencies_hz.size());
  // Frequencies are evaluated in the order given, without sorting or checks, so the trace keeps
  // the caller's order and any repeated frequencies.
  for (const double f : frequencies_hz) {
    SpectrumPoint p;
    p.frequency_hz = f;
    p.impedance_ohm = model(f);
    spectrum.points.push_back(p);
  }
  return spectrum;
}

}  // namespace quelnor::analysis
