// Distribution of relaxation times: the kernel, the choice of lambda by generalised
// cross-validation, non-negative least squares (Lawson-Hanson) and the peaks.
#include "analysis/drt.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace quelnor::analysis {
namespace {

// The identity added to the penalty, this small a fraction of lambda: it keeps the normal
// equations positive definite when a series term or a grid end is not determined by the data.
constexpr double identity_penalty = 1e-8;
// The lambda grid of the cross-validation, in the scaled problem.
constexpr double lowest_lambda = 1e-8;
constexpr double highest_lambda = 10.0;
// A maximum counts as a peak when it stands this fraction of the highest gamma above the
// higher of the valleys that separate it from any higher point.
constexpr double peak_prominence = 0.05;
// An RMS relative residual above this says the model cannot describe the data at all.
constexpr double poor_reconstruction = 0.05;

struct Problem {
  Eigen::MatrixXd a;  // weighted kernel: real rows, then imaginary rows
  Eigen::VectorXd y;  // weighted data
  Eigen::MatrixXd penalty;
  int offset = 0;  // index of the first gamma column; series terms come before
  double z_scale = 1.0;
  double omega_max = 1.0;
  double step = 0.0;  // ln tau between grid points
};

void check(const Spectrum& spectrum, const DrtOptions& options) {
  if (!(options.points_per_decade >= 1.0 && options.points_per_decade <= 100.0)) {
    throw std::invalid_argument("the DRT grid needs 1 to 100 time constants per decade");
  }
  if (!(options.decades_beyond >= 0.0 && options.decades_beyond <= 5.0)) {
    throw std::invalid_argument("the DRT grid reaches 0 to 5 decades beyond the data");
  }
  if (!std::isfinite(options.lambda)) throw std::invalid_argument("lambda must be a number");
  if (spectrum.points.size() < 3) {
    throw std::invalid_argument("a DRT needs at least three points");
  }
  for (const SpectrumPoint& p : spectrum.points) {
    if (!(p.frequency_hz > 0.0) || !std::isfinite(p.frequency_hz)) {
      throw std::invalid_argument("a DRT needs positive frequencies");
    }
    if (!(std::abs(p.impedance_ohm) > 0.0) || !std::isfinite(std::abs(p.impedance_ohm))) {
      throw std::invalid_argument("a DRT needs a finite, non-zero impedance at every point");
    }
  }
}

std::vector<double> tau_grid(double f_min, double f_max, const DrtOptions& options) {
  const double low = std::log10(1.0 / (2.0 * std::numbers::pi * f_max)) - options.decades_beyond;
  const double high = std::log10(1.0 / (2.0 * std::numbers::pi * f_min)) + options.decades_beyond;
  const int count =
      std::max(2, static_cast<int>(std::ceil((high - low) * options.points_per_decade - 1e-9)) + 1);
  std::vector<double> tau(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) tau[k] = std::pow(10.0, low + (high - low) * k / (count - 1));
  return tau;
}

Problem build_problem(const Spectrum& spectrum, const std::vector<double>& tau,
                      const DrtOptions& options, double f_max) {
  Problem problem;
  const Eigen::Index n = static_cast<Eigen::Index>(spectrum.points.size());
  const Eigen::Index k_count = static_cast<Eigen::Index>(tau.size());
  problem.offset = (options.series_resistance ? 1 : 0) + (options.series_inductance ? 1 : 0);
  const Eigen::Index columns = problem.offset + k_count;
  problem.step = std::log(tau[1] / tau[0]);
  problem.omega_max = 2.0 * std::numbers::pi * f_max;
  problem.z_scale = 0.0;
  for (const SpectrumPoint& p : spectrum.points) {
    problem.z_scale = std::max(problem.z_scale, std::abs(p.impedance_ohm));
  }
  problem.a.resize(2 * n, columns);
  problem.y.resize(2 * n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const SpectrumPoint& p = spectrum.points[static_cast<std::size_t>(i)];
    const double w = 1.0 / std::abs(p.impedance_ohm);
    const double omega = 2.0 * std::numbers::pi * p.frequency_hz;
    problem.y(i) = w * p.impedance_ohm.real();
    problem.y(n + i) = w * p.impedance_ohm.imag();
    Eigen::Index c = 0;
    if (options.series_resistance) {
      problem.a(i, c) = w * problem.z_scale;
      problem.a(n + i, c) = 0.0;
      ++c;
    }
    if (options.series_inductance) {  // unknown: L omega_max / Z_scale
      problem.a(i, c) = 0.0;
      problem.a(n + i, c) = w * problem.z_scale * omega / problem.omega_max;
      ++c;
    }
    for (Eigen::Index k = 0; k < k_count; ++k) {  // unknown: gamma / Z_scale
      const double wt = omega * tau[static_cast<std::size_t>(k)];
      const double d = 1.0 + wt * wt;
      problem.a(i, c + k) = w * problem.z_scale * problem.step / d;
      problem.a(n + i, c + k) = -w * problem.z_scale * problem.step * wt / d;
    }
  }
  // Second differences of gamma: a smooth distribution, no pull toward zero.
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(std::max<Eigen::Index>(k_count - 2, 0), columns);
  for (Eigen::Index k = 0; k + 2 < k_count; ++k) {
    l(k, problem.offset + k) = 1.0;
    l(k, problem.offset + k + 1) = -2.0;
    l(k, problem.offset + k + 2) = 1.0;
  }
  problem.penalty = l.transpose() * l;
  problem.penalty.diagonal().array() += identity_penalty;
  return problem;
}

// Lawson-Hanson active-set NNLS on the normal equations G x = b (G = A^T A + lambda P):
// the passive (free) set grows by the variable whose gradient most wants to rise, and
// shrinks whenever the unconstrained solution on it would turn a variable negative.
// `passive` is the set to start from (a neighbouring lambda's, which saves most of the
// steps) and comes back as the solution's.
Eigen::VectorXd nnls(const Eigen::MatrixXd& g, const Eigen::VectorXd& b, std::vector<bool>& passive,
                     std::vector<std::string>& warnings) {
  const Eigen::Index m = b.size();
  passive.resize(static_cast<std::size_t>(m), false);
  Eigen::VectorXd x = Eigen::VectorXd::Zero(m);
  Eigen::VectorXd s(m);
  const double tolerance = 1e-12 * std::max(1.0, b.cwiseAbs().maxCoeff());
  const int max_iterations = static_cast<int>(10 * m);
  const auto solve_passive = [&] {
    std::vector<Eigen::Index> index;
    for (Eigen::Index i = 0; i < m; ++i) {
      if (passive[static_cast<std::size_t>(i)]) index.push_back(i);
    }
    const Eigen::Index p = static_cast<Eigen::Index>(index.size());
    Eigen::MatrixXd gp(p, p);
    Eigen::VectorXd bp(p);
    for (Eigen::Index c = 0; c < p; ++c) {
      bp(c) = b(index[c]);
      for (Eigen::Index r = 0; r < p; ++r) gp(r, c) = g(index[r], index[c]);
    }
    const Eigen::VectorXd sp = gp.llt().solve(bp);
    s.setZero();
    for (Eigen::Index r = 0; r < p; ++r) s(index[r]) = sp(r);
  };
  // From the feasible x, towards the solution on the passive set, dropping the variables
  // that reach zero on the way, until that solution is positive.
  const auto settle = [&] {
    for (int inner = 0; inner < max_iterations; ++inner) {
      solve_passive();
      double alpha = std::numeric_limits<double>::infinity();
      for (Eigen::Index i = 0; i < m; ++i) {
        if (passive[static_cast<std::size_t>(i)] && s(i) <= 0.0) {
          alpha = std::min(alpha, x(i) / (x(i) - s(i)));
        }
      }
      if (!std::isfinite(alpha)) break;
      x += alpha * (s - x);
      for (Eigen::Index i = 0; i < m; ++i) {
        if (passive[static_cast<std::size_t>(i)] && x(i) <= 1e-15) {
          passive[static_cast<std::size_t>(i)] = false;
          x(i) = 0.0;
        }
      }
    }
    x = s;
  };
  settle();
  for (int iteration = 0; iteration < max_iterations; ++iteration) {
    const Eigen::VectorXd w = b - g * x;
    Eigen::Index best = -1;
    double best_w = tolerance;
    for (Eigen::Index i = 0; i < m; ++i) {
      if (!passive[static_cast<std::size_t>(i)] && w(i) > best_w) {
        best_w = w(i);
        best = i;
      }
    }
    if (best < 0) return x;
    passive[static_cast<std::size_t>(best)] = true;
    settle();
  }
  const std::string limit = "the non-negative solution stopped at its iteration limit";
  if (std::find(warnings.begin(), warnings.end(), limit) == warnings.end())
    warnings.push_back(limit);
  return x;
}

struct Normal {
  Eigen::MatrixXd ata;
  Eigen::VectorXd atb;
  double yy = 0.0;
  double rows = 0.0;  // real numbers in the data, 2 per point
};

// Generalised cross-validation of the non-negative solution: GCV(lambda) = n |r|^2 /
// (n - trace H)^2, where H is the hat matrix of the variables the solution leaves free
// (positive), trace H = trace((G_FF)^-1 (A^T A)_FF). Constrained variables are not fitted,
// so they take no degrees of freedom; the rule without the constraint counts them and picks
// a lambda too small, that lets gamma follow the noise with spikes.
double gcv_score(const Normal& normal, const Eigen::MatrixXd& penalty, double lambda,
                 std::vector<bool>& passive, std::vector<std::string>& warnings,
                 Eigen::VectorXd* solution = nullptr) {
  const Eigen::MatrixXd g = normal.ata + lambda * penalty;
  const Eigen::VectorXd x = nnls(g, normal.atb, passive, warnings);
  std::vector<Eigen::Index> free;
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    if (x(i) > 0.0) free.push_back(i);
  }
  const Eigen::Index p = static_cast<Eigen::Index>(free.size());
  Eigen::MatrixXd gf(p, p), af(p, p);
  for (Eigen::Index r = 0; r < p; ++r) {
    for (Eigen::Index c = 0; c < p; ++c) {
      gf(r, c) = g(free[r], free[c]);
      af(r, c) = normal.ata(free[r], free[c]);
    }
  }
  const double trace = p > 0 ? gf.ldlt().solve(af).trace() : 0.0;
  const double residual =
      std::max(normal.yy - 2.0 * x.dot(normal.atb) + x.dot(normal.ata * x), 1e-300);
  if (solution != nullptr) *solution = x;
  const double dof = normal.rows - trace;
  if (dof < 0.5) return std::numeric_limits<double>::infinity();
  return normal.rows * residual / (dof * dof);
}

