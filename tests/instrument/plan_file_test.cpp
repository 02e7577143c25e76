// Segmented plans from JSON: fields and defaults, and refusals naming the file and field.
#include "instrument/plan_file.h"

#include <gtest/gtest.h>

#include <string>

namespace quelnor::instrument {
namespace {

TEST(PlanFile, SegmentsWithDefaultsAndChoices) {
  // The first segment gives only start_hz, stop_hz and points, so each of its other fields shows
  // the parser's default. The second sets every optional segment field, and the plan sets both
  // plan-level fields.
  const SweepPlan plan = plan_from_json(R"({"segments": [
      {"start_hz": 1000, "stop_hz": 10000, "points": 10},
      {"start_hz": 20000, "stop_hz": 90000, "points": 8, "spacing": "lin", "range": 3,
       "pga": "auto", "settling_cycles": 100, "settling_multiplier": 4, "clock": "internal",
       "average": 3}], "coherent": true, "tolerance": 0.5})",
                                        "p.json");
  ASSERT_EQ(plan.segments.size(), 2u);
  EXPECT_TRUE(plan.coherent);
  EXPECT_EQ(plan.tolerance, 0.5);
  // A plan with neither "coherent" nor "tolerance" keeps coherent false and tolerance at
  // default_tolerance.
  const SweepPlan plain =
      plan_from_json(R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3}]})", "q");
  EXPECT_FALSE(plain.coherent);
  EXPECT_EQ(plain.tolerance, default_tolerance);
  const SweepSegment& a = plan.segments[0];
  // An absent "spacing" reads as linear, and an absent "range" reads as auto_select, the same
  // value "pga": "auto" gives the second segment.
  EXPECT_EQ(a.spacing, Spacing::linear);
  EXPECT_EQ(a.range, auto_select);
  // With no "clock" field, mclk_hz takes the external clock's default.
  EXPECT_EQ(a.mclk_hz, external_clock_default_hz);
  const SweepSegment& b = plan.segments[1];
  EXPECT_EQ(b.range, 3);
  EXPECT_EQ(b.pga, auto_select);
  EXPECT_EQ(b.settling_cycles, 100);
  EXPECT_EQ(b.settling_multiplier, 4);
  EXPECT_EQ(b.clock, ClockSource::internal);
  // The file names "internal" but gives no MCLK, so choosing the clock also sets mclk_hz to the
  // internal default rather than keeping the external one.
  EXPECT_EQ(b.mclk_hz, internal_clock_default_hz);
  EXPECT_EQ(b.average, 3);
}

TEST(PlanFile, RefusalsNameTheFileAndField) {
  // Each pair is the file's text and a part of the expected message, matched by substring, so some
  // entries leave out the "p.json: " prefix. Segment faults name "segments[i].field", while
  // plan-level faults name the field alone or "plan.tolerance". An exponent beyond the double
  // range fails the JSON parse itself, but a whole number beyond 64 signed bits parses and is
  // refused at its field.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "p.json: not a JSON document"},
      {R"({"points": 3})", "p.json: not a sweep plan"},
      {R"({"segments": [{"start_hz": 1000, "points": 3}]})",
       "p.json: segments[0].stop_hz: is missing"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3, "colour": 1}]})",
       "segments[0].colour: is not a segment field"},
      {R"({"segments": [{"start_hz": "1k", "stop_hz": 2000, "points": 3}]})",
       "segments[0].start_hz: is not a number"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3, "spacing": "exp"}]})",
       "segments[0].spacing: must be"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3, "range": "max"}]})",
       "segments[0].range: must be a number or \"auto\""},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3}, {"start_hz": 1500, "stop_hz": 3000, "points": 3}]})",
       "p.json: segment 2: start_hz 1500 must be above the previous segment's end 2000"},
      {R"({"segments": []})", "p.json: the plan has no segments"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3}], "coherent": 1})",
       "p.json: coherent: must be true or false"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3}], "tolerance": "1"})",
       "p.json: plan.tolerance: is not a number"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3}], "tolerance": 500})",
       "p.json: tolerance 500 must be 0.01 to 100"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 3}], "colour": 1})",
       "p.json: colour: is not a plan field"},
      // Numbers beyond the double range, and a whole number beyond 64 signed bits.
      {R"({"segments": [{"start_hz": 5016e600, "stop_hz": 2000, "points": 3}]})",
       "p.json: not a JSON document"},
      {R"({"segments": [{"start_hz": 1000, "stop_hz": 2000, "points": 18446744073709551615}]})",
       "segments[0].points: is out of range"},
  };
  // Every case must throw PlanError: a normal return is a failure, and any other exception type
  // escapes the loop and fails the test.
  for (const auto& [text, expected] : cases) {
    try {
      plan_from_json(text, "p.json");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const PlanError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
  // A file that cannot be opened must also surface as PlanError, not as another exception type.
  EXPECT_THROW(load_plan("/nonexistent/plan.json"), PlanError);
}

}  // namespace
}  // namespace quelnor::instrument
