// Circuit expressions: the elements of circuit_elements.h with values such as "10k", "2.2u"
// or "1e-5", '+' for series, '||' for parallel (binding tighter than '+'), parentheses and
// blanks, each element a fixed value ("R200k", "Q(10u,0.9)") or a named parameter to fit
// with its starting value ("R1=10k", "Q1=(10u,0.9)"), "?" for none ("R1=?") and optional
// bounds ("R1=1k[10,1M]", "Q1=(?,0.9[0.5,1])"). Parsed once, evaluated at any frequency.
#pragma once

#include <complex>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "circuit/circuit_elements.h"

namespace quelnor::circuit {

// Limits on what parse() accepts, so that no text can exhaust memory or the stack.
constexpr std::size_t max_text_length = 10000;
constexpr int max_nesting_depth = 50;  // parentheses inside parentheses

// One number the fit may change. A named CPE gives two: its Q ("Q1") and its exponent
// ("Q1_n", in (0, 1]); every other parameter is positive.
struct Parameter {
  std::string name;
  std::string unit;             // "Ohm", "F", "H", "S s^n", "Ohm s^-1/2" or "" for an exponent
  std::optional<double> start;  // none for "?": the fit finds one from the data
  bool is_exponent = false;
  // Where the fit may move it, as typed in "[lower,upper]"; by default (0, infinity) for
  // a positive value, (0, 1] for an exponent. A start lies within them.
  double lower = 0.0;
  double upper = std::numeric_limits<double>::infinity();
  bool bounds_typed = false;
};

class CircuitExpression {
 public:
  // Raises std::invalid_argument "at position P: expected ..." (P 1-based) when the text
  // is malformed, too long, nested too deeply, names a parameter twice or gives a
  // parameter a start value it cannot have.
  static CircuitExpression parse(const std::string& text);

  // Complex impedance in ohms at frequency_hz with every parameter at its start value. An
  // open circuit (a capacitor at 0 Hz, an ideal parallel resonance) is infinite: see
  // is_open(). With a parameter without a start ("?") the circuit has no value and is
  // open at every frequency (has_every_start() says so beforehand).
  std::complex<double> impedance(double frequency_hz) const;
  // The same with the parameters given in the order of parameters().
  std::complex<double> impedance(double frequency_hz, std::span<const double> values) const;

  // The impedance with the given parameter values, and into gradient (one entry per
  // parameter) its derivative with respect to each value; an entry is 0 where the
  // impedance is open or does not depend on it.
  std::complex<double> impedance_and_gradient(double frequency_hz, std::span<const double> values,
                                              std::span<std::complex<double>> gradient) const;

  // The impedance at each of omegas into impedances (as many), the same values as
  // impedance_and_gradient() at each; with a non-empty gradient (parameters() x omegas)
  // the derivative with respect to parameter i at frequency k goes into
  // gradient[i * omegas.size() + k]. One walk of the tree for the whole spectrum: the fit's
  // way, far cheaper than a walk per frequency. Raises std::invalid_argument when the sizes
  // do not match.
  void impedances(const AngularFrequencies& omegas, std::span<const double> values,
                  std::span<std::complex<double>> impedances,
                  std::span<std::complex<double>> gradient = {}) const;

  const std::vector<Parameter>& parameters() const { return parameters_; }
  // False when some parameter was written "?".
  bool has_every_start() const;
  const std::string& text() const { return text_; }

  // The text with each named value replaced by `values` (in the order of parameters()),
  // written so they read back exactly: the fit panel's edited start values, the fitted
  // curve's model. Blanks, names, bounds and fixed elements stay as typed. Raises
  // std::invalid_argument when the count is wrong or a value cannot be a start value (0,
  // negative, not finite, an exponent outside (0, 1], or outside the parameter's bounds).
  std::string text_with(std::span<const double> values) const;
  // The same where a missing value is written "?" (no start).
  std::string text_with(std::span<const std::optional<double>> values) const;

  struct Node;
  // The parsed tree, for the start values read from data (start_values.h).
  const Node& root() const { return *root_; }
  // Where a named element's values stand in the text: [begin, end), its parameters, and
  // each value's bounds as typed after it (" [10,1M]"; empty without).
  struct NamedValues {
    std::size_t begin = 0;
    std::size_t end = 0;
    int first_parameter = 0;
    int count = 0;
    std::vector<std::string> bounds;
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
