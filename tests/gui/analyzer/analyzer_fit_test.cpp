// The Fit and Validity panels in the analyzer window on the virtual board: values read back
// after a fit, errors shown in the panel, the Kramers-Kronig verdict, and their pictures.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "analysis/measurement_file_writer.h"
#include "analysis/point_flags.h"
#include "gui/analyzer/analyzer_fixture.h"
#include "gui/analyzer/fit_panel.h"
#include "gui/analyzer/memory_panel.h"
#include "gui/analyzer/plot_widget.h"
#include "gui/analyzer/validity_panel.h"
#include "instrument/reference_impedance.h"
#include "support/bin_dir.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;

// How close a fit to the calibrated virtual board's readings comes to the circuit (its
// noise and calibration; the demo's exact points allowed 1e-4).
constexpr double fit_tolerance = 0.02;

class AnalyzerFitTest : public AnalyzerFixture {
 protected:
  bool fit(const QString& circuit) {
    FitPanel* panel = window->fit_panel();
    panel->set_circuit(circuit);
    QSignalSpy done(panel, &FitPanel::fit_finished);
    if (!panel->start_fit()) return false;
    return (done.wait(30000) || done.count() > 0) && done.takeFirst().at(0).toBool();
  }
  bool kk_test() {
    ValidityPanel* panel = window->validity_panel();
    QSignalSpy done(panel, &ValidityPanel::test_finished);
    if (!panel->start_test()) return false;
    return (done.wait(30000) || done.count() > 0) && done.takeFirst().at(0).toBool();
  }
  int fit_traces() const {
    int n = 0;
    for (const Trace& t : window->traces().memories())
      n += t.name.startsWith("Fit ") && !t.model.isEmpty();
    return n;
  }
  QString screenshot_path(const char* name) const {
    const QDir folder(QString::fromStdString(quelnor::test::bin_dir()) + "/screenshots");
    folder.mkpath(".");
    return folder.filePath(name);
  }
};

TEST_F(AnalyzerFitTest, FitsTheMeasuredCircuitAndDrawsItOverTheViews) {
  set_circuit("R10k+(R100k||C1n)");
  // The demo's R100+(R1k||C100n) from 10 Hz to 1 MHz, scaled a hundredfold into what the
  // board's 100 kOhm feedback resistor reads and within its 100 kHz, calibrated for the plan.
  window->plan_panel()->set_plan(test::log_plan(100, 1e5, 61));
  calibrate(test::log_plan(100, 1e5, 61));
  ASSERT_TRUE(sweep());
  // Start well away from the answer.
  ASSERT_TRUE(fit("R0=30k+(R1=30k||C1=10n)")) << window->fit_panel()->message().toStdString();
  const auto& result = window->fit_panel()->result();
  ASSERT_TRUE(result.has_value());
  const double expected[] = {10e3, 100e3, 1e-9};
  ASSERT_EQ(result->parameters.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(result->parameters[i].value, expected[i], fit_tolerance * expected[i])
        << result->parameters[i].name;
  }
  // The table reads the same values in engineering units.
  QTableWidget* table = window->fit_panel()->result_table();
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(1, 0)->text(), "R1");
  const QString r1 = table->item(1, 1)->text(), c1 = table->item(2, 1)->text();
  EXPECT_TRUE(r1.startsWith("99.") || r1.startsWith("100.") || r1.startsWith("101."))
      << r1.toStdString();
  EXPECT_TRUE(r1.contains(" kOhm")) << r1.toStdString();
  EXPECT_TRUE(c1.startsWith("0.99") || c1.startsWith("1.0") || c1.startsWith("990.") ||
              c1.startsWith("99"))
      << c1.toStdString();
  EXPECT_TRUE(c1.contains("F")) << c1.toStdString();
  // The fitted curve is a model trace over the data's span; a second fit replaces it.
  ASSERT_EQ(fit_traces(), 1);
  ASSERT_TRUE(fit("R0=10k+(R1=100k||C1=1n)"));
  EXPECT_EQ(fit_traces(), 1);
  // Flagged rows (the lowest frequencies, a tenth of a cycle in the DFT window) are left out
  // and the message says so; the curve spans the rows fitted.
  const analysis::FlaggedRowsLeftOut usable =
      analysis::without_flagged_rows(window->traces().live());
  ASSERT_GT(usable.kept.points.size(), 30u);
  if (usable.rows_left_out > 0) {
    EXPECT_TRUE(window->fit_panel()->message().contains("left out"))
        << window->fit_panel()->message().toStdString();
  }
  const Trace& curve = window->traces().memories().back();
  const double first_hz = usable.kept.points.front().frequency_hz;
  EXPECT_NEAR(curve.spectrum.points.front().frequency_hz, first_hz, 0.05);
  EXPECT_NEAR(std::abs(curve.spectrum.points.front().impedance_ohm),
              std::abs(instrument::circuit_impedance("R10k+(R100k||C1n)", first_hz)),
              110e3 * fit_tolerance);
  EXPECT_FALSE(window->plot(AnalyzerWindow::bode_tab)->panes().front().curves.size() < 2);
  // The residuals are plotted, one curve for each part, a point per measured frequency.
  const auto& panes = window->fit_panel()->residual_plot()->panes();
  ASSERT_EQ(panes.size(), 1u);
  ASSERT_EQ(panes[0].curves.size(), 2u);
  EXPECT_EQ(panes[0].curves[0].x.size(), usable.kept.points.size());
  window->tabs()->setCurrentWidget(window->fit_panel());
  EXPECT_TRUE(window->grab().save(screenshot_path("analyzer_fit.png")));
}

