// How the fit moves a parameter within its bounds: the solver's unbounded variable x maps
// to the parameter's natural coordinate u (log of a positive value, a CPE exponent as it
// is), squeezed into [lower, upper] of u when bounds are given.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelnor::analysis {

class ParameterTransform {
 public:
  // A positive parameter between lower and upper (lower 0 and upper infinity: only
  // positive), or an exponent between lower and upper.
  static ParameterTransform positive(double lower, double upper) {
    const double inf = std::numeric_limits<double>::infinity();
    return {false, lower > 0.0 ? std::log(lower) : -inf,
            std::isfinite(upper) ? std::log(upper) : inf};
  }
  static ParameterTransform exponent(double lower, double upper) { return {true, lower, upper}; }

  bool is_exponent() const { return exponent_; }

  double value(double x) const {
    const double u = natural(x);
    // Past +-700 exp() leaves the doubles; the solver then sees a flat cost there.
    return exponent_ ? u : std::exp(std::clamp(u, -700.0, 700.0));
  }
  // d value / d x, and d value / d u (the Jacobian in natural coordinates).
  double slope(double x) const { return natural_slope(x) * value_per_natural(x); }
  double value_per_natural(double x) const { return exponent_ ? 1.0 : value(x); }

  // The x of a value, moved just inside the bounds when it lies on or beyond them.
  double x_of(double value) const {
    const double u = exponent_ ? value : std::log(value);
    if (has_lower() && has_upper()) {
      const double t = std::clamp((u - lower_) / (upper_ - lower_), 1e-9, 1.0 - 1e-9);
      return std::log(t / (1.0 - t));
    }
    if (has_lower()) return inverse_softplus(u - lower_);
    if (has_upper()) return -inverse_softplus(upper_ - u);
    return u;
  }

  // Where the value sits within finite bounds: 0 at the lower, 1 at the upper; NaN
  // without both bounds.
  double position(double x) const {
    if (!(has_lower() && has_upper())) return std::numeric_limits<double>::quiet_NaN();
    return (natural(x) - lower_) / (upper_ - lower_);
  }

  double natural(double x) const {
    if (has_lower() && has_upper()) return lower_ + (upper_ - lower_) * sigmoid(x);
    if (has_lower()) return lower_ + softplus(x);
    if (has_upper()) return upper_ - softplus(-x);
    return x;
  }
  double natural_slope(double x) const {
    if (has_lower() && has_upper()) {
      const double s = sigmoid(x);
      return (upper_ - lower_) * s * (1.0 - s);
    }
    if (has_lower()) return sigmoid(x);
    if (has_upper()) return sigmoid(-x);
    return 1.0;
  }

 private:
  ParameterTransform(bool exponent, double lower, double upper)
      : exponent_(exponent), lower_(lower), upper_(upper) {}

  bool has_lower() const { return std::isfinite(lower_); }
  bool has_upper() const { return std::isfinite(upper_); }

  static double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }
  static double softplus(double x) { return x > 30.0 ? x : std::log1p(std::exp(x)); }
  static double inverse_softplus(double y) {
    y = std::max(y, 1e-12);
    return y > 30.0 ? y : std::log(std::expm1(y));
  }

  bool exponent_;
  double lower_;  // of u; -infinity when unbounded
  double upper_;
};

}  // namespace quelnor::analysis
