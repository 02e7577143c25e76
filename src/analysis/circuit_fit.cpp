// Circuit fitting: a small Levenberg-Marquardt solver with the circuit's analytic
// Jacobian, run from several starts spread over the parameters' bounds; the covariance
// comes from an SVD of the Jacobian at the optimum, so a parameter the data do not
// determine is found rather than inverted.
#include "analysis/circuit_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

#include "analysis/least_squares.h"
#include "analysis/parameter_transform.h"
#include "circuit/start_values.h"
#include "util/engineering_format.h"

namespace quelnor::analysis {
namespace {

using Complex = std::complex<double>;

struct Weights {
  std::vector<double> real;
  std::vector<double> imaginary;
};

Weights weights_for(const Spectrum& spectrum, Weighting weighting) {
  Weights w;
  for (const SpectrumPoint& point : spectrum.points) {
    const Complex z = point.impedance_ohm;
    double wr = 1.0;
    double wi = 1.0;
    if (weighting == Weighting::modulus) {
      wr = wi = 1.0 / std::abs(z);
    } else if (weighting == Weighting::proportional) {
      wr = 1.0 / std::fabs(z.real());
      wi = 1.0 / std::fabs(z.imag());
    }
    if (!std::isfinite(wr) || !std::isfinite(wi)) {
      std::ostringstream message;
      message << "the point at " << point.frequency_hz << " Hz cannot be weighted by "
              << weighting_name(weighting) << " (its "
              << (weighting == Weighting::modulus ? "impedance" : "real or imaginary part")
              << " is zero); choose another weighting";
      throw std::invalid_argument(message.str());
    }
    w.real.push_back(wr);
    w.imaginary.push_back(wi);
  }
  return w;
}

std::vector<double> frequencies_of(const Spectrum& spectrum) {
  std::vector<double> frequencies;
  for (const SpectrumPoint& point : spectrum.points) frequencies.push_back(point.frequency_hz);
  return frequencies;
}

// The weighted residuals, real and imaginary part of each point, and their derivatives
// with respect to the solver's variables (or, for the covariance, to the natural ones).
// The circuit is evaluated over the whole spectrum at once into buffers kept between
// evaluations.
class CircuitResiduals : public LeastSquaresProblem {
 public:
  CircuitResiduals(const circuit::CircuitExpression& c, const Spectrum& s, const Weights& w,
                   const std::vector<ParameterTransform>& t)
      : circuit_(c),
        spectrum_(s),
        weights_(w),
        transforms_(t),
        values_(t.size()),
        slopes_(t.size()),
        omegas_(frequencies_of(s)),
        impedances_(s.points.size()),
        gradient_(t.size() * s.points.size()) {}

  Eigen::Index residual_count() const override {
    return static_cast<Eigen::Index>(2 * spectrum_.points.size());
  }

  void evaluate(const Eigen::VectorXd& x, Eigen::VectorXd& residuals,
                Eigen::MatrixXd* jacobian) override {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const double xi = x[static_cast<Eigen::Index>(i)];
      values_[i] = transforms_[i].value(xi);
      slopes_[i] = natural_ ? transforms_[i].value_per_natural(xi) : transforms_[i].slope(xi);
    }
    const std::size_t points = spectrum_.points.size();
    if (jacobian == nullptr) {
      circuit_.impedances(omegas_, values_, impedances_);
    } else {
      circuit_.impedances(omegas_, values_, impedances_, gradient_);
      for (std::size_t i = 0; i < values_.size(); ++i) {
        const auto col = static_cast<Eigen::Index>(i);
        for (std::size_t k = 0; k < points; ++k) {
          const auto row = static_cast<Eigen::Index>(2 * k);
          const Complex d = gradient_[i * points + k] * slopes_[i];
          (*jacobian)(row, col) = finite_or_zero(d.real() * weights_.real[k]);
          (*jacobian)(row + 1, col) = finite_or_zero(d.imag() * weights_.imaginary[k]);
        }
      }
    }
    for (std::size_t k = 0; k < points; ++k) {
      const auto row = static_cast<Eigen::Index>(2 * k);
      const Complex difference = impedances_[k] - spectrum_.points[k].impedance_ohm;
      residuals[row] = finite_or_large(difference.real() * weights_.real[k]);
      residuals[row + 1] = finite_or_large(difference.imag() * weights_.imaginary[k]);
    }
  }

