// The analyzer window's main paths on the virtual board (virtual clock): a sweep, markers and their
// readouts, searches, memory traces and the difference view, stop, errors and Reconnect,
// calibration, remembered settings, and how long the event loop is blocked during a sweep.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "analysis/impedance_quantities.h"
#include "gui/analyzer/analyzer_fixture.h"
#include "gui/analyzer/kept_calibration.h"
#include "gui/analyzer/memory_panel.h"
#include "gui/analyzer/plot_widget.h"
#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;

// How close the calibrated virtual board reads R||C in this range: its noise, the
// calibration's interpolation and the chip's frequency codes (a few tenths of a percent
// measured; 1 % and 0.5 degrees allowed).
constexpr double magnitude_tolerance = 0.01;
constexpr double phase_tolerance_deg = 0.5;
// The chip's frequency step at 16 MHz: 16e6 / 4 / 2^27 Hz.
constexpr double frequency_step_hz = 0.03;

// A marker cell's number: "8.467 kOhm" -> 8467, "-32.1 deg" -> -32.1, "100 uS" -> 1e-4.
double cell_number(const QString& cell) {
  const QStringList parts = cell.split(' ');
  const QString prefix = parts.size() > 1 && parts[1].size() > 1 ? parts[1].left(1) : "";
  const auto value = util::typed_si_value((parts[0] + prefix).toStdString());
  return value ? *value : NAN;
}

double phase_deg(std::complex<double> z) {
  return std::arg(z) * 180 / std::numbers::pi;
}

// R||C100p exactly, R100k unless said: the demo's R10k||C1n scaled up tenfold, with the
// same corner and ratios, into the span a 100 kOhm feedback resistor measures well.
std::complex<double> rc(double f, double r = 100e3) {
  const std::complex<double> jwc(0, 2 * std::numbers::pi * f * 100e-12);
  return 1.0 / (1.0 / r + jwc);
}

TEST_F(AnalyzerFixture, SingleSweepFillsEveryViewAndTheProgress) {
  ASSERT_TRUE(sweep());
  const auto& live = window->traces().live();
  ASSERT_EQ(live.points.size(), 51u);
  EXPECT_FALSE(live.partial);
  EXPECT_NEAR(live.points[25].frequency_hz, 1e4, frequency_step_hz);
  EXPECT_NEAR(std::abs(live.points[25].impedance_ohm), std::abs(rc(1e4)),
              magnitude_tolerance * std::abs(rc(1e4)));
  EXPECT_NEAR(phase_deg(live.points[25].impedance_ohm), phase_deg(rc(1e4)), phase_tolerance_deg);
  EXPECT_EQ(window->progress()->value(), 51);
  EXPECT_TRUE(window->status_text().startsWith("Done: 51 points"))
      << window->status_text().toStdString();
  for (auto tab : {AnalyzerWindow::bode_tab, AnalyzerWindow::nyquist_tab, AnalyzerWindow::rx_tab,
                   AnalyzerWindow::gb_tab}) {
    window->show_tab(tab);
    const auto& panes = window->plot(tab)->panes();
    ASSERT_FALSE(panes.empty());
    ASSERT_EQ(panes[0].curves.size(), 1u) << tab;
    EXPECT_EQ(panes[0].curves[0].x.size(), 51u) << tab;
  }
  // Nyquist: a half circle of 100 kOhm diameter at equal scales.
  window->show_tab(AnalyzerWindow::nyquist_tab);
  const PlotWidget* nyquist = window->plot(AnalyzerWindow::nyquist_tab);
  const AxisRange x = nyquist->x_range();
  const AxisRange y = nyquist->y_range(0);
  const QSize size = nyquist->size();
  EXPECT_NEAR((x.high - x.low) / (y.high - y.low),
              double(size.width() - 100) / (size.height() - 64), 0.01);
  // The sweep's metadata says what the calibration was and when it was taken, as a date (a
  // file is read long after: never "3 min ago"); without one, the warning says so.
  const std::string taken_at = window->source()->analyzer().calibration().taken_at;
  ASSERT_GE(live.metadata.size(), 2u);
  EXPECT_EQ(live.metadata.back(),
            (std::pair<std::string, std::string>("calibration_taken_at", taken_at)));
  const auto& [key, summary] = live.metadata[live.metadata.size() - 2];
  EXPECT_EQ(key, "calibration");
  EXPECT_NE(summary.find("; taken " + taken_at), std::string::npos) << summary;
  EXPECT_EQ(summary.find(" ago"), std::string::npos) << summary;
  EXPECT_TRUE(live.warnings.empty()) << live.warnings.front();
  window->source()->analyzer().discard_calibration();
  ASSERT_TRUE(sweep());
  EXPECT_EQ(window->traces().live().metadata.back(),
            (std::pair<std::string, std::string>("calibration", "No calibration")));
  EXPECT_EQ(window->traces().live().warnings.at(0),
            "No calibration is in force: the readings are uncorrected and may be far off.");
}

