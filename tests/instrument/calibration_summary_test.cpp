// The calibration in force in plain words (taken on the virtual board, virtual clock): the
// summary line, the warning sentences a window shows, and the plan cases the window relies
// on (frequencies, refusals, the settling rule).
#include "instrument/calibration_summary.h"

#include <gtest/gtest.h>

#include <ctime>

#include "instrument/analyzer_session.h"
#include "instrument/plan_fields.h"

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

TEST(PlanCases, FrequenciesAndRefusals) {
  SweepSegment log = log_plan(1e3, 1e5, 3).segments.front();
  EXPECT_EQ(requested_frequencies(log), (std::vector<double>{1e3, 1e4, 1e5}));
  SweepSegment lin = log;
  lin.spacing = Spacing::linear;
  EXPECT_EQ(requested_frequencies(lin), (std::vector<double>{1e3, 50.5e3, 1e5}));
  lin.points = 1;
  EXPECT_EQ(requested_frequencies(lin), std::vector<double>{1e3});
  SweepPlan bad = log_plan(1e3, 10, 3);
  EXPECT_THROW(validate_plan(bad), PlanError);
  bad = log_plan(1e3, 1e5, 3);
  bad.segments.front().pga = 3;
  EXPECT_THROW(validate_plan(bad), PlanError);
}

TEST(PlanCases, SettlingBeyondTheChipsCountUsesTheMultiplier) {
  struct Case {
    int cycles, expected_cycles, expected_multiplier;
  };
  for (const Case c : {Case{15, 15, 1}, Case{511, 511, 1}, Case{512, 256, 2}, Case{1023, 256, 4},
                       Case{1100, 275, 4}, Case{2044, 511, 4}}) {
    SweepSegment s;
    set_settling_cycles(s, c.cycles);
    EXPECT_EQ(s.settling_cycles, c.expected_cycles) << c.cycles;
    EXPECT_EQ(s.settling_multiplier, c.expected_multiplier) << c.cycles;
    EXPECT_GE(s.settling_cycles * s.settling_multiplier, c.cycles);
  }
}

TEST(CalibrationSentences, CapitalisedWithAFullStopAndNoneInForceIsAWarning) {
  CalibrationStatus none;
  EXPECT_EQ(calibration_warning_sentences(none),
            std::vector<std::string>{
                "No calibration is in force: the readings are uncorrected and may be far off."});
  CalibrationStatus fine;
  fine.present = true;
  EXPECT_TRUE(calibration_warning_sentences(fine).empty());
  CalibrationStatus warned;
  warned.present = true;
  warned.warnings = {"the calibration is 8 days old: take a new one", "", "already a sentence."};
  EXPECT_EQ(calibration_warning_sentences(warned),
            (std::vector<std::string>{"The calibration is 8 days old: take a new one.",
                                      "Already a sentence."}));
  EXPECT_EQ(age_text(-5), "0 min");
  EXPECT_EQ(age_text(3599), "59 min");
  EXPECT_EQ(age_text(2 * 86400 - 1), "47 h");
  EXPECT_EQ(age_text(8 * 86400), "8 days");
}

TEST(CalibrationSummary, NamesSpanReferencesSettingsAgeAndWarnsInPlainWords) {
  EXPECT_EQ(calibration_summary(CalibrationSet{}, 0), "No calibration");
  board::BoardRequest request;
  request.executable_dir = board::program_dir();
  AnalyzerSession session(request);
  const SweepPlan plan = log_plan(1e3, 100e3, 11);
  for (const char* reference : {"R15k", "R100k"}) {
    session.virtual_controls()->set_dut(reference);
    ASSERT_TRUE(session.calibrate(plan, reference, RunControl{}).changed()) << reference;
  }
  const CalibrationSet set = session.calibration();
  const CalibrationStatus fresh = session.calibration_status(plan, 0);
  const std::string summary = calibration_summary(set, 0);
  EXPECT_EQ(summary.rfind("1 kHz to 100 kHz, 11 log points, against R15k, R100k (", 0), 0u)
      << summary;
  EXPECT_NE(summary.find("of 8 range/PGA combinations); settling 15 cycles, feedback 100 kOhm, "
                         "external clock"),
            std::string::npos)
      << summary;
  // The same plan as taken: nothing to warn about.
  EXPECT_TRUE(fresh.valid);
  EXPECT_TRUE(calibration_warning_sentences(fresh).empty());

  // The DC level: unknown until the open circuit is measured, then given per gain.
  EXPECT_NE(summary.find("; no open circuit: DC level unknown"), std::string::npos) << summary;
  session.virtual_controls()->set_dut("open");
  ASSERT_TRUE(session.calibrate(plan, "open", RunControl{}).changed());
  const std::string with_open = calibration_summary(session.calibration(), 0);
  EXPECT_NE(with_open.find("; DC level x1 "), std::string::npos) << with_open;
  EXPECT_NE(with_open.find("; DC level x5 "), std::string::npos) << with_open;
  EXPECT_EQ(with_open.find("DC level unknown"), std::string::npos) << with_open;

  // A wider plan: its points outside the calibration are named.
  const std::vector<std::string> wider =
      calibration_warning_sentences(session.calibration_status(log_plan(500, 100e3, 11), 0));
  ASSERT_FALSE(wider.empty());
  EXPECT_NE(wider.front().find("outside"), std::string::npos) << wider.front();
}

