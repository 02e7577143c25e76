// The parsed form of a circuit expression, shared by the parser and the evaluation.
#pragma once

#include <vector>

#include "circuit/circuit_elements.h"
#include "circuit/circuit_expression.h"

namespace quelnor::circuit {

// Series and parallel chains are single nodes with many branches, so the tree is only as
// deep as the parentheses, which the parser bounds.
struct CircuitExpression::Node {
  enum class Kind { element, series, parallel };
  Kind kind = Kind::element;
  const Element* element = nullptr;
  std::vector<double> values;  // the element's values when fixed, its start values when named
  int parameter = -1;          // a named element's first value in the parameter list
  // The parameters of this subtree: a stretch of the text, so a range of the list.
  int first_parameter = 0;
  int end_parameter = 0;
  std::vector<Node> branches;
};

}  // namespace quelnor::circuit
