// The distribution of relaxation times (DRT) of a spectrum: Z is taken as a series
// resistance and inductance plus a continuum of R||C elements, Z(w) = R_s + jwL +
// integral of gamma(ln tau) / (1 + jw tau) d ln tau, and gamma >= 0 is found on a
// log-spaced grid of tau by Tikhonov-regularised non-negative least squares.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::analysis {

struct DrtOptions {
  // The grid of time constants runs from 1 / (2 pi f_max) to 1 / (2 pi f_min), widened by
  // this many decades at each end, with this many points per decade.
  double decades_beyond = 1.0;
  double points_per_decade = 10.0;
  bool series_resistance = true;
  bool series_inductance = false;
  // The regularisation weight of the scaled problem (see DrtResult::lambda); 0 or less: chosen
  // by generalised cross-validation.
  double lambda = 0.0;
};

struct DrtPeak {
  double tau_s = 0.0;         // interpolated between grid points
  double frequency_hz = 0.0;  // 1 / (2 pi tau)
  double gamma_ohm = 0.0;     // height at the grid maximum
  double area_ohm = 0.0;      // integral of gamma d ln tau between the minima around it
};

struct DrtResult {
  std::vector<double> tau_s;           // the grid, ascending
  std::vector<double> gamma_ohm;       // ohms per unit ln tau, one per grid point
  double series_resistance_ohm = 0.0;  // 0 when not in the model
  double series_inductance_h = 0.0;    // 0 when not in the model
  double polarisation_ohm = 0.0;       // integral of gamma d ln tau over the grid
  // The weight of the second-difference penalty on gamma / Z_scale (Z_scale the largest |Z|),
  // with the residuals weighted by 1 / |Z|; and how it was chosen: "gcv" or "given".
  double lambda = 0.0;
  std::string lambda_rule;
  std::vector<DrtPeak> peaks;  // from the shortest tau up

  std::vector<double> frequency_hz;
  std::vector<std::complex<double>> fitted_impedance_ohm;  // the reconstructed spectrum
  // (Z - Z_fit) / |Z|, real and imaginary part, per point.
  std::vector<double> residual_real;
  std::vector<double> residual_imag;
  double rms_relative_residual = 0.0;
  std::vector<std::string> warnings;  // plain words, for the operator
};

// Raises std::invalid_argument for fewer than three points, fewer than two distinct
// frequencies, a non-positive frequency, a point of zero impedance or options out of range.
DrtResult distribution_of_relaxation_times(const Spectrum& spectrum,
                                           const DrtOptions& options = {});

}  // namespace quelnor::analysis