TEST_F(AnalyzerFitTest, EditedStartValuesAreUsedAndASecondPressIsRefused) {
  set_circuit("R10k+(R100k||C1n)");
  ASSERT_TRUE(sweep());
  FitPanel* panel = window->fit_panel();
  // The listed start values read back as they are, whatever their unit.
  ASSERT_TRUE(fit("R0=10k+(R1=100k||Q1=(100n,0.9))")) << panel->message().toStdString();
  EXPECT_NEAR(panel->result()->parameters[3].value, 1.0,
              fit_tolerance);  // the CPE is a capacitor here
  panel->set_circuit("R0=10k+(R1=100k||C1=1n)");
  ASSERT_EQ(panel->start_table()->rowCount(), 3);
  panel->start_table()->item(1, 1)->setText("not a value");
  EXPECT_FALSE(panel->start_fit());
  EXPECT_TRUE(panel->message().contains("not a positive number"));
  panel->start_table()->item(1, 1)->setText("3.3k");
  QSignalSpy done(panel, &FitPanel::fit_finished);
  ASSERT_TRUE(panel->start_fit());
  EXPECT_TRUE(panel->busy());
  EXPECT_FALSE(panel->start_fit());  // still running: the result has not been taken in yet
  EXPECT_TRUE(panel->message().contains("already running"));
  ASSERT_TRUE(done.wait(30000) || done.count() > 0);
  EXPECT_FALSE(panel->busy());
  ASSERT_TRUE(panel->result().has_value());
  EXPECT_NEAR(panel->result()->parameters[1].value, 100e3, 100e3 * fit_tolerance);

  // "?" is listed as typed and may be typed in the table: the fit reads those starts from
  // the data; bounds stay with the circuit.
  panel->set_circuit("R0=?+(R1=?[10k,1M]||Q1=(?,?))");
  ASSERT_EQ(panel->start_table()->rowCount(), 4);
  EXPECT_EQ(panel->start_table()->item(0, 1)->text(), "?");
  EXPECT_EQ(panel->start_table()->item(3, 1)->text(), "?");
  panel->start_table()->item(1, 1)->setText("50k");
  panel->start_table()->item(2, 1)->setText(" ? ");
  ASSERT_TRUE(panel->start_fit()) << panel->message().toStdString();
  ASSERT_TRUE(done.wait(30000) || done.count() > 0);
  ASSERT_TRUE(panel->result().has_value()) << panel->message().toStdString();
  EXPECT_NEAR(panel->result()->parameters[1].value, 100e3, 100e3 * fit_tolerance);
  // The exponent reads as a plain number.
  const QString n = panel->result_table()->item(3, 1)->text();
  EXPECT_TRUE(n.startsWith("0.9") || n.startsWith("1.0")) << n.toStdString();
}