// A resistor's flat, slightly noisy trace auto-scales to at least -/+ 1 % of its |Z| and
// -/+ 1 degree around the readings, in every view, not to its noise.
TEST_F(AnalyzerFixture, AResistorsNoiseIsNotMagnifiedByAutoScale) {
  set_circuit("R47k");
  ASSERT_TRUE(sweep());
  const auto& points = window->traces().live().points;
  ASSERT_EQ(points.size(), 51u);
  const struct {
    AnalyzerWindow::Tab tab;
    int pane;
    double least_span;
  } cases[] = {
      {AnalyzerWindow::bode_tab, 0, 0.02 * 47e3},    {AnalyzerWindow::bode_tab, 1, 2.0},
      {AnalyzerWindow::rx_tab, 0, 0.02 * 47e3},      {AnalyzerWindow::rx_tab, 1, 0.02 * 47e3},
      {AnalyzerWindow::nyquist_tab, 0, 0.02 * 47e3},
  };
  for (const auto& c : cases) {
    window->show_tab(c.tab);
    const PlotWidget* plot = window->plot(c.tab);
    const AxisRange y = plot->y_range(c.pane);
    EXPECT_GE(y.high - y.low, 0.99 * c.least_span) << c.tab << " pane " << c.pane;
    for (const PlotCurve& curve : plot->panes()[c.pane].curves) {
      for (double v : curve.y) {
        EXPECT_GE(v, y.low);
        EXPECT_LE(v, y.high);
      }
    }
  }
}

TEST_F(AnalyzerFixture, MarkerReadsInterpolatedValuesInEngineeringUnits) {
  ASSERT_TRUE(sweep());
  // 10 kHz is a measured point; 12.3 kHz lies between two.
  ASSERT_EQ(window->add_marker(1e4), 1);
  ASSERT_EQ(window->add_marker(12.3e3), 2);
  const auto rows = window->marker_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(std::abs(*rows[0].impedance_ohm), std::abs(rc(1e4)),
              magnitude_tolerance * std::abs(rc(1e4)));
  // Between points the log interpolation stays within the board's accuracy of the circuit.
  EXPECT_NEAR(std::abs(*rows[1].impedance_ohm), std::abs(rc(12.3e3)),
              magnitude_tolerance * std::abs(rc(12.3e3)));
  const MarkerPanel& panel = *window->marker_panel();
  // |Z| = 100k / sqrt(1 + (2 pi 1e4 1e5 1e-10)^2) = 84674 ohm; phase -atan(0.6283) = -32.1 deg;
  // each cell in engineering units, read within the board's accuracy.
  EXPECT_EQ(panel.cell(0, MarkerPanel::c_frequency), "10 kHz");
  // With its estimated error: "84.7 kOhm ± 0.1 %".
  EXPECT_TRUE(panel.cell(0, MarkerPanel::c_magnitude).contains(" kOhm \u00b1 "))
      << panel.cell(0, MarkerPanel::c_magnitude).toStdString();
  EXPECT_TRUE(panel.cell(0, MarkerPanel::c_magnitude).endsWith(" %"));
  EXPECT_NEAR(cell_number(panel.cell(0, MarkerPanel::c_magnitude)), 84674,
              84674 * magnitude_tolerance);
  EXPECT_TRUE(panel.cell(0, MarkerPanel::c_phase).endsWith(" deg"));
  EXPECT_NEAR(cell_number(panel.cell(0, MarkerPanel::c_phase)), -32.1, phase_tolerance_deg + 0.05);
  EXPECT_NEAR(cell_number(panel.cell(0, MarkerPanel::c_r)), 71700, 71700 * 0.02);
  EXPECT_TRUE(panel.cell(0, MarkerPanel::c_g).endsWith(" uS"));
  EXPECT_NEAR(cell_number(panel.cell(0, MarkerPanel::c_g)), 10e-6, 0.2e-6);    // 1 / 100 kOhm
  EXPECT_NEAR(cell_number(panel.cell(0, MarkerPanel::c_cp)), 100e-12, 3e-12);  // the capacitor
  EXPECT_EQ(panel.cell(0, MarkerPanel::c_ls), "-");  // capacitive: no inductance shown
  EXPECT_EQ(panel.cell(0, MarkerPanel::c_lp), "-");
  EXPECT_NEAR(cell_number(panel.cell(0, MarkerPanel::c_d)), 1.592, 1.592 * 0.03);    // 1 / (w R C)
  EXPECT_NEAR(cell_number(panel.cell(0, MarkerPanel::c_q)), 0.6283, 0.6283 * 0.03);  // w R C
  // Markers appear on the Bode plot, one per pane.
  const PlotWidget* bode = window->plot(AnalyzerWindow::bode_tab);
  EXPECT_EQ(bode->panes().size(), 2u);
}

