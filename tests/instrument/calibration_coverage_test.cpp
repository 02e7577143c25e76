// The calibration's coverage of a plan on the virtual board (virtual clock): what the takes
// kept, combination by combination, only over the plan's combinations and only for a set a
// take would add to; and the proposals followed from nothing to every combination determined.
#include "instrument/calibration_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "instrument/analyzer_session.h"
#include "instrument/plan_fields.h"
#include "instrument/reference_impedance.h"
#include "instrument/reference_proposal.h"

namespace quelnor::instrument {
namespace {

SweepPlan log_plan(double start_hz, double stop_hz, int points) {
  SweepPlan plan = default_plan();
  plan.segments.front().start_hz = start_hz;
  plan.segments.front().stop_hz = stop_hz;
  plan.segments.front().points = points;
  plan.segments.front().spacing = Spacing::logarithmic;
  return plan;
}

class CoverageTest : public ::testing::Test {
 protected:
  static board::BoardRequest virtual_board() {
    board::BoardRequest request;
    request.executable_dir = board::program_dir();
    return request;
  }
  void take(const std::string& reference) {
    session.virtual_controls()->set_dut(reference);
    ASSERT_TRUE(session.calibrate(plan, reference, RunControl{}).changed()) << reference;
  }
  static int count(const CalibrationCoverage& c, Coverage state) {
    return static_cast<int>(std::count_if(c.combinations.begin(), c.combinations.end(),
                                          [&](const auto& row) { return row.coverage == state; }));
  }

  AnalyzerSession session{virtual_board()};
  SweepPlan plan = log_plan(1e3, 100e3, 11);
};

TEST_F(CoverageTest, FollowsWhatTheTakesKeptOverThePlansCombinations) {
  CalibrationCoverage c = calibration_coverage(session.calibration(), plan);
  EXPECT_FALSE(c.open_circuit);
  ASSERT_EQ(c.combinations.size(), 8u);
  EXPECT_EQ(count(c, Coverage::missing), 8);
  EXPECT_EQ(c.feedback_resistor_ohm, plan.feedback_resistor_ohm);

  take("open");
  take("R1M");
  c = calibration_coverage(session.calibration(), plan);
  EXPECT_TRUE(c.open_circuit);
  // One value: nothing determined; where it was kept, its value at the middle frequency.
  EXPECT_EQ(count(c, Coverage::determined), 0);
  EXPECT_GT(count(c, Coverage::single_reference), 0);
  EXPECT_GT(count(c, Coverage::missing), 0) << "1M reaches every combination";
  for (const CombinationCoverage& row : c.combinations) {
    const CalibrationEntry* entry = session.calibration().find(
        row.combination.range, row.combination.pga, plan.segments[0].clock);
    EXPECT_EQ(row.coverage == Coverage::missing, entry == nullptr);
    if (entry != nullptr) {
      ASSERT_EQ(row.reference_ohm.size(), 1u);
      EXPECT_NEAR(row.reference_ohm[0], 1e6, 1e-3);
    }
  }

  // A plan with one range: only its two combinations.
  SweepPlan range_3 = plan;
  range_3.segments[0].range = 3;
  c = calibration_coverage(session.calibration(), range_3);
  ASSERT_EQ(c.combinations.size(), 2u);
  EXPECT_EQ(c.combinations[0].combination, (Combination{3, 1}));
  EXPECT_EQ(c.combinations[1].combination, (Combination{3, 5}));

  // A take over other frequencies or another resistor starts afresh: nothing is covered.
  SweepPlan other_resistor = plan;
  other_resistor.feedback_resistor_ohm = 47e3;
  for (const SweepPlan& other : {log_plan(2e3, 100e3, 11), other_resistor}) {
    c = calibration_coverage(session.calibration(), other);
    EXPECT_FALSE(c.open_circuit);
    EXPECT_EQ(count(c, Coverage::missing), 8);
  }
}

// What the Take dialog proposes, taken in turn, calibrates the plan completely in a few takes:
// each value lies where the board's takes keep it.
TEST_F(CoverageTest, FollowingTheProposalsDeterminesEveryCombination) {
  std::vector<std::string> taken;
  for (int takes = 0; takes < 8; ++takes) {
    const ReferenceProposal p =
        propose_reference(calibration_coverage(session.calibration(), plan));
    if (p.reference.empty()) {
      EXPECT_EQ(p.reason, "every range/PGA combination the plan allows is determined");
      break;
    }
    const std::optional<std::string> reference = reference_from_text(p.reference);
    ASSERT_TRUE(reference) << p.reference;
    ASSERT_NO_FATAL_FAILURE(take(*reference));
    taken.push_back(p.reference + ": " + p.reason);
  }
  std::string said;
  for (const std::string& t : taken) said += t + "\n";
  EXPECT_EQ(count(calibration_coverage(session.calibration(), plan), Coverage::determined), 8)
      << said;
  EXPECT_LE(taken.size(), 5u) << said;
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.front().rfind("open: ", 0), 0u) << said;
}

}  // namespace
}  // namespace quelnor::instrument