TEST_F(AnalyzerFitTest, BadCircuitsAndMissingDataAreShownInThePanel) {
  FitPanel* panel = window->fit_panel();
  panel->set_circuit("R0=10k+(R1=100k||C1=1n)");
  EXPECT_FALSE(panel->start_fit());  // nothing measured yet
  EXPECT_TRUE(panel->message().contains("nothing to fit")) << panel->message().toStdString();
  ASSERT_TRUE(sweep());
  const struct {
    const char* circuit;
    const char* says;
  } cases[] = {
      {"R0=100+(R1=1k||C1=100n", "cannot be read"},
      {"R0=100+X1", "cannot be read"},
      {"R0=-5", "cannot be read"},
      {"", "cannot be read"},
      {"R100+C1n", "no named parameter"},
      {"R1=1k+R1=2k", "cannot be read"},
  };
  for (const auto& c : cases) {
    panel->set_circuit(c.circuit);
    EXPECT_FALSE(panel->start_fit()) << c.circuit;
    EXPECT_TRUE(panel->message().contains(c.says))
        << c.circuit << ": " << panel->message().toStdString();
    EXPECT_FALSE(panel->busy());
  }
  EXPECT_EQ(fit_traces(), 0);
}

TEST_F(AnalyzerFitTest, ValidDemoSpectrumPassesTheKramersKronigTest) {
  EXPECT_FALSE(window->validity_panel()->start_test());  // nothing measured yet
  EXPECT_TRUE(window->validity_panel()->verdict_text().contains("nothing to test"));
  set_circuit("R10k+(R100k||C1n)");
  // The demo's R100+(R1k||C100n) scaled a hundredfold into what the board's 100 kOhm
  // feedback resistor reads, within its 100 kHz and from 1 kHz, where the chip's DFT window
  // holds a whole cycle (below it the image term amplifies the noise), calibrated for the
  // plan.
  window->plan_panel()->set_plan(test::log_plan(1000, 1e5, 61));
  calibrate(test::log_plan(1000, 1e5, 61));
  // One range and gain throughout: where auto-ranging switches combinations, the two
  // calibrations meet with a step of more than the test's 0.5 % limit.
  for (const char* name : {"plan_range", "plan_pga"}) {
    auto* box = window->findChild<QComboBox*>(name);
    box->setCurrentIndex(box->findData(std::string(name) == "plan_range" ? 4 : 1));
  }
  ASSERT_TRUE(sweep());
  ASSERT_TRUE(kk_test()) << window->validity_panel()->verdict_text().toStdString();
  const auto& result = window->validity_panel()->result();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->valid) << result->verdict;
  EXPECT_TRUE(result->failing_frequencies_hz.empty());
  EXPECT_EQ(window->validity_panel()->verdict_text().toStdString(), result->verdict);
  EXPECT_TRUE(window->validity_panel()->details()->text().contains("M = "));
  // Residuals of both parts and the two limit lines, no failing points.
  const auto& panes = window->validity_panel()->residual_plot()->panes();
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0].curves.size(), 4u);
  window->tabs()->setCurrentWidget(window->validity_panel());
  EXPECT_TRUE(window->grab().save(screenshot_path("analyzer_validity.png")));
}

TEST_F(AnalyzerFitTest, SelectedMemoryWithADisturbedPointFailsAtThatFrequency) {
  set_circuit("R10k+(R100k||C1n)");
  // The demo's R100+(R1k||C100n) scaled a hundredfold into what the board's 100 kOhm
  // feedback resistor reads, within its 100 kHz and from 1 kHz, where the chip's DFT window
  // holds a whole cycle (below it the image term amplifies the noise), calibrated for the
  // plan.
  window->plan_panel()->set_plan(test::log_plan(1000, 1e5, 61));
  calibrate(test::log_plan(1000, 1e5, 61));
  ASSERT_TRUE(sweep());
  // The live trace is valid; a file of it with one point 5 % off is not.
  analysis::Spectrum disturbed = window->traces().live();
  disturbed.points[30].impedance_ohm *= 1.05;
  const QString path = dir.filePath("disturbed.csv");
  {
    std::ofstream out(path.toStdString());
    analysis::write_measurement_file(out, disturbed);
  }
  ASSERT_TRUE(window->open_measurement(path));
  window->memory_panel()->list()->setCurrentRow(0);
  ASSERT_TRUE(kk_test());
  const auto& result = window->validity_panel()->result();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->valid);
  EXPECT_NE(std::find(result->failing_frequencies_hz.begin(), result->failing_frequencies_hz.end(),
                      disturbed.points[30].frequency_hz),
            result->failing_frequencies_hz.end());
  // The failing points are drawn as a curve of their own after the limits.
  const auto& curves = window->validity_panel()->residual_plot()->panes().at(0).curves;
  ASSERT_EQ(curves.size(), 5u);
  EXPECT_EQ(curves[4].x.size(), result->failing_frequencies_hz.size());
}

