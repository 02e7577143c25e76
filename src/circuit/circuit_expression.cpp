// Complex-impedance evaluation of parsed circuit expressions and their derivatives, and
// writing values back into the text. Recursion only through parentheses, which the parser
// bounds: evaluation cannot exhaust the stack.
#include "circuit/circuit_expression.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "circuit/circuit_node.h"
#include "circuit/circuit_parser.h"
#include "util/engineering_format.h"

namespace quelnor::circuit {
namespace {

using Node = CircuitExpression::Node;
using Complex = std::complex<double>;

// The single value the evaluation returns for an open circuit; is_open() accepts any non-finite
// part, so NaN or an infinite imaginary part counts as open too.
const Complex open_circuit{std::numeric_limits<double>::infinity(), 0.0};

// Two impedances in parallel: an open branch leaves the other one, and a zero branch shorts both.
Complex parallel(Complex a, Complex b) {
  if (is_open(a)) return b;
  if (is_open(b)) return a;
  // Checked before the sum so that two shorts give 0 rather than falling into the zero-sum case
  // below and coming out open.
  if (a == 0.0 || b == 0.0) return 0.0;
  const Complex sum = a + b;
  if (sum == 0.0) return open_circuit;  // ideal parallel resonance
  Complex z = a * b / sum;
  // a * b can overflow where the result itself is finite: with a = b = 1e200 the product is
  // infinite, but 1 / (1e-200 + 1e-200) gives 5e199.
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) z = 1.0 / (1.0 / a + 1.0 / b);
  return z;
}

// A fixed element (parameter < 0) uses the values stored in its node; a named one takes its
// stretch of the caller's values, node.values.size() of them starting at node.parameter.
std::span<const double> element_values(const Node& node, std::span<const double> values) {
  if (node.parameter < 0) return node.values;
  return values.subspan(static_cast<std::size_t>(node.parameter), node.values.size());
}

// Single-frequency evaluation, with no derivatives. A series chain stops at its first open branch,
// and a parallel chain folds its branches pairwise from left to right.
Complex evaluate(const Node& node, double omega, std::span<const double> values) {
  switch (node.kind) {
    case Node::Kind::element:
      return node.element->impedance(omega, element_values(node, values));
    case Node::Kind::series: {
      Complex sum = 0.0;
      for (const Node& branch : node.branches) {
        const Complex z = evaluate(branch, omega, values);
        if (is_open(z)) return open_circuit;
        sum += z;
      }
      return sum;
    }
    case Node::Kind::parallel: {
      Complex z = evaluate(node.branches.front(), omega, values);
      for (std::size_t i = 1; i < node.branches.size(); ++i) {
        z = parallel(z, evaluate(node.branches[i], omega, values));
      }
      return z;
    }
  }
  // Reached only with a kind outside the enum.
  return open_circuit;
}

// A spectrum being evaluated: the angular frequencies, the parameter values and, unless
// empty, the gradient, one row per parameter with one entry per frequency.
struct Batch {
  const AngularFrequencies& omegas;
  std::span<const double> values;
  std::span<Complex> gradient;

