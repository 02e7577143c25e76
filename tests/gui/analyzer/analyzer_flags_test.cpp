// Flagged rows in the window: drawn hollow in every measured view, named by the markers
// that read them and in the hover readout, passed over by searches unless the operator
// includes them.
#include <QCheckBox>
#include <QDir>
#include <QMouseEvent>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>

#include "analysis/measurement_file_writer.h"
#include "gui/analyzer/analyzer_fixture.h"
#include "gui/analyzer/marker_panel.h"
#include "gui/analyzer/plot_widget.h"
#include "support/bin_dir.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;

// A series RC (10 kOhm + 1 nF) over 1 kHz..100 kHz, |Z| falling towards 10 kOhm; the last
// point reads clipped with a |Z| far below the rest (the deepest minimum, and a false one),
// two in the middle low-signal.
analysis::Spectrum flagged_trace() {
  analysis::Spectrum s;
  for (int i = 0; i < 21; ++i) {
    analysis::SpectrumPoint p;
    p.frequency_hz = 1e3 * std::pow(100.0, i / 20.0);
    p.impedance_ohm = {10e3, -1.0 / (2 * std::numbers::pi * p.frequency_hz * 1e-9)};
    s.points.push_back(p);
  }
  s.points[20].impedance_ohm = {2e3, -100.0};
  s.points[20].flags = analysis::point_flag::clipped;
  s.points[9].flags = s.points[10].flags = analysis::point_flag::low_signal;
  return s;
}

class AnalyzerFlagsTest : public AnalyzerFixture {
 protected:
  void SetUp() override {
    AnalyzerFixture::SetUp();
    const QString path = dir.filePath("flagged.csv");
    {
      std::ofstream out(path.toStdString());
      analysis::write_measurement_file(out, flagged_trace());
    }
    ASSERT_TRUE(window->open_measurement(path));
  }
};

TEST_F(AnalyzerFlagsTest, FlaggedPointsAreDrawnHollowInEveryMeasuredView) {
  for (const auto tab : {AnalyzerWindow::bode_tab, AnalyzerWindow::nyquist_tab,
                         AnalyzerWindow::rx_tab, AnalyzerWindow::gb_tab}) {
    window->show_tab(tab);
    const PlotWidget* plot = window->plot(tab);
    ASSERT_FALSE(plot->panes().empty());
    for (const PlotPane& pane : plot->panes()) {
      ASSERT_EQ(pane.curves.size(), 1u);
      const std::vector<std::uint32_t>& flags = pane.curves[0].flags;
      ASSERT_EQ(flags.size(), 21u) << pane.y_label.toStdString();
      for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::uint32_t expected = i == 20             ? analysis::point_flag::clipped
                                       : i == 9 || i == 10 ? analysis::point_flag::low_signal
                                                           : 0u;
        EXPECT_EQ(flags[i], expected) << pane.y_label.toStdString() << " point " << i;
      }
    }
  }
  window->show_tab(AnalyzerWindow::bode_tab);
  const QDir folder(QString::fromStdString(quelnor::test::bin_dir()) + "/screenshots");
  ASSERT_TRUE(folder.mkpath("."));
  EXPECT_TRUE(window->grab().save(folder.filePath("analyzer_flagged_points.png")));
}

// The hover readout names the flags of the flagged point under the cursor, and only there.
TEST_F(AnalyzerFlagsTest, HoverOverAFlaggedPointNamesItsFlags) {
  window->show_tab(AnalyzerWindow::nyquist_tab);
  PlotWidget* plot = window->plot(AnalyzerWindow::nyquist_tab);
  plot->resize(600, 400);
  // Find the clipped point's pixel by sweeping the cursor over the pane.
  bool named = false;
  bool clean_somewhere = false;
  for (int y = 0; y < plot->height() && !named; y += 2) {
    for (int x = 0; x < plot->width() && !named; x += 2) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, y), plot->mapToGlobal(QPointF(x, y)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(plot, &move);
      named = plot->hover_text().endsWith("   clipped");
      clean_somewhere = clean_somewhere ||
                        (!plot->hover_text().isEmpty() && !plot->hover_text().contains("clipped"));
    }
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(clean_somewhere);
  const QDir folder(QString::fromStdString(quelnor::test::bin_dir()) + "/screenshots");
  ASSERT_TRUE(folder.mkpath("."));
  EXPECT_TRUE(plot->grab().save(folder.filePath("analyzer_flagged_hover.png")));
}

TEST_F(AnalyzerFlagsTest, MarkersNameFlagsAndSearchesSkipFlaggedPoints) {
  const std::vector<double> f = [] {
    std::vector<double> out;
    for (const auto& p : flagged_trace().points) out.push_back(p.frequency_hz);
    return out;
  }();
  window->add_marker(f[0]);                      // clean
  window->add_marker(f[10]);                     // on a low-signal point
  window->add_marker(std::sqrt(f[19] * f[20]));  // read from the clipped one
  const MarkerPanel& panel = *window->marker_panel();
  EXPECT_EQ(panel.cell(0, MarkerPanel::c_flags), "");
  EXPECT_EQ(panel.cell(1, MarkerPanel::c_flags), "low-signal");
  EXPECT_EQ(panel.cell(2, MarkerPanel::c_flags), "clipped");

  window->clear_markers();
  EXPECT_FALSE(panel.include_flagged_box()->isChecked());  // off by default
  ASSERT_TRUE(window->search(analysis::MarkerSearch::min_magnitude));
  EXPECT_EQ(window->marker_rows()[0].frequency_hz, f[19]);  // the clean minimum
  panel.include_flagged_box()->setChecked(true);
  ASSERT_TRUE(window->search(analysis::MarkerSearch::min_magnitude));
  EXPECT_EQ(window->marker_rows()[0].frequency_hz, f[20]);
  EXPECT_EQ(panel.cell(0, MarkerPanel::c_flags), "clipped");
}

// A trace flagged throughout leaves a search nothing: the status says why and how to
// search anyway.
TEST_F(AnalyzerFixture, SearchOnATraceFlaggedThroughoutSaysWhy) {
  analysis::Spectrum s = flagged_trace();
  for (auto& p : s.points) p.flags |= analysis::point_flag::uncalibrated;
  const QString path = dir.filePath("uncalibrated.csv");
  {
    std::ofstream out(path.toStdString());
    analysis::write_measurement_file(out, s);
  }
  ASSERT_TRUE(window->open_measurement(path));
  EXPECT_FALSE(window->search(analysis::MarkerSearch::max_phase));
  EXPECT_EQ(window->status_text(),
            "Every point of uncalibrated is flagged; tick \"include flagged\" to search them.");
  EXPECT_TRUE(window->marker_rows().empty());
  window->marker_panel()->include_flagged_box()->setChecked(true);
  EXPECT_TRUE(window->search(analysis::MarkerSearch::max_phase));
  EXPECT_EQ(window->marker_rows().size(), 1u);
}

}  // namespace
}  // namespace quelnor::gui::analyzer
