// Start values from the features of a spectrum, assigned by the circuit's structure: the
// elements in the outer series chain read the intercepts and tails, each parallel block
// one arc of the imaginary part.
#include "circuit/start_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "circuit/circuit_node.h"

namespace quelnor::circuit {
namespace {

using Node = CircuitExpression::Node;
using Complex = std::complex<double>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A CPE's exponent when not given: a moderately depressed arc.
constexpr double start_exponent = 0.8;

struct Point {
  double omega;  // rad/s
  Complex z;
};

// An arc: a peak of -Im Z. An ideal R||C arc peaks at half its width, at omega = 1 / RC.
struct Arc {
  double omega = nan;
  double resistance = nan;
};

struct Features {
  std::vector<Point> points;       // by rising frequency, finite only
  double series_resistance = nan;  // the real part at the highest frequency
  double inductance = nan;         // Im Z / omega at the highest frequency, when inductive
  double tail_reactance = nan;     // -Im Z at the lowest frequency, when capacitive
  double lowest_omega = nan;
  std::vector<Arc> arcs;  // from the highest frequency down
};

// Interior peaks of -Im Z, each the highest within a few points either side and at least a
// twentieth of the tallest, so noise does not make arcs.
std::vector<Arc> find_arcs(const std::vector<Point>& points) {
  std::vector<Arc> arcs;
  const std::size_t n = points.size();
  if (n < 3) return arcs;
  double tallest = 0.0;
  for (const Point& p : points) tallest = std::max(tallest, -p.z.imag());
  if (!(tallest > 0.0)) return arcs;
  const std::size_t window = std::max<std::size_t>(2, n / 15);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double height = -points[i].z.imag();
    if (!(height >= 0.05 * tallest)) continue;
    bool highest = true;
    for (std::size_t j = i > window ? i - window : 0; j <= std::min(n - 1, i + window); ++j) {
      if (j != i && (-points[j].z.imag() > height || (-points[j].z.imag() == height && j < i))) {
        highest = false;
        break;
      }
    }
    if (highest) arcs.push_back({points[i].omega, 2.0 * height});
  }
  // No interior peak, yet capacitive: one arc at the tallest point as wide as the real
  // parts spread.
  if (arcs.empty()) {
    const auto top =
        std::max_element(points.begin(), points.end(),
                         [](const auto& a, const auto& b) { return -a.z.imag() < -b.z.imag(); });
    const double width = points.front().z.real() - points.back().z.real();
    arcs.push_back({top->omega, width > 0.0 ? width : 2.0 * tallest});
  }
  std::reverse(arcs.begin(), arcs.end());
  return arcs;
}

Features features_of(std::span<const double> frequencies_hz,
                     std::span<const Complex> impedances_ohm) {
  Features f;
  for (std::size_t i = 0; i < frequencies_hz.size() && i < impedances_ohm.size(); ++i) {
    const double omega = 2.0 * std::numbers::pi * std::fabs(frequencies_hz[i]);
    const Complex z = impedances_ohm[i];
    if (omega > 0.0 && std::isfinite(omega) && std::isfinite(z.real()) && std::isfinite(z.imag())) {
      f.points.push_back({omega, z});
    }
  }
  std::sort(f.points.begin(), f.points.end(),
            [](const Point& a, const Point& b) { return a.omega < b.omega; });
  if (f.points.empty()) return f;
  const Point& high = f.points.back();
  const Point& low = f.points.front();
  if (high.z.real() > 0.0) f.series_resistance = high.z.real();
  if (high.z.imag() > 0.0) f.inductance = high.z.imag() / high.omega;
  if (low.z.imag() < 0.0) f.tail_reactance = -low.z.imag();
  f.lowest_omega = low.omega;
  f.arcs = find_arcs(f.points);
  return f;
}

class Estimator {
 public:
  Estimator(const Features& features, std::vector<double>& out) : f_(features), out_(out) {}

  // The outer series chain (or the root when it is a single element or block).
  void outer(const Node& node) {
    if (node.kind == Node::Kind::parallel) {
      parallel(node, next_arc());
      return;
    }
    if (node.kind == Node::Kind::element) {
      outer_element(node, 1);
      return;
    }
    const int resistors = count_resistors(node);
    for (const Node& branch : node.branches) {
      if (branch.kind == Node::Kind::element) {
        outer_element(branch, resistors);
      } else if (branch.kind == Node::Kind::parallel) {
        parallel(branch, next_arc());
      } else {
        outer(branch);
      }
    }
  }

