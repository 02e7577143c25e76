// The noise-based verdict of the Kramers-Kronig test.
#include "analysis/kk_verdict.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelnor::analysis {
namespace {

// Upper quantile of the standard normal: z with P(Z > z) = tail (Acklam's rational
// approximation, relative error below 1.2e-9, ample for a threshold).
double normal_upper_quantile(double tail) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  const double p = std::clamp(tail, 1e-300, 0.5);
  if (p < 0.02425) {
    const double q = std::sqrt(-2.0 * std::log(p));
    return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  }
  const double q = 0.5 - p;
  const double r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

// Upper quantile of chi-square with `dof` degrees of freedom (Wilson-Hilferty).
double chi_square_quantile(int dof, double tail) {
  const double v = dof;
  const double z = normal_upper_quantile(tail);
  const double h = 2.0 / (9.0 * v);
  return v * std::pow(1.0 - h + z * std::sqrt(h), 3.0);
}

// Wald-Wolfowitz runs of one sequence's signs: the runs seen, their expectation and
// variance for random signs with the same counts.
struct Runs {
  double seen = 0.0, expected = 0.0, variance = 0.0;
};
Runs sign_runs(const std::vector<double>& r) {
  double positive = 0.0, negative = 0.0;
  Runs runs;
  int previous = 0;
  for (const double v : r) {
    const int sign = v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
    if (sign == 0) continue;
    (sign > 0 ? positive : negative) += 1.0;
    if (sign != previous) runs.seen += 1.0;
    previous = sign;
  }
  const double n = positive + negative;
  if (positive == 0.0 || negative == 0.0) {
    runs.seen = runs.expected = 1.0;  // one run: no information either way
    return runs;
  }
  runs.expected = 2.0 * positive * negative / n + 1.0;
  runs.variance = 2.0 * positive * negative * (2.0 * positive * negative - n) / (n * n * (n - 1.0));
  return runs;
}

// Chances of a false alarm on noise alone.
constexpr double point_family_tail = 0.01;  // any point of the spectrum
constexpr double spectrum_tail = 0.001;     // chi-square, and the runs
// Residuals that grow toward an end of the band point to a missing series element.
constexpr double end_fraction = 0.2;  // the lowest or highest fifth of the frequencies
// A missing series element makes the end's mean square residual some 35 times the rest's;
// the chain's own misfit near the band's ends (a Warburg tail that does not close inside the
// band, a part predicted from the other) reaches about 10. So growth counts from 16 (the
// end's rms four times the rest's), and only where it is also beyond the noise.
constexpr double end_ratio_floor = 16.0;
// The outermost points at each end (at least one): the chain's time constants end there,
// so it follows them less closely and they fail only beyond twice the limit.
constexpr double edge_fraction = 0.02;

}  // namespace

const char* kk_cause_name(KkCause cause) {
  switch (cause) {
    case KkCause::disturbed_points:
      return "disturbed-points";
    case KkCause::drift:
      return "drift";
    case KkCause::missing_capacitance:
      return "missing-series-capacitance";
    case KkCause::missing_inductance:
      return "missing-series-inductance";
    default:
      return "none";
  }
}

