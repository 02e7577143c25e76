// The DFT window's kernel against its defining sum, and the per-point solve that takes the
// image (and a known DC level) out of a result, at whole, half and odd cycle counts.
#include "instrument/dft_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace quelnor::instrument {
namespace {

using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr double n = 1024.0;

cd kernel_by_sum(double theta) {
  cd sum;
  for (int k = 0; k < 1024; ++k) sum += std::polar(1.0, -theta * k);
  return sum;
}

// The angle of c cycles in the window.
double omega_of(double cycles) {
  return 2.0 * pi * cycles / n;
}

// The chip's result for x[n] = dc + Re(a e^{j omega n}), unscaled.
cd result_of(cd a, double dc, double omega) {
  return n / 2.0 * a + std::conj(a) / 2.0 * dft_kernel(2.0 * omega) + dc * dft_kernel(omega);
}

TEST(DftKernel, ClosedFormEqualsTheSum) {
  for (const double cycles : {0.0, 1e-9, 0.25, 0.5, 1.0, 1.3, 2.5, 17.77, 511.5, 512.0, 1024.0}) {
    const double theta = omega_of(cycles);
    const cd closed = dft_kernel(theta);
    const cd sum = kernel_by_sum(theta);
    EXPECT_NEAR(closed.real(), sum.real(), 1e-9 * n) << cycles;
    EXPECT_NEAR(closed.imag(), sum.imag(), 1e-9 * n) << cycles;
  }
}

TEST(DftKernel, VanishesAtWholeCyclesAndNotAtHalfCycles) {
  for (const double cycles : {1.0, 2.0, 7.0, 300.0}) {
    EXPECT_LT(std::abs(dft_kernel(omega_of(cycles))), 1e-9) << cycles;
  }
  // At half cycles |K| = 1 / sin(pi c / N): the DC level leaks; twice the angle is whole.
  for (const double cycles : {0.5, 2.5, 10.5}) {
    EXPECT_NEAR(std::abs(dft_kernel(omega_of(cycles))), 1.0 / std::sin(pi * cycles / n), 1e-9);
    EXPECT_LT(std::abs(dft_kernel(2.0 * omega_of(cycles))), 1e-9) << cycles;
  }
}

TEST(DftKernel, RadiansPerSampleFollowTheAdcAtMclkOverSixteen) {
  // One code step is MCLK / 2^29 Hz and 2 pi / 2^25 radians per sample at any clock.
  for (const double mclk : {16e6, 16.776e6, 1e6, 10e3}) {
    EXPECT_NEAR(radians_per_sample(1000 * mclk / 536870912.0, mclk), 2.0 * pi * 1000 / 33554432.0,
                1e-15)
        << mclk;
  }
}

TEST(WantedTerm, SolvesTheImageAndAKnownDcLevelOut) {
  struct Case {
    double amplitude, phase, dc, cycles;
  };
  const Case cases[] = {
      {1500, 2.6, 0, 1.25},  {1500, -0.4, 0, 0.3},   {200, 1.1, -410, 0.75}, {900, 3.0, -410, 2.5},
      {900, 3.0, -410, 3.0}, {40, -2.0, 300, 12.34}, {2000, 0.0, 0, 511.7},
  };
  for (const Case& c : cases) {
    const cd a = std::polar(c.amplitude, c.phase);
    const double omega = omega_of(c.cycles);
    const cd wanted = wanted_term(result_of(a, c.dc, omega), omega, c.dc);
    EXPECT_NEAR(std::abs(wanted / (n / 2.0 * a) - 1.0), 0.0, 1e-12)
        << "A " << c.amplitude << " D " << c.dc << " cycles " << c.cycles;
  }
}

TEST(WantedTerm, WithoutTheDcLevelOnlyWholeCyclesComeOutRight) {
  const cd a = std::polar(1000.0, 2.6);
  const double dc = -410.0;
  for (const double cycles : {1.0, 4.0}) {
    const double omega = omega_of(cycles);
    EXPECT_NEAR(std::abs(wanted_term(result_of(a, dc, omega), omega) / (n / 2.0 * a) - 1.0), 0.0,
                1e-12);
  }
  // Half a cycle off: about 2 D / (A pi c) of the wanted term is left.
  const double omega = omega_of(1.5);
  const double left = std::abs(wanted_term(result_of(a, dc, omega), omega) / (n / 2.0 * a) - 1.0);
  EXPECT_GT(left, 0.5 * 2.0 * 410.0 / (1000.0 * pi * 1.5));
}

TEST(WantedTerm, LeavesTheResultAloneWhereTheWindowHoldsAlmostNoCycle) {
  for (const double cycles : {0.0, 0.001, 0.02}) {
    const cd x{123.0, -45.0};
    EXPECT_EQ(wanted_term(x, omega_of(cycles)), x) << cycles;
  }
  const cd x{123.0, -45.0};
  EXPECT_NE(wanted_term(x, omega_of(0.05)), x);
}

// The noise gain is what the solve does to noise on X: measured over many draws of
// circular noise, at whole, half and fractional cycles.
TEST(WantedTerm, NoiseGainMatchesTheSolvesSpreadOfNoisyResults) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (const double cycles : {0.2, 0.3, 0.5, 0.7, 3.0, 12.4}) {
    const double omega = omega_of(cycles);
    const cd clean = result_of({300.0, -200.0}, 0.0, omega);
    const cd wanted = wanted_term(clean, omega);
    double power = 0.0;
    constexpr int draws = 20000;
    for (int i = 0; i < draws; ++i) {
      const cd noise{normal(random), normal(random)};  // complex rms sqrt(2)
      power += std::norm(wanted_term(clean + noise, omega) - wanted);
    }
    const double gain = std::sqrt(power / draws / 2.0);
    EXPECT_NEAR(gain, image_noise_gain(omega), 0.03 * image_noise_gain(omega)) << cycles;
  }
  EXPECT_NEAR(image_noise_gain(omega_of(4.0)), 1.0, 1e-12);
  EXPECT_GT(image_noise_gain(omega_of(0.2)), 2.5);
  EXPECT_TRUE(std::isinf(image_noise_gain(omega_of(0.001))));
}

}  // namespace
}  // namespace quelnor::instrument
