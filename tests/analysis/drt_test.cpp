// The distribution of relaxation times: peaks and areas of known circuits, a ZARC against
// its analytic distribution, the series terms, lambda's rule and the input errors.
#include "analysis/drt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/synthetic_spectrum.h"

namespace quelnor::analysis {
namespace {

using testing::synthetic_spectrum;

// Distance of two times on a logarithmic scale, the same whichever is larger; for example 1.2e-3
// against 1e-3 gives about 0.079 decades.
double decades_between(double a, double b) {
  return std::fabs(std::log10(a / b));
}

// A circuit whose DRT is known: its expected time constants and resistances match, by index, the
// peaks the analysis reports.
struct PeakCase {
  const char* name;
  std::string circuit;
  std::vector<double> tau_s;  // of each element, ascending
  // The resistance of each element, in the order of tau_s, which the area of its peak must match.
  std::vector<double> r_ohm;
  double area_tolerance;  // relative
  // The resistance in series, expected as series_resistance_ohm; zero when the circuit has none.
  double series_ohm;
};

class DrtPeaks : public ::testing::TestWithParam<PeakCase> {};

TEST_P(DrtPeaks, OnePeakPerElementAtItsTimeConstantWithItsResistance) {
  const PeakCase& c = GetParam();
  // A fixed seed gives the same noise, and so the same peaks, in every run.
  std::mt19937_64 random(7);
  // Seventy-one points from 0.1 Hz to 1 MHz keep each time constant inside the data: 1 ms lies at
  // about 159 Hz, 1e-4 s at about 1.6 kHz and 1e-2 s at about 16 Hz.
  const Spectrum s = synthetic_spectrum(c.circuit, 0.1, 1e6, 71, 0.002, &random);
  const DrtResult r = distribution_of_relaxation_times(s);
  // The counts must match before the loop indexes r.peaks, because ASSERT stops the test before
  // any out-of-range read.
  ASSERT_EQ(r.peaks.size(), c.tau_s.size()) << c.name;
  for (std::size_t i = 0; i < c.tau_s.size(); ++i) {
    // A tenth of a decade is a factor of about 1.26 either way.
    EXPECT_LT(decades_between(r.peaks[i].tau_s, c.tau_s[i]), 0.1) << c.name << " peak " << i;
    EXPECT_NEAR(r.peaks[i].area_ohm, c.r_ohm[i], c.area_tolerance * c.r_ohm[i])
        << c.name << " peak " << i;
    // Each peak's frequency must be exactly 1/(2 pi tau); for example tau = 1 ms gives about
    // 159.15 Hz.
    EXPECT_NEAR(r.peaks[i].frequency_hz * 2.0 * std::numbers::pi * r.peaks[i].tau_s, 1.0, 1e-12);
  }
  // The tolerance is 1 % of the first element's resistance plus 1 Ohm, which is 11 Ohm in both
  // cases.
  EXPECT_NEAR(r.series_resistance_ohm, c.series_ohm, 0.01 * c.r_ohm.front() + 1.0) << c.name;
  // Without a lambda in the options, the strength is chosen by the rule reported as "gcv".
  EXPECT_EQ(r.lambda_rule, "gcv");
  EXPECT_GT(r.lambda, 0.0);
  // The reconstruction follows the data to about their noise.
  EXPECT_LT(r.rms_relative_residual, 0.004) << c.name;
}

// Each case is named after its name field, so a failure reports "single" or "two".
INSTANTIATE_TEST_SUITE_P(
    Circuits, DrtPeaks,
    ::testing::Values(
        // tau = R C: 1 kOhm x 1 uF = 1 ms.
        PeakCase{"single", "R1k||C1u", {1e-3}, {1000.0}, 0.05, 0.0},
        // 1e-4 s and 1e-2 s, two decades apart, behind a series resistance.
        PeakCase{
            "two", "R50+(R1k||C100n)+(R500||C20u)", {1e-4, 1e-2}, {1000.0, 500.0}, 0.10, 50.0}),
    [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

// gamma of R||CPE with tau0^n = R Q:
// R / (2 pi) sin(n pi) / (cosh(n ln(tau/tau0)) + cos(n pi)).
double zarc_gamma(double tau, double r, double tau0, double n) {
  // At tau = tau0 this gives R/(2 pi) sin(n pi)/(1 + cos(n pi)); for R = 1000 and n = 0.8 that is
  // 159.15 x 0.5878/0.1910, about 490 Ohm.
  const double phase = n * std::numbers::pi;
  return r / (2.0 * std::numbers::pi) * std::sin(phase) /
         (std::cosh(n * std::log(tau / tau0)) + std::cos(phase));
}

TEST(Drt, ZarcFollowsItsAnalyticDistribution) {
  const double r = 1000.0, tau0 = 1e-3, n = 0.8;
  char circuit[96];
  // Q's first value is tau0^n / R, so that R Q = tau0^n; here 10^-2.4/1000 is about 3.98e-6.
  std::snprintf(circuit, sizeof circuit, "R%g||Q(%.9g,%g)", r, std::pow(tau0, n) / r, n);
  std::mt19937_64 random(11);
  // Eighty-one points over eight decades gives ten points per decade.
  const Spectrum s = synthetic_spectrum(circuit, 0.01, 1e6, 81, 0.002, &random);
  const DrtResult result = distribution_of_relaxation_times(s);
  ASSERT_EQ(result.peaks.size(), 1u);
  EXPECT_LT(decades_between(result.peaks[0].tau_s, tau0), 0.1);
  const double height = zarc_gamma(tau0, r, tau0, n);
  EXPECT_NEAR(result.peaks[0].gamma_ohm, height, 0.1 * height);
  // And a decade to either side, where the distribution has fallen to about a fifth.
  for (const double tau : {tau0 / 10.0, tau0 * 10.0}) {
    // Finds the first grid time not below tau, allowing 0.1 % for rounding of the logarithmic
    // grid; this relies on tau_s ascending.
    std::size_t k = 0;
    while (result.tau_s[k] < tau * 0.999) ++k;
    // The allowed deviation is 15 % of the peak height, about 73 Ohm, at both points.
    EXPECT_NEAR(result.gamma_ohm[k], zarc_gamma(result.tau_s[k], r, tau0, n), 0.15 * height)
        << "tau " << tau;
  }
  // The total must lie between 950 and 1050 Ohm.
  EXPECT_NEAR(result.polarisation_ohm, r, 0.05 * r);
}

TEST(Drt, DefaultGridReachesADecadeBeyondTheDataAtTenPointsPerDecade) {
  // Forty-one points give four decades at ten per decade; no random generator is passed.
  const Spectrum s = synthetic_spectrum("R1k||C1u", 10.0, 1e5, 41);
  const DrtResult r = distribution_of_relaxation_times(s);
  // 1/(2 pi 1e5) .. 1/(2 pi 10): four decades, plus one each side.
  ASSERT_EQ(r.tau_s.size(), 61u);
  // The smallest time is 0.1/(2 pi 1e5), about 1.59e-7 s; the largest is about 0.159 s.
  EXPECT_NEAR(r.tau_s.front(), 0.1 / (2.0 * std::numbers::pi * 1e5), 1e-15);
  EXPECT_NEAR(r.tau_s.back(), 10.0 / (2.0 * std::numbers::pi * 10.0), 1e-9);
  // Neighbours are a tenth of a decade apart, a ratio of about 1.259.
  EXPECT_NEAR(std::log10(r.tau_s[1] / r.tau_s[0]), 0.1, 1e-9);
  EXPECT_EQ(r.gamma_ohm.size(), r.tau_s.size());
  for (const double g : r.gamma_ohm) EXPECT_GE(g, 0.0);
}

TEST(Drt, SeriesInductanceIsFoundWhenAskedFor) {
  std::mt19937_64 random(3);
  // At 1 MHz the 10 uH inductance adds about 63 Ohm of positive reactance.
  const Spectrum s = synthetic_spectrum("R20+L10u+(R1k||C1u)", 1.0, 1e6, 61, 0.001, &random);
  DrtOptions options;
  options.series_inductance = true;
  const DrtResult with = distribution_of_relaxation_times(s, options);
  // The tolerance is 5 % of 10 uH.
  EXPECT_NEAR(with.series_inductance_h, 10e-6, 0.5e-6);
  EXPECT_NEAR(with.series_resistance_ohm, 20.0, 2.0);
  EXPECT_LT(with.rms_relative_residual, 0.003);
  options.series_inductance = false;
  const DrtResult without = distribution_of_relaxation_times(s, options);
  // With the option switched off, the inductance is reported as exactly zero.
  EXPECT_EQ(without.series_inductance_h, 0.0);
  // Without the term the inductive points cannot be followed.
  EXPECT_GT(without.rms_relative_residual, 3.0 * with.rms_relative_residual);
}

TEST(Drt, AGivenLambdaIsUsedAndALargerOneSmoothsThePeak) {
  const Spectrum s = synthetic_spectrum("R1k||C1u", 1.0, 1e5, 51);
  DrtOptions options;
  // Given lambdas override the automatic rule; these two are five decades apart.
  options.lambda = 1e-6;
  const DrtResult sharp = distribution_of_relaxation_times(s, options);
  options.lambda = 1e-1;
  const DrtResult smooth = distribution_of_relaxation_times(s, options);
  // The given value is reported unchanged, and the rule is named "given" instead of "gcv".
  EXPECT_EQ(sharp.lambda, 1e-6);
  EXPECT_EQ(sharp.lambda_rule, "given");
  ASSERT_FALSE(sharp.peaks.empty());
  ASSERT_FALSE(smooth.peaks.empty());
  // The weakly regularised peak must be at least 1.5 times as tall.
  EXPECT_GT(sharp.peaks[0].gamma_ohm, 1.5 * smooth.peaks[0].gamma_ohm);
  EXPECT_GT(smooth.rms_relative_residual, sharp.rms_relative_residual);
}

TEST(Drt, DataNoRcChainCanFollowGetAWarningNotAQuietResult) {
  // A negative resistance: gamma >= 0 cannot reach it.
  Spectrum s = synthetic_spectrum("R1k||C1u", 1.0, 1e5, 31);
  // Negating both parts gives an impedance that a sum of RC elements with gamma >= 0 cannot
  // produce.
  for (SpectrumPoint& p : s.points) p.impedance_ohm = -p.impedance_ohm;
  const DrtResult r = distribution_of_relaxation_times(s);
  EXPECT_GT(r.rms_relative_residual, 0.5);
  ASSERT_FALSE(r.warnings.empty());
  // The warning is searched for among all warnings, so others may come before it.
  EXPECT_TRUE(std::any_of(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
    return w.find("does not reproduce the spectrum") != std::string::npos;
  })) << r.warnings.front();
  // A spectrum the model follows has no such warning.
  for (const std::string& w :
       distribution_of_relaxation_times(synthetic_spectrum("R1k||C1u", 1.0, 1e5, 31)).warnings) {
    // Other warnings are allowed here; only this kind must be absent.
    EXPECT_EQ(w.find("does not reproduce"), std::string::npos) << w;
  }
}

// Each damaged copy differs from an 11-point spectrum in one respect only, so each refusal is
// caused by that respect.
TEST(Drt, ImpossibleInputIsRefused) {
  const Spectrum good = synthetic_spectrum("R1k||C1u", 1.0, 1e5, 11);
  Spectrum two = good;
  two.points.resize(2);
  Spectrum one_frequency = good;
  // Every point at the same frequency leaves no span of frequencies.
  for (SpectrumPoint& p : one_frequency.points) p.frequency_hz = 100.0;
  Spectrum zero = good;
  zero.points[3].impedance_ohm = 0.0;
  Spectrum negative = good;
  negative.points[0].frequency_hz = -1.0;
  for (const Spectrum* s : {&two, &one_frequency, &zero, &negative}) {
    EXPECT_THROW(distribution_of_relaxation_times(*s), std::invalid_argument);
  }
  DrtOptions options;
  options.points_per_decade = 0.0;
  EXPECT_THROW(distribution_of_relaxation_times(good, options), std::invalid_argument);
  // Resetting to the defaults leaves decades_beyond as the only invalid option.
  options = {};
  options.decades_beyond = -1.0;
  EXPECT_THROW(distribution_of_relaxation_times(good, options), std::invalid_argument);
}

}  // namespace
}  // namespace quelnor::analysis
