// The engine source on the virtual board (virtual clock): calibrating with the references
// that cover every combination, measuring against it, repeated passes, stopping, board
// faults, calibration files.
#include "gui/analyzer/engine_source.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>

#include "instrument/analyzer_session.h"
#include "instrument/calibration_summary.h"
#include "util/engineering_format.h"

namespace quelnor::gui::analyzer {
namespace {

// What a run reported.
struct Result {
  // Set from the index plus one, so after a full run it equals the total, and the stop check
  // compares counts rather than zero-based indices.
  int points_seen = 0;
  int total_seen = 0;
  analysis::Spectrum spectrum;
  // Filled only when the run ended through calibrated. Finished and failed leave it empty, which
  // is how a test tells which kind of run ended.
  std::optional<instrument::CalibrationReport> report;
  std::string failure;
};

// Collects what the source reports and lets the test wait (bounded) for the end.
class RecordingSink final : public MeasurementSink {
 public:
  // A negative value never stops. With 4, the progress call for the point at index 3 calls stop
  // from inside the source's own callback.
  int stop_after = -1;  // calls source->stop() after this many points or combinations
  EngineSource* source = nullptr;

  // The point's data is dropped and only its position is kept, turned into a count that compares
  // directly with the total.
  void point(const analysis::SpectrumPoint&, int index, int total) override {
    progress(index + 1, total);
  }
  void calibration_progress(int done, int total) override { progress(done, total); }
  void finished(const analysis::Spectrum& s) override { end(s, std::nullopt, ""); }
  void calibrated(const instrument::CalibrationReport& report) override { end({}, report, ""); }
  void failed(const std::string& message) override { end({}, std::nullopt, message); }

  // Returns false when no end callback arrives within 60 seconds, so a hung source fails the test
  // instead of blocking it. The predicate also covers an end that arrived before the wait began,
  // and spurious wake-ups.
  bool wait_end() {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::seconds(60), [this] { return done; });
  }

  // Written under the mutex in end and read by the wait predicate under the same lock.
  bool done = false;
  Result result;

 private:
  // Called from the source's side; the lock orders these writes against end and against the test
  // reading the result.
  void progress(int done_count, int total) {
    const std::lock_guard lock(mutex_);
    result.points_seen = done_count;
    result.total_seen = total;
    if (stop_after >= 0 && result.points_seen == stop_after) source->stop();
  }
  // Each ending overwrites all three outcomes: finished passes no report and no message, while
  // calibrated and failed pass an empty spectrum.
  void end(const analysis::Spectrum& s, std::optional<instrument::CalibrationReport> report,
           const std::string& message) {
    const std::lock_guard lock(mutex_);
    result.spectrum = s;
    result.report = std::move(report);
    result.failure = message;
    done = true;
    ended_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable ended_;
};

// An analyzer session on the virtual board, loaded with the firmware image beside the test
// program; counts the boards it opens.
std::unique_ptr<instrument::Analyzer> open_virtual_board(int* opened = nullptr) {
  // Only the program directory is set, which is where the firmware image beside the test program
  // is looked for.
  board::BoardRequest request;
  request.executable_dir = board::program_dir();
  // The factory wraps board::open_board, so every board the session opens, including on reconnect,
  // bumps the caller's counter when one is given.
  return std::make_unique<instrument::AnalyzerSession>(request,
                                                       [opened](const board::BoardRequest& r) {
                                                         if (opened != nullptr) ++*opened;
                                                         return board::open_board(r);
                                                       });
}

// Eleven log-spaced points from 1 kHz to 100 kHz with a 100 kOhm feedback resistor. The tests
// depend on these numbers: 11 points, 33 over three passes, and "11 log points" in the summary.
instrument::SweepPlan small_plan() {
  instrument::SweepPlan plan = instrument::default_plan();
  instrument::SweepSegment& s = plan.segments.front();
  s.start_hz = 1e3;
  s.stop_hz = 100e3;
  s.points = 11;
  s.spacing = instrument::Spacing::logarithmic;
  plan.feedback_resistor_ohm = 100e3;
  return plan;
}

// A linear scan that returns an empty string for a missing key, so a comparison with a non-empty
// expected value fails instead of throwing.
std::string metadata(const analysis::Spectrum& s, const std::string& key) {
  for (const auto& [k, v] : s.metadata)
    if (k == key) return v;
  return {};
}

std::string reference_of(double ohm) {
  return "R" + util::exact_si_text(ohm);
}

class EngineSourceTest : public ::testing::Test {
 protected:
  // The counter is static, so it accumulates over every fixture in the run; tests compare only its
  // change across one call.
  EngineSourceTest() : source(open_virtual_board(&opened)) {}