// A stretch of ten points 50 % off pulls the fit; Shift+drag over it on the residual plot
// (the mouse events the operator makes) masks it, and the next fit is right again. A plain
// drag still zooms; Clear masks brings the stretch back.
TEST_F(AnalyzerFitTest, DraggedMaskLeavesADisturbedStretchOutOfTheFit) {
  set_circuit("R10k+(R100k||C1n)");
  window->plan_panel()->set_plan(test::log_plan(1000, 1e5, 61));
  calibrate(test::log_plan(1000, 1e5, 61));
  ASSERT_TRUE(sweep());
  analysis::Spectrum disturbed = window->traces().live();
  constexpr std::size_t first = 20, last = 29;
  for (std::size_t i = first; i <= last; ++i) disturbed.points[i].impedance_ohm *= 1.5;
  const QString path = dir.filePath("stretch.csv");
  {
    std::ofstream out(path.toStdString());
    analysis::write_measurement_file(out, disturbed);
  }
  ASSERT_TRUE(window->open_measurement(path));
  window->memory_panel()->list()->setCurrentRow(0);
  FitPanel* panel = window->fit_panel();
  window->tabs()->setCurrentWidget(panel);
  const double expected[] = {10e3, 100e3, 1e-9};
  const auto worst_error = [&] {
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) {
      worst = std::max(
          worst,
          std::fabs(panel->result()->parameters[std::size_t(i)].value - expected[i]) / expected[i]);
    }
    return worst;
  };
  const char* circuit = "R0=30k+(R1=30k||C1=10n)";
  ASSERT_TRUE(fit(circuit)) << panel->message().toStdString();
  EXPECT_GT(worst_error(), 3 * fit_tolerance) << "the stretch should pull the fit";
  EXPECT_FALSE(panel->clear_masks_button()->isEnabled());

  // Pixels of the residual plot's log frequency axis (its margins: 74 left, 26 right).
  PlotWidget* plot = panel->residual_plot();
  const auto x_of = [&](double hz) {
    return int(74 + axis_position(plot->x_range(), hz) * (plot->width() - 100));
  };
  const auto between = [&](std::size_t a) {
    return std::sqrt(disturbed.points[a].frequency_hz * disturbed.points[a + 1].frequency_hz);
  };
  const int y = plot->height() / 2;
  const QPoint from(x_of(between(first - 1)), y), to(x_of(between(last)), y);
  // A plain drag zooms as before and marks nothing.
  const AxisRange before = plot->x_range();
  const QPoint corner = to + QPoint(0, 30);
  QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(plot, corner);
  QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, corner);
  EXPECT_TRUE(panel->masks().empty());
  EXPECT_LT(plot->x_range().high - plot->x_range().low, 0.5 * (before.high - before.low));
  plot->reset_view();
  // Shift+drag, right to left, marks the span between the undisturbed neighbours.
  const QPoint span_from(x_of(between(last)), y), span_to(x_of(between(first - 1)), y);
  QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, span_from);
  QTest::mouseMove(plot, span_to);
  QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, span_to);
  ASSERT_EQ(panel->masks().size(), 1u);
  const analysis::FrequencySpan span = panel->masks()[0];
  EXPECT_LT(span.low_hz, disturbed.points[first].frequency_hz);
  EXPECT_GT(span.low_hz, disturbed.points[first - 1].frequency_hz);
  EXPECT_GT(span.high_hz, disturbed.points[last].frequency_hz);
  EXPECT_LT(span.high_hz, disturbed.points[last + 1].frequency_hz);
  EXPECT_EQ(plot->shaded_spans().size(), 1u);
  EXPECT_TRUE(panel->masks_text().startsWith("Left out: ")) << panel->masks_text().toStdString();
  EXPECT_TRUE(panel->masks_text().contains("kHz")) << panel->masks_text().toStdString();
  EXPECT_TRUE(panel->clear_masks_button()->isEnabled());

  ASSERT_TRUE(fit(circuit)) << panel->message().toStdString();
  EXPECT_LT(worst_error(), fit_tolerance);
  EXPECT_TRUE(panel->message().contains("10 rows masked out")) << panel->message().toStdString();
  // The masked rows keep their residuals, drawn in the shaded span.
  const analysis::FlaggedRowsLeftOut usable = analysis::without_flagged_rows(disturbed);
  EXPECT_EQ(plot->panes().at(0).curves.at(0).x.size(), usable.kept.points.size());
  QEvent leave(QEvent::Leave);  // the picture without the hover readout
  QApplication::sendEvent(plot, &leave);
  EXPECT_TRUE(window->grab().save(screenshot_path("analyzer_fit_mask.png")));

  // A mask over everything leaves nothing to fit, and says so.
  panel->add_mask(1.0, 1e6);
  EXPECT_FALSE(panel->start_fit());
  EXPECT_TRUE(panel->message().contains("left to fit outside the spans left out"))
      << panel->message().toStdString();
  // Clear masks: every row again, and the stretch pulls the fit once more.
  QTest::mouseClick(panel->clear_masks_button(), Qt::LeftButton);
  EXPECT_TRUE(panel->masks().empty());
  EXPECT_TRUE(plot->shaded_spans().empty());
  EXPECT_FALSE(panel->masks_text().startsWith("Left out"));
  ASSERT_TRUE(fit(circuit)) << panel->message().toStdString();
  EXPECT_GT(worst_error(), 3 * fit_tolerance);
  EXPECT_FALSE(panel->message().contains("masked")) << panel->message().toStdString();
}

