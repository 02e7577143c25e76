// Judging the residuals of a Kramers-Kronig fit against the data's noise: a stated
// statistical rule instead of a fixed limit, the failing frequencies named, and the likely
// cause read from the residuals' shape.
//
// The rule, for n residuals (real and imaginary part of every point, relative to |Z|) of a
// fit with p parameters, and the noise sigma per part (the user's, or the residuals' rms,
// the estimate the test reports):
//   - a point fails when either residual exceeds k sigma, k the two-sided normal quantile at
//     a 1 % chance that any of the n residuals of pure noise gets there (about 4 for 100);
//     the outermost 2 % of the points at each end (at least one) at 2 k, since the chain's
//     time constants end there and it follows those points less closely;
//   - with a noise given, the spectrum fails when chi-square = sum (r / sigma)^2 exceeds its
//     99.9 % quantile for n - p degrees of freedom (residuals larger than the noise overall;
//     against their own rms the sum is n by construction, so it is not tested then);
//   - the spectrum fails when the signs of the real or of the imaginary residuals, in the
//     order the points were measured, form fewer runs than noise would at the 0.1 % level (a smooth
//     pattern: drift, or a part the model lacks), unless the residuals are below resolution_floor;
//   - the spectrum fails when the mean square residual of the lowest or the highest fifth
//     of the band (edges aside) exceeds 16 times the rest's and more than noise gives at the
//     0.1 % level (a series capacitance or inductance the model lacks).
// Residuals below resolution_floor (0.01 % of |Z|, under any board's noise) always agree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quelnor::analysis {

constexpr double resolution_floor = 1e-4;

struct KkResiduals {
  std::vector<double> frequency_hz;  // in the order the points were measured
  std::vector<double> real;          // (Z - Z_fit) / |Z|, real part
  std::vector<double> imag;
  int parameters = 0;  // fitted unknowns
  bool model_has_inductance = false;
  bool model_has_capacitance = false;
};

enum class KkCause { none, disturbed_points, drift, missing_capacitance, missing_inductance };
const char* kk_cause_name(KkCause cause);

struct KkJudgement {
  bool valid = false;
  double sigma = 0.0;  // the noise per part compared with, fraction of |Z|
  double k = 0.0;      // a point fails beyond k sigma
  double chi_square = 0.0;
  double chi_square_limit = 0.0;
  int degrees_of_freedom = 0;
  double runs_z = 0.0;      // sign runs against noise's expectation, in standard deviations
  bool structured = false;  // too few sign runs
  bool chi_square_failed = false;
  bool grows_toward_an_end = false;
  std::size_t points_beyond = 0;               // points failing alone
  std::vector<double> failing_frequencies_hz;  // in the data's order
  KkCause cause = KkCause::none;
  std::string cause_text;  // one sentence for the verdict; empty when valid
};

// `given_noise` above 0 is the user's sigma; 0 estimates it from the residuals.
KkJudgement judge_residuals(const KkResiduals& residuals, double given_noise);

}  // namespace quelnor::analysis