  bool with_gradient() const { return !gradient.empty(); }
  // Rows are parameters and columns are frequencies: with 5 frequencies, parameter 2 at k = 3 is
  // entry 13.
  Complex& derivative(int parameter, std::size_t k) const {
    return gradient[static_cast<std::size_t>(parameter) * omegas.size() + k];
  }
};

// The impedance of node at every frequency of the batch into z and, with the gradient, its
// derivatives with respect to its parameters [first_parameter, end_parameter). A parallel
// combination scales each branch's derivatives by d Z / d Z_branch = (Z / Z_branch)^2.
// Where the node is open its derivatives are 0.
void evaluate_all(const Node& node, const Batch& batch, std::span<Complex> z) {
  const std::size_t n = batch.omegas.size();
  const auto clear_at = [&](std::size_t k) {
    for (int i = node.first_parameter; i < node.end_parameter; ++i) batch.derivative(i, k) = 0.0;
  };
  switch (node.kind) {
    case Node::Kind::element: {
      const std::span<const double> values = element_values(node, batch.values);
      node.element->impedances(batch.omegas, values, z);
      // Without a gradient, or for a fixed element, there are no derivative rows to fill.
      if (!batch.with_gradient() || node.parameter < 0) return;
      // The element writes its own rows directly, starting at row node.parameter.
      node.element->gradients(
          batch.omegas, values, z,
          batch.gradient.subspan(static_cast<std::size_t>(node.parameter) * n, values.size() * n));
      for (std::size_t k = 0; k < n; ++k) {
        // Element gradients assume a finite z, so any entries they wrote where the element is open
        // are zeroed here.
        if (is_open(z[k])) clear_at(k);
      }
      return;
    }
    // The derivative of a sum with respect to a branch's parameter is that branch's own
    // derivative, so series rows need no scaling. Only the sum is accumulated, through one scratch
    // buffer.
    case Node::Kind::series: {
      evaluate_all(node.branches.front(), batch, z);
      std::vector<Complex> branch_z(n);
      for (std::size_t b = 1; b < node.branches.size(); ++b) {
        evaluate_all(node.branches[b], batch, branch_z);
        for (std::size_t k = 0; k < n; ++k) z[k] += branch_z[k];
      }
      // An open branch leaves the sum infinite or NaN: the chain is open there.
      for (std::size_t k = 0; k < n; ++k) {
        if (!is_open(z[k])) continue;
        z[k] = open_circuit;
        if (batch.with_gradient()) clear_at(k);
      }
      return;
    }
    case Node::Kind::parallel: {
      evaluate_all(node.branches.front(), batch, z);
      std::vector<Complex> branch_z(n);
      // The rows of the branches already folded into z are [node.first_parameter, covered_end).
      // They are rescaled each time another branch joins.
      int covered_end = node.branches.front().end_parameter;
      for (std::size_t b = 1; b < node.branches.size(); ++b) {
        const Node& branch = node.branches[b];
        evaluate_all(branch, batch, branch_z);
        for (std::size_t k = 0; k < n; ++k) {
          const Complex zb = branch_z[k];
          const Complex combined = parallel(z[k], zb);
          if (batch.with_gradient()) {
            // With Z = z * zb / (z + zb), dZ/dz = (zb / (z + zb))^2. For z = zb = 2 Ohm, both
            // shares are 0.5, both factors are 0.25, and the combination is 1 Ohm.
            Complex factor_before = 0.0;
            Complex factor_branch = 0.0;
            if (is_open(combined)) {
              // Nothing flows: no finite derivative.
            } else if (is_open(z[k])) {
              factor_branch = 1.0;
            } else if (is_open(zb)) {
              factor_before = 1.0;
            } else if (z[k] + zb != 0.0) {
              // Each factor the square of the other branch's share: one division for both.
              const Complex inverse_sum = 1.0 / (z[k] + zb);
              const Complex share_of_branch = zb * inverse_sum;
              const Complex share_before = z[k] * inverse_sum;
              factor_before = share_of_branch * share_of_branch;
              factor_branch = share_before * share_before;
            }
            for (int i = node.first_parameter; i < covered_end; ++i) {
              batch.derivative(i, k) *= factor_before;
            }
            for (int i = branch.first_parameter; i < branch.end_parameter; ++i) {
              batch.derivative(i, k) *= factor_branch;
            }
          }
          // Updated only after the factors are computed, because they need the earlier
          // combination.
          z[k] = combined;
        }
        covered_end = branch.end_parameter;
      }
      return;
    }
  }
}

}  // namespace

bool is_open(std::complex<double> impedance_ohm) {
  return !std::isfinite(impedance_ohm.real()) || !std::isfinite(impedance_ohm.imag());
}

CircuitExpression::CircuitExpression(std::string text, std::shared_ptr<const Node> root,
                                     std::vector<Parameter> parameters,
                                     std::vector<NamedValues> named_values)
    : text_(std::move(text)),
      root_(std::move(root)),
      parameters_(std::move(parameters)),
      named_values_(std::move(named_values)) {
  // A "?" start is stored as NaN. impedance(frequency_hz) checks has_every_start() first, so this
  // NaN is never evaluated.
  for (const Parameter& p : parameters_) {
    start_values_.push_back(p.start.value_or(std::numeric_limits<double>::quiet_NaN()));
  }
}

bool CircuitExpression::has_every_start() const {
  for (const Parameter& p : parameters_) {
    if (!p.start) return false;
  }
  return true;
}

CircuitExpression CircuitExpression::parse(const std::string& text) {
  ParsedCircuit parsed = parse_circuit(text);
  // The tree is const and held by a shared pointer, so copies of an expression share one tree.
  auto root = std::make_shared<const Node>(std::move(parsed.root));
  return CircuitExpression(text, std::move(root), std::move(parsed.parameters),
                           std::move(parsed.named_values));
}

