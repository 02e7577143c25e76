// The DFT window's kernel and the per-point solve for the wanted term.
#include "instrument/dft_kernel.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace quelnor::instrument {
namespace {

constexpr double adc_clock_divider = 16.0;
constexpr double n = dft_window_samples;
// |K(2 omega)| / N above this (below about 0.03 cycles in the window) would amplify the
// result's noise some two hundredfold: no solve.
constexpr double largest_image_ratio = 0.995;

}  // namespace

double radians_per_sample(double frequency_hz, double mclk_hz) {
  return 2.0 * std::numbers::pi * frequency_hz * adc_clock_divider / mclk_hz;
}

std::complex<double> dft_kernel(double theta) {
  const double s = std::sin(theta / 2.0);
  // Within rounding of a whole turn every term of the sum is 1.
  if (std::fabs(s) < 1e-12) return n;
  return std::polar(std::sin(n * theta / 2.0) / s, -theta * (n - 1.0) / 2.0);
}

bool image_solvable(double omega) {
  return std::abs(dft_kernel(2.0 * omega)) / 2.0 < largest_image_ratio * n / 2.0;
}

std::complex<double> wanted_term(std::complex<double> x, double omega, double dc) {
  const std::complex<double> image = dft_kernel(2.0 * omega) / 2.0;
  const double half_n = n / 2.0;
  if (!(std::abs(image) < largest_image_ratio * half_n)) return x;
  const std::complex<double> y = x - dc * dft_kernel(omega);
  // y = h z + i conj(z) with h = N/2 real: conj(y) = h conj(z) + conj(i) z, so
  // h y - i conj(y) = (h^2 - |i|^2) z.
  const std::complex<double> z =
      (half_n * y - image * std::conj(y)) / (half_n * half_n - std::norm(image));
  return half_n * z;
}

double image_noise_gain(double omega) {
  if (!image_solvable(omega)) return std::numeric_limits<double>::infinity();
  const double k = std::abs(dft_kernel(2.0 * omega)) / n;
  return std::sqrt(1.0 + k * k) / (1.0 - k * k);
}

}  // namespace quelnor::instrument