  // The Jacobian with respect to log(value) of a positive parameter and the value of an
  // exponent: independent of the bounds, so a value near a bound keeps its error.
  void natural_jacobian(const Eigen::VectorXd& x, Eigen::MatrixXd& jacobian) {
    Eigen::VectorXd residuals(residual_count());
    natural_ = true;
    evaluate(x, residuals, &jacobian);
    natural_ = false;
  }

 private:
  static double finite_or_zero(double d) { return std::isfinite(d) ? d : 0.0; }
  // An open circuit at a trial point: a residual so large the solver refuses the step,
  // yet small enough that its square still fits a double.
  static double finite_or_large(double r) { return std::isfinite(r) ? r : 1e100; }

  const circuit::CircuitExpression& circuit_;
  const Spectrum& spectrum_;
  const Weights& weights_;
  const std::vector<ParameterTransform>& transforms_;
  bool natural_ = false;
  std::vector<double> values_;  // parameter values being tried
  std::vector<double> slopes_;
  const circuit::AngularFrequencies omegas_;  // of the spectrum's points
  std::vector<Complex> impedances_;           // of the circuit at each point
  std::vector<Complex> gradient_;             // d Z / d value: one row of points per parameter
};

// Covariance, standard errors and the warnings about undetermined parameters, from the
// Jacobian in natural coordinates (log of a positive value, an exponent as it is).
void add_uncertainties(const Eigen::MatrixXd& jacobian_natural, const Eigen::VectorXd& x,
                       const std::vector<ParameterTransform>& transforms, FitResult& result) {
  const auto count = static_cast<Eigen::Index>(result.parameters.size());
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian_natural, Eigen::ComputeThinV);
  const Eigen::VectorXd& sigma = svd.singularValues();
  const Eigen::MatrixXd& v = svd.matrixV();
  // Relative to the largest, a singular value this small leaves its direction free.
  const double cutoff = sigma.size() > 0 ? sigma[0] * 1e-8 : 0.0;
  std::vector<bool> undetermined(result.parameters.size(), false);
  Eigen::VectorXd inverse_square = Eigen::VectorXd::Zero(sigma.size());
  for (Eigen::Index i = 0; i < sigma.size(); ++i) {
    if (sigma[i] > cutoff && sigma[i] > 0.0) {
      inverse_square[i] = 1.0 / (sigma[i] * sigma[i]);
      continue;
    }
    for (Eigen::Index j = 0; j < count; ++j) {
      if (std::fabs(v(j, i)) > 0.1) undetermined[static_cast<std::size_t>(j)] = true;
    }
  }
  const int degrees_of_freedom = result.degrees_of_freedom;
  const double residual_variance = degrees_of_freedom > 0
                                       ? result.chi_square / degrees_of_freedom
                                       : std::numeric_limits<double>::quiet_NaN();
  if (degrees_of_freedom <= 0) {
    result.warnings.push_back(
        "as many parameters as data: no residual left to estimate the errors from");
  }
  const Eigen::MatrixXd covariance_natural =
      v * inverse_square.asDiagonal() * v.transpose() * residual_variance;
  Eigen::VectorXd slope(count);
  for (Eigen::Index j = 0; j < count; ++j) {
    slope[j] = transforms[static_cast<std::size_t>(j)].value_per_natural(x[j]);
  }
  result.covariance = slope.asDiagonal() * covariance_natural * slope.asDiagonal();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (Eigen::Index j = 0; j < count; ++j) {
    if (!undetermined[static_cast<std::size_t>(j)]) continue;
    result.covariance.row(j).setConstant(nan);
    result.covariance.col(j).setConstant(nan);
  }
  result.correlation.resize(count, count);
  for (Eigen::Index a = 0; a < count; ++a) {
    for (Eigen::Index b = 0; b < count; ++b) {
      result.correlation(a, b) =
          result.covariance(a, b) / std::sqrt(result.covariance(a, a) * result.covariance(b, b));
    }
  }
  for (Eigen::Index j = 0; j < count; ++j) {
    FittedParameter& p = result.parameters[static_cast<std::size_t>(j)];
    if (undetermined[static_cast<std::size_t>(j)]) {
      p.standard_error = std::numeric_limits<double>::infinity();
      result.warnings.push_back(p.name +
                                " is not determined by the data (the fit can trade it against "
                                "other parameters freely)");
      continue;
    }
    p.standard_error = std::sqrt(result.covariance(j, j));
    if (p.standard_error > std::fabs(p.value)) {
      result.warnings.push_back(p.name + " is poorly determined: its standard error is " +
                                util::percent_text(p.standard_error / std::fabs(p.value)) +
                                " of its value");
    }
  }
}

