// The DRT tab in the analyzer window on the virtual board: one R||C gives one peak at
// tau = R C holding R, flagged rows of an opened file are left out, the lambda and series
// options reach the result, and its picture for the guide.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <cmath>
#include <fstream>

#include "analysis/measurement_file_writer.h"
#include "analysis/point_flags.h"
#include "gui/analyzer/analyzer_fixture.h"
#include "gui/analyzer/drt_panel.h"
#include "gui/analyzer/memory_panel.h"
#include "gui/analyzer/plot_widget.h"
#include "support/bin_dir.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;

// R100k||C220p: tau = 22 us, 7.2 kHz, inside the 1 kHz to 100 kHz the fixture calibrates,
// and no lower than the 100 kOhm feedback resistor reads unclipped.
constexpr double r_ohm = 100e3;
constexpr double tau_s = 100e3 * 220e-12;

class AnalyzerDrtTest : public AnalyzerFixture {
 protected:
  void SetUp() override {
    AnalyzerFixture::SetUp();
    set_circuit("R100k||C220p");
  }
  bool compute() {
    DrtPanel* panel = window->drt_panel();
    QSignalSpy done(panel, &DrtPanel::drt_finished);
    if (!panel->start_drt()) return false;
    return (done.wait(30000) || done.count() > 0) && done.takeFirst().at(0).toBool();
  }
  // The one peak of an R||C: at R C within a tenth of a decade, holding R within 5 %.
  void expect_one_rc_peak(const analysis::DrtResult& r) {
    ASSERT_EQ(r.peaks.size(), 1u) << window->drt_panel()->details_text().toStdString();
    EXPECT_NEAR(std::log10(r.peaks[0].tau_s), std::log10(tau_s), 0.1);
    EXPECT_NEAR(r.peaks[0].area_ohm, r_ohm, 0.05 * r_ohm);
    EXPECT_LT(std::fabs(r.series_resistance_ohm), 0.02 * r_ohm);
  }
};

TEST_F(AnalyzerDrtTest, OneRcGivesOnePeakAtRcHoldingR) {
  EXPECT_FALSE(window->drt_panel()->start_drt());  // nothing measured yet
  EXPECT_TRUE(window->drt_panel()->message().contains("nothing to analyse"));
  ASSERT_TRUE(sweep());
  ASSERT_TRUE(compute()) << window->drt_panel()->message().toStdString();
  const auto& result = window->drt_panel()->result();
  ASSERT_TRUE(result.has_value());
  expect_one_rc_peak(*result);
  EXPECT_EQ(result->lambda_rule, "gcv");
  EXPECT_LT(result->rms_relative_residual, 0.02);
  // What the engine flagged (the lowest frequencies, a tenth of a cycle in the DFT window,
  // may saturate the chip's result) is left out.
  const std::size_t engine_flagged =
      analysis::without_flagged_rows(window->traces().live()).rows_left_out;
  EXPECT_EQ(window->drt_panel()->rows_left_out(), engine_flagged);
  // The numbers the operator reads, and gamma against tau on the plot.
  const QString details = window->drt_panel()->details_text();
  for (const char* says : {"lambda = ", "generalised cross-validation",
                           "series R = ", "residual of the reconstruction", "peak 1: tau "})
    EXPECT_TRUE(details.contains(says)) << says << " in " << details.toStdString();
  const auto& panes = window->drt_panel()->distribution_plot()->panes();
  ASSERT_EQ(panes.size(), 1u);
  ASSERT_EQ(panes[0].curves.size(), 1u);
  EXPECT_EQ(panes[0].curves[0].x, result->tau_s);
  EXPECT_EQ(panes[0].curves[0].y, result->gamma_ohm);

  // The picture with a typed lambda: the virtual board's clean data let cross-validation go
  // to its smallest lambda and a spike; a little smoothing shows the peak's shape.
  window->drt_panel()->lambda_rule()->setCurrentIndex(1);
  window->drt_panel()->lambda_value()->setText("1e-4");
  ASSERT_TRUE(compute()) << window->drt_panel()->message().toStdString();
  expect_one_rc_peak(*window->drt_panel()->result());
  window->tabs()->setCurrentWidget(window->drt_panel());
  const QDir folder(QString::fromStdString(quelnor::test::bin_dir()) + "/screenshots");
  ASSERT_TRUE(folder.mkpath("."));
  EXPECT_TRUE(window->grab().save(folder.filePath("analyzer_drt.png")));
}

