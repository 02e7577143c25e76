// Equivalent-circuit fitting: complex non-linear least squares of a circuit expression's
// named parameters to a spectrum, searched from many starts over the parameters' bounds,
// with standard errors, covariance, model-comparison figures and plain warnings.
#pragma once

#include <Eigen/Dense>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis/spectrum.h"
#include "circuit/circuit_expression.h"

namespace quelnor::analysis {

// How each point's real and imaginary residual is weighted:
//   modulus       1 / |Z|, every point counts alike whatever its size (the usual choice);
//   unit          1, large impedances dominate;
//   proportional  1 / |Re Z| for the real part, 1 / |Im Z| for the imaginary part.
enum class Weighting { modulus, unit, proportional };

const char* weighting_name(Weighting weighting);
// "modulus", "unit" or "proportional"; raises std::invalid_argument for anything else.
Weighting weighting_from_name(const std::string& name);

// Start and bounds of one parameter. A NaN start: none given, the fit finds one. A
// positive parameter's default bounds are (0, infinity), an exponent's (0, 1].
struct ParameterSetting {
  double start = std::numeric_limits<double>::quiet_NaN();
  double lower = 0.0;
  double upper = std::numeric_limits<double>::infinity();
};

struct FitOptions {
  Weighting weighting = Weighting::modulus;
  int max_evaluations = 4000;  // of the model over all points, per start
  double tolerance = 1e-12;    // relative change of the parameters and of chi-square
  // One per parameter in the circuit's order; empty: the circuit's start values ("?": none)
  // within its bounds as typed, or the default ones.
  std::vector<ParameterSetting> settings;
  // Local fits of the global search: the given start (completed from the data where a
  // start is missing) and starts spread log-uniformly over the bounds, narrowed to the
  // values the data allow. 1: one local fit from the given start.
  int starts = 16;
  std::uint64_t seed = 20140605;  // of the spread starts, so a fit repeats exactly
};

struct FittedParameter {
  std::string name;
  std::string unit;
  double value = 0.0;
  // One standard deviation; infinite when the data do not determine the parameter, NaN
  // when there are no degrees of freedom left to estimate the noise from.
  double standard_error = 0.0;
};

struct FitResult {
  std::vector<FittedParameter> parameters;  // in the circuit's parameter order
  Eigen::MatrixXd covariance;               // of the values, scaled by the residual variance
  Eigen::MatrixXd correlation;
  double chi_square = 0.0;          // sum of the squared weighted residuals
  int degrees_of_freedom = 0;       // N - p: N real numbers (2 per point), p parameters
  double reduced_chi_square = 0.0;  // chi_square / (N - p); NaN without freedom
  // Akaike's and the Bayesian information criterion for least squares,
  // N ln(chi_square / N) + 2 p and N ln(chi_square / N) + p ln N: the lower, the better
  // the model on the same data and weighting.
  double aic = 0.0;
  double bic = 0.0;
  double rms_relative_residual = 0.0;  // sqrt(mean over points of |Z_fit - Z|^2 / |Z|^2 / 2)
  // The best local fit converged and, with more than one start, at least two starts
  // reached its chi-square within 1e-6 relative.
  bool converged = false;
  int starts = 0;          // local fits run
  int starts_at_best = 0;  // of them, those that reached the best chi-square
  int evaluations = 0;     // of the model over all points, all starts together
  std::vector<std::complex<double>> fitted_impedance_ohm;  // one per spectrum point
  std::vector<std::string> warnings;                       // plain words, for the operator
};

// Fits the named parameters of circuit to spectrum. Parameters stay within their bounds
// (positive ones fitted as logarithms, so values decades apart are equally well
// conditioned). Raises std::invalid_argument when the circuit has nothing to fit, the
// spectrum has fewer numbers than parameters, a point cannot be weighted or a setting is
// impossible (bounds crossed, an exponent's bounds outside (0, 1]).
FitResult fit_circuit(const circuit::CircuitExpression& circuit, const Spectrum& spectrum,
                      const FitOptions& options = {});

}  // namespace quelnor::analysis
