// Writes PNG screenshots of the analyzer's views after a sweep of R100k||C100p from 1 kHz
// to 100 kHz on the virtual board, with markers, a memory and a model, of a resistor and of
// a failed run, into screenshots/ beside the programs.
#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QTextBrowser>

#include "gui/analyzer/analyzer_fixture.h"
#include "support/bin_dir.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;

TEST_F(AnalyzerFixture, ScreenshotsOfEveryView) {
  ASSERT_TRUE(sweep());
  ASSERT_TRUE(window->store_live("R100k||C100p measured"));
  set_circuit("R100k||C120p");
  ASSERT_TRUE(sweep());
  ASSERT_TRUE(window->add_model("R100k||C100p"));
  window->set_reference(1);
  window->add_marker(15.9e3);
  window->add_marker(3e3);
  const QDir folder(QString::fromStdString(quelnor::test::bin_dir()) + "/screenshots");
  ASSERT_TRUE(folder.mkpath("."));
  const char* names[] = {"bode", "nyquist", "rx", "gb", "difference", "table"};
  for (int tab = 0; tab < 6; ++tab) {
    window->show_tab(static_cast<AnalyzerWindow::Tab>(tab));
    const QString path = folder.filePath(QString("analyzer_%1.png").arg(names[tab]));
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    EXPECT_EQ(QImage(path).size(), window->size());
  }
  // The Bode view exported small: the legend wraps and stays whole.
  window->show_tab(AnalyzerWindow::bode_tab);
  const QString exported = folder.filePath("analyzer_bode_export.png");
  ASSERT_TRUE(window->export_view(exported, QSize(560, 400)));
  EXPECT_EQ(QImage(exported).size(), QSize(560, 400));
  window->show_guide();
  ASSERT_NE(window->guide(), nullptr);
  EXPECT_TRUE(window->guide()->toPlainText().contains("Calibrating"));
  // The pictures just written appear in the guide.
  // (analyzer_fit, analyzer_fit_mask, analyzer_trend and analyzer_drt come from the tests of
  // their tabs.)
  for (const char* picture :
       {"analyzer_bode.png", "analyzer_trend.png", "analyzer_drt.png", "analyzer_fit_mask.png"})
    EXPECT_TRUE(window->guide()->toHtml().contains(picture)) << picture;
  EXPECT_TRUE(window->guide()->window()->grab().save(folder.filePath("analyzer_guide.png")));
}

// A 47 kOhm resistor (its noise within the auto-scaled axes' least span), then a run that
// fails part way with the previous run kept beside it and the board's message.
TEST_F(AnalyzerFixture, ScreenshotsOfAResistorAndAFailedRun) {
  set_circuit("R47k");
  ASSERT_TRUE(sweep());
  window->add_marker(10e3);
  window->show_tab(AnalyzerWindow::bode_tab);
  const QDir folder(QString::fromStdString(quelnor::test::bin_dir()) + "/screenshots");
  ASSERT_TRUE(folder.mkpath("."));
  ASSERT_TRUE(window->grab().save(folder.filePath("analyzer_resistor.png")));
  set_circuit("R47k||C47p");
  analyzer->fail_after(30);
  ASSERT_TRUE(sweep());
  ASSERT_NE(window->traces().previous_run(), nullptr);
  ASSERT_TRUE(window->grab().save(folder.filePath("analyzer_failed_run.png")));
}

}  // namespace
}  // namespace quelnor::gui::analyzer