// The lambda of least GCV: each decade from lowest to highest, then fifths of a decade
// around the best.
double gcv_lambda(const Normal& normal, const Eigen::MatrixXd& penalty,
                  std::vector<std::string>& warnings) {
  double best_exponent = std::log10(lowest_lambda);
  double best_score = std::numeric_limits<double>::infinity();
  std::vector<bool> passive;  // carried from one lambda to the next
  std::vector<bool> best_passive;
  const auto try_exponent = [&](double exponent) {
    const double score = gcv_score(normal, penalty, std::pow(10.0, exponent), passive, warnings);
    if (score < best_score) {
      best_score = score;
      best_exponent = exponent;
      best_passive = passive;
    }
  };
  const double low = std::log10(lowest_lambda), high = std::log10(highest_lambda);
  for (double e = low; e <= high + 1e-9; e += 1.0) try_exponent(e);
  const double coarse = best_exponent;
  passive = best_passive;
  for (int step = -4; step <= 4; ++step) {
    const double e = coarse + 0.2 * step;
    if (step != 0 && e >= low - 1e-9 && e <= high + 1e-9) try_exponent(e);
  }
  if (best_exponent <= low + 1e-9 || best_exponent >= high - 1e-9) {
    warnings.push_back(
        "cross-validation chose lambda at the end of its range; the "
        "distribution may be too rough or too smooth: try --lambda");
  }
  return std::pow(10.0, best_exponent);
}