// A pair correlated this strongly is hardly told apart by the data: a change of one is
// almost undone by the other, and their errors say little alone.
constexpr double strong_correlation = 0.95;

void add_correlation_warnings(FitResult& result) {
  const Eigen::Index count = result.correlation.rows();
  for (Eigen::Index a = 0; a < count; ++a) {
    for (Eigen::Index b = a + 1; b < count; ++b) {
      const double r = result.correlation(a, b);
      if (!(std::fabs(r) > strong_correlation)) continue;
      char text[16];
      std::snprintf(text, sizeof text, "%+.3f", r);
      result.warnings.push_back(result.parameters[static_cast<std::size_t>(a)].name + " and " +
                                result.parameters[static_cast<std::size_t>(b)].name +
                                " are strongly correlated (" + text +
                                "): the data hardly tell them apart");
    }
  }
}

// Where each parameter may lie, from the data alone: impedances from a thousandth of the
// smallest to ten times the largest |Z| seen, reached over the measured frequencies.
struct DataSpan {
  double smallest_ohm = std::numeric_limits<double>::infinity();
  double largest_ohm = 0.0;
  double lowest_omega = std::numeric_limits<double>::infinity();
  double highest_omega = 0.0;
};

DataSpan data_span(const Spectrum& spectrum) {
  DataSpan span;
  for (const SpectrumPoint& p : spectrum.points) {
    const double size = std::abs(p.impedance_ohm);
    const double omega = 2.0 * std::numbers::pi * std::fabs(p.frequency_hz);
    if (std::isfinite(size) && size > 0.0) {
      span.smallest_ohm = std::min(span.smallest_ohm, size);
      span.largest_ohm = std::max(span.largest_ohm, size);
    }
    if (std::isfinite(omega) && omega > 0.0) {
      span.lowest_omega = std::min(span.lowest_omega, omega);
      span.highest_omega = std::max(span.highest_omega, omega);
    }
  }
  return span;
}

struct Range {
  double low;
  double high;
};

// The range of a parameter of the given unit that the data can show. Empty ({0, 0}) when
// the data say nothing (no finite impedance or frequency).
Range data_range(const std::string& unit, const DataSpan& span) {
  const double r_low = 1e-3 * span.smallest_ohm;
  const double r_high = 10.0 * span.largest_ohm;
  const double w_low = span.lowest_omega;
  const double w_high = span.highest_omega;
  if (!(r_low > 0.0 && std::isfinite(r_high) && w_low > 0.0 && std::isfinite(w_high))) {
    return {0.0, 0.0};
  }
  if (unit == "F") return {1.0 / (r_high * w_high), 1.0 / (r_low * w_low)};
  if (unit == "H") return {r_low / w_high, r_high / w_low};
  if (unit == "S s^n") {
    // |1 / (Q (j w)^n)| for any n in (0, 1]: w^n lies between min(1, w) and max(1, w).
    return {1.0 / (r_high * std::max(1.0, w_high)), 1.0 / (r_low * std::min(1.0, w_low))};
  }
  if (unit == "Ohm s^-1/2") return {r_low * std::sqrt(w_low), r_high * std::sqrt(w_high)};
  return {r_low, r_high};
}