// A repeated run whose R grows by 1k from pass to pass: the Fit tab fits each pass as it
// arrives and plots R1 against time; the same run opened as a file is fitted pooled (and
// says so), and pass by pass on demand.
TEST_F(AnalyzerFitTest, RepeatedRunIsFittedPassByPassIntoATrend) {
  constexpr int points = 21, passes = 4;
  const auto device = [](int pass) {
    return "R" + std::to_string(100 + 10 * (pass - 1)) + "k||C220p";  // pass 1: R100k
  };
  set_circuit(device(1));
  window->plan_panel()->set_plan(test::log_plan(1e3, 1e5, points));
  window->findChild<QSpinBox*>("plan_passes")->setValue(passes);
  window->findChild<QDoubleSpinBox*>("plan_interval")->setValue(60.0);  // on the virtual clock
  int seen = 0;  // on the worker thread: the device changes after each pass's last point
  board::VirtualBoardControls* board = window->source()->virtual_controls();
  analyzer->after_point = [&](const analysis::SpectrumPoint&) {
    if (++seen % points == 0) board->set_dut(device(seen / points + 1));
  };
  FitPanel* panel = window->fit_panel();
  panel->set_circuit("R1=100k||C1=200p");
  ASSERT_TRUE(panel->live_trend()->isChecked());
  ASSERT_TRUE(sweep());
  analyzer->after_point = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !panel->trend_busy() && panel->trend().size() == std::size_t(passes); }, 60000))
      << panel->trend_message().toStdString();
  const auto check_trend = [&](const char* how) {
    const auto& trend = panel->trend();
    ASSERT_EQ(trend.size(), std::size_t(passes)) << how;
    for (int k = 0; k < passes; ++k) {
      const analysis::PassFit& row = trend[std::size_t(k)];
      EXPECT_EQ(row.pass, k + 1) << how;
      const double r = (100 + 10 * k) * 1e3;
      EXPECT_NEAR(row.fit.parameters[0].value, r, r * fit_tolerance) << how << " pass " << k + 1;
      EXPECT_NEAR(row.fit.parameters[1].value, 220e-12, 220e-12 * fit_tolerance) << how;
      // A pass every 60 s; the time is when its sweep started.
      EXPECT_NEAR(row.time_s, 60.0 * k, 1.0) << how << " pass " << k + 1;
    }
    EXPECT_TRUE(trend.front().searched) << "the first pass has no previous values: " << how;
    // The chosen parameter against time, each value with its error bar around it.
    EXPECT_EQ(panel->trend_parameter()->count(), 2);
    const auto& panes = panel->trend_plot()->panes();
    ASSERT_EQ(panes.size(), 1u) << how;
    EXPECT_EQ(panes[0].y_label,
              panel->trend_parameter()->currentIndex() == 0 ? "R1 (Ohm)" : "C1 (F)");
    const PlotCurve& curve = panes[0].curves.at(0);
    ASSERT_EQ(curve.y.size(), std::size_t(passes)) << how;
    for (int k = 0; k < passes; ++k) {
      EXPECT_EQ(curve.x[std::size_t(k)], trend[std::size_t(k)].time_s);
      EXPECT_LT(curve.y_low[std::size_t(k)], curve.y[std::size_t(k)]) << how;
      EXPECT_GT(curve.y_high[std::size_t(k)], curve.y[std::size_t(k)]) << how;
    }
  };
  check_trend("live");
  EXPECT_EQ(panel->trend_plot()->panes()[0].curves[0].y[3],
            panel->trend()[3].fit.parameters[0].value);
  panel->trend_parameter()->setCurrentIndex(1);
  EXPECT_EQ(panel->trend_plot()->panes()[0].curves[0].y[3],
            panel->trend()[3].fit.parameters[1].value);
  panel->trend_parameter()->setCurrentIndex(0);
  // The picture with the last pass fitted on its own above the trend.
  ASSERT_TRUE(fit("R1=100k||C1=200p")) << panel->message().toStdString();
  EXPECT_FALSE(panel->message().contains("Pooled")) << "the live trace is the last pass alone";
  window->tabs()->setCurrentWidget(panel);
  EXPECT_TRUE(window->grab().save(screenshot_path("analyzer_trend.png")));

  // The whole run as a file: a plain fit pools its passes and says so; Fit each pass on
  // the selected memory gives the trend again.
  const QString path = dir.filePath("run.csv");
  {
    std::ofstream out(path.toStdString());
    analysis::write_measurement_file(out, window->repeated_run());
  }
  ASSERT_TRUE(window->open_measurement(path));
  window->memory_panel()->list()->setCurrentRow(int(window->traces().memories().size()) - 1);
  ASSERT_EQ(window->traces().memories().back().name, "run");
  ASSERT_TRUE(fit("R1=100k||C1=200p")) << panel->message().toStdString();
  EXPECT_TRUE(panel->message().contains("Pooled")) << panel->message().toStdString();
  EXPECT_TRUE(panel->message().contains("4 passes")) << panel->message().toStdString();
  ASSERT_TRUE(panel->fit_each_pass()) << panel->trend_message().toStdString();
  EXPECT_TRUE(panel->trend().empty()) << "a new trend replaces the live one";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !panel->trend_busy() && panel->trend().size() == std::size_t(passes); }, 60000))
      << panel->trend_message().toStdString();
  check_trend("from the file");
  EXPECT_TRUE(panel->trend_message().startsWith("4 passes fitted"))
      << panel->trend_message().toStdString();
  // A live pass arriving now (not the first of a new run) does not join the file's trend.
  EXPECT_FALSE(panel->pass_measured(analysis::split_passes(window->repeated_run()).at(1)));
  EXPECT_FALSE(panel->trend_busy());
  EXPECT_EQ(panel->trend().size(), std::size_t(passes));
  // The masks apply to each pass as well: one over every frequency leaves no pass a row.
  panel->add_mask(1.0, 1e9);
  ASSERT_TRUE(panel->fit_each_pass()) << panel->trend_message().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->trend_busy(); }, 60000));
  EXPECT_TRUE(panel->trend().empty());
  EXPECT_TRUE(panel->trend_message().contains("4 failed")) << panel->trend_message().toStdString();
  EXPECT_TRUE(panel->trend_message().contains("no point")) << panel->trend_message().toStdString();
}

