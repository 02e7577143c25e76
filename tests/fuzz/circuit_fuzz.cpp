// Fuzz target for circuit expressions: any text either parses and evaluates at a few
// frequencies and writes its start values back unchanged, or is refused with
// std::invalid_argument; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/circuit_expression.h"
#include "fuzz/fuzz_check.h"

using quelnor::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto circuit = quelnor::circuit::CircuitExpression::parse(text);
    std::vector<double> values;
    for (const auto& parameter : circuit.parameters())
      values.push_back(parameter.start.value_or(1.0) * 1.5);
    // The start values written back read back to the very same numbers ("?" as NaN), the
    // bounds unchanged.
    std::vector<std::optional<double>> starts;
    for (const auto& parameter : circuit.parameters()) starts.push_back(parameter.start);
    const auto rewritten = quelnor::circuit::CircuitExpression::parse(circuit.text_with(starts));
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const auto& before = circuit.parameters()[i];
      const auto& after = rewritten.parameters()[i];
      require(after.start == before.start, "text_with keeps the start values");
      require(after.lower == before.lower && after.upper == before.upper,
              "text_with keeps the bounds");
    }
    for (const double frequency_hz : {0.0, 1.0, 1e3, 1e6}) {
      (void)circuit.impedance(frequency_hz);
      (void)circuit.impedance(frequency_hz, values);
    }
  } catch (const std::invalid_argument&) {
    // A refused text is the expected answer to most inputs.
  }
  return 0;
}