// Exponents below this are seldom met and make a CPE a resistor; starts stay above it
// unless the bounds ask for less.
constexpr double lowest_start_exponent = 0.4;

// Where the spread starts are drawn: the bounds, narrowed to the data's range where the
// two overlap.
Range start_range(const circuit::Parameter& parameter, const ParameterSetting& setting,
                  const DataSpan& span) {
  if (parameter.is_exponent) {
    const double high = std::min(setting.upper, 1.0);
    const double low = std::max(setting.lower, std::min(lowest_start_exponent, high));
    return {low, high};
  }
  const Range data = data_range(parameter.unit, span);
  Range range{std::max(setting.lower, data.low), std::min(setting.upper, data.high)};
  if (range.low > 0.0 && range.low < range.high) return range;
  // The bounds lie outside what the data show: draw within the bounds, or around the
  // data when the bounds are open.
  if (setting.lower > 0.0 && std::isfinite(setting.upper)) return {setting.lower, setting.upper};
  if (data.low > 0.0) return data;
  return {1e-12, 1e12};
}

void check_settings(const std::vector<circuit::Parameter>& parameters,
                    const std::vector<ParameterSetting>& settings) {
  if (settings.size() != parameters.size()) {
    throw std::invalid_argument("the fit has " + std::to_string(settings.size()) +
                                " parameter settings for " + std::to_string(parameters.size()) +
                                " parameters");
  }
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const ParameterSetting& s = settings[i];
    const std::string& name = parameters[i].name;
    if (!(s.lower < s.upper) || s.lower < 0.0) {
      throw std::invalid_argument("the bounds of " + name +
                                  " must have the lower one first, at 0 or above");
    }
    if (parameters[i].is_exponent && !(s.upper <= 1.0)) {
      throw std::invalid_argument("the bounds of " + name + " must lie within 0 to 1");
    }
    if (!std::isnan(s.start) && !(s.start >= s.lower && s.start <= s.upper && s.start > 0.0)) {
      throw std::invalid_argument("the start of " + name + " must lie within its bounds");
    }
  }
}

// Starts agreeing on the best optimum after which the search stops early.
constexpr long enough_at_best = 3;

struct LocalFit {
  Eigen::VectorXd x;
  LeastSquaresOutcome outcome;
};

// Two chi-squares this close are the same optimum. The absolute part, a relative residual
// of 1e-8 per number, lets noise-free data (chi-square near 0) agree.
bool same_optimum(double chi_square, double best, Eigen::Index numbers) {
  return chi_square - best <= 1e-6 * best + 1e-16 * static_cast<double>(numbers);
}

}  // namespace

const char* weighting_name(Weighting weighting) {
  switch (weighting) {
    case Weighting::unit:
      return "unit";
    case Weighting::proportional:
      return "proportional";
    default:
      return "modulus";
  }
}

Weighting weighting_from_name(const std::string& name) {
  if (name == "modulus") return Weighting::modulus;
  if (name == "unit") return Weighting::unit;
  if (name == "proportional") return Weighting::proportional;
  throw std::invalid_argument("unknown weighting '" + name +
                              "': expected modulus, unit or proportional");
}