 private:
  static int count_resistors(const Node& series) {
    int count = 0;
    for (const Node& b : series.branches) {
      if (b.kind == Node::Kind::element && b.element->letter == "R") ++count;
    }
    return std::max(count, 1);
  }

  Arc next_arc() {
    if (f_.arcs.empty()) return {};
    // More blocks than arcs: the rest share the last (the lowest-frequency) one.
    return f_.arcs[std::min(arc_index_++, f_.arcs.size() - 1)];
  }

  // An element in series with everything: the intercepts and tails of the whole spectrum.
  void outer_element(const Node& node, int resistors) {
    const std::string_view letter = node.element->letter;
    if (letter == "R") {
      set(node, 0, f_.series_resistance / resistors);
    } else if (letter == "L") {
      set(node, 0, f_.inductance);
    } else if (letter == "C") {
      set(node, 0, 1.0 / (f_.lowest_omega * f_.tail_reactance));
    } else if (letter == "Q") {
      const double n = set(node, 1, start_exponent);
      set(node, 0,
          std::sin(n * std::numbers::pi / 2) / (std::pow(f_.lowest_omega, n) * f_.tail_reactance));
    } else if (letter == "W") {
      warburg(node);
    }
  }

  // A parallel block and everything within: one arc of width R at omega. A resistor
  // directly across the block sets the width the others use (its given start, if any).
  void parallel(const Node& node, const Arc& arc) {
    Arc block = arc;
    for (const Node& branch : node.branches) {
      if (branch.kind == Node::Kind::element && branch.element->letter == "R") {
        block.resistance = set(branch, 0, arc.resistance);
      }
    }
    for (const Node& branch : node.branches) inner(branch, block, 1);
  }

  void inner(const Node& node, const Arc& arc, int resistors) {
    if (node.kind == Node::Kind::series) {
      const int in_series = count_resistors(node);
      for (const Node& b : node.branches) inner(b, arc, in_series);
      return;
    }
    if (node.kind == Node::Kind::parallel) {
      parallel(node, arc);
      return;
    }
    const std::string_view letter = node.element->letter;
    if (letter == "R") {
      set(node, 0, arc.resistance / resistors);
    } else if (letter == "C") {
      set(node, 0, 1.0 / (arc.omega * arc.resistance));
    } else if (letter == "Q") {
      const double n = set(node, 1, start_exponent);
      set(node, 0, 1.0 / (arc.resistance * std::pow(arc.omega, n)));
    } else if (letter == "L") {
      set(node, 0, arc.resistance / arc.omega);
    } else if (letter == "W") {
      warburg(node);
    }
  }

  // The Warburg element's -Im Z = W / sqrt(2 omega) dominates the lowest frequencies.
  void warburg(const Node& node) {
    set(node, 0, f_.tail_reactance * std::sqrt(2.0 * f_.lowest_omega));
  }

  // Sets the node's value `index` unless it has a start; returns the value in use.
  double set(const Node& node, std::size_t index, double estimate) {
    if (node.parameter < 0 || index >= node.values.size()) return estimate;
    double& value = out_[static_cast<std::size_t>(node.parameter) + index];
    if (std::isnan(value)) value = std::isfinite(estimate) && estimate > 0.0 ? estimate : nan;
    return std::isnan(value) ? estimate : value;
  }

  const Features& f_;
  std::vector<double>& out_;
  std::size_t arc_index_ = 0;
};

}  // namespace

std::vector<double> start_values_from_data(const CircuitExpression& circuit,
                                           std::vector<double> given,
                                           std::span<const double> frequencies_hz,
                                           std::span<const Complex> impedances_ohm) {
  std::vector<double> values = std::move(given);
  values.resize(circuit.parameters().size(), nan);
  const Features features = features_of(frequencies_hz, impedances_ohm);
  if (features.points.empty()) return values;
  Estimator(features, values).outer(circuit.root());
  return values;
}

}  // namespace quelnor::circuit
