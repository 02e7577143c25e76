// Circuit expressions: the elements of circuit_elements.h with values such as "10k", "2.2u"
// or "1e-5", '+' for series, '||' for parallel (binding tighter than '+'), parentheses and
// blanks, each element a fixed value ("R200k", "Q(10u,0.9)") or a named parameter to fit
// with its starting value ("R1=10k", "Q1=(10u,0.9)"). Parsed once, evaluated at any frequency.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quelnor::circuit {

// Limits on what parse() accepts, so that no text can exhaust memory or the stack.
constexpr std::size_t max_text_length = 10000;
constexpr int max_nesting_depth = 50;  // parentheses inside parentheses

// One number the fit may change. A named CPE gives two: its Q ("Q1") and its exponent
// ("Q1_n", in (0, 1]); every other parameter is positive.
struct Parameter {
  std::string name;
  std::string unit;  // "Ohm", "F", "H", "S s^n", "Ohm s^-1/2" or "" for an exponent
  double start = 0.0;
  bool is_exponent = false;
};

class CircuitExpression {
 public:
  // Raises std::invalid_argument "at position P: expected ..." (P 1-based) when the text
  // is malformed, too long, nested too deeply, names a parameter twice or gives a
  // parameter a start value it cannot have.
  static CircuitExpression parse(const std::string& text);

  // Complex impedance in ohms at frequency_hz with every parameter at its start value. An
  // open circuit (a capacitor at 0 Hz, an ideal parallel resonance) is infinite: see
  // is_open().
  std::complex<double> impedance(double frequency_hz) const;
  // The same with the parameters given in the order of parameters().
  std::complex<double> impedance(double frequency_hz, std::span<const double> values) const;

  // The impedance with the given parameter values, and into gradient (one entry per
  // parameter) its derivative with respect to each value; an entry is 0 where the
  // impedance is open or does not depend on it.
  std::complex<double> impedance_and_gradient(double frequency_hz, std::span<const double> values,
                                              std::span<std::complex<double>> gradient) const;

  const std::vector<Parameter>& parameters() const { return parameters_; }
  const std::string& text() const { return text_; }

  // The text with each named element's values replaced by `values` (in the order of
  // parameters()), written so they read back exactly: the fit panel's edited start values,
  // the fitted curve's model. Blanks, names and fixed elements stay as typed. Raises
  // std::invalid_argument when the count is wrong or a value cannot be a start value (0,
  // negative, not finite, an exponent outside (0, 1]).
  std::string text_with(std::span<const double> values) const;

  struct Node;
  // Where a named element's values stand in the text: [begin, end), and its parameters.
  struct NamedValues {
    std::size_t begin = 0;
    std::size_t end = 0;
    int first_parameter = 0;
    int count = 0;
  };

 private:
  CircuitExpression(std::string text, std::shared_ptr<const Node> root,
                    std::vector<Parameter> parameters, std::vector<NamedValues> named_values);
  void check_count(std::size_t values) const;

  std::string text_;
  std::shared_ptr<const Node> root_;
  std::vector<Parameter> parameters_;
  std::vector<NamedValues> named_values_;
  std::vector<double> start_values_;
};

// True for an impedance that no current flows through.
bool is_open(std::complex<double> impedance_ohm);

}  // namespace quelnor::circuit