  // The virtual board is set to the same resistor the calibration is told it is reading, so
  // reference and label agree.
  Result calibrate(double reference_ohm, const instrument::SweepPlan& plan = small_plan(),
                   int stop_after = -1) {
    RecordingSink sink;
    sink.source = &source;
    sink.stop_after = stop_after;
    source.virtual_controls()->set_dut(reference_of(reference_ohm));
    source.take_calibration(plan, reference_of(reference_ohm), sink);
    // EXPECT rather than ASSERT, so on a timeout the method still waits for the source and returns
    // whatever was recorded.
    EXPECT_TRUE(sink.wait_end());
    // Waits for the source to be done before the local sink it reports to goes out of scope.
    source.wait();
    return sink.result;
  }
  Result measure(const instrument::SweepPlan& plan, int stop_after = -1,
                 instrument::RepeatSettings repeat = {}) {
    RecordingSink sink;
    sink.source = &source;
    sink.stop_after = stop_after;
    // With default repeat settings this is a single pass, as the 11-point checks in the tests
    // assume.
    source.start(plan, repeat, sink);
    EXPECT_TRUE(sink.wait_end());
    source.wait();
    return sink.result;
  }
  instrument::CalibrationStatus status(const instrument::SweepPlan& plan = small_plan(),
                                       long long now = 0) {
    // The time is passed through to the analyzer; tests give 0, or the current time to see the
    // calibration as in force.
    return source.analyzer().calibration_status(plan, now);
  }

