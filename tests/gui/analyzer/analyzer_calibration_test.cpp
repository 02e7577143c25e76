// An unsaved calibration is not replaced silently: loading a file over it, or typing
// another feedback resistor, asks Save, Discard or Cancel first, and each answer does what
// it says.
#include <QFile>
#include <QLineEdit>

#include "gui/analyzer/analyzer_fixture.h"
#include "gui/analyzer/plan_panel.h"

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

}  // namespace
}  // namespace quelnor::gui::analyzer
