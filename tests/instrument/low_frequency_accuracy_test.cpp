// Accuracy where the chip's single-bin DFT misleads: the virtual board with the receive
// path's DC level at a real board's size (about -410 counts), noise on, a 100 kOhm feedback
// resistor, calibrated with the open circuit and three decade references, measured from
// 500 Hz (half a cycle in the DFT window at 16 MHz) to 100 kHz; and the same on two clocks,
// the board's external clock at 1 MHz taking 100 Hz to 900 Hz. Without the open circuit the
// engine cannot know the DC level: it must then flag what it cannot read, never show a
// wrong reading unflagged.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "analysis/measurement_file_writer.h"
#include "analysis/spectrum.h"
#include "instrument/engine.h"
#include "instrument/engine_board.h"
#include "instrument/reference_impedance.h"

namespace quelnor::instrument {
namespace {

constexpr double board_clock_hz = 16e6;
constexpr double generator_clock_hz = 1e6;

// The board's clock pin: its 16 MHz oscillator, or a 1 MHz generator in its place.
sim::VirtualBoardOptions real_board(bool two_clocks) {
  sim::VirtualBoardOptions options = test::noisy_board();
  options.dc_level_x1_counts = -410.0;
  options.dc_level_x5_counts = -402.0;
  options.external_clock_hz = two_clocks ? generator_clock_hz : board_clock_hz;
  return options;
}

SweepSegment log_segment(double start_hz, double stop_hz, int points, ClockSource clock,
                         double mclk_hz) {
  SweepSegment s;
  s.start_hz = start_hz;
  s.stop_hz = stop_hz;
  s.points = points;
  s.spacing = Spacing::logarithmic;
  s.clock = clock;
  s.mclk_hz = mclk_hz;
  return s;
}

// One plan per clock: 500 Hz to 100 kHz at 16 MHz; or the internal oscillator from 1 kHz
// with the 1 MHz generator below it.
std::vector<SweepPlan> calibration_plans(bool two_clocks) {
  if (!two_clocks) return {{{log_segment(500, 100e3, 60, ClockSource::external, board_clock_hz)}}};
  return {{{log_segment(1e3, 100e3, 40, ClockSource::internal, internal_clock_default_hz)}},
          {{log_segment(100, 900, 20, ClockSource::external, generator_clock_hz)}}};
}

SweepPlan measurement_plan(bool two_clocks, double tolerance) {
  SweepPlan plan;
  for (const SweepPlan& p : calibration_plans(two_clocks))
    plan.segments.insert(plan.segments.end(), p.segments.begin(), p.segments.end());
  // Lowest frequencies first, as a user lists them.
  if (two_clocks) std::swap(plan.segments[0], plan.segments[1]);
  plan.tolerance = tolerance;
  return plan;
}

// Points with fewer cycles in the window than this may be flagged even with the DC level
// known (the image and the leakage are then as large as the wanted term).
constexpr double half_cycle = 0.5;
double cycles(const analysis::SpectrumPoint& p, const SweepPlan& plan) {
  for (const SweepSegment& s : plan.segments) {
    if (p.frequency_hz >= s.start_hz * 0.999 && p.frequency_hz <= s.stop_hz * 1.001)
      return p.frequency_hz * 16.0 * 1024.0 / s.mclk_hz;
  }
  return 0.0;
}

CalibrationSet calibrated(bool two_clocks, bool with_open) {
  CalibrationSet set;
  std::vector<std::string> references = {"R10k", "R100k", "R1M"};
  if (with_open) references.insert(references.begin(), "open");
  test::EngineBoard bench(real_board(two_clocks));
  EXPECT_TRUE(bench.ready);
  for (const SweepPlan& plan : calibration_plans(two_clocks)) {
    for (const std::string& reference : references) {
      bench.board.set_dut(reference);
      // Averaged: the references' noise reaches every reading through the calibration,
      // most where a reading lies outside the references' values (33 kOhm on range 3 x1,
      // whose references are 100 kOhm and 1 MOhm, carries it three times over). Not more:
      // the longer a take, the further the DC level drifts with the die's temperature
      // between the open circuit and the references.
      SweepPlan averaged = plan;
      averaged.segments.front().average = 8;
      const CalibrationOutcome outcome =
          calibrate(bench.access, averaged, reference, all_combinations(), set);
      EXPECT_TRUE(outcome.failure.empty()) << outcome.failure;
    }
  }
  return set;
}

struct Case {
  const char* dut;
  double tolerance;  // the run's --tolerance, and the accuracy asked of unflagged rows
};

// |Z| from 10 kOhm to 1 MOhm at every frequency of the plans, then 1 to 10 MOhm.
const Case cases[] = {
    {"R10k", 0.5},      {"R33k", 0.5},        {"R100k", 0.5},      {"R330k", 0.5},
    {"R1M", 0.5},       {"R200k||C15p", 0.5}, {"R1M||C100p", 0.5}, {"R47k+C1n", 0.5},
    {"R10k+C10n", 0.5}, {"R2.2M", 2.0},       {"R4.7M", 2.0},      {"R10M||C1p", 2.0},
};

struct Misread {
  double magnitude_pct;
  double phase_deg;
};
Misread misread(const analysis::SpectrumPoint& p, const std::string& dut) {
  const std::complex<double> truth = circuit_impedance(dut, p.frequency_hz);
  return {100.0 * std::fabs(std::abs(p.impedance_ohm) / std::abs(truth) - 1.0),
          std::fabs(analysis::phase_deg(p.impedance_ohm / truth))};
}

Measurement measured(const std::string& dut, const CalibrationSet& set, const SweepPlan& plan,
                     bool two_clocks) {
  sim::VirtualBoardOptions options = real_board(two_clocks);
  options.noise_seed = 7;
  test::EngineBoard bench(options);
  EXPECT_TRUE(bench.ready);
  bench.board.set_dut(dut);
  return measure(bench.access, plan, &set);
}

class LowFrequency : public ::testing::TestWithParam<bool> {};  // two clocks or one

TEST_P(LowFrequency, WithTheOpenCircuitEveryPointFromHalfACycleReadsWithinTolerance) {
  const bool two_clocks = GetParam();
  const CalibrationSet set = calibrated(two_clocks, true);
  ASSERT_NE(set.dc_level(1), nullptr);
  ASSERT_NE(set.dc_level(5), nullptr);
  EXPECT_NEAR(set.dc_level(1)->counts, -410.0, 3.0);
  EXPECT_NEAR(set.dc_level(5)->counts, -402.0, 3.0);
  for (const CalibrationEntry& e : set.entries) {
    EXPECT_TRUE(e.series_determined) << "range " << e.range << " pga " << e.pga;
  }
  for (const Case& c : cases) {
    const SweepPlan plan = measurement_plan(two_clocks, c.tolerance);
    const Measurement m = measured(c.dut, set, plan, two_clocks);
    ASSERT_TRUE(m.failure.empty()) << m.failure;
    for (const analysis::SpectrumPoint& p : m.spectrum.points) {
      const std::string where = std::string(c.dut) + " at " + std::to_string(p.frequency_hz) +
                                " Hz, range " + std::to_string(p.range) + " pga " +
                                std::to_string(p.pga) + ", u " + std::to_string(p.u_magnitude_pct) +
                                " % " + std::to_string(p.u_phase_deg) + " deg";
      if (cycles(p, plan) < half_cycle) continue;
      EXPECT_EQ(p.flags, 0u) << where;
      const Misread off = misread(p, c.dut);
      EXPECT_LE(off.magnitude_pct, c.tolerance) << where;
      EXPECT_LE(off.phase_deg, c.tolerance) << where;
    }
  }
}

TEST_P(LowFrequency, WithoutTheOpenCircuitNoUnflaggedPointIsOffByTwiceTheTolerance) {
  const bool two_clocks = GetParam();
  const CalibrationSet set = calibrated(two_clocks, false);
  EXPECT_EQ(set.dc_level(1), nullptr);
  int flagged = 0;
  for (const Case& c : cases) {
    const SweepPlan plan = measurement_plan(two_clocks, c.tolerance);
    const Measurement m = measured(c.dut, set, plan, two_clocks);
    ASSERT_TRUE(m.failure.empty()) << m.failure;
    for (const analysis::SpectrumPoint& p : m.spectrum.points) {
      if (p.flags != 0) {
        ++flagged;
        continue;
      }
      const Misread off = misread(p, c.dut);
      const std::string where = std::string(c.dut) + " at " + std::to_string(p.frequency_hz) +
                                " Hz, u " + std::to_string(p.u_magnitude_pct) + " % " +
                                std::to_string(p.u_phase_deg) + " deg";
      EXPECT_LE(off.magnitude_pct, 2.0 * c.tolerance) << where;
      EXPECT_LE(off.phase_deg, 2.0 * c.tolerance) << where;
    }
  }
  // The low frequencies cannot be read without the DC level: they must be flagged.
  EXPECT_GT(flagged, 0);
}

// A calibration as a newcomer takes it: no averaging, the plan starting at a fifth of a cycle
// (200 Hz on 16 MHz), where R10k saturates the data registers and is refused, so two ranges
// keep one reference of their own and get their series resistance through the other gain's
// reference. Each range's series resistance then rests on a 1 MOhm reading's noise at every
// frequency; whatever the engine makes of that, no row it leaves unflagged may be off by more
// than the tolerance (1 % in |Z|, 1 degree in phase).
TEST(LowFrequencyNewcomer, SingleReadingCalibrationFromAFifthOfACycleLeavesNoHiddenMisreading) {
  const SweepPlan plan{{log_segment(200, 100e3, 40, ClockSource::external, board_clock_hz)}};
  CalibrationSet set;
  {
    test::EngineBoard bench(real_board(false));
    ASSERT_TRUE(bench.ready);
    for (const std::string reference : {"open", "R10k", "R100k", "R1M"}) {
      bench.board.set_dut(reference);
      calibrate(bench.access, plan, reference, all_combinations(), set);
    }
  }
  ASSERT_NE(set.dc_level(1), nullptr);
  int unflagged = 0;
  for (const char* dut : {"C10n", "R68k||C2.2n", "R47k", "R330k+C470p", "R2.2M", "C1n"}) {
    const Measurement m = measured(dut, set, plan, false);
    ASSERT_TRUE(m.failure.empty()) << m.failure;
    for (const analysis::SpectrumPoint& p : m.spectrum.points) {
      if (p.flags != 0) continue;
      ++unflagged;
      const Misread off = misread(p, dut);
      const std::string where = std::string(dut) + " at " + std::to_string(p.frequency_hz) +
                                " Hz, range " + std::to_string(p.range) + " pga " +
                                std::to_string(p.pga) + ", u " + std::to_string(p.u_magnitude_pct) +
                                " % " + std::to_string(p.u_phase_deg) + " deg";
      EXPECT_LE(off.magnitude_pct, 1.0) << where;
      EXPECT_LE(off.phase_deg, 1.0) << where;
    }
  }
  // Most rows are readable: a flag on everything would pass the check above and help nobody.
  EXPECT_GT(unflagged, 150);
}

INSTANTIATE_TEST_SUITE_P(Clocks, LowFrequency, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TwoClocks" : "OneClock"; });

}  // namespace
}  // namespace quelnor::instrument