  // Inline so the static needs no definition outside the class. The open_virtual_board factory
  // captures its address.
  static inline int opened = 0;
  EngineSource source;
  QTemporaryDir dir;
};

TEST_F(EngineSourceTest, FourReferencesCalibrateEveryCombinationAndCorrectTheMeasurement) {
  EXPECT_FALSE(status().present);
  EXPECT_FALSE(instrument::calibration_warning_sentences(status()).empty());
  Result first = calibrate(15e3);
  ASSERT_EQ(first.failure, "");
  ASSERT_TRUE(first.report.has_value());
  EXPECT_EQ(first.total_seen, 8);  // progress: one call per range/PGA combination
  EXPECT_EQ(first.points_seen, 8);
  EXPECT_FALSE(first.report->kept.empty());
  // Every one of the eight combinations is either kept or skipped, each with its reason.
  EXPECT_EQ(first.report->kept.size() + first.report->skipped.size(), 8u);
  for (const instrument::CombinationNote& s : first.report->skipped) EXPECT_NE(s.note, "");
  EXPECT_EQ(status().references, "R15k");
  // Plan and feedback resistor are unchanged, so each further reference adds to the same
  // calibration rather than starting a new one.
  for (const double r : {100e3, 470e3, 2.2e6}) ASSERT_EQ(calibrate(r).failure, "") << r;

  const instrument::CalibrationSet set = source.analyzer().calibration();
  ASSERT_FALSE(set.entries.empty());
  const std::vector<double>& f = set.entries.front().frequency_hz;
  EXPECT_NEAR(f.front(), 1e3, 0.1);
  EXPECT_NEAR(f.back(), 100e3, 10.0);  // as the chip's frequency code rounds it
  EXPECT_EQ(f.size(), 11u);
  EXPECT_NE(instrument::calibration_summary(set, 0).find("11 log points"), std::string::npos);
  const instrument::CalibrationStatus in_force = status(small_plan(), std::time(nullptr));
  for (const char* name : {"R15k", "R100k", "R470k", "R2.2M"})
    EXPECT_NE(in_force.references.find(name), std::string::npos) << in_force.references;
  // Matches the eight combinations counted in the first calibration's progress.
  EXPECT_EQ(in_force.combinations, 8);
  EXPECT_EQ(in_force.warnings, std::vector<std::string>{});

  // 10 kOhm lies among the references rather than being one of them, so this measurement exercises
  // the correction between them.
  source.virtual_controls()->set_dut("R10k");
  const Result run = measure(small_plan());
  ASSERT_EQ(run.failure, "");
  ASSERT_EQ(run.spectrum.points.size(), 11u);
  EXPECT_FALSE(run.spectrum.partial);
  EXPECT_EQ(metadata(run.spectrum, "source"), "virtual board");
  // Without an open circuit the DC level is unknown (within the board's plausible range): a
  // point may be flagged uncertain; every other reads right.
  int uncertain = 0;
  for (const analysis::SpectrumPoint& p : run.spectrum.points) {
    EXPECT_EQ(p.flags & analysis::point_flag::uncalibrated, 0u);
    if (p.flags & analysis::point_flag::uncertain) {
      ++uncertain;
      continue;
    }
    // A 2 % band; for 10 kOhm that allows 9.8 to 10.2 kOhm in magnitude.
    EXPECT_NEAR(std::abs(p.impedance_ohm), 10e3, 10e3 * 0.02)
        << p.frequency_hz << " Hz, flags " << p.flags << ", u " << p.u_magnitude_pct << " %";
  }
  // At least one of the 11 points must be read and checked, not skipped as uncertain.
  EXPECT_LT(uncertain, 11);

  // Wider than the calibration: the engine's own warning, in plain words.
  instrument::SweepPlan wider = small_plan();
  // 500 Hz lies below the 1 kHz start of the calibrated points.
  wider.segments.front().start_hz = 500.0;
  const auto warnings = instrument::calibration_warning_sentences(status(wider));
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.front().find("outside"), std::string::npos) << warnings.front();
}

TEST_F(EngineSourceTest, CalibratingWithAnotherPlanOrResistorStartsAFreshCalibration) {
  ASSERT_EQ(calibrate(100e3).failure, "");
  instrument::SweepPlan other = small_plan();
  // 21 points instead of 11 makes a different plan, which is what forces the fresh calibration.
  other.segments.front().points = 21;
  const Result fresh = calibrate(470e3, other);
  EXPECT_EQ(fresh.failure, "");
  ASSERT_TRUE(fresh.report.has_value());
  EXPECT_TRUE(fresh.report->started_new);
  EXPECT_NE(fresh.report->why_new, "");
  EXPECT_EQ(source.analyzer().calibration().entries.front().frequency_hz.size(), 21u);
  // The earlier 100 kOhm reference is gone from the references in force.
  EXPECT_EQ(status(other).references.find("R100k"), std::string::npos) << status(other).references;

  // The same plan adds to it without a word.
  const Result same = calibrate(2.2e6, other);
  ASSERT_TRUE(same.report.has_value());
  EXPECT_FALSE(same.report->started_new);
  EXPECT_NE(status(other).references.find("R470k"), std::string::npos);
  EXPECT_NE(status(other).references.find("R2.2M"), std::string::npos);

  // Another feedback resistor starts afresh too, but not with a reference it cannot measure.
  other.feedback_resistor_ohm = 10e3;
  for (const double reference : {2.2e6, 15e3}) {
    const Result r = calibrate(reference, other);
    ASSERT_TRUE(r.report.has_value()) << r.failure;
    // Under this test's 1 MOhm threshold, 15 kOhm is expected to keep combinations and 2.2 MOhm to
    // keep none.
    const bool usable = reference < 1e6;
    EXPECT_EQ(r.report->kept.empty(), !usable) << reference;
    EXPECT_TRUE(r.report->started_new) << reference;
    // The previous calibration stays when nothing was kept.
    EXPECT_EQ(source.analyzer().calibration().feedback_resistance_ohm, usable ? 10e3 : 100e3)
        << reference;
  }
}

TEST_F(EngineSourceTest, StopEndsTheRunBeforeTheNextPoint) {
  instrument::SweepPlan plan = small_plan();
  // Fifty points, so stopping after four is far from the natural end of the run.
  plan.segments.front().points = 50;
  // Exactly four points in a partial spectrum shows the stop took effect before a fifth point was
  // taken.
  const Result run = measure(plan, 4);
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(run.spectrum.partial);
  EXPECT_EQ(run.spectrum.points.size(), 4u);
  EXPECT_FALSE(source.running());

  const Result cal = calibrate(100e3, small_plan(), 2);  // after the second of eight
  ASSERT_TRUE(cal.report.has_value());
  EXPECT_TRUE(cal.report->cancelled);
  EXPECT_EQ(cal.points_seen, 2);
  // Each test builds its own source, so nothing was calibrated before this cancelled run.
  EXPECT_FALSE(status().present) << "a stopped calibration adds nothing";
}

TEST_F(EngineSourceTest, RepeatedPassesNumberTheirRowsAndCountPointsPerPass) {
  // Three passes.
  const Result run = measure(small_plan(), -1, {3, 0.0});
  ASSERT_EQ(run.failure, "");
  // 3 passes times 11 points.
  ASSERT_EQ(run.spectrum.points.size(), 33u);
  EXPECT_EQ(run.total_seen, 11);
  EXPECT_EQ(run.points_seen, 11) << "the index starts again with each pass";
  for (std::size_t i = 0; i < run.spectrum.points.size(); ++i)
    EXPECT_EQ(run.spectrum.points[i].pass, static_cast<int>(i / 11) + 1) << i;
}

TEST_F(EngineSourceTest, ABoardThatStopsAnsweringFailsWithAMessageAndRecovers) {
  // Makes the virtual board drop every request.
  source.virtual_controls()->set_fault("drop-request", {"all"});
  const Result run = measure(small_plan());
  EXPECT_NE(run.failure.find("Reconnect"), std::string::npos) << run.failure;
  // The transport's reason reads as a sentence of its own, its full stop not doubled.
  EXPECT_EQ(run.failure.find(".)"), std::string::npos) << run.failure;
  EXPECT_EQ(run.failure.find(".."), std::string::npos) << run.failure;
  EXPECT_FALSE(source.running());
  // Switching the fault off is what lets the next run succeed.
  source.virtual_controls()->set_fault("off", {"all"});
  const int opened_before = opened;
  // Reconnects through the same session; the counter shows no new board is opened.
  source.reconnect();
  EXPECT_EQ(opened, opened_before)
      << "the virtual board stays; its faults are switched in its panel";
  EXPECT_EQ(measure(small_plan()).failure, "");
}

// The window's sentence, the reason and one piece of advice: the transport's own when it
// gives one, else the window's.
TEST(BoardFailureText, SaysTheReasonOnceAndWhatToDo) {
  const std::string head = "The board stopped answering and may have been unplugged.";
  // The cases show the message trimmed and capitalised and given a full stop only when it has no
  // end mark: "the board left the bus" gets one, while "timed out!" keeps its own. Advice the
  // message already gives is followed by "Then press Reconnect."; otherwise the cable advice is
  // added.
  const struct {
    std::string failure, expected;
  } cases[] = {
      {"The board did not answer the read of register 0x8F. Check the USB connection.",
       head + " The board did not answer the read of register 0x8F. Check the USB connection. "
              "Then press Reconnect."},
      {"the board left the bus", head + " The board left the bus. Check the cable and press "
                                        "Reconnect."},
      {"  timed out!\n", head + " Timed out! Check the cable and press Reconnect."},
      {"", head + " Check the cable and press Reconnect."},
  };
  for (const auto& c : cases) EXPECT_EQ(board_failure_text(c.failure), c.expected) << c.failure;
}

TEST_F(EngineSourceTest, APlanTheChipCannotRunFailsWithoutTouchingTheBoard) {
  instrument::SweepPlan plan = small_plan();
  // A 5 MHz stop is a plan the expected message reports the chip cannot run.
  plan.segments.front().stop_hz = 5e6;
  const Result run = measure(plan);
  EXPECT_NE(run.failure.find("cannot run"), std::string::npos) << run.failure;
}

TEST_F(EngineSourceTest, CalibrationFilesRoundTripAndBadOnesAreRefused) {
  // Saving before any calibration exists throws.
  EXPECT_THROW(source.analyzer().save_calibration(dir.filePath("none.json").toStdString()),
               std::runtime_error);
  ASSERT_EQ(calibrate(100e3).failure, "");
  const std::string path = dir.filePath("cal.json").toStdString();
  source.analyzer().save_calibration(path);
  EXPECT_EQ(status().file, path);

  // A second source with its own virtual board, so the file is the only link between them.
  EngineSource other(open_virtual_board());
  other.analyzer().load_calibration(path);
  const instrument::CalibrationSet loaded = other.analyzer().calibration();
  const instrument::CalibrationSet saved = source.analyzer().calibration();
  EXPECT_FALSE(loaded.entries.empty());
  EXPECT_EQ(loaded.entries.front().frequency_hz.size(), saved.entries.front().frequency_hz.size());
  // The references in force come from the loaded file.
  EXPECT_EQ(other.analyzer().calibration_status(small_plan(), 0).references, status().references);
  EXPECT_EQ(loaded.taken_at, saved.taken_at);
  EXPECT_GT(loaded.taken_at, std::string("2023-11-14"));  // a real date, not an empty one

  const std::string bad = dir.filePath("bad.json").toStdString();
  // Valid JSON whose format field is not the calibration's.
  std::ofstream(bad) << "{\"format\": \"something else\"}";
  EXPECT_THROW(other.analyzer().load_calibration(bad), std::runtime_error);
  EXPECT_EQ(other.analyzer().calibration_status(small_plan(), 0).file, path)
      << "a refused file leaves the calibration in force";
}

}  // namespace
}  // namespace quelnor::gui::analyzer