// At the window's usual size the marker table shows three markers' rows whole without
// dragging the splitter, and no header of either table is cut ("requency (Hz").
TEST_F(AnalyzerFixture, MarkerRowsAndTableHeadersShowWhole) {
  ASSERT_TRUE(sweep());
  for (double f : {2e3, 5e3, 20e3}) window->add_marker(f);
  QApplication::processEvents();
  const QTableWidget* markers = window->marker_panel()->table();
  ASSERT_EQ(markers->rowCount(), 3);
  const QRect viewport = markers->viewport()->rect();
  for (int row = 0; row < 3; ++row) {
    const QRect cell = markers->visualRect(markers->model()->index(row, 0));
    EXPECT_TRUE(viewport.contains(cell)) << "row " << row << " at y " << cell.y() << ".."
                                         << cell.bottom() << " of " << viewport.height();
  }
  window->show_tab(AnalyzerWindow::table_tab);
  QApplication::processEvents();
  const auto* table = qobject_cast<QTableView*>(window->tabs()->currentWidget());
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->model()->rowCount(), 51);
  for (const QTableView* view : {static_cast<const QTableView*>(markers), table}) {
    const QHeaderView* header = view->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
      const QString text = view->model()->headerData(c, Qt::Horizontal).toString();
      EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(text) + 8)
          << text.toStdString();
    }
  }
  // And the frequencies read whole, not "999.9871...".
  const QString first = table->model()->index(0, 0).data().toString();
  EXPECT_GE(table->columnWidth(0), table->fontMetrics().horizontalAdvance(first) + 8)
      << first.toStdString();
}

