// Recursive-descent parser of circuit expressions, driven by the element table.
#pragma once

#include <string>
#include <vector>

#include "circuit/circuit_node.h"

namespace quelnor::circuit {

struct ParsedCircuit {
  CircuitExpression::Node root;
  std::vector<Parameter> parameters;
  std::vector<CircuitExpression::NamedValues> named_values;  // in the order of the text
};

// Raises std::invalid_argument "at position P: expected ..." as CircuitExpression::parse.
ParsedCircuit parse_circuit(const std::string& text);

}  // namespace quelnor::circuit
