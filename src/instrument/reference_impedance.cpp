// Circuit expressions evaluated for calibration references.
#include "instrument/reference_impedance.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "circuit/circuit_expression.h"
#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::instrument {

// The parse is the whole check: its result is discarded, and a malformed expression raises from
// inside the parse.
void check_circuit(const std::string& expression) {
  circuit::CircuitExpression::parse(expression);
}

// The expression is parsed again on every call; circuit_impedances parses it once for a list of
// frequencies.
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

std::optional<std::string> reference_from_text(const std::string& typed) {
  // Surrounding whitespace is trimmed first, so " 10k " and "10k" give the same reference, and
  // text that is only whitespace gives nothing.
  std::string t = typed;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  if (t.empty()) return std::nullopt;
  // Text that reads as a number is judged only as a resistance: zero, a negative value or a
  // non-finite one gives nothing and is never tried as a circuit expression.
  if (const auto value = util::typed_si_value(t)) {
    if (*value > 0 && std::isfinite(*value)) return "R" + util::exact_si_text(*value);
    return std::nullopt;
  }
  try {
    check_circuit(t);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  return t;
}

bool is_open_circuit(const std::string& expression) {
  // A malformed expression raises here; it is not caught.
  const circuit::CircuitExpression circuit = circuit::CircuitExpression::parse(expression);
  // No element of the grammar is open at some frequencies of the band only (a capacitor
  // opens at 0 Hz, outside it), so three frequencies across it decide.
  for (const double hz : {1.0, 1e3, 1e6}) {
    // The first frequency with any current decides, so the later ones are not evaluated.
    if (!circuit::is_open(circuit.impedance(hz))) return false;
  }
  return true;
}

}  // namespace quelnor::instrument