TEST_F(AnalyzerFixture, ClickPlacesAMarkerAndDragMovesIt) {
  ASSERT_TRUE(sweep());
  PlotWidget* bode = window->plot(AnalyzerWindow::bode_tab);
  const QPointF at(bode->width() / 2.0, bode->height() / 4.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, bode->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(bode, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, bode->mapToGlobal(at), Qt::LeftButton, {},
                      {});
  QApplication::sendEvent(bode, &release);
  ASSERT_EQ(window->marker_rows().size(), 1u);
  const double placed = window->marker_rows()[0].frequency_hz;
  // The plot area starts 74 px from the left and ends 26 px from the right.
  const double t = (at.x() - 74) / (bode->width() - 100);
  const AxisRange x = bode->x_range();
  EXPECT_NEAR(placed, x.low * std::pow(x.high / x.low, t), 1e-6 * placed);
  // Drag it 100 px to the right: a higher frequency, still read on the trace.
  const QPointF to = at + QPointF(100, 0);
  QMouseEvent grab(QEvent::MouseButtonPress, at, bode->mapToGlobal(at), Qt::LeftButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(bode, &grab);
  QMouseEvent move(QEvent::MouseMove, to, bode->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(bode, &move);
  QMouseEvent drop(QEvent::MouseButtonRelease, to, bode->mapToGlobal(to), Qt::LeftButton, {}, {});
  QApplication::sendEvent(bode, &drop);
  ASSERT_EQ(window->marker_rows().size(), 1u);
  EXPECT_GT(window->marker_rows()[0].frequency_hz, placed * 1.2);
  EXPECT_TRUE(window->marker_rows()[0].impedance_ohm.has_value());
  EXPECT_TRUE(bode->hover_text().startsWith("Frequency ")) << bode->hover_text().toStdString();
  EXPECT_TRUE(bode->hover_text().contains("Hz   |Z| ")) << bode->hover_text().toStdString();
  EXPECT_TRUE(bode->hover_text().endsWith("Ohm")) << bode->hover_text().toStdString();
}

TEST_F(AnalyzerFixture, NineMarkersMoveTheSelectedOneAndWheelZooms) {
  ASSERT_TRUE(sweep());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(window->add_marker(2e3 * (i + 1)), i + 1);
  EXPECT_EQ(window->add_marker(3e3), 8);  // the eighth, selected, moves
  EXPECT_EQ(window->marker_rows().size(), 8u);
  EXPECT_EQ(window->marker_rows()[7].frequency_hz, 3e3);
  PlotWidget* bode = window->plot(AnalyzerWindow::bode_tab);
  const AxisRange before = bode->x_range();
  const QPointF at(bode->width() / 2.0, bode->height() / 4.0);
  QWheelEvent wheel(at, bode->mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(bode, &wheel);
  EXPECT_LT(bode->x_range().high / bode->x_range().low, before.high / before.low);
  bode->reset_view();
  EXPECT_DOUBLE_EQ(bode->x_range().low, before.low);
}

TEST_F(AnalyzerFixture, SearchesFindExtremesAndResonance) {
  // Series resonance at 15915.5 Hz; 10 kOhm there, which the 100 kOhm feedback resistor
  // measures well (the demo's R10+L1m+C1u would sit far below what it can read).
  set_circuit("R10k+L1+C100p");
  ASSERT_TRUE(sweep());
  ASSERT_TRUE(window->search(analysis::MarkerSearch::resonance));
  const auto rows = window->marker_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(rows[0].frequency_hz, 15915.5, 15915.5 * 0.005);
  // The sharp dip lies between points: read by interpolation, within 5 %.
  EXPECT_NEAR(std::abs(*rows[0].impedance_ohm), 10e3, 10e3 * 0.05);
  ASSERT_TRUE(window->search(analysis::MarkerSearch::max_phase));
  // Far above resonance the phase stays within noise of +90 degrees: the search lands on
  // one of the plan's last points.
  EXPECT_NEAR(window->marker_rows()[0].frequency_hz, 1e5, 1e5 * 0.1);
  ASSERT_EQ(window->marker_rows().size(), 1u);  // the search moved the selected marker

  set_circuit("R100k||C100p");
  ASSERT_TRUE(sweep());
  EXPECT_FALSE(window->search(analysis::MarkerSearch::resonance));
  EXPECT_EQ(window->status_text(), "No resonance: X does not cross zero on Live.");
}

TEST_F(AnalyzerFixture, MemoryTraceAndModelAsReferenceInTheDifferenceView) {
  ASSERT_TRUE(sweep());
  ASSERT_TRUE(window->store_live());
  EXPECT_EQ(window->traces().memories().at(0).name, "Memory 1");
  set_circuit("R120k||C100p");
  ASSERT_TRUE(sweep());
  window->set_reference(0);
  window->show_tab(AnalyzerWindow::difference_tab);
  const PlotWidget* diff = window->plot(AnalyzerWindow::difference_tab);
  ASSERT_EQ(diff->panes()[0].curves.size(), 1u);  // live against Memory 1
  // At 1 kHz the resistors dominate: |Z| about 20 % larger.
  const double expected_percent = 100 * (std::abs(rc(1e3, 120e3)) / std::abs(rc(1e3)) - 1);
  EXPECT_NEAR(expected_percent, 19.9, 0.1);
  EXPECT_NEAR(diff->panes()[0].curves[0].y.front(), expected_percent,
              2 * 100 * magnitude_tolerance);
  // A model of what is measured: the % error against it is zero everywhere.
  ASSERT_TRUE(window->add_model("R120k||C100p"));
  window->set_reference(1);
  const auto& error = window->plot(AnalyzerWindow::difference_tab)->panes()[0].curves;
  ASSERT_EQ(error.size(), 2u);  // live and Memory 1 against the model
  for (double v : error[0].y) EXPECT_NEAR(v, 0.0, 100 * magnitude_tolerance);
  EXPECT_EQ(window->traces().memories().at(1).model, "R120k||C100p");
  // Hide, rename and delete through the panel's signals.
  emit window->memory_panel()->visibility_changed(0, false);
  EXPECT_EQ(window->plot(AnalyzerWindow::difference_tab)->panes()[0].curves.size(), 1u);
  emit window->memory_panel()->renamed(0, "  yesterday ");
  EXPECT_EQ(window->traces().memories().at(0).name, "yesterday");
  emit window->memory_panel()->delete_requested(0);
  ASSERT_EQ(window->traces().memories().size(), 1u);
  EXPECT_EQ(window->traces().reference(),
            std::optional<std::size_t>(0));  // the model stays the reference
  EXPECT_FALSE(window->add_model("R120k||"));
  EXPECT_TRUE(
      window->error_label()->text().startsWith("The model \"R120k||\" cannot be read: at position"))
      << window->error_label()->text().toStdString();
}

TEST_F(AnalyzerFixture, StopEndsBeforeTheNextPointAndContinuousRepeats) {
  window->plan_panel()->set_plan(test::log_plan(1e3, 1e5, 400));
  analyzer->hold(2, 150);  // the second pass waits after its 150th point
  QSignalSpy ended(window.get(), &AnalyzerWindow::run_ended);
  ASSERT_TRUE(window->run_continuous());
  EXPECT_FALSE(window->run_single());  // one run at a time
  // Let the first pass end and the second start, then stop.
  QElapsedTimer clock;
  clock.start();
  while (!analyzer->held() && clock.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ASSERT_EQ(window->status_text(), "Measuring, pass 2");
  // Mid-sweep the frequency axis already spans the plan, so the curve grows across it.
  window->refresh_now();
  EXPECT_EQ(window->plot(AnalyzerWindow::bode_tab)->x_range().low, 1e3);
  EXPECT_EQ(window->plot(AnalyzerWindow::bode_tab)->x_range().high, 1e5);
  window->stop();
  EXPECT_EQ(window->run_state(), RunController::State::stopping);
  analyzer->resume();
  ASSERT_TRUE(ended.wait(60000));
  EXPECT_TRUE(window->traces().live().partial);
  EXPECT_LT(window->traces().live().points.size(), 400u);
  EXPECT_FALSE(window->running());
}

TEST_F(AnalyzerFixture, BoardErrorShowsClearlyAndReconnectRecovers) {
  analyzer->fail_after(10);
  ASSERT_TRUE(sweep());
  EXPECT_FALSE(window->running());
  EXPECT_TRUE(window->error_label()->isVisible());
  EXPECT_TRUE(window->error_label()->text().contains("may have been unplugged"));
  EXPECT_TRUE(window->reconnect_button()->isVisible());
  EXPECT_EQ(window->traces().live().points.size(), 10u);  // what was measured stays
  window->reconnect_button()->click();
  EXPECT_FALSE(window->error_label()->isVisible());
  ASSERT_TRUE(sweep());
  EXPECT_EQ(window->traces().live().points.size(), 51u);
}

// A run that fails keeps the trace before it in view: beside the failed run's points as
// "Previous run", or, when the failed run measured nothing, as the live trace the markers
// read. The next good run shows only itself.
TEST_F(AnalyzerFixture, AFailedRunKeepsThePreviousTrace) {
  ASSERT_TRUE(sweep());
  const std::vector<analysis::SpectrumPoint> before = window->traces().live().points;
  ASSERT_EQ(before.size(), 51u);
  window->add_marker(10e3);
  const auto names = [this] {
    std::vector<QString> n;
    for (const PlotCurve& c : window->plot(AnalyzerWindow::bode_tab)->panes()[0].curves)
      n.push_back(c.name);
    return n;
  };
  analyzer->fail_after(10);
  ASSERT_TRUE(sweep());
  EXPECT_EQ(window->traces().live().points.size(), 10u);
  EXPECT_TRUE(window->traces().live().partial);
  ASSERT_NE(window->traces().previous_run(), nullptr);
  EXPECT_EQ(window->traces().previous_run()->points.size(), 51u);
  EXPECT_EQ(names(), (std::vector<QString>{"Live", "Previous run"}));
  EXPECT_EQ(window->plot(AnalyzerWindow::bode_tab)->panes()[0].curves[1].x.size(), 51u);
  EXPECT_TRUE(window->status_text().contains("previous run"))
      << window->status_text().toStdString();
  // Still unplugged, the next run fails at once: the last whole trace comes back as the
  // live one, not the cut-short one.
  ASSERT_TRUE(sweep());
  EXPECT_TRUE(window->error_label()->isVisible());
  ASSERT_EQ(window->traces().live().points.size(), 51u);
  EXPECT_EQ(window->traces().live().points.front().impedance_ohm, before.front().impedance_ohm);
  EXPECT_EQ(names(), (std::vector<QString>{"Live (previous run)"}));
  EXPECT_EQ(window->marker_panel()->cell(0, MarkerPanel::c_frequency), "10 kHz");
  EXPECT_NE(window->marker_panel()->cell(0, MarkerPanel::c_magnitude), "outside the trace");
  // The message says the transport's reason once, as a sentence of its own.
  const QString message = window->error_label()->text();
  EXPECT_FALSE(message.contains(".)") || message.contains("..")) << message.toStdString();
  EXPECT_EQ(message.count("Reconnect"), 1) << message.toStdString();
  window->reconnect_button()->click();
  ASSERT_TRUE(sweep());
  EXPECT_EQ(names(), (std::vector<QString>{"Live"}));
  EXPECT_EQ(window->traces().previous_run(), nullptr);
}

TEST_F(AnalyzerFixture, CalibrationIsTakenSavedAndLoadedThroughTheSource) {
  // The open circuit first, as the Take dialog proposes: it measures the DC level.
  set_circuit("open");
  ASSERT_TRUE(wait_for_run([this] { return window->take_calibration(std::string("open")); }));
  EXPECT_TRUE(window->plan_panel()->calibration_label()->text().contains("DC level x1"))
      << window->plan_panel()->calibration_label()->text().toStdString();
  set_circuit("R10k");  // the reference connected, as it must be to be taken
  ASSERT_TRUE(wait_for_run([this] { return window->take_calibration(10e3); }));
  EXPECT_TRUE(
      window->source()->analyzer().calibration_status(test::log_plan(1e3, 1e5, 51), 0).present);
  // Taken with the same plan, the 10 kOhm reference adds to the calibration in force.
  EXPECT_TRUE(window->plan_panel()->calibration_label()->text().startsWith(
      "1 kHz to 100 kHz, 51 log points, against "));
  EXPECT_TRUE(window->plan_panel()->calibration_label()->text().contains("R10k"))
      << window->plan_panel()->calibration_label()->text().toStdString();
  EXPECT_TRUE(window->plan_panel()->warnings_label()->text().isEmpty());
  window->plan_panel()->set_plan(test::log_plan(500, 100e3, 51));
  EXPECT_TRUE(window->plan_panel()->warnings_label()->text().contains("outside"))
      << window->plan_panel()->warnings_label()->text().toStdString();
  const QString path = dir.filePath("cal.json");
  ASSERT_TRUE(window->save_calibration(path));
  EXPECT_FALSE(window->load_calibration(dir.filePath("missing.json")));
  EXPECT_TRUE(window->error_label()->text().endsWith("missing.json: no such file"))
      << window->error_label()->text().toStdString();
  ASSERT_TRUE(window->load_calibration(path));
  EXPECT_TRUE(window->plan_panel()->calibration_label()->text().contains("File: " + path));
}

// A reference stated as 10 kOhm with 100 kOhm connected: the window shows the engine's
// refusal with the value it reads, and the calibration in force stays.
// A plan beyond the calibrated span warns once, not once per range/PGA combination, in the
// panel and in the finished sweep's status.
TEST_F(AnalyzerFixture, EachCalibrationWarningIsListedOnce) {
  window->plan_panel()->set_plan(test::log_plan(500, 100e3, 21));
  const QStringList lines = window->plan_panel()->warnings_label()->text().split('\n');
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.front(),
            "The plan goes outside the calibrated frequencies of every range/PGA combination: "
            "those rows are extrapolated.");
  ASSERT_TRUE(sweep());
  EXPECT_EQ(window->status_tooltip().count("outside the calibrated frequencies"), 1)
      << window->status_tooltip().toStdString();
}

TEST_F(AnalyzerFixture, AReferenceThatReadsAnotherValueIsRefusedWithWhatItReads) {
  set_circuit("R100k");
  const QString before = window->plan_panel()->calibration_label()->text();
  ASSERT_TRUE(wait_for_run([this] { return window->take_calibration(10e3); }));
  EXPECT_TRUE(window->error_label()->text().contains(
      QRegularExpression("R10k reads about (99\\.[5-9]|100|100\\.[0-4]) kOhm")))
      << window->error_label()->text().toStdString();
  EXPECT_EQ(window->plan_panel()->calibration_label()->text(), before);
}

TEST_F(AnalyzerFixture, SettingsAreRememberedAndADamagedStoreStartsWithDefaults) {
  window->plan_panel()->set_plan(test::log_plan(20, 50e3, 77));
  window->add_marker(1500);
  window->add_marker(2500);
  window->show_tab(AnalyzerWindow::nyquist_tab);
  ViewSettings v;
  v.log_magnitude = false;
  window->set_view_settings(v);
  window->close();
  window.reset();
  open_window();
  EXPECT_TRUE(window->settings_note().isEmpty()) << window->settings_note().toStdString();
  EXPECT_EQ(window->plan_panel()->plan()->segments[0].points, 77);
  EXPECT_EQ(window->plan_panel()->plan()->segments[0].start_hz, 20);
  ASSERT_EQ(window->marker_rows().size(), 2u);
  EXPECT_EQ(window->marker_rows()[1].frequency_hz, 2500);
  EXPECT_EQ(window->tabs()->currentIndex(), AnalyzerWindow::nyquist_tab);
  EXPECT_FALSE(window->view_settings().log_magnitude);
  window.reset();

  // Without the kept copy of the calibration last in force, the file the settings name is
  // loaded (settings written before the copy was kept).
  ASSERT_TRUE(QFile::remove(kept_calibration_path()));
  QFile damaged(dir.filePath("analyzer.ini"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(
      "[plan]\npoints=zero\n[window]\ngeometry=@ByteArray(\\x1\\xff)\n[calibration]\nfile=/"
      "nonexistent/c.json\n");
  damaged.close();
  open_window();
  EXPECT_TRUE(window->settings_note().contains("were reset to the defaults: plan/points"));
  EXPECT_TRUE(window->settings_note().contains("The last calibration could not be loaded: "));
  EXPECT_TRUE(window->settings_note().contains("/nonexistent/c.json"))
      << window->settings_note().toStdString();
  EXPECT_EQ(window->plan_panel()->plan()->segments[0].points,
            instrument::default_plan().segments[0].points);
}

// Not a pass/fail timing: measures and prints the longest stretch the window's event
// loop went without servicing a 1 ms timer during a 500-point sweep at 2 ms a point.
TEST_F(AnalyzerFixture, LongestEventLoopBlockDuringA500PointSweep) {
  window->plan_panel()->set_plan(test::log_plan(1e3, 1e5, 500));
  window->add_marker(1e4);
  QApplication::processEvents();  // the first paint of a new window is not the sweep's
  QTimer tick;
  tick.setInterval(1);
  QElapsedTimer since_tick;
  qint64 longest_ns = 0;
  int ticks = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (ticks++ > 0) longest_ns = std::max(longest_ns, since_tick.nsecsElapsed());
    since_tick.start();
  });
  tick.start();
  ASSERT_TRUE(sweep());
  tick.stop();
  EXPECT_EQ(window->traces().live().points.size(), 500u);
  ASSERT_GE(ticks, 2) << "the timer never ran twice: no gap was measured";
  std::printf("longest event-loop block during a 500-point sweep: %.1f ms\n", longest_ns / 1e6);
  RecordProperty("longest_block_ms", std::to_string(longest_ns / 1e6));
}

}  // namespace
}  // namespace quelnor::gui::analyzer
