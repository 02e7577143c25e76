// Fits per pass of a repeated run: a virtual-board run whose circuit changes between passes
// gives the change back and leaves the other parameters flat; the split, the warm starts and
// the fallback to the global search on synthetic passes.
#include "analysis/pass_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/synthetic_spectrum.h"
#include "instrument/analyzer_session.h"
#include "instrument/plan_fields.h"

namespace quelnor::analysis {
namespace {

using testing::board_noise_fraction;
using testing::synthetic_spectrum;

// Passes of R_s + (R1 || C1), R1 given per pass, at 0.05 % noise; pass p starts at 60 p s.
Spectrum repeated_run(const std::vector<double>& r1_ohm) {
  std::mt19937_64 random(17);
  Spectrum run;
  for (std::size_t p = 0; p < r1_ohm.size(); ++p) {
    char circuit[64];
    std::snprintf(circuit, sizeof circuit, "R100+(R%g||C1u)", r1_ohm[p]);
    Spectrum pass = synthetic_spectrum(circuit, 1.0, 1e5, 31, board_noise_fraction, &random);
    for (std::size_t i = 0; i < pass.points.size(); ++i) {
      SpectrumPoint point = pass.points[i];
      point.pass = static_cast<int>(p) + 1;
      point.time_s = 60.0 * static_cast<double>(p) + 0.1 * static_cast<double>(i);
      point.temperature_c = 25.0 + static_cast<double>(p);
      run.points.push_back(point);
    }
  }
  return run;
}

const circuit::CircuitExpression randles =
    circuit::CircuitExpression::parse("R0=50+(R1=500||C1=2u)");

TEST(PassFit, SplitsByPassInOrderAndCountsThePasses) {
  Spectrum run = repeated_run({1000.0, 1100.0, 1200.0});
  std::swap(run.points.front(), run.points.back());  // rows out of order
  run.metadata.push_back({"plan", "log"});
  const std::vector<Spectrum> passes = split_passes(run);
  ASSERT_EQ(passes.size(), 3u);
  for (std::size_t p = 0; p < passes.size(); ++p) {
    EXPECT_EQ(passes[p].points.size(), 31u);
    for (const SpectrumPoint& point : passes[p].points) EXPECT_EQ(point.pass, int(p) + 1);
    EXPECT_EQ(passes[p].metadata, run.metadata);
  }
  EXPECT_EQ(pass_count(run), 3);
  EXPECT_EQ(pass_count(synthetic_spectrum("R1k", 1.0, 10.0, 3)), 0);
  EXPECT_EQ(split_passes(synthetic_spectrum("R1k", 1.0, 10.0, 3)).size(), 1u);
}

TEST(PassFit, EachPassGivesItsOwnValuesTimeAndTemperature) {
  const std::vector<double> r1 = {1000.0, 1100.0, 1300.0, 1250.0};
  const std::vector<PassFit> rows = fit_each_pass(randles, repeated_run(r1));
  ASSERT_EQ(rows.size(), r1.size());
  for (std::size_t p = 0; p < rows.size(); ++p) {
    EXPECT_EQ(rows[p].pass, int(p) + 1);
    EXPECT_DOUBLE_EQ(rows[p].time_s, 60.0 * double(p));
    EXPECT_DOUBLE_EQ(rows[p].temperature_c, 25.0 + double(p));
    ASSERT_EQ(rows[p].fit.parameters.size(), 3u);
    EXPECT_NEAR(rows[p].fit.parameters[1].value, r1[p], 0.01 * r1[p]) << "pass " << p + 1;
    EXPECT_NEAR(rows[p].fit.parameters[0].value, 100.0, 2.0) << "pass " << p + 1;
    EXPECT_TRUE(rows[p].fit.converged) << "pass " << p + 1;
  }
  // The first pass is searched; the later ones start from the pass before and fit well.
  EXPECT_TRUE(rows[0].searched);
  EXPECT_GT(rows[0].fit.starts, 1);
  for (std::size_t p = 1; p < rows.size(); ++p) {
    EXPECT_FALSE(rows[p].searched) << "pass " << p + 1;
    EXPECT_EQ(rows[p].fit.starts, 1) << "pass " << p + 1;
  }
}

TEST(PassFit, APoorWarmFitFallsBackToTheGlobalSearch) {
  PassFitOptions options;
  options.poor_fit_ratio = 0.0;  // every warm fit counts as poor
  const std::vector<PassFit> rows = fit_each_pass(randles, repeated_run({1000.0, 2000.0}), options);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[1].searched);
  EXPECT_NEAR(rows[1].fit.parameters[1].value, 2000.0, 20.0);
}

// The window fits a live run one pass at a time as each arrives: chained, fit_pass must give
// what the whole run's fit_each_pass gives.
TEST(PassFit, PassesFittedOneByOneMatchTheWholeRun) {
  const Spectrum run = repeated_run({1000.0, 1200.0, 900.0});
  const std::vector<PassFit> whole = fit_each_pass(randles, run);
  std::vector<PassFit> one_by_one;
  for (const Spectrum& pass : split_passes(run))
    one_by_one.push_back(
        fit_pass(randles, pass, one_by_one.empty() ? nullptr : &one_by_one.back()));
  ASSERT_EQ(one_by_one.size(), whole.size());
  for (std::size_t p = 0; p < whole.size(); ++p) {
    EXPECT_EQ(one_by_one[p].pass, whole[p].pass);
    EXPECT_EQ(one_by_one[p].searched, whole[p].searched) << "pass " << p + 1;
    for (std::size_t k = 0; k < whole[p].fit.parameters.size(); ++k)
      EXPECT_DOUBLE_EQ(one_by_one[p].fit.parameters[k].value, whole[p].fit.parameters[k].value);
  }
  EXPECT_THROW(fit_pass(randles, Spectrum{}, nullptr), std::invalid_argument);
}

TEST(PassFit, APassThatCannotBeFittedIsNamed) {
  Spectrum run = repeated_run({1000.0, 1000.0});
  run.points.resize(32);  // pass 2 keeps one row: two numbers for three parameters
  try {
    fit_each_pass(randles, run);
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()).rfind("pass 2: ", 0), 0u) << error.what();
  }
}

