// An unsaved calibration is not replaced silently: loading a file over it, typing another
// feedback resistor or closing the window asks Save, Discard or Cancel first, and each answer
// does what it says. The calibration in force is kept for the next start of the window, as
// it was (saved or not) and under the same age rule; a damaged or unfitting copy is said in
// words. The Take… dialog proposes the reference that completes the coverage.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "gui/analyzer/analyzer_fixture.h"
#include "gui/analyzer/kept_calibration.h"
#include "gui/analyzer/plan_panel.h"
#include "instrument/calibration_file.h"
#include "instrument/engine.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;
using Answer = AnalyzerWindow::UnsavedCalibration;

class UnsavedCalibrationTest : public AnalyzerFixture {
 protected:
  // A calibration saved to `mine`, then the open circuit taken again on top of it: in force,
  // present, not saved.
  void SetUp() override {
    AnalyzerFixture::SetUp();
    ASSERT_TRUE(window->save_calibration(mine));
    ASSERT_TRUE(status().saved);
    saved_text = read(mine);
    set_circuit("open");
    ASSERT_TRUE(wait_for_run([this] { return window->take_calibration(std::string("open")); }));
    set_circuit(dut);
    ASSERT_TRUE(status().present);
    ASSERT_FALSE(status().saved);
  }
  instrument::CalibrationStatus status() {
    return window->source()->analyzer().calibration_status(test::log_plan(1e3, 1e5, 51), 0);
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void type_feedback(const QString& text) {
    QLineEdit* edit = window->plan_panel()->feedback_edit();
    edit->setText(text);
    emit edit->editingFinished();
  }

  const QString mine = dir.filePath("mine.json");
  const QString other = QString::fromStdString(shared_dir.filePath("usual.json").toStdString());
  QByteArray saved_text;
};

TEST_F(UnsavedCalibrationTest, LoadingAFileOverItAsksFirst) {
  // Cancel: nothing loaded, the unsaved calibration stays in force.
  answer = Answer::cancel;
  EXPECT_FALSE(window->load_calibration(other));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_TRUE(questions[0].startsWith("Loading usual.json replaces the calibration in force"))
      << questions[0].toStdString();
  EXPECT_FALSE(status().saved);
  EXPECT_EQ(window->status_text(), "Kept the unsaved calibration in force.");

  // Save: written back to the file it came from, then the other file loaded.
  answer = Answer::save;
  ASSERT_TRUE(window->load_calibration(other));
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_NE(read(mine), saved_text);
  EXPECT_TRUE(status().saved);
  EXPECT_EQ(status().file, other.toStdString());

  // Loaded and saved: no question.
  ASSERT_TRUE(window->load_calibration(mine));
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(UnsavedCalibrationTest, DiscardLetsTheFileReplaceItUnsaved) {
  answer = Answer::discard;
  ASSERT_TRUE(window->load_calibration(other));
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(read(mine), saved_text);  // the unsaved one went nowhere
  EXPECT_EQ(status().file, other.toStdString());
}

// A calibration without a file of its own asks where to save it; no name given is a cancel.
TEST_F(UnsavedCalibrationTest, SaveWithoutAFileAsksForOne) {
  window->source()->analyzer().discard_calibration();
  set_circuit("open");
  ASSERT_TRUE(wait_for_run([this] { return window->take_calibration(std::string("open")); }));
  set_circuit(dut);
  ASSERT_FALSE(status().saved);
  ASSERT_TRUE(status().file.empty());
  answer = Answer::save;
  path_answer.clear();
  EXPECT_FALSE(window->load_calibration(other));
  EXPECT_FALSE(status().saved);
  path_answer = dir.filePath("named.json");
  ASSERT_TRUE(window->load_calibration(other));
  EXPECT_TRUE(QFile::exists(path_answer));
}

TEST_F(UnsavedCalibrationTest, AnotherFeedbackResistorAsksFirst) {
  // Cancel: the field goes back to the resistor the calibration holds for.
  answer = Answer::cancel;
  type_feedback("47k");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_TRUE(questions[0].startsWith("Another feedback resistor replaces"));
  ASSERT_TRUE(window->plan_panel()->plan());
  EXPECT_EQ(window->plan_panel()->plan()->feedback_resistor_ohm, 100e3);
  EXPECT_FALSE(status().saved);

  // The same resistor typed again is no change: no question.
  type_feedback("100k");
  EXPECT_EQ(questions.size(), 1u);

  // Discard: the calibration goes, the new resistor stays.
  answer = Answer::discard;
  type_feedback("47k");
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(window->plan_panel()->plan()->feedback_resistor_ohm, 47e3);
  EXPECT_FALSE(status().present);
}

// Cancel keeps the window open with everything as it was; Discard closes it and the next
// start has no calibration; Save writes it back to its file, which the next start names.
TEST_F(UnsavedCalibrationTest, ClosingTheWindowAsksFirst) {
  QSignalSpy closed(window.get(), &AnalyzerWindow::closed);
  answer = Answer::cancel;
  EXPECT_FALSE(window->close());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_TRUE(
      questions[0].startsWith("The analyzer closes with the calibration in force, "
                              "which is not saved (against open, "))
      << questions[0].toStdString();
  EXPECT_TRUE(questions[0].endsWith("). Save it first? Discarded, the next start has none."))
      << questions[0].toStdString();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(closed.count(), 0);
  EXPECT_FALSE(status().saved);

  answer = Answer::save;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_NE(read(mine), saved_text);
  open_window();
  EXPECT_TRUE(status().present);
  EXPECT_TRUE(status().saved);
  EXPECT_EQ(status().file, mine.toStdString());
  EXPECT_TRUE(window->plan_panel()->calibration_label()->text().contains("File: " + mine));

  // Saved: closing asks nothing.
  EXPECT_TRUE(window->close());
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(UnsavedCalibrationTest, DiscardOnCloseLeavesTheNextStartWithout) {
  answer = Answer::discard;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(read(mine), saved_text);
  EXPECT_FALSE(QFile::exists(kept_calibration_path()));
  open_window();
  EXPECT_FALSE(status().present);
  EXPECT_TRUE(window->settings_note().isEmpty()) << window->settings_note().toStdString();
}

class KeptCalibrationTest : public AnalyzerFixture {
 protected:
  instrument::CalibrationStatus status(long long now_unix_s = 0) {
    return window->source()->analyzer().calibration_status(test::log_plan(1e3, 1e5, 51),
                                                           now_unix_s);
  }
  std::string in_force() {
    return instrument::calibration_to_json(window->source()->analyzer().calibration());
  }
  QString warnings() const { return window->plan_panel()->warnings_label()->text(); }
};

// Taken on the virtual board in one window, the window destroyed (no close, no question),
// a new window on the same folders: the same calibration, still unsaved, without a file.
TEST_F(KeptCalibrationTest, ATakenCalibrationIsInForceInTheNextWindow) {
  window->source()->analyzer().discard_calibration();
  for (const char* reference : {"open", "R100k"}) {
    set_circuit(reference);
    ASSERT_TRUE(wait_for_run([&] { return window->take_calibration(std::string(reference)); }));
  }
  set_circuit(dut);
  ASSERT_TRUE(status().present);
  ASSERT_FALSE(status().saved);
  const std::string taken = in_force();
  ASSERT_TRUE(QFile::exists(kept_calibration_path()));

  open_window();
  EXPECT_EQ(in_force(), taken);
  // The plan it was taken with comes back too, though the window never closed.
  ASSERT_TRUE(window->plan_panel()->plan().has_value());
  EXPECT_EQ(window->plan_panel()->plan()->segments.front().points, 51);
  EXPECT_EQ(status().warnings, std::vector<std::string>{});
  EXPECT_FALSE(status().saved);
  EXPECT_EQ(status().file, "");
  EXPECT_EQ(status().references, "open, R100k");
  EXPECT_TRUE(window->settings_note().isEmpty()) << window->settings_note().toStdString();
  EXPECT_TRUE(questions.empty());
  // It is measured with at once.
  ASSERT_TRUE(sweep());
  EXPECT_EQ(window->traces().live().points.front().flags & analysis::point_flag::uncalibrated, 0u);
}

// A restored calibration is judged as any other: a week and a day after it was taken, too
// old.
TEST_F(KeptCalibrationTest, ARestoredCalibrationKeepsItsAgeRule) {
  instrument::CalibrationSet set = window->source()->analyzer().calibration();
  const long long taken = instrument::unix_seconds(set.taken_at);
  ASSERT_GT(taken, 0);
  set.taken_at = instrument::utc_text(taken - 8 * 86400);
  keep_calibration(set);
  open_window();
  ASSERT_TRUE(status().present);
  EXPECT_EQ(window->source()->analyzer().calibration().taken_at, set.taken_at);
  const std::vector<std::string> old = status(taken).warnings;
  EXPECT_NE(std::find(old.begin(), old.end(), "the calibration is 8 days old: take a new one"),
            old.end());
  EXPECT_TRUE(warnings().contains("The calibration is 8 days old: take a new one."))
      << warnings().toStdString();
}

// The window never crashes on its kept copy: one that does not read, or one taken with
// another feedback resistor than the plan states, leaves no calibration in force and says
// why in the status and the calibration panel. The next calibration taken is kept again.
TEST_F(KeptCalibrationTest, ADamagedOrUnfittingCopyStartsWithoutOneAndSaysWhy) {
  window.reset();
  {
    QFile damaged(kept_calibration_path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": \"quelnor-eval calibration\", \"schema_version\": 2, \"entr");
  }
  open_window();
  EXPECT_FALSE(status().present);
  const QString said = "The last calibration could not be read, so none is in force: ";
  EXPECT_TRUE(window->status_text().startsWith(said)) << window->status_text().toStdString();
  EXPECT_TRUE(window->status_text().contains(kept_calibration_path()))
      << window->status_text().toStdString();
  EXPECT_TRUE(warnings().startsWith(said)) << warnings().toStdString();

  // A calibration loaded is kept again, and the note goes.
  ASSERT_TRUE(window->load_calibration(
      QString::fromStdString(shared_dir.filePath("usual.json").toStdString())));
  EXPECT_FALSE(warnings().contains(said)) << warnings().toStdString();
  EXPECT_NO_THROW(instrument::load_calibration(kept_calibration_path().toStdString()));

  // The plan now states 47 kOhm; the copy holds for 100 kOhm.
  instrument::SweepPlan plan = test::log_plan(1e3, 1e5, 51);
  plan.feedback_resistor_ohm = 47e3;
  window->plan_panel()->set_plan(plan);
  window->save_settings();
  open_window();
  EXPECT_FALSE(status().present);
  const QString mismatch =
      "The last calibration was taken with a 100 kOhm feedback resistor and the plan states "
      "47 kOhm, so none is in force.";
  EXPECT_EQ(window->settings_note(), mismatch);
  EXPECT_EQ(window->status_text(), mismatch);
  EXPECT_TRUE(warnings().startsWith(mismatch)) << warnings().toStdString();
}

// The Take… dialog fills in the reference that completes the coverage and says why; what
// the operator types is taken.
TEST_F(KeptCalibrationTest, TakeProposesTheNextReferenceAndSaysWhy) {
  std::vector<std::pair<QString, QString>> asked;  // prompt, proposed
  window->set_reference_question([&](const QString& prompt, const QString& proposed) {
    asked.emplace_back(prompt, proposed);
    return std::optional<QString>(proposed);
  });
  window->source()->analyzer().discard_calibration();
  const auto take = [&] {
    set_circuit(window->proposed_reference().reference == "open"
                    ? "open"
                    : "R" + window->proposed_reference().reference);
    return wait_for_run([&] {
      window->plan_panel()->take_button()->click();
      return true;
    });
  };
  ASSERT_TRUE(take());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].second, "open");
  EXPECT_TRUE(asked[0].first.endsWith(
      "\n\nProposed: open, which measures the DC level low frequencies need (nothing "
      "connected)."))
      << asked[0].first.toStdString();
  ASSERT_TRUE(take());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].second, "1M");
  EXPECT_TRUE(
      asked[1].first.endsWith("\n\nProposed: 1M, which adds range 1 x5 (its first reference)."))
      << asked[1].first.toStdString();
  ASSERT_TRUE(take());
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].second, "100k");
  EXPECT_TRUE(asked[2].first.contains("Proposed: 100k, which determines range "))
      << asked[2].first.toStdString();
  EXPECT_EQ(status().references, "open, R1M, R100k");

  // Cancelled: nothing taken.
  window->set_reference_question([](const QString&, const QString&) { return std::nullopt; });
  const std::string before = in_force();
  window->plan_panel()->take_button()->click();
  EXPECT_FALSE(window->running());
  EXPECT_EQ(in_force(), before);
}

}  // namespace
}  // namespace quelnor::gui::analyzer