TEST_F(AnalyzerFitTest, TrendNeedsARepeatedRun) {
  FitPanel* panel = window->fit_panel();
  EXPECT_FALSE(panel->fit_each_pass());
  EXPECT_TRUE(panel->trend_message().contains("no repeated run"));
  ASSERT_TRUE(sweep());  // one pass: rows of pass 0
  EXPECT_FALSE(panel->fit_each_pass());
  EXPECT_TRUE(panel->trend_message().contains("no repeated run"));
  EXPECT_TRUE(panel->trend().empty());
  // A plain fit of one sweep says nothing of pooling.
  ASSERT_TRUE(fit("R1=100k||C1=100p")) << panel->message().toStdString();
  EXPECT_FALSE(panel->message().contains("Pooled"));

  // A live pass is taken only with "live" ticked and a circuit that can be fitted.
  analysis::Spectrum pass = window->traces().live();
  for (analysis::SpectrumPoint& p : pass.points) p.pass = 1;
  panel->live_trend()->setChecked(false);
  EXPECT_FALSE(panel->pass_measured(pass));
  panel->live_trend()->setChecked(true);
  panel->set_circuit("R100k||C100p");
  EXPECT_FALSE(panel->pass_measured(pass));
  EXPECT_TRUE(panel->trend_message().contains("no named parameter"))
      << panel->trend_message().toStdString();
  EXPECT_FALSE(panel->trend_busy());
  EXPECT_TRUE(panel->trend_plot()->isHidden());
}

}  // namespace
}  // namespace quelnor::gui::analyzer
