// What averaging can and cannot do on the sampled board: repeated readings of one point
// scatter less by about the square root of the count averaged, while the DC level's
// leakage, the same on every repeat, stays as large however many are averaged.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instrument/engine.h"
#include "instrument/engine_board.h"

namespace quelnor::instrument {
namespace {

// 1.5 kHz at 16 MHz: about 1.5 cycles in the window, where a DC level leaks the most.
SweepPlan one_point(int average) {
  SweepSegment s;
  s.start_hz = 1500.0;
  s.points = 1;
  s.range = 1;
  s.pga = 1;
  s.average = average;
  return {{s}};
}

struct Spread {
  double mean = 0.0;
  double deviation = 0.0;  // of one reading about the mean
};

// |Z| of the nominal chain over repeated passes: R100k gives about 1360 ADC counts.
Spread readings(double dc_level_counts, int average, int passes) {
  sim::VirtualBoardOptions options = test::noisy_board();
  options.dc_level_x1_counts = dc_level_counts;
  test::EngineBoard bench(options);
  EXPECT_TRUE(bench.ready);
  bench.board.set_dut("R100k");
  RunControl control;
  control.passes = passes;
  const Measurement m = measure(bench.access, one_point(average), nullptr, control);
  EXPECT_TRUE(m.failure.empty()) << m.failure;
  std::vector<double> values;
  for (const analysis::SpectrumPoint& p : m.spectrum.points)
    values.push_back(std::abs(p.impedance_ohm));
  EXPECT_EQ(static_cast<int>(values.size()), passes);
  Spread s;
  for (const double v : values) s.mean += v;
  s.mean /= static_cast<double>(values.size());
  for (const double v : values) s.deviation += (v - s.mean) * (v - s.mean);
  s.deviation = std::sqrt(s.deviation / static_cast<double>(values.size() - 1));
  return s;
}

TEST(Averaging, SixteenReadingsScatterAQuarterAsMuch) {
  const Spread single = readings(0.0, 1, 400);
  const Spread sixteen = readings(0.0, 16, 200);
  ASSERT_GT(single.deviation, 0.0);
  // The ratio's estimate has a standard error near 9 %: three of them either side.
  EXPECT_NEAR(single.deviation / sixteen.deviation, 4.0, 4.0 * 0.27);
}

TEST(Averaging, LeavesTheDcLevelsSystematicErrorAsItIs) {
  const Spread centred_1 = readings(0.0, 1, 100);
  const Spread biased_1 = readings(-410.0, 1, 100);
  const Spread centred_16 = readings(0.0, 16, 100);
  const Spread biased_16 = readings(-410.0, 16, 100);
  const double error_1 = biased_1.mean / centred_1.mean - 1.0;
  const double error_16 = biased_16.mean / centred_16.mean - 1.0;
  // About 2 D / (pi c A) = 12 % at most, depending on the phase; far above the scatter.
  EXPECT_GT(std::fabs(error_1), 50.0 * centred_1.deviation / centred_1.mean);
  // The means' standard errors are about 0.1 x the single deviation: nothing averages away.
  EXPECT_NEAR(error_16 / error_1, 1.0, 0.01);
}

}  // namespace
}  // namespace quelnor::instrument