// Local maxima that stand out by their prominence, with the area between the valleys.
std::vector<DrtPeak> find_peaks(const std::vector<double>& tau, const std::vector<double>& gamma,
                                double step) {
  const std::size_t k_count = gamma.size();
  const double highest = *std::max_element(gamma.begin(), gamma.end());
  std::vector<std::size_t> maxima;
  if (!(highest > 0.0)) return {};
  for (std::size_t k = 0; k < k_count; ++k) {
    const double left = k > 0 ? gamma[k - 1] : -1.0;
    const double right = k + 1 < k_count ? gamma[k + 1] : -1.0;
    if (!(gamma[k] > left && gamma[k] >= right) || gamma[k] <= 0.0) continue;
    // Prominence: the lowest point on each side before a higher one (or the end).
    double left_base = gamma[k];
    for (std::size_t j = k; j-- > 0 && gamma[j] <= gamma[k];)
      left_base = std::min(left_base, gamma[j]);
    double right_base = gamma[k];
    for (std::size_t j = k + 1; j < k_count && gamma[j] <= gamma[k]; ++j) {
      right_base = std::min(right_base, gamma[j]);
    }
    if (k == 0) left_base = 0.0;
    if (k + 1 == k_count) right_base = 0.0;
    if (gamma[k] - std::max(left_base, right_base) >= peak_prominence * highest)
      maxima.push_back(k);
  }
  std::vector<DrtPeak> peaks;
  std::size_t begin = 0;
  for (std::size_t p = 0; p < maxima.size(); ++p) {
    const std::size_t k = maxima[p];
    std::size_t end = k_count;  // one past the last point of this peak
    if (p + 1 < maxima.size()) {
      end = static_cast<std::size_t>(
                std::min_element(gamma.begin() + static_cast<std::ptrdiff_t>(k),
                                 gamma.begin() + static_cast<std::ptrdiff_t>(maxima[p + 1])) -
                gamma.begin()) +
            1;
    }
    DrtPeak peak;
    double shift = 0.0;  // parabola through the maximum and its neighbours, in grid steps
    if (k > 0 && k + 1 < k_count) {
      const double curvature = gamma[k - 1] - 2.0 * gamma[k] + gamma[k + 1];
      if (curvature < 0.0) shift = 0.5 * (gamma[k - 1] - gamma[k + 1]) / curvature;
    }
    peak.tau_s = tau[k] * std::exp(shift * step);
    peak.frequency_hz = 1.0 / (2.0 * std::numbers::pi * peak.tau_s);
    peak.gamma_ohm = gamma[k];
    for (std::size_t j = begin; j < end; ++j) peak.area_ohm += gamma[j] * step;
    peaks.push_back(peak);
    begin = end;
  }
  return peaks;
}

}  // namespace