// A window reads the age now, so it may say "3 min ago" (with the date beside it); a file
// is read long after, so it records the date only.
TEST(CalibrationSummary, WindowsSayTheAgeAndTheDateFilesTheDateOnly) {
  CalibrationSet set;
  CalibrationEntry entry;
  entry.frequency_hz = {1e3, 1e4, 1e5};
  ReferenceSweep reference;
  reference.reference = "R10k";
  reference.taken_at = "2026-12-10T14:41:23Z";
  entry.references.push_back(reference);
  set.entries.push_back(entry);
  set.taken_at = "2026-12-10T14:41:23Z";
  set.temperature_c = 25.0;
  const long long taken = unix_seconds(set.taken_at);
  ASSERT_GT(taken, 0);
  const std::string on_screen = calibration_summary(set, taken + 3 * 60 + 59);
  EXPECT_NE(on_screen.find("; taken 3 min ago (2026-12-10T14:41:23Z) at 25.0 \u00b0C"),
            std::string::npos)
      << on_screen;
  const std::string in_file = calibration_record(set);
  EXPECT_NE(in_file.find("; taken 2026-12-10T14:41:23Z at 25.0 \u00b0C"), std::string::npos)
      << in_file;
  EXPECT_EQ(in_file.find("ago"), std::string::npos) << in_file;
  // Apart from the time taken, the two say the same.
  EXPECT_EQ(on_screen.substr(0, on_screen.find("; taken")),
            in_file.substr(0, in_file.find("; taken")));

  // A time the file gave in another form is written as UTC ISO 8601; what is not a time at
  // all is neither dated nor aged.
  struct Case {
    std::string stored, recorded;
  };
  for (const Case& c : {Case{"2026-12-10T14:41:23Z", "2026-12-10T14:41:23Z"},
                        Case{"2026-12-10T14:41:23", "2026-12-10T14:41:23Z"},
                        Case{"2026-12-10T14:41:23.250Z", "2026-12-10T14:41:23Z"}, Case{"", ""},
                        Case{"yesterday", "yesterday"}}) {
    set.taken_at = c.stored;
    EXPECT_EQ(calibration_taken_utc(set), c.recorded) << c.stored;
    if (c.stored.empty() || c.stored == "yesterday") {
      EXPECT_EQ(calibration_record(set).find("taken"), std::string::npos) << c.stored;
      EXPECT_EQ(calibration_summary(set, taken).find("taken"), std::string::npos) << c.stored;
    }
  }
}

TEST(CalibrationSummary, AWeekOldCalibrationIsTooOld) {
  board::BoardRequest request;
  request.executable_dir = board::program_dir();
  AnalyzerSession session(request);
  const SweepPlan plan = log_plan(1e3, 100e3, 11);
  session.virtual_controls()->set_dut("R100k");
  ASSERT_TRUE(session.calibrate(plan, "R100k", RunControl{}).changed());
  const std::string summary = calibration_summary(session.calibration(), 0);
  const std::size_t at = summary.find("; taken ");
  ASSERT_NE(at, std::string::npos) << summary;
  // The stamp is wall time: eight days after it the status says how old it is.
  const long long taken = std::time(nullptr);
  const CalibrationStatus now = session.calibration_status(plan, taken);
  EXPECT_TRUE(now.valid) << (now.warnings.empty() ? "" : now.warnings.front());
  const std::vector<std::string> old =
      calibration_warning_sentences(session.calibration_status(plan, taken + 8 * 86400 + 60));
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0], "The calibration is 8 days old: take a new one.");
}

}  // namespace
}  // namespace quelnor::instrument
