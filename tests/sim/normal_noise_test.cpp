// The virtual board's fast normal generator: its numbers follow the standard normal
// distribution (moments, tails, the whole distribution function) and repeat per seed.
#include "sim/normal_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quelnor::sim {
namespace {

std::vector<double> draws(std::uint64_t seed, int count) {
  NormalNoise noise(seed);
  std::vector<double> x(static_cast<std::size_t>(count));
  for (double& v : x) v = noise.next();
  return x;
}

double normal_cdf(double x) {
  return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

constexpr int sample_count = 200000;

TEST(NormalNoise, MomentsAreThoseOfTheStandardNormal) {
  for (const std::uint64_t seed : {0ull, 1ull, 12345ull}) {
    const std::vector<double> x = draws(seed, sample_count);
    double m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    for (const double v : x) {
      m1 += v;
      m2 += v * v;
      m3 += v * v * v;
      m4 += v * v * v * v;
    }
    const double n = sample_count;
    // Bounds of about four standard errors of each estimate over 200000 draws.
    EXPECT_NEAR(m1 / n, 0.0, 0.01) << "mean, seed " << seed;
    EXPECT_NEAR(m2 / n, 1.0, 0.013) << "variance, seed " << seed;
    EXPECT_NEAR(m3 / n, 0.0, 0.035) << "skew, seed " << seed;
    EXPECT_NEAR(m4 / n, 3.0, 0.09) << "kurtosis, seed " << seed;
  }
}

TEST(NormalNoise, TailsHoldTheNormalShareOfDraws) {
  const std::vector<double> x = draws(99, sample_count);
  struct Tail {
    double beyond;     // |x| above this
    double expected;   // share of all draws
    double tolerance;  // about four standard errors
  };
  const Tail tails[] = {
      {1.0, 0.317311, 0.0045}, {2.0, 0.0455003, 0.0019}, {3.0, 0.0026998, 0.0005}};
  for (const Tail& t : tails) {
    const auto count =
        std::count_if(x.begin(), x.end(), [&](double v) { return std::fabs(v) > t.beyond; });
    EXPECT_NEAR(static_cast<double>(count) / sample_count, t.expected, t.tolerance)
        << "beyond " << t.beyond;
  }
}

TEST(NormalNoise, DistributionFunctionPassesKolmogorovSmirnov) {
  std::vector<double> x = draws(2024, sample_count);
  std::sort(x.begin(), x.end());
  double largest_gap = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double f = normal_cdf(x[i]);
    largest_gap = std::max({largest_gap, std::fabs(f - static_cast<double>(i) / sample_count),
                            std::fabs(f - static_cast<double>(i + 1) / sample_count)});
  }
  // The 0.1 % critical value is 1.95 / sqrt(n).
  EXPECT_LT(largest_gap, 1.95 / std::sqrt(static_cast<double>(sample_count)));
}

TEST(NormalNoise, NeighbouringDrawsAreUncorrelated) {
  // The polar method hands out its two numbers one after the other: they must be
  // independent, not mirror images.
  const std::vector<double> x = draws(5, sample_count);
  double lag1 = 0.0;
  for (std::size_t i = 1; i < x.size(); ++i) lag1 += x[i] * x[i - 1];
  EXPECT_NEAR(lag1 / (sample_count - 1), 0.0, 0.01);
}

TEST(NormalNoise, SameSeedRepeatsAndNeighbouringSeedsDiffer) {
  EXPECT_EQ(draws(7, 100), draws(7, 100));
  const std::vector<double> a = draws(7, 100);
  const std::vector<double> b = draws(8, 100);
  int equal = 0;
  for (std::size_t i = 0; i < a.size(); ++i) equal += a[i] == b[i] ? 1 : 0;
  EXPECT_EQ(equal, 0);
}

}  // namespace
}  // namespace quelnor::sim