DrtResult distribution_of_relaxation_times(const Spectrum& spectrum, const DrtOptions& options) {
  check(spectrum, options);
  const auto [low, high] = std::minmax_element(spectrum.points.begin(), spectrum.points.end(),
                                               [](const SpectrumPoint& a, const SpectrumPoint& b) {
                                                 return a.frequency_hz < b.frequency_hz;
                                               });
  if (!(high->frequency_hz > low->frequency_hz)) {
    throw std::invalid_argument("a DRT needs at least two distinct frequencies");
  }
  DrtResult result;
  result.tau_s = tau_grid(low->frequency_hz, high->frequency_hz, options);
  const Problem problem = build_problem(spectrum, result.tau_s, options, high->frequency_hz);
  Normal normal;
  normal.ata = problem.a.transpose() * problem.a;
  normal.atb = problem.a.transpose() * problem.y;
  normal.yy = problem.y.squaredNorm();
  normal.rows = static_cast<double>(problem.y.size());
  if (options.lambda > 0.0) {
    result.lambda = options.lambda;
    result.lambda_rule = "given";
  } else {
    result.lambda = gcv_lambda(normal, problem.penalty, result.warnings);
    result.lambda_rule = "gcv";
  }
  Eigen::VectorXd x;
  std::vector<bool> passive;
  gcv_score(normal, problem.penalty, result.lambda, passive, result.warnings, &x);

  Eigen::Index c = 0;
  if (options.series_resistance) result.series_resistance_ohm = x(c++) * problem.z_scale;
  if (options.series_inductance) {
    result.series_inductance_h = x(c++) * problem.z_scale / problem.omega_max;
  }
  result.gamma_ohm.resize(result.tau_s.size());
  for (std::size_t k = 0; k < result.tau_s.size(); ++k) {
    result.gamma_ohm[k] = x(c + static_cast<Eigen::Index>(k)) * problem.z_scale;
    result.polarisation_ohm += result.gamma_ohm[k] * problem.step;
  }
  result.peaks = find_peaks(result.tau_s, result.gamma_ohm, problem.step);

  double sum_squares = 0.0;
  for (const SpectrumPoint& p : spectrum.points) {
    const double omega = 2.0 * std::numbers::pi * p.frequency_hz;
    std::complex<double> z(result.series_resistance_ohm, omega * result.series_inductance_h);
    for (std::size_t k = 0; k < result.tau_s.size(); ++k) {
      z += result.gamma_ohm[k] * problem.step / std::complex<double>(1.0, omega * result.tau_s[k]);
    }
    const std::complex<double> residual = (p.impedance_ohm - z) / std::abs(p.impedance_ohm);
    result.frequency_hz.push_back(p.frequency_hz);
    result.fitted_impedance_ohm.push_back(z);
    result.residual_real.push_back(residual.real());
    result.residual_imag.push_back(residual.imag());
    sum_squares += std::norm(residual);
  }
  result.rms_relative_residual = std::sqrt(sum_squares / (2.0 * spectrum.points.size()));
  if (result.rms_relative_residual > poor_reconstruction) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the distribution does not reproduce the spectrum (RMS residual %.2g %% of |Z|): "
                  "the data are not those of R||C processes in series (negative resistance, "
                  "inductive or uncalibrated data?)",
                  100.0 * result.rms_relative_residual);
    result.warnings.push_back(text);
  }
  if (!result.gamma_ohm.empty() && (result.gamma_ohm.front() > 0.05 * result.polarisation_ohm ||
                                    result.gamma_ohm.back() > 0.05 * result.polarisation_ohm)) {
    result.warnings.push_back(
        "the distribution does not fall to zero at an end of the grid: a process lies beyond "
        "the measured frequencies, or the spectrum needs a series term the model lacks");
  }
  return result;
}

}  // namespace quelnor::analysis
