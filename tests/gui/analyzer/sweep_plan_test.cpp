// Plan frequencies and the calibration's plain-word warnings.
#include "gui/analyzer/sweep_plan.h"

#include <gtest/gtest.h>

#include "gui/analyzer/calibration_check.h"

namespace quelnor::gui::analyzer {
namespace {

// Three log-spaced points from 1 kHz to 100 kHz step by a factor of 10 (100000 / 1000 = 100,
// square root 10), so the middle point is 10 kHz.
TEST(SweepPlan, FrequenciesAndProblems) {
  SweepPlan log;
  log.start_hz = 1e3;
  log.stop_hz = 1e5;
  log.points = 3;
  EXPECT_EQ(plan_frequencies(log), (std::vector<double>{1e3, 1e4, 1e5}));
  SweepPlan lin = log;
  lin.logarithmic = false;
  // Linear spacing steps by (100000 - 1000) / 2 = 49500 Hz, so the middle point is 1000 + 49500 =
  // 50.5 kHz.
  EXPECT_EQ(plan_frequencies(lin), (std::vector<double>{1e3, 50.5e3, 1e5}));
  lin.points = 1;
  // With a single point, only the start frequency is left.
  EXPECT_EQ(plan_frequencies(lin), std::vector<double>{1e3});
  SweepPlan bad = log;
  // A stop below the start gives a problem sentence, and plan_frequencies returns no points
  // instead of a reversed sweep.
  bad.stop_hz = 10;
  EXPECT_EQ(plan_problem(bad), "The stop frequency must not be below the start frequency.");
  EXPECT_TRUE(plan_frequencies(bad).empty());
  bad = log;
  // Only the presence of a problem is checked for PGA 3, not its wording.
  bad.pga = 3;
  EXPECT_FALSE(plan_problem(bad).empty());
}

TEST(CalibrationCheck, WarnsInPlainWords) {
  SweepPlan plan;
  plan.start_hz = 1e3;
  plan.stop_hz = 200e3;
  CalibrationInfo c;
  // A default CalibrationInfo counts as absent, and that warning comes first.
  EXPECT_EQ(calibration_warnings(c, plan, 0).at(0),
            "No calibration is in force: the readings are uncorrected and may be far off.");
  c.present = true;
  c.start_hz = 1e3;
  c.stop_hz = 100e3;
  // The settings text is copied from the plan and the calibration is one hour old, so the
  // frequency coverage is the only thing left to warn about.
  c.settings = plan_settings_text(plan);
  c.taken_unix_s = 1000;
  auto warnings = calibration_warnings(c, plan, 1000 + 3600);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "The calibration covers 1 kHz to 100 kHz but the plan runs 1 kHz to 200 kHz: points "
            "outside are "
            "extrapolated.");
  plan.stop_hz = 100e3;
  plan.pga = 5;
  // The stop now matches, but the PGA differs from the recorded settings and eight days have
  // passed, so the settings warning comes before the age warning.
  warnings = calibration_warnings(c, plan, 1000 + 8 * 86400);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("the plan uses range auto, PGA 5"), std::string::npos);
  EXPECT_EQ(warnings[1], "The calibration is 8 days old: take a new one.");
}

}  // namespace
}  // namespace quelnor::gui::analyzer