// The virtual board through the analyzer session, calibrated, with R1 of the circuit under
// test raised 5 % between passes of one repeated run.
TEST(PassFit, BoardRunRecoversTheChangingResistanceAndKeepsTheOthersFlat) {
  board::BoardRequest request;
  request.executable_dir = board::program_dir();
  instrument::AnalyzerSession session(request);
  instrument::SweepPlan plan = instrument::default_plan();
  plan.segments.front().start_hz = 1e3;
  plan.segments.front().stop_hz = 100e3;
  plan.segments.front().points = 15;
  plan.segments.front().spacing = instrument::Spacing::logarithmic;
  plan.feedback_resistor_ohm = 100e3;
  instrument::RunControl idle;
  for (const char* reference : {"open", "R15k", "R100k", "R470k", "R2.2M"}) {
    session.virtual_controls()->set_dut(reference);
    session.calibrate(plan, reference, idle);
  }
  const std::vector<double> r1 = {100e3, 105e3, 110e3, 115e3, 120e3};
  const auto dut = [](double r) {
    char text[64];
    std::snprintf(text, sizeof text, "R20k+(R%g||C470p)", r);
    return std::string(text);
  };
  session.virtual_controls()->set_dut(dut(r1[0]));
  instrument::RunControl run;
  run.passes = static_cast<int>(r1.size());
  run.interval_s = 30.0;
  int rows_seen = 0;
  run.on_point = [&](const SpectrumPoint&) {
    ++rows_seen;
    const int pass = rows_seen / 15;  // passes finished
    if (rows_seen % 15 == 0 && pass < static_cast<int>(r1.size())) {
      session.virtual_controls()->set_dut(dut(r1[static_cast<std::size_t>(pass)]));
    }
  };
  const instrument::Measurement m = session.measure(plan, run);
  ASSERT_TRUE(m.failure.empty()) << m.failure;
  ASSERT_EQ(pass_count(m.spectrum), 5);

  const auto circuit = circuit::CircuitExpression::parse("R0=10k+(R1=50k||C1=1n)");
  const std::vector<PassFit> rows = fit_each_pass(circuit, m.spectrum);
  ASSERT_EQ(rows.size(), r1.size());
  // Least-squares slope of R1 against the pass, and against the true 5 kOhm per pass.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(rows.size());
  for (const PassFit& row : rows) {
    const double x = row.pass, y = row.fit.parameters[1].value;
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  EXPECT_NEAR(slope, 5e3, 0.1 * 5e3);
  for (std::size_t p = 1; p < rows.size(); ++p) {
    EXPECT_GT(rows[p].time_s, rows[p - 1].time_s + 29.0);
    for (const std::size_t k : {std::size_t{0}, std::size_t{2}}) {  // R0 and C1
      const FittedParameter& first = rows[0].fit.parameters[k];
      const FittedParameter& now = rows[p].fit.parameters[k];
      const double allowed = 3.0 * std::hypot(first.standard_error, now.standard_error);
      EXPECT_NEAR(now.value, first.value, allowed) << now.name << " pass " << p + 1;
    }
  }
}

}  // namespace
}  // namespace quelnor::analysis