KkJudgement judge_residuals(const KkResiduals& in, double given_noise) {
  KkJudgement j;
  const std::size_t points = in.frequency_hz.size();
  const double n = 2.0 * static_cast<double>(points);
  double sum_squares = 0.0;
  for (std::size_t i = 0; i < points; ++i)
    sum_squares += in.real[i] * in.real[i] + in.imag[i] * in.imag[i];
  const double rms = std::sqrt(sum_squares / n);
  j.sigma = given_noise > 0.0 ? given_noise : std::max(rms, resolution_floor);
  j.k = normal_upper_quantile(point_family_tail / (2.0 * n));
  j.degrees_of_freedom = std::max(1, static_cast<int>(n) - in.parameters);
  j.chi_square_limit = chi_square_quantile(j.degrees_of_freedom, spectrum_tail);
  j.chi_square = sum_squares / (j.sigma * j.sigma);
  // Against their own rms the sum is n by construction: only a noise given tests it.
  j.chi_square_failed =
      given_noise > 0.0 && j.chi_square > j.chi_square_limit && rms > resolution_floor;

  // The points by frequency; the outermost ones at each end are the band's edges.
  std::vector<std::size_t> by_frequency(points);
  for (std::size_t i = 0; i < points; ++i) by_frequency[i] = i;
  std::sort(by_frequency.begin(), by_frequency.end(),
            [&](std::size_t a, std::size_t b) { return in.frequency_hz[a] < in.frequency_hz[b]; });
  const std::size_t edge_points = std::max<std::size_t>(
      1, static_cast<std::size_t>(std::floor(edge_fraction * static_cast<double>(points))));
  std::vector<bool> edge(points, false);
  for (std::size_t k = 0; k < points; ++k) {
    if (k < edge_points || k + edge_points >= points) edge[by_frequency[k]] = true;
  }
  std::vector<bool> outlier(points, false);
  for (std::size_t i = 0; i < points; ++i) {
    const double worst = std::max(std::fabs(in.real[i]), std::fabs(in.imag[i]));
    // Residuals within the resolution floor agree, whatever sigma the user gave.
    outlier[i] = worst > (edge[i] ? 2.0 : 1.0) * j.k * j.sigma && worst > resolution_floor;
    if (outlier[i]) ++j.points_beyond;
  }

  // Each part's runs on their own: a fit to one part leaves that part's residuals random
  // and puts the pattern into the other's.
  j.runs_z = 0.0;
  for (const std::vector<double>* part : {&in.real, &in.imag}) {
    const Runs runs = sign_runs(*part);
    if (runs.variance > 0.0)
      j.runs_z = std::min(j.runs_z, (runs.seen - runs.expected) / std::sqrt(runs.variance));
  }
  j.structured = j.runs_z < -normal_upper_quantile(spectrum_tail / 2.0) && rms > resolution_floor;

  // Residuals growing toward one end: the mean square of the lowest (highest) fifth, edges
  // left out, against the rest's, beyond what noise gives at the 0.1 % level.
  const std::size_t fifth = std::max<std::size_t>(
      1, static_cast<std::size_t>(end_fraction * static_cast<double>(points)));
  const auto end_ratio = [&](bool low_end) {
    double end_sum = 0.0, rest_sum = 0.0, end_count = 0.0, rest_count = 0.0;
    for (std::size_t k = 0; k < points; ++k) {
      const std::size_t i = by_frequency[k];
      if (edge[i]) continue;
      const double sq = in.real[i] * in.real[i] + in.imag[i] * in.imag[i];
      const bool in_end = low_end ? k < fifth : k + fifth >= points;
      (in_end ? end_sum : rest_sum) += sq;
      (in_end ? end_count : rest_count) += 2.0;
    }
    if (end_count == 0.0 || rest_count == 0.0 || rest_sum == 0.0) return 0.0;
    return (end_sum / end_count) / (rest_sum / rest_count);
  };
  const int end_dof = 2 * static_cast<int>(fifth);
  const double end_limit =
      std::max(chi_square_quantile(end_dof, spectrum_tail / 2.0) / end_dof, end_ratio_floor);
  const bool grows_low = end_ratio(true) > end_limit && rms > resolution_floor;
  const bool grows_high = end_ratio(false) > end_limit && rms > resolution_floor;
  j.grows_toward_an_end = grows_low || grows_high;

  j.valid = j.points_beyond == 0 && !j.chi_square_failed && !j.structured && !j.grows_toward_an_end;
  if (j.valid) return j;

  if (grows_low && !in.model_has_capacitance) {
    j.cause = KkCause::missing_capacitance;
  } else if (grows_high && !in.model_has_inductance) {
    j.cause = KkCause::missing_inductance;
  } else if (!j.structured && !j.chi_square_failed && !j.grows_toward_an_end) {
    j.cause = KkCause::disturbed_points;
  } else {
    j.cause = KkCause::drift;
  }
  const std::size_t outliers = j.points_beyond;
  switch (j.cause) {
    case KkCause::disturbed_points:
      j.cause_text = outliers == 1
                         ? "likely one disturbed point (a spike, a switching transient, a loose "
                           "contact): the rest agree with the noise; measure it again"
                         : "likely disturbed points (spikes, transients, a loose contact): the "
                           "rest agree with the noise; measure them again";
      break;
    case KkCause::missing_capacitance:
      j.cause_text =
          "likely a series capacitance the model lacks: the residuals grow toward the lowest "
          "frequencies (a blocking capacitor or an electrode; try --capacitance)";
      break;
    case KkCause::missing_inductance:
      j.cause_text =
          "likely a series inductance the model lacks: the residuals grow toward the highest "
          "frequencies (leads or a coil; leave the inductance in the model)";
      break;
    default:
      j.cause_text =
          "likely drift: the residuals follow the order the points were measured in rather "
          "than the noise (let the part settle, or measure again)";
      break;
  }
  // Name the points that fail alone; a pattern without any names its largest residuals.
  for (std::size_t i = 0; i < points; ++i) {
    if (outlier[i]) j.failing_frequencies_hz.push_back(in.frequency_hz[i]);
  }
  if (j.failing_frequencies_hz.empty()) {
    for (std::size_t i = 0; i < points; ++i) {
      if (std::max(std::fabs(in.real[i]), std::fabs(in.imag[i])) > 2.0 * rms)
        j.failing_frequencies_hz.push_back(in.frequency_hz[i]);
    }
  }
  if (j.failing_frequencies_hz.empty()) {
    std::size_t worst = 0;
    for (std::size_t i = 1; i < points; ++i) {
      if (std::hypot(in.real[i], in.imag[i]) > std::hypot(in.real[worst], in.imag[worst]))
        worst = i;
    }
    j.failing_frequencies_hz.push_back(in.frequency_hz[worst]);
  }
  return j;
}

}  // namespace quelnor::analysis