FitResult fit_circuit(const circuit::CircuitExpression& circuit, const Spectrum& spectrum,
                      const FitOptions& options) {
  const std::vector<circuit::Parameter>& parameters = circuit.parameters();
  if (parameters.empty()) {
    throw std::invalid_argument("the circuit '" + circuit.text() +
                                "' has no parameter to fit: name one with a start value, "
                                "e.g. R1=1k");
  }
  const std::size_t numbers = 2 * spectrum.points.size();
  if (numbers < parameters.size()) {
    throw std::invalid_argument("the spectrum has " + std::to_string(spectrum.points.size()) +
                                " points, too few for " + std::to_string(parameters.size()) +
                                " parameters");
  }
  std::vector<ParameterSetting> settings = options.settings;
  if (settings.empty()) {
    for (const circuit::Parameter& p : parameters) {
      settings.push_back({p.start.value_or(ParameterSetting{}.start), p.lower, p.upper});
    }
  }
  check_settings(parameters, settings);
  const Weights weights = weights_for(spectrum, options.weighting);
  std::vector<ParameterTransform> transforms;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    transforms.push_back(parameters[i].is_exponent
                             ? ParameterTransform::exponent(settings[i].lower, settings[i].upper)
                             : ParameterTransform::positive(settings[i].lower, settings[i].upper));
  }
  const auto count = static_cast<Eigen::Index>(parameters.size());
  CircuitResiduals residuals(circuit, spectrum, weights, transforms);

  // The starts: the given one, completed where a start is missing by values read from the
  // data (or the middle of where the data allow them), then the best of many draws over
  // the start ranges, judged by chi-square alone.
  const DataSpan span = data_span(spectrum);
  std::vector<Range> ranges;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    ranges.push_back(start_range(parameters[i], settings[i], span));
  }
  std::vector<Eigen::VectorXd> starts;
  {
    std::vector<double> given;
    for (const ParameterSetting& s : settings) given.push_back(s.start);
    std::vector<double> frequencies;
    std::vector<Complex> impedances;
    for (const SpectrumPoint& point : spectrum.points) {
      frequencies.push_back(point.frequency_hz);
      impedances.push_back(point.impedance_ohm);
    }
    const std::vector<double> estimates =
        circuit::start_values_from_data(circuit, std::move(given), frequencies, impedances);
    Eigen::VectorXd x(count);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      double value = estimates[i];
      if (std::isnan(value)) {
        const Range& r = ranges[i];
        value = parameters[i].is_exponent ? 0.5 * (r.low + r.high) : std::sqrt(r.low * r.high);
      }
      value = std::clamp(value, settings[i].lower, settings[i].upper);
      x[static_cast<Eigen::Index>(i)] = transforms[i].x_of(value);
    }
    starts.push_back(x);
  }
  const int wanted = std::max(1, options.starts);
  if (static_cast<int>(starts.size()) < wanted) {
    std::mt19937_64 random(options.seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int draws = 8 * wanted;
    std::vector<std::pair<double, Eigen::VectorXd>> drawn;
    Eigen::VectorXd draw_residuals(static_cast<Eigen::Index>(numbers));
    for (int d = 0; d < draws; ++d) {
      Eigen::VectorXd x(count);
      for (Eigen::Index i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Range& r = ranges[k];
        const double t = uniform(random);
        const double value = parameters[k].is_exponent ? r.low + t * (r.high - r.low)
                                                       : r.low * std::pow(r.high / r.low, t);
        x[i] = transforms[k].x_of(value);
      }
      residuals.evaluate(x, draw_residuals, nullptr);
      drawn.emplace_back(draw_residuals.squaredNorm(), std::move(x));
    }
    const auto keep = static_cast<std::size_t>(wanted) - starts.size();
    std::partial_sort(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(keep), drawn.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keep; ++i) starts.push_back(std::move(drawn[i].second));
  }

  LeastSquaresOptions local;
  local.max_evaluations = options.max_evaluations;
  local.tolerance = options.tolerance;
  std::vector<LocalFit> fits;
  int evaluations = 0;
  std::size_t best = 0;
  const auto at_best = [&] {
    return std::count_if(fits.begin(), fits.end(), [&](const LocalFit& f) {
      return same_optimum(f.outcome.sum_of_squares, fits[best].outcome.sum_of_squares,
                          static_cast<Eigen::Index>(numbers));
    });
  };
  for (Eigen::VectorXd& x : starts) {
    LocalFit fit{std::move(x), {}};
    fit.outcome = minimise_least_squares(residuals, fit.x, local);
    evaluations += fit.outcome.evaluations;
    fits.push_back(std::move(fit));
    if (fits.back().outcome.sum_of_squares < fits[best].outcome.sum_of_squares) {
      best = fits.size() - 1;
    }
    // The starts run from the most promising draw down: once half of them have run and
    // three agree on the best optimum, the rest would seldom find a better one.
    if (2 * fits.size() >= starts.size() && at_best() >= enough_at_best) break;
  }
  const LocalFit& winner = fits[best];
  const Eigen::VectorXd& x = winner.x;

  FitResult result;
  result.starts = static_cast<int>(fits.size());
  result.starts_at_best = static_cast<int>(at_best());
  result.converged =
      winner.outcome.converged() && (result.starts == 1 || result.starts_at_best >= 2);
  result.evaluations = evaluations;
  std::vector<double> values;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // Held to the bounds exactly: exp(log(bound)) may round just past one, and the value
    // must read back into the circuit text with its bounds.
    values.push_back(std::clamp(transforms[i].value(x[static_cast<Eigen::Index>(i)]),
                                settings[i].lower, settings[i].upper));
    result.parameters.push_back({parameters[i].name, parameters[i].unit, values.back(), 0.0});
  }
  result.chi_square = winner.outcome.sum_of_squares;
  const double n = static_cast<double>(numbers);
  const double p = static_cast<double>(parameters.size());
  result.degrees_of_freedom = static_cast<int>(numbers) - static_cast<int>(parameters.size());
  result.reduced_chi_square = result.degrees_of_freedom > 0
                                  ? result.chi_square / result.degrees_of_freedom
                                  : std::numeric_limits<double>::quiet_NaN();
  result.aic = n * std::log(result.chi_square / n) + 2.0 * p;
  result.bic = n * std::log(result.chi_square / n) + p * std::log(n);
  double relative_sum = 0.0;
  result.fitted_impedance_ohm.resize(spectrum.points.size());
  circuit.impedances(circuit::AngularFrequencies(frequencies_of(spectrum)), values,
                     result.fitted_impedance_ohm);
  for (std::size_t k = 0; k < spectrum.points.size(); ++k) {
    const Complex z = spectrum.points[k].impedance_ohm;
    relative_sum += std::norm(result.fitted_impedance_ohm[k] - z) / std::norm(z);
  }
  result.rms_relative_residual = std::sqrt(relative_sum / n);
  if (!winner.outcome.converged()) {
    result.warnings.push_back(
        "the fit did not converge within " + std::to_string(options.max_evaluations) +
        " evaluations: the values are its last estimate; try other start values");
  } else if (!result.converged) {
    result.warnings.push_back("the optimum may not be the best: only 1 of " +
                              std::to_string(result.starts) +
                              " starts reached it; give start values or narrower bounds");
  }
  if (!std::isfinite(result.chi_square) || result.chi_square >= 1e100) {
    result.warnings.push_back("the fitted circuit is open at some frequencies of the data");
  }

  Eigen::MatrixXd jacobian(static_cast<Eigen::Index>(numbers), count);
  residuals.natural_jacobian(x, jacobian);
  add_uncertainties(jacobian, x, transforms, result);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const double at = transforms[i].position(x[static_cast<Eigen::Index>(i)]);
    if (!(at < 1e-6 || at > 1.0 - 1e-6)) continue;
    const bool lower = at < 0.5;
    const double bound = lower ? settings[i].lower : settings[i].upper;
    char exponent[32];
    std::snprintf(exponent, sizeof exponent, "%.4g", bound);
    result.warnings.push_back(
        parameters[i].name + " is at its " + (lower ? "lower" : "upper") + " bound " +
        (parameters[i].is_exponent ? exponent
                                   : util::engineering_text(bound, parameters[i].unit, 4)) +
        ": the optimum may lie beyond it");
  }
  add_correlation_warnings(result);
  return result;
}

}  // namespace quelnor::analysis
