// Log-frequency interpolation of a trace.
#include "analysis/trace_interpolation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelnor::analysis {

// Interpolates linearly in log frequency, and log magnitude and phase each move by the same
// fraction t. For example, 100 Ω at 1 kHz and 1 Ω at 100 kHz give t = 0.5 at 10 kHz, so |Z| = 10
// Ω.
std::complex<double> interpolate_between(const SpectrumPoint& a, const SpectrumPoint& b,
                                         double frequency_hz) {
  const double fa = a.frequency_hz;
  const double fb = b.frequency_hz;
  // Equal frequencies would make t divide by zero, so the first point stands.
  if (fa == fb) return a.impedance_ohm;
  const std::complex<double> za = a.impedance_ohm;
  const std::complex<double> zb = b.impedance_ohm;
  // The logarithm of a non-positive frequency or of a zero impedance is not finite, so these cases
  // fall back to plain linear interpolation of the complex value.
  if (fa <= 0.0 || fb <= 0.0 || frequency_hz <= 0.0 || za == 0.0 || zb == 0.0) {
    const double t = (frequency_hz - fa) / (fb - fa);
    return za + t * (zb - za);
  }
  const double t = std::log(frequency_hz / fa) / std::log(fb / fa);
  const double log_magnitude =
      std::log(std::abs(za)) + t * (std::log(std::abs(zb)) - std::log(std::abs(za)));
  // The phase takes the shorter way round, so going from 170° to -170° passes through 180° and not
  // back through 0°.
  double step = std::arg(zb) - std::arg(za);
  if (step > std::numbers::pi) step -= 2.0 * std::numbers::pi;
  if (step < -std::numbers::pi) step += 2.0 * std::numbers::pi;
  return std::polar(std::exp(log_magnitude), std::arg(za) + t * step);
}

std::size_t first_point_at_or_above(const std::vector<SpectrumPoint>& points, double frequency_hz) {
  const auto it =
      std::lower_bound(points.begin(), points.end(), frequency_hz,
                       [](const SpectrumPoint& p, double f) { return p.frequency_hz < f; });
  return static_cast<std::size_t>(it - points.begin());
}

std::optional<std::complex<double>> interpolate_impedance(const std::vector<SpectrumPoint>& points,
                                                          double frequency_hz) {
  // The tests are written as negations so that a NaN frequency, which fails every comparison, also
  // gives nullopt.
  if (points.empty() || !(frequency_hz >= points.front().frequency_hz) ||
      !(frequency_hz <= points.back().frequency_hz)) {
    return std::nullopt;
  }
  const std::size_t above = first_point_at_or_above(points, frequency_hz);
  // above == 0 here means the frequency equals the first point's. With repeated frequencies,
  // lower_bound picks the first of them.
  if (points[above].frequency_hz == frequency_hz || above == 0) return points[above].impedance_ohm;
  return interpolate_between(points[above - 1], points[above], frequency_hz);
}

std::size_t nearest_point(const std::vector<SpectrumPoint>& points, double frequency_hz) {
  const std::size_t above = first_point_at_or_above(points, frequency_hz);
  if (above == 0) return 0;
  if (above == points.size()) return points.size() - 1;
  const auto distance = [frequency_hz](double f) {
    // When both frequencies are positive, distance is the log ratio. With points at 1 and 3 kHz, 2
    // kHz is nearer to 3 kHz (ratio 1.5 against 2). Ties go to the lower point.
    return f > 0.0 && frequency_hz > 0.0 ? std::abs(std::log(f / frequency_hz))
                                         : std::abs(f - frequency_hz);
  };
  return distance(points[above - 1].frequency_hz) <= distance(points[above].frequency_hz)
             ? above - 1
             : above;
}

}  // namespace quelnor::analysis
