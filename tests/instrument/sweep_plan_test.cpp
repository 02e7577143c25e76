// Sweep plans: refusals that name the field, and the codes and frequencies the chip gets.
#include "instrument/sweep_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace quelnor::instrument {
namespace {

SweepSegment segment(double start_hz, double stop_hz, int points, Spacing spacing) {
  SweepSegment s;
  s.start_hz = start_hz;
  s.stop_hz = stop_hz;
  s.points = points;
  s.spacing = spacing;
  return s;
}

TEST(SweepPlan, RefusalsNameTheSegmentAndField) {
  struct Case {
    const char* what;
    std::function<void(SweepPlan&)> change;
    const char* expected;  // part of the error text
  };
  const Case cases[] = {
      {"no segments", [](SweepPlan& p) { p.segments.clear(); }, "no segments"},
      {"above the chip's rating", [](SweepPlan& p) { p.segments[0].stop_hz = 100.5e3; },
       "segment 1: stop_hz 100500 Hz is above the highest frequency of 100000 Hz (the chip's "
       "rated limit)"},
      {"above a slow clock's limit",
       [](SweepPlan& p) {
         p.segments[0].mclk_hz = 1e6;
         p.segments[0].stop_hz = 40e3;
       },
       "stop_hz 40000 Hz is above the highest frequency of 31250 Hz at MCLK 1000000 Hz (MCLK / "
       "32)"},
      {"feedback resistor", [](SweepPlan& p) { p.feedback_resistor_ohm = 50.0; },
       "feedback_resistor_ohm 50 must be 100 to 10000000 Ohm"},
      {"negative", [](SweepPlan& p) { p.segments[0].start_hz = -5; },
       "segment 1: start_hz -5 must be above 0 Hz"},
      {"not a number", [](SweepPlan& p) { p.segments[0].start_hz = NAN; },
       "start_hz is not a number"},
      {"zero points", [](SweepPlan& p) { p.segments[0].points = 0; },
       "segment 1: points 0 must be 1 to"},
      {"backwards", [](SweepPlan& p) { p.segments[0].stop_hz = 500; },
       "stop_hz 500 must be above start_hz 1000"},
      {"range", [](SweepPlan& p) { p.segments[0].range = 5; }, "range 5 must be 1 to 4 or auto"},
      {"pga", [](SweepPlan& p) { p.segments[0].pga = 2; }, "pga 2 must be 1, 5 or auto"},
      {"settling", [](SweepPlan& p) { p.segments[0].settling_cycles = 512; },
       "settling_cycles 512 must be 0 to 511"},
      {"multiplier", [](SweepPlan& p) { p.segments[0].settling_multiplier = 3; },
       "settling_multiplier 3"},
      {"average", [](SweepPlan& p) { p.segments[0].average = 0; }, "average 0 must be 1 to 1000"},
      {"tolerance", [](SweepPlan& p) { p.tolerance = 0.001; },
       "tolerance 0.001 must be 0.01 to 100"},
      {"tolerance nan", [](SweepPlan& p) { p.tolerance = NAN; }, "tolerance nan must be"},
      {"clock", [](SweepPlan& p) { p.segments[0].mclk_hz = 0; }, "mclk_hz 0 is not a usable clock"},
      {"overlap",
       [](SweepPlan& p) { p.segments.push_back(segment(50e3, 90e3, 5, Spacing::linear)); },
       "segment 2: start_hz 50000 must be above the previous segment's end 100000"},
      {"overlap across clocks",
       [](SweepPlan& p) {
         SweepSegment low = segment(100, 2000, 5, Spacing::logarithmic);
         set_clock(low, ClockSource::external, 1e6);
         set_clock(p.segments[0], ClockSource::internal, 1e6);
         p.segments.insert(p.segments.begin(), low);
       },
       "segment 2: start_hz 1000 must be above the previous segment's end 2000 (segments on the "
       "internal and the external clock may not overlap in frequency)"},
      {"two external clocks",
       [](SweepPlan& p) {
         SweepSegment high = segment(200e3 / 8, 30e3, 3, Spacing::linear);
         p.segments[0] = segment(1000, 20e3, 3, Spacing::linear);
         set_clock(high, ClockSource::external, 2e6);
         p.segments.push_back(high);
       },
       "segment 2: mclk_hz 2000000 Hz differs from the external clock of 16000000 Hz"},
      {"external clock too slow",
       [](SweepPlan& p) {
         set_clock(p.segments[0], ClockSource::external, 5e3);
         p.segments[0].stop_hz = 100;
         p.segments[0].start_hz = 50;
       },
       "mclk_hz 5000 Hz is below the lowest external clock of 10000 Hz"},
      {"too close",
       [](SweepPlan& p) { p.segments[0] = segment(1000, 1000.5, 400, Spacing::linear); },
       "closer together than the chip's frequency step"},
      {"too many", [](SweepPlan& p) { p.segments[0].points = max_plan_points + 1; },
       "points 100001 must be 1 to 100000"},
  };
  for (const Case& c : cases) {
    SweepPlan plan{{segment(1000, 100e3, 10, Spacing::linear)}};
    c.change(plan);
    try {
      validate_plan(plan);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const PlanError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(SweepPlan, LinearPointsStepByOneCodeAndReportTheProgrammedFrequency) {
  const std::vector<PlannedPoint> points =
      planned_points({{segment(1000, 2000, 11, Spacing::linear)}});
  ASSERT_EQ(points.size(), 11u);
  EXPECT_FALSE(points[0].by_increment);
  const std::uint32_t step = points[1].code - points[0].code;
  for (std::size_t k = 1; k < points.size(); ++k) {
    EXPECT_TRUE(points[k].by_increment);
    EXPECT_EQ(points[k].code - points[k - 1].code, step);
  }
  for (const PlannedPoint& p : points) {
    // f = code x (16 MHz / 4) / 2^27, never the requested round number.
    EXPECT_EQ(p.frequency_hz, p.code * 4e6 / 134217728.0);
    // The step is rounded to one code (0.03 Hz), so the error grows by at most half of it
    // per step.
    const double k = static_cast<double>(&p - points.data());
    EXPECT_NEAR(p.frequency_hz, 1000.0 + 100.0 * k, 0.015 * (k + 1));
  }
  EXPECT_NE(points[5].frequency_hz, 1500.0);
}

TEST(SweepPlan, LogarithmicSegmentsAreProgrammedPointByPointInOrder) {
  const std::vector<PlannedPoint> points = planned_points(
      {{segment(1000, 50e3, 50, Spacing::logarithmic), segment(60e3, 100e3, 3, Spacing::linear)}});
  ASSERT_EQ(points.size(), 53u);
  for (std::size_t k = 0; k < 50; ++k) {
    EXPECT_FALSE(points[k].by_increment);
    EXPECT_EQ(points[k].segment, 0u);
    if (k > 0) {
      EXPECT_NEAR(points[k].frequency_hz / points[k - 1].frequency_hz, std::pow(50.0, 1.0 / 49),
                  1e-4);
    }
  }
  EXPECT_NEAR(points[49].frequency_hz, 50e3, 0.02);
  EXPECT_FALSE(points[50].by_increment);  // a new segment starts afresh
  EXPECT_TRUE(points[51].by_increment);
  EXPECT_EQ(points[52].segment, 1u);
}

TEST(SweepPlan, InternalClockChangesTheCodesAndTheLimit) {
  SweepSegment s = segment(100e3, 100e3, 1, Spacing::linear);
  s.clock = ClockSource::internal;
  s.mclk_hz = internal_clock_default_hz;
  const std::vector<PlannedPoint> points = planned_points({{s}});
  EXPECT_NEAR(points[0].frequency_hz, 100e3, 0.02);
  EXPECT_EQ(points[0].code,
            static_cast<std::uint32_t>(std::round(100e3 / (16.776e6 / 4) * 134217728.0)));
  // The highest frequency falls with a slow clock: MCLK / 32.
  s.mclk_hz = 1e6;
  s.start_hz = 31.2e3;
  EXPECT_NO_THROW(validate_plan({{s}}));
  s.start_hz = 31.3e3;
  EXPECT_THROW(validate_plan({{s}}), PlanError);
}

// Coherent planning: which points move to a whole number of cycles in the DFT window (a
// code that is a multiple of 2^15), which stay, which meet and are kept once, and which the
// chip still reaches by its increment.
TEST(SweepPlan, CoherentPointsMoveToWholeCyclesWhereTheMoveIsSmall) {
  constexpr std::uint32_t cycle = 1u << 15;
  // An expected point: `whole` cycles, or (whole < 0) the code the plain plan gives point
  // `plain` of the same plan.
  struct Expect {
    double whole;
    std::size_t plain = 0;
    std::size_t segment = 0;
  };
  const auto stays = [](std::size_t plain) { return Expect{-1, plain}; };
  struct Case {
    const char* what;
    std::vector<SweepSegment> segments;
    std::vector<Expect> points;
    std::vector<bool> by_increment;
  };
  const auto on_clock = [](SweepSegment s, double mclk_hz) {
    s.mclk_hz = mclk_hz;
    return s;
  };
  const Case cases[] = {
      // 10.24 cycles stepped by 1.024: every point rounds down by at most 0.48 cycles, under
      // half the step, and lands one cycle from the last.
      {"linear, equal steps kept: one chip sweep",
       {segment(10e3, 20e3, 11, Spacing::linear)},
       {{10}, {11}, {12}, {13}, {14}, {15}, {16}, {17}, {18}, {19}, {20}},
       {false, true, true, true, true, true, true, true, true, true, true}},
      // 10 cycles stepped by 1.5: 11.5 and 14.5 round up, so the steps are 2, 1, 2, 1 and
      // the chip's one increment covers one step at a time.
      {"linear, unequal steps are programmed afresh",
       {segment(9765.625, 15625, 5, Spacing::linear)},
       {{10}, {12}, {13}, {15}, {16}},
       {false, true, false, true, false}},
      {"log, a point under one cycle stays",
       {segment(500, 2000, 3, Spacing::logarithmic)},
       {stays(0), {1}, {2}},
       {false, false, false}},
      // At 1 MHz a cycle is 61 Hz: 100 Hz (1.64 cycles) moves to 2.
      {"low clock",
       {on_clock(segment(100, 1000, 3, Spacing::logarithmic), 1e6)},
       {{2}, {5}, {16}},
       {false, false, false}},
      // 0.24 to 0.45 cycles from a whole one, with the step 0.1 cycle.
      {"spacing too fine to move",
       {segment(10e3, 10.2e3, 3, Spacing::linear)},
       {stays(0), stays(1), stays(2)},
       {false, true, true}},
      // 1.79 and 2.33 cycles both round to 2, each by less than half its spacing.
      {"points that meet are kept once",
       {segment(1750, 1750 * 1.3 * 1.3, 3, Spacing::logarithmic)},
       {{2}, {3}},
       {false, false}},
      {"across segments on one clock",
       {segment(10.6e3, 10.6e3, 1, Spacing::linear), segment(10.8e3, 10.8e3, 1, Spacing::linear)},
       {{11}},
       {false}},
      // 100 kHz is 102.7 cycles at this clock: 103 would be above the chip's rating.
      {"never above the highest frequency",
       {on_clock(segment(100e3, 100e3, 1, Spacing::linear), 15.953e6)},
       {{102}},
       {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SweepPlan plan{c.segments};
    const std::vector<PlannedPoint> plain = planned_points(plan);
    plan.coherent = true;
    const std::vector<PlannedPoint> points = planned_points(plan);
    ASSERT_EQ(points.size(), c.points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      SCOPED_TRACE(k);
      const Expect& e = c.points[k];
      const SweepSegment& s = plan.segments[points[k].segment];
      EXPECT_EQ(points[k].segment, e.segment);
      EXPECT_EQ(points[k].code,
                e.whole >= 0 ? static_cast<std::uint32_t>(e.whole) * cycle : plain[e.plain].code);
      EXPECT_EQ(points[k].frequency_hz, code_frequency_hz(points[k].code, s.mclk_hz));
      EXPECT_LE(points[k].frequency_hz, highest_frequency_hz(s.mclk_hz));
      EXPECT_EQ(points[k].by_increment, c.by_increment[k]);
    }
  }
}

TEST(SweepPlan, DescriptionNamesCoherenceAndToleranceOnlyWhenSet) {
  SweepPlan plan{{segment(1e3, 2e3, 3, Spacing::linear)}};
  const std::string plain = describe_plan(plan);
  EXPECT_EQ(plain.find("coherent"), std::string::npos);
  EXPECT_EQ(plain.find("tolerance"), std::string::npos);
  plan.coherent = true;
  plan.tolerance = 2.5;
  EXPECT_EQ(describe_plan(plan), plain + "; coherent frequencies; tolerance 2.5");
}

}  // namespace
}  // namespace quelnor::instrument