TEST_F(AnalyzerDrtTest, FlaggedRowsOfTheSelectedMemoryAreLeftOut) {
  ASSERT_TRUE(sweep());
  // Five rows read three times too high, flagged clipped as the engine flags them: kept, they
  // would put peaks of their own and percent residuals into the result. (Rows the engine
  // flagged itself are left out too.)
  analysis::Spectrum clipped = window->traces().live();
  const std::size_t engine_flagged = analysis::without_flagged_rows(clipped).rows_left_out;
  for (std::size_t i : {20u, 22u, 24u, 26u, 28u}) ASSERT_EQ(clipped.points[i].flags, 0u) << i;
  for (std::size_t i : {20u, 22u, 24u, 26u, 28u}) {
    clipped.points[i].impedance_ohm *= 3.0;
    clipped.points[i].flags |= analysis::point_flag::clipped;
  }
  const QString path = dir.filePath("clipped.csv");
  {
    std::ofstream out(path.toStdString());
    analysis::write_measurement_file(out, clipped);
  }
  ASSERT_TRUE(window->open_measurement(path));
  window->memory_panel()->list()->setCurrentRow(0);
  ASSERT_TRUE(compute()) << window->drt_panel()->message().toStdString();
  EXPECT_EQ(window->drt_panel()->rows_left_out(), engine_flagged + 5);
  EXPECT_TRUE(window->drt_panel()->message().contains(
      QString("%1 flagged rows left out").arg(engine_flagged + 5)))
      << window->drt_panel()->message().toStdString();
  const auto& result = window->drt_panel()->result();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->frequency_hz.size(), clipped.points.size() - 5 - engine_flagged);
  expect_one_rc_peak(*result);
  EXPECT_LT(result->rms_relative_residual, 0.02);
}

TEST_F(AnalyzerDrtTest, LambdaAndSeriesOptionsReachTheResult) {
  ASSERT_TRUE(sweep());
  DrtPanel* panel = window->drt_panel();
  panel->lambda_rule()->setCurrentIndex(1);
  EXPECT_TRUE(panel->lambda_value()->isEnabled());
  const struct {
    const char* typed;
    bool accepted;
  } cases[] = {{"1e-2", true}, {"0.5", true}, {"0", false}, {"-1e-3", false}, {"small", false}};
  for (const auto& c : cases) {
    panel->lambda_value()->setText(c.typed);
    EXPECT_EQ(compute(), c.accepted) << c.typed;
    if (c.accepted) {
      EXPECT_DOUBLE_EQ(panel->result()->lambda, std::stod(c.typed));
      EXPECT_EQ(panel->result()->lambda_rule, "given");
      EXPECT_TRUE(panel->details_text().contains("(typed)"));
    } else {
      EXPECT_TRUE(panel->message().contains("not a positive number")) << c.typed;
    }
  }
  // A heavier penalty spreads the one peak: lower and wider than with the lighter one.
  panel->lambda_value()->setText("1e-4");
  ASSERT_TRUE(compute());
  const double sharp = panel->result()->peaks.at(0).gamma_ohm;
  panel->lambda_value()->setText("10");
  ASSERT_TRUE(compute());
  EXPECT_LT(panel->result()->peaks.at(0).gamma_ohm, 0.8 * sharp);

  // Series L in the model and series R out of it: reported as such.
  panel->lambda_rule()->setCurrentIndex(0);
  panel->series_resistance()->setChecked(false);
  panel->series_inductance()->setChecked(true);
  ASSERT_TRUE(compute());
  EXPECT_EQ(panel->result()->series_resistance_ohm, 0.0);
  EXPECT_TRUE(panel->details_text().contains("series L = "));
  EXPECT_FALSE(panel->details_text().contains("series R = "));
  expect_one_rc_peak(*panel->result());
}

}  // namespace
}  // namespace quelnor::gui::analyzer