void CircuitExpression::check_count(std::size_t values) const {
  if (values != parameters_.size()) {
    throw std::invalid_argument("circuit '" + text_ + "' has " +
                                std::to_string(parameters_.size()) + " parameters, not " +
                                std::to_string(values));
  }
}

std::complex<double> CircuitExpression::impedance(double frequency_hz) const {
  // A "?" has no value: the whole circuit is unknown, never a part of it taken as open.
  if (!has_every_start()) return open_circuit;
  return impedance(frequency_hz, start_values_);
}

std::complex<double> CircuitExpression::impedance(double frequency_hz,
                                                  std::span<const double> values) const {
  check_count(values.size());
  // A negative frequency is taken as its magnitude: 1 kHz and -1 kHz both give omega = 2 pi *
  // 1000, about 6283.19 rad/s.
  return evaluate(*root_, 2.0 * std::numbers::pi * std::fabs(frequency_hz), values);
}

std::complex<double> CircuitExpression::impedance_and_gradient(
    double frequency_hz, std::span<const double> values,
    std::span<std::complex<double>> gradient) const {
  // This checks the gradient's size against the parameter count, and impedances() checks the
  // values. With one frequency, the layout i * 1 + 0 puts parameter i at entry i.
  check_count(gradient.size());
  std::complex<double> z;
  impedances(AngularFrequencies(std::span(&frequency_hz, 1)), values, std::span(&z, 1), gradient);
  return z;
}

void CircuitExpression::impedances(const AngularFrequencies& omegas, std::span<const double> values,
                                   std::span<std::complex<double>> impedances,
                                   std::span<std::complex<double>> gradient) const {
  check_count(values.size());
  // An empty gradient is allowed and skips every derivative.
  if (impedances.size() != omegas.size() ||
      (!gradient.empty() && gradient.size() != values.size() * omegas.size())) {
    throw std::invalid_argument("circuit '" + text_ +
                                "': the impedances or gradient do not match the frequencies");
  }
  evaluate_all(*root_, Batch{omegas, values, gradient}, impedances);
}

std::string CircuitExpression::text_with(std::span<const double> values) const {
  // Every plain value becomes a present optional, so both overloads share one path for checking
  // and writing.
  const std::vector<std::optional<double>> given(values.begin(), values.end());
  return text_with(given);
}

std::string CircuitExpression::text_with(std::span<const std::optional<double>> values) const {
  check_count(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!values[k]) continue;  // written "?"
    const double v = *values[k];
    const Parameter& p = parameters_[k];
    // An exponent must lie in (0, 1]. Any other value must be positive and finite; NaN fails both
    // tests.
    const bool fits = p.is_exponent ? v > 0.0 && v <= 1.0 : v > 0.0 && std::isfinite(v);
    if (!fits) {
      throw std::invalid_argument(p.name + " = " + util::exact_si_text(v, !p.is_exponent) +
                                  (p.is_exponent
                                       ? " is not an exponent from above 0 to 1"
                                       : " cannot be a start value: expected a value above 0"));
    }
    // This checks against the bounds stored at parse time, which default to (0, infinity), or (0,
    // 1] for an exponent.
    if (v < p.lower || v > p.upper) {
      throw std::invalid_argument(p.name + " = " + util::exact_si_text(v, !p.is_exponent) +
                                  " lies outside its bounds [" +
                                  util::exact_si_text(p.lower, !p.is_exponent) + "," +
                                  util::exact_si_text(p.upper, !p.is_exponent) + "]");
    }
  }
  std::string text = text_;
  // From the last to the first, so the earlier positions stay valid.
  for (auto named = named_values_.rbegin(); named != named_values_.rend(); ++named) {
    std::string written;
    // Each value is written back in full, followed by its bounds text exactly as typed, and the
    // values are joined by commas.
    for (int i = 0; i < named->count; ++i) {
      const std::size_t k = static_cast<std::size_t>(named->first_parameter + i);
      written += i == 0 ? "" : ",";
      written += values[k] ? util::exact_si_text(*values[k], !parameters_[k].is_exponent) : "?";
      written += named->bounds[static_cast<std::size_t>(i)];
    }
    // Parentheses only for an element with several values, just as the parser reads them.
    if (named->count > 1) written = "(" + written + ")";
    // [begin, end) spans from the first value through the last bounds or the closing parenthesis,
    // so the element's letter and name are kept.
    text.replace(named->begin, named->end - named->begin, written);
  }
  // The parsed result is discarded; any invalid_argument thrown by the parse reaches the caller.
  parse(text);  // the written text reads back, or raises
  return text;
}

}  // namespace quelnor::circuit
