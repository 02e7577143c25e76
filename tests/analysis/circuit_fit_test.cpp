// Circuit fitting: known circuits recovered within their reported errors, the errors
// themselves checked against the scatter of repeated noisy fits, and the warnings and
// refusals a user meets.
#include "analysis/circuit_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/fit_search_cases.h"
#include "analysis/synthetic_spectrum.h"

namespace quelnor::analysis {
namespace {

using testing::board_noise_fraction;
using testing::synthetic_spectrum;

struct KnownCircuit {
  const char* truth;  // fixed values: generates the data
  const char* model;  // the same circuit with start values off the truth
  std::vector<double> true_values;
  double low_hz;
  double high_hz;
  // Pairs the data hardly tell apart over these frequencies: warned even without noise.
  std::vector<std::string> correlation_warnings = {};
};

const KnownCircuit known_circuits[] = {
    {"R100+(R1k||Q(10u,0.85))",
     "R0=200+(R1=500||Q1=(30u,0.7))",
     {100, 1000, 10e-6, 0.85},
     1,
     1e5,
     {"Q1 and Q1_n are strongly correlated (-0.968): the data hardly tell them apart"}},
    {"R10k||C100n", "R1=3k||C1=1u", {10e3, 100e-9}, 1, 1e5},
    {"R50+C1u", "R1=100+C1=300n", {50, 1e-6}, 10, 1e6},
    {"R20+(R200+W150)||C20u", "R0=10+(R1=100+W1=300)||C1=5u", {20, 200, 150, 20e-6}, 0.1, 1e5},
    // Twelve decades between the values: the scaling keeps it well conditioned.
    {"R1G||C1p", "R1=300M||C1=3p", {1e9, 1e-12}, 0.01, 1e3},
};

TEST(CircuitFit, NoiseFreeDataGiveTheCircuitBack) {
  for (const KnownCircuit& c : known_circuits) {
    const Spectrum data = synthetic_spectrum(c.truth, c.low_hz, c.high_hz, 50);
    const FitResult fit = fit_circuit(circuit::CircuitExpression::parse(c.model), data);
    EXPECT_TRUE(fit.converged) << c.model;
    EXPECT_EQ(fit.warnings, c.correlation_warnings) << c.model;
    ASSERT_EQ(fit.parameters.size(), c.true_values.size());
    for (std::size_t i = 0; i < c.true_values.size(); ++i) {
      EXPECT_NEAR(fit.parameters[i].value / c.true_values[i], 1.0, 1e-7)
          << c.model << " " << fit.parameters[i].name;
    }
    EXPECT_LT(fit.rms_relative_residual, 1e-9) << c.model;
    EXPECT_EQ(fit.fitted_impedance_ohm.size(), data.points.size());
  }
}

// Over repeated draws of the board's noise, every parameter lands within 3 reported
// sigma, and the reported sigma matches the scatter of the estimates within a factor 2.
TEST(CircuitFit, ReportedErrorsMatchTheScatterOfRepeatedNoisyFits) {
  constexpr int draws = 30;
  std::mt19937_64 random(20140605);
  for (const KnownCircuit& c : known_circuits) {
    const auto model = circuit::CircuitExpression::parse(c.model);
    const std::size_t count = c.true_values.size();
    std::vector<double> sum(count, 0.0), sum_squares(count, 0.0), reported(count, 0.0);
    int beyond_3_sigma = 0;
    // The errors, not the search, are under test: one local fit from the model's starts.
    FitOptions local;
    local.starts = 1;
    for (int draw = 0; draw < draws; ++draw) {
      const Spectrum data =
          synthetic_spectrum(c.truth, c.low_hz, c.high_hz, 50, board_noise_fraction, &random);
      const FitResult fit = fit_circuit(model, data, local);
      ASSERT_TRUE(fit.converged) << c.model;
      // The weighted residuals are the relative noise: chi-square per number near its
      // variance, half the squared relative noise per component.
      EXPECT_NEAR(fit.rms_relative_residual / (board_noise_fraction / std::sqrt(2.0)), 1.0, 0.3)
          << c.model;
      for (std::size_t i = 0; i < count; ++i) {
        const FittedParameter& p = fit.parameters[i];
        const double error_sigmas = std::fabs(p.value - c.true_values[i]) / p.standard_error;
        // The first draw alone: every parameter within 3 sigma. Over all draws, 3 sigma is
        // passed by 0.27 % of normal estimates; allow up to 1 %, and never beyond 5 sigma.
        if (draw == 0) {
          EXPECT_LT(error_sigmas, 3.0) << c.model << " " << p.name;
        }
        EXPECT_LT(error_sigmas, 5.0) << c.model << " " << p.name << " draw " << draw;
        if (error_sigmas > 3.0) ++beyond_3_sigma;
        sum[i] += p.value;
        sum_squares[i] += p.value * p.value;
        reported[i] += p.standard_error / draws;
      }
    }
    EXPECT_LE(beyond_3_sigma, static_cast<int>(0.01 * draws * count) + 1) << c.model;
    for (std::size_t i = 0; i < count; ++i) {
      const double mean = sum[i] / draws;
      const double scatter = std::sqrt((sum_squares[i] - draws * mean * mean) / (draws - 1));
      EXPECT_GT(reported[i] / scatter, 0.5) << c.model << " parameter " << i;
      EXPECT_LT(reported[i] / scatter, 2.0) << c.model << " parameter " << i;
    }
  }
}

TEST(CircuitFit, CovarianceAndCorrelationAreConsistentWithTheErrors) {
  std::mt19937_64 random(7);
  const Spectrum data =
      synthetic_spectrum("R100+(R1k||Q(10u,0.85))", 1, 1e5, 60, board_noise_fraction, &random);
  const FitResult fit =
      fit_circuit(circuit::CircuitExpression::parse("R0=200+(R1=500||Q1=(30u,0.7))"), data);
  ASSERT_EQ(fit.covariance.rows(), 4);
  ASSERT_EQ(fit.correlation.cols(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(std::sqrt(fit.covariance(i, i)), fit.parameters[i].standard_error,
                1e-12 * fit.parameters[i].standard_error);
    EXPECT_NEAR(fit.correlation(i, i), 1.0, 1e-12);
    for (int j = 0; j < 4; ++j) {
      EXPECT_DOUBLE_EQ(fit.covariance(i, j), fit.covariance(j, i));
      EXPECT_LE(std::fabs(fit.correlation(i, j)), 1.0 + 1e-12);
    }
  }
  // The CPE's Q and n move together: a larger n needs a smaller Q at these frequencies.
  EXPECT_LT(fit.correlation(2, 3), -0.5);
}

TEST(CircuitFit, WeightingsAllRecoverNoiseFreeData) {
  const Spectrum data = synthetic_spectrum("R100+(R1k||C1u)", 1, 1e5, 40);
  for (const Weighting w : {Weighting::modulus, Weighting::unit, Weighting::proportional}) {
    FitOptions options;
    options.weighting = w;
    const FitResult fit =
        fit_circuit(circuit::CircuitExpression::parse("R0=50+(R1=3k||C1=300n)"), data, options);
    EXPECT_TRUE(fit.converged) << weighting_name(w);
    EXPECT_NEAR(fit.parameters[1].value, 1000.0, 1e-5) << weighting_name(w);
    EXPECT_EQ(weighting_from_name(weighting_name(w)), w);
  }
  EXPECT_THROW(weighting_from_name("Modulus"), std::invalid_argument);
}

TEST(CircuitFit, WarnsWhenTheDataCannotTellParametersApart) {
  std::mt19937_64 random(3);
  const Spectrum resistor = synthetic_spectrum("R2k", 1, 1e5, 20, board_noise_fraction, &random);
  const FitResult two_in_series =
      fit_circuit(circuit::CircuitExpression::parse("R1=500+R2=700"), resistor);
  ASSERT_EQ(two_in_series.warnings.size(), 2u);
  EXPECT_EQ(two_in_series.warnings[0],
            "R1 is not determined by the data (the fit can trade it against other parameters "
            "freely)");
  EXPECT_TRUE(std::isinf(two_in_series.parameters[1].standard_error));
  EXPECT_NEAR(two_in_series.parameters[0].value + two_in_series.parameters[1].value, 2000, 1);

  // A series capacitor on the data of a plain resistor: the fit makes it ever larger,
  // until it no longer shows at all.
  const FitResult hidden = fit_circuit(circuit::CircuitExpression::parse("R1=1k+C1=1u"),
                                       synthetic_spectrum("R2k", 1, 1e5, 20));
  ASSERT_FALSE(hidden.warnings.empty());
  EXPECT_EQ(hidden.warnings.back().substr(0, 6), "C1 is ");
  EXPECT_NEAR(hidden.parameters[0].value, 2000, 1e-3);
}

TEST(CircuitFit, ReportsAFitThatRanOutOfEvaluations) {
  const Spectrum data = synthetic_spectrum("R100+(R1k||C1u)", 1, 1e5, 40);
  FitOptions options;
  options.max_evaluations = 3;
  const FitResult fit =
      fit_circuit(circuit::CircuitExpression::parse("R0=5+(R1=30k||C1=1n)"), data, options);
  EXPECT_FALSE(fit.converged);
  ASSERT_FALSE(fit.warnings.empty());
  EXPECT_EQ(fit.warnings.front(),
            "the fit did not converge within 3 evaluations: the values are its last estimate; "
            "try other start values");
}

TEST(CircuitFit, RefusesWhatCannotBeFitted) {
  const Spectrum data = synthetic_spectrum("R1k", 1, 1e3, 2);
  struct Case {
    const char* circuit;
    Spectrum spectrum;
    Weighting weighting;
    const char* message;
  };
  Spectrum one_point;
  one_point.points.push_back(data.points[0]);
  Spectrum shorted = data;
  shorted.points[1].impedance_ohm = 0.0;
  const Case cases[] = {
      {"R1k+C1n", data, Weighting::modulus,
       "the circuit 'R1k+C1n' has no parameter to fit: name one with a start value, e.g. R1=1k"},
      {"R1=1+R2=1+R3=1", one_point, Weighting::modulus,
       "the spectrum has 1 points, too few for 3 parameters"},
      {"R1=1", shorted, Weighting::modulus,
       "the point at 1000 Hz cannot be weighted by modulus (its impedance is zero); choose "
       "another weighting"},
      {"R1=1", data, Weighting::proportional,
       "the point at 1 Hz cannot be weighted by proportional (its real or imaginary part is "
       "zero); choose another weighting"},
  };
  for (const Case& c : cases) {
    FitOptions options;
    options.weighting = c.weighting;
    try {
      fit_circuit(circuit::CircuitExpression::parse(c.circuit), c.spectrum, options);
      ADD_FAILURE() << "fitted " << c.circuit;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// From starts ten times off either way, or none at all, the search reaches the optimum a
// local fit reaches from the truth, and says so.
TEST(CircuitFitSearch, ReachesTheOptimumFromPoorStartsOrNone) {
  for (const testing::FitSearchCase& c : testing::fit_search_cases()) {
    const auto model = circuit::CircuitExpression::parse(c.model);
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
      const Spectrum data = testing::fit_search_data(c, seed);
      const double reference = testing::reference_chi_square(model, data);
      for (const testing::SpoiledStart spoil : testing::spoiled_starts) {
        FitOptions options;
        options.settings = testing::spoiled_settings(model, spoil);
        const FitResult fit = fit_circuit(model, data, options);
        const std::string label =
            std::string(c.model) + " seed " + std::to_string(seed) + " " + spoiled_name(spoil);
        EXPECT_LE(fit.chi_square, 1.01 * reference) << label;
        EXPECT_TRUE(fit.converged) << label;
        EXPECT_GE(fit.starts_at_best, 2) << label;
        EXPECT_LE(fit.starts_at_best, fit.starts) << label;
      }
      // Every parameter "?" in the text: the starts come from the data.
      const FitResult unknown = fit_circuit(circuit::CircuitExpression::parse(c.unknown), data);
      const std::string label = std::string(c.unknown) + " seed " + std::to_string(seed);
      EXPECT_LE(unknown.chi_square, 1.01 * reference) << label;
      EXPECT_TRUE(unknown.converged) << label;
      EXPECT_GE(unknown.starts_at_best, 2) << label;
    }
  }
}

// One arc on the data of two has two minima, one per arc: an optimum that only one start
// reached is not called converged.
TEST(CircuitFitSearch, OneStartAloneAtTheBestIsNotConverged) {
  std::mt19937_64 random(5);
  const Spectrum data =
      synthetic_spectrum("R5+(R100||C1u)+(R1k||C100u)", 0.01, 1e6, 60, 0.005, &random);
  const auto small_arc = circuit::CircuitExpression::parse("R0=5+(R1=100||C1=1u)");
  FitOptions one;
  one.starts = 1;
  const FitResult stuck = fit_circuit(small_arc, data, one);
  EXPECT_TRUE(stuck.converged);  // a local fit knows no better
  EXPECT_NEAR(stuck.parameters[1].value, 100, 20);

  // The given start and the best draw end at different minima: the given one is the
  // lower, but nothing else confirms it.
  FitOptions two;
  two.starts = 2;
  const FitResult fit = fit_circuit(small_arc, data, two);
  EXPECT_NEAR(fit.chi_square, stuck.chi_square, 1e-6 * stuck.chi_square);
  EXPECT_EQ(fit.starts, 2);
  EXPECT_EQ(fit.starts_at_best, 1);
  EXPECT_FALSE(fit.converged);
  ASSERT_FALSE(fit.warnings.empty());
  EXPECT_EQ(fit.warnings.front(),
            "the optimum may not be the best: only 1 of 2 starts reached it; give start values "
            "or narrower bounds");
  // More starts confirm it.
  const FitResult confirmed = fit_circuit(small_arc, data);
  EXPECT_NEAR(confirmed.chi_square, stuck.chi_square, 1e-6 * stuck.chi_square);
  EXPECT_GE(confirmed.starts_at_best, 2);
  EXPECT_TRUE(confirmed.converged);
}

TEST(CircuitFitSearch, KeepsEachParameterWithinItsBoundsAndWarnsAtOne) {
  std::mt19937_64 random(8);
  const Spectrum data = synthetic_spectrum("R100+(R1k||Q(10u,0.85))", 1, 1e5, 40, 0.005, &random);
  const auto model = circuit::CircuitExpression::parse("R0=100+(R1=1k||Q1=(10u,0.85))");
  struct Case {
    std::vector<ParameterSetting> settings;
    std::size_t held;  // the parameter the bounds hold away from its optimum
    double bound;
    std::string warning;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{{nan, 0, inf}, {nan, 10, 500}, {nan, 0, inf}, {nan, 0, 1}},
       1,
       500,
       "R1 is at its upper bound 500 Ohm: the optimum may lie beyond it"},
      {{{nan, 150, 1e3}, {nan, 0, inf}, {nan, 0, inf}, {nan, 0, 1}},
       0,
       150,
       "R0 is at its lower bound 150 Ohm: the optimum may lie beyond it"},
      {{{nan, 0, inf}, {nan, 0, inf}, {nan, 0, inf}, {0.95, 0.9, 1}},
       3,
       0.9,
       "Q1_n is at its lower bound 0.9: the optimum may lie beyond it"},
  };
  for (const Case& c : cases) {
    FitOptions options;
    options.settings = c.settings;
    const FitResult fit = fit_circuit(model, data, options);
    for (std::size_t i = 0; i < c.settings.size(); ++i) {
      EXPECT_GE(fit.parameters[i].value, c.settings[i].lower) << c.warning;
      EXPECT_LE(fit.parameters[i].value, c.settings[i].upper) << c.warning;
    }
    EXPECT_NEAR(fit.parameters[c.held].value / c.bound, 1.0, 1e-4) << c.warning;
    EXPECT_NE(std::find(fit.warnings.begin(), fit.warnings.end(), c.warning), fit.warnings.end())
        << c.warning << " among\n"
        << ::testing::PrintToString(fit.warnings);
    // Held at a bound the parameter keeps a finite error: the covariance does not see the
    // bounds' squeeze.
    EXPECT_TRUE(std::isfinite(fit.parameters[c.held].standard_error)) << c.warning;
  }
}

TEST(CircuitFitSearch, RefusesImpossibleSettings) {
  const Spectrum data = synthetic_spectrum("R100+(R1k||C1u)", 1, 1e5, 20);
  const auto model = circuit::CircuitExpression::parse("R0=100+(R1=1k||Q1=(1u,0.9))");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ParameterSetting free{nan, 0, inf};
  const ParameterSetting exponent{nan, 0, 1};
  struct Case {
    std::vector<ParameterSetting> settings;
    const char* message;
  };
  const Case cases[] = {
      {{free, free, free}, "the fit has 3 parameter settings for 4 parameters"},
      {{{nan, 10, 1}, free, free, exponent},
       "the bounds of R0 must have the lower one first, at 0 or above"},
      {{{nan, -1, 1}, free, free, exponent},
       "the bounds of R0 must have the lower one first, at 0 or above"},
      {{free, free, free, {nan, 0.5, 2}}, "the bounds of Q1_n must lie within 0 to 1"},
      {{free, {20, 1, 10}, free, exponent}, "the start of R1 must lie within its bounds"},
      {{free, {0, 0, inf}, free, exponent}, "the start of R1 must lie within its bounds"},
  };
  for (const Case& c : cases) {
    FitOptions options;
    options.settings = c.settings;
    try {
      fit_circuit(model, data, options);
      ADD_FAILURE() << "fitted with " << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Reduced chi-square near the noise's variance per number for the right model; AIC and
// BIC favour it over a model with a needless element and over one that lacks an arc.
TEST(CircuitFitSearch, FiguresCompareModelsOnTheSameData) {
  std::mt19937_64 random(4);
  const Spectrum data =
      synthetic_spectrum("R5+(R100||C1u)+(R1k||C100u)", 0.01, 1e6, 60, 0.005, &random);
  const FitResult right =
      fit_circuit(circuit::CircuitExpression::parse("R0=5+(R1=100||C1=1u)+(R2=1k||C2=100u)"), data);
  const FitResult short_of_an_arc =
      fit_circuit(circuit::CircuitExpression::parse("R0=5+(R1=1k||C1=10u)"), data);
  const FitResult needless = fit_circuit(
      circuit::CircuitExpression::parse("R0=5+(R1=100||C1=1u)+(R2=1k||C2=100u)+L1=1n"), data);
  EXPECT_EQ(right.degrees_of_freedom, 120 - 5);
  EXPECT_NEAR(right.reduced_chi_square, right.chi_square / 115, 1e-15);
  // The noise: 0.5 % of |Z| over both components, weighted by 1 / |Z|.
  EXPECT_NEAR(right.reduced_chi_square / (0.005 * 0.005 / 2), 1.0, 0.3);
  EXPECT_NEAR(right.aic, 120 * std::log(right.chi_square / 120) + 10, 1e-9);
  EXPECT_NEAR(right.bic, 120 * std::log(right.chi_square / 120) + 5 * std::log(120.0), 1e-9);
  EXPECT_LT(right.aic, short_of_an_arc.aic - 100);
  EXPECT_LT(right.aic, needless.aic);
  EXPECT_LT(right.bic, needless.bic);
}

TEST(CircuitFitSearch, WarnsOfStronglyCorrelatedPairs) {
  // Over one decade above the corner the CPE's Q and n trade against each other, and a
  // series resistor against the parallel one barely shows.
  std::mt19937_64 random(6);
  const Spectrum data = synthetic_spectrum("R100+(R1k||Q(10u,0.85))", 1, 1e5, 60, 0.005, &random);
  const FitResult fit =
      fit_circuit(circuit::CircuitExpression::parse("R0=100+(R1=1k||Q1=(10u,0.85))"), data);
  std::vector<std::string> correlated;
  for (const std::string& w : fit.warnings) {
    if (w.find("strongly correlated") != std::string::npos) correlated.push_back(w);
  }
  for (Eigen::Index a = 0; a < 4; ++a) {
    for (Eigen::Index b = a + 1; b < 4; ++b) {
      const bool strong = std::fabs(fit.correlation(a, b)) > 0.95;
      const std::string prefix = fit.parameters[a].name + " and " + fit.parameters[b].name + " ";
      const bool warned =
          std::any_of(correlated.begin(), correlated.end(),
                      [&](const std::string& w) { return w.rfind(prefix, 0) == 0; });
      EXPECT_EQ(warned, strong) << prefix << fit.correlation(a, b);
    }
  }
  ASSERT_EQ(correlated.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      correlated[0],
      std::regex(
          R"(Q1 and Q1_n are strongly correlated \(-0\.9\d\d\): the data hardly tell them apart)")))
      << correlated[0];
}

}  // namespace
}  // namespace quelnor::analysis
