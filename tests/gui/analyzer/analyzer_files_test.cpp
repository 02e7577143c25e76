// The analyzer's files: a measurement saved and opened again as a memory trace, a file
// that is not a measurement, Touchstone, and the current view as PNG and SVG.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>

#include "analysis/measurement_file_writer.h"
#include "analysis/point_flags.h"
#include "analysis/touchstone.h"
#include "gui/analyzer/analyzer_fixture.h"
#include "gui/analyzer/marker_panel.h"
#include "gui/analyzer/plot_widget.h"
#include "support/bin_dir.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;

std::string read_all(const QString& path) {
  std::ifstream in(path.toStdString());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(AnalyzerFixture, SavedMeasurementOpensAsAnIdenticalMemoryTrace) {
  ASSERT_TRUE(sweep());
  const QString path = dir.filePath("rc sweep.csv");
  ASSERT_TRUE(window->save_measurement(path));
  const std::string text = read_all(path);
  EXPECT_NE(text.find("# source: virtual board\n"), std::string::npos);
  const std::string header =
      "\nfrequency_hz,real_ohm,imag_ohm,magnitude_ohm,phase_deg,range,pga,flags,u_magnitude_pct,"
      "u_phase_deg\n";
  const std::size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos);
  // The first row: 1 kHz as the chip's frequency code gives it.
  EXPECT_NEAR(std::stod(text.substr(at + header.size())), 1000.0, 0.05);
  ASSERT_TRUE(window->open_measurement(path));
  ASSERT_EQ(window->traces().memories().size(), 1u);
  const Trace& opened = window->traces().memories()[0];
  EXPECT_EQ(opened.name, "rc sweep");
  const auto& live = window->traces().live().points;
  ASSERT_EQ(opened.spectrum.points.size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(opened.spectrum.points[i].frequency_hz, live[i].frequency_hz);
    EXPECT_EQ(opened.spectrum.points[i].impedance_ohm, live[i].impedance_ohm);
  }
  // The file names the program first; the rest is the live trace's metadata in order.
  ASSERT_FALSE(opened.spectrum.metadata.empty());
  EXPECT_EQ(opened.spectrum.metadata.front().first, "program");
  EXPECT_EQ(std::vector(opened.spectrum.metadata.begin() + 1, opened.spectrum.metadata.end()),
            window->traces().live().metadata);
}

// What quelnor-eval measure --out writes: repeated passes, flag names, a point without signal.
TEST_F(AnalyzerFixture, OpensTheFileTheCommandLineMeasurementWrites) {
  analysis::Spectrum measured;
  measured.metadata = {{"board", "virtual"}};
  measured.warnings = {"no calibration: rows are uncalibrated"};
  for (const double f : {2000.0, 1000.0}) {
    analysis::SpectrumPoint p;
    p.frequency_hz = f;
    p.impedance_ohm = {f, -f};
    p.range = 1;
    p.pga = 5;
    p.flags = analysis::point_flag::uncalibrated | analysis::point_flag::low_signal;
    p.pass = 1;
    p.time_s = f / 1000;
    measured.points.push_back(p);
  }
  const QString path = dir.filePath("cli.csv");
  std::ofstream(path.toStdString()) << analysis::measurement_file_text(measured);
  ASSERT_TRUE(window->open_measurement(path)) << window->error_label()->text().toStdString();
  const Trace& opened = window->traces().memories().at(0);
  ASSERT_EQ(opened.spectrum.points.size(), 2u);
  EXPECT_EQ(opened.spectrum.points[0].frequency_hz, 1000.0);  // in frequency order
  EXPECT_EQ(opened.spectrum.points[0].flags,
            analysis::point_flag::uncalibrated | analysis::point_flag::low_signal);
  EXPECT_EQ(opened.spectrum.warnings, measured.warnings);
}

TEST_F(AnalyzerFixture, AFileThatIsNotAMeasurementIsRefusedInPlainWords) {
  const QString path = dir.filePath("notes.csv");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("frequency_hz,real_ohm,imag_ohm\n1000,12,oops\n");
  file.close();
  EXPECT_FALSE(window->open_measurement(path));
  EXPECT_EQ(window->error_label()->text(),
            "Cannot open the measurement " + path +
                ": line 2: expected a number for the imaginary part, not 'oops'");
  EXPECT_TRUE(window->traces().memories().empty());
  EXPECT_FALSE(window->open_measurement(dir.filePath("absent.csv")));
  EXPECT_FALSE(window->save_measurement(dir.filePath("nothing.csv")));  // nothing measured yet
}

TEST_F(AnalyzerFixture, TouchstoneAndViewExports) {
  ASSERT_TRUE(sweep());
  const QString s1p = dir.filePath("rc.s1p");
  ASSERT_TRUE(window->export_touchstone(s1p));
  const std::string text = read_all(s1p);
  const std::size_t options = text.find("\n# Hz Z RI R 1\n");
  ASSERT_NE(options, std::string::npos);
  EXPECT_NEAR(std::stod(text.substr(options + 15)), 1000.0, 0.05);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n') - std::count(text.begin(), text.end(), '!'),
            52);

  window->show_tab(AnalyzerWindow::bode_tab);
  const QString png = dir.filePath("bode.png");
  ASSERT_TRUE(window->export_view(png));
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), window->tabs()->currentWidget()->size().expandedTo(QSize(640, 480)));
  // The live trace's blue is somewhere in the picture.
  bool blue = false;
  for (int y = 0; y < image.height() && !blue; y += 2) {
    for (int x = 0; x < image.width() && !blue; ++x)
      blue = image.pixelColor(x, y) == QColor(20, 70, 200);
  }
  EXPECT_TRUE(blue);

  window->show_tab(AnalyzerWindow::nyquist_tab);
  const QString svg = dir.filePath("nyquist.svg");
  ASSERT_TRUE(window->export_view(svg));
  const std::string drawing = read_all(svg);
  EXPECT_NE(drawing.find("<svg"), std::string::npos);
  EXPECT_NE(drawing.find("<polyline"), std::string::npos);
  EXPECT_FALSE(window->export_view(dir.filePath("no/such/folder/x.png")));
}

// File > Export view asks for the picture's size, then its name, and draws at that size:
// every legend entry whole inside the picture, clear of the panes and of the markers'
// numbers (a marker at the top of its pane turns its number below), even with many long
// trace names in a small picture. A cancelled size writes nothing.
TEST_F(AnalyzerFixture, ViewExportsAtTheChosenSizeWithTheLegendWhole) {
  ASSERT_TRUE(sweep());
  for (const char* name : {"R100k||C100p at the bench, first", "R100k||C100p at the bench, second",
                           "R100k||C100p after the oven"})
    ASSERT_TRUE(window->store_live(name));
  ASSERT_TRUE(window->add_model("R100k||C100p"));
  window->add_marker(1e3);  // |Z| at its largest: the top of the |Z| pane
  window->add_marker(20e3);
  window->show_tab(AnalyzerWindow::bode_tab);
  std::optional<QSize> size_answer = QSize(520, 380);
  QSize offered;
  window->set_size_question([&](QSize suggested) {
    offered = suggested;
    return size_answer;
  });
  const auto export_by_menu = [&](const char* kind, const QString& path) {
    path_answer = path;
    auto* action = window->findChild<QAction*>(QString("export_%1_action").arg(kind));
    ASSERT_NE(action, nullptr);
    action->trigger();
  };
  const QString png = dir.filePath("small.png");
  export_by_menu("png", png);
  EXPECT_EQ(offered, window->tabs()->currentWidget()->size().expandedTo(QSize(640, 480)));
  const QImage image(png);
  ASSERT_EQ(image.size(), QSize(520, 380));

  const PlotWidget* bode = window->plot(AnalyzerWindow::bode_tab);
  QImage probe(image.size(), QImage::Format_ARGB32);
  QPainter painter(&probe);
  const PlotWidget::PlotGeometry g =
      bode->geometry(image.size(), QFontMetricsF(painter.font(), &probe));
  painter.end();
  ASSERT_EQ(g.legend.size(), 5u);
  ASSERT_EQ(g.marker_labels.size(), 4u);  // two markers, two panes
  EXPECT_GT(g.legend.back().box.top(), g.legend.front().box.top()) << "the names wrap";
  const QRectF picture(QPointF(0, 0), QSizeF(image.size()));
  for (const LegendEntry& e : g.legend) {
    EXPECT_TRUE(picture.contains(e.box)) << e.text.toStdString();
    EXPECT_FALSE(e.text.endsWith(QChar(0x2026))) << e.text.toStdString();
    for (const QRectF& pane : g.panes) EXPECT_FALSE(e.box.intersects(pane));
    for (const QRectF& label : g.marker_labels) EXPECT_FALSE(e.box.intersects(label));
    // The entry's line is drawn in its curve's colour where the layout puts it.
    const QColor colour = bode->panes()[0].curves[e.curve].color;
    bool drawn = false;
    for (int x = int(e.swatch.left()) + 2; x < int(e.swatch.right()) - 1 && !drawn; ++x) {
      for (int dy = -1; dy <= 1; ++dy)
        drawn = drawn || image.pixelColor(x, int(e.swatch.center().y()) + dy) == colour;
    }
    EXPECT_TRUE(drawn) << e.text.toStdString();
  }
  for (const QRectF& label : g.marker_labels) {
    bool inside = false;
    for (const QRectF& pane : g.panes) inside = inside || pane.contains(label);
    EXPECT_TRUE(inside) << label.top() << " " << label.left();
  }

  const QString svg = dir.filePath("large.svg");
  size_answer = QSize(1600, 1000);
  export_by_menu("svg", svg);
  EXPECT_NE(read_all(svg).find("viewBox=\"0 0 1600 1000\""), std::string::npos);

  // A view that is not a plot (the table) is drawn as on screen, scaled into the size.
  window->show_tab(AnalyzerWindow::table_tab);
  size_answer = QSize(800, 300);
  export_by_menu("png", dir.filePath("table.png"));
  EXPECT_EQ(QImage(dir.filePath("table.png")).size(), QSize(800, 300));

  size_answer.reset();
  export_by_menu("png", dir.filePath("cancelled.png"));
  EXPECT_FALSE(QFile::exists(dir.filePath("cancelled.png")));
  EXPECT_FALSE(window->export_view(dir.filePath("huge.png"), QSize(100000, 100)));
  EXPECT_TRUE(window->error_label()->text().contains("pixels"))
      << window->error_label()->text().toStdString();
}

// S11 against a reference impedance reads back to the impedance it was taken from, at a
// reference near the device and one far from it (where S11 sits close to -1 and the
// digits matter); flagged rows are left out with a comment saying how many; a reference
// that is not above 0 is refused.
TEST_F(AnalyzerFixture, TouchstoneS11ReadsBackToTheSameImpedance) {
  analysis::Spectrum s;
  for (int i = 0; i < 11; ++i) {
    analysis::SpectrumPoint p;
    p.frequency_hz = 1e3 * std::pow(100.0, i / 10.0);
    p.impedance_ohm =
        1.0 / std::complex<double>(1.0 / 47e3, 2 * std::numbers::pi * p.frequency_hz * 220e-12);
    p.flags = i == 4 ? analysis::point_flag::clipped : 0u;
    s.points.push_back(p);
  }
  const QString source = dir.filePath("device.csv");
  {
    std::ofstream out(source.toStdString());
    analysis::write_measurement_file(out, s);
  }
  ASSERT_TRUE(window->open_measurement(source));
  for (const double reference_ohm : {100.0, 10e6}) {
    analysis::TouchstoneOptions options;
    options.parameter = analysis::TouchstoneOptions::Parameter::s;
    options.reference_ohm = reference_ohm;
    const QString path = dir.filePath(QString("s11_%1.s1p").arg(reference_ohm));
    ASSERT_TRUE(window->export_touchstone(path, options));
    EXPECT_TRUE(window->status_text().contains("1 flagged row left out (1 clipped)"))
        << window->status_text().toStdString();
    const std::string text = read_all(path);
    EXPECT_NE(text.find("\n# Hz S RI R "), std::string::npos) << text;
    EXPECT_NE(text.find("! 1 flagged row left out (1 clipped)\n"), std::string::npos) << text;
    const analysis::Spectrum back = analysis::read_touchstone_text(text);
    ASSERT_EQ(back.points.size(), 10u) << reference_ohm;
    for (const analysis::SpectrumPoint& p : back.points) {
      const auto original = std::find_if(s.points.begin(), s.points.end(), [&](const auto& q) {
        return q.frequency_hz == p.frequency_hz;
      });
      ASSERT_NE(original, s.points.end());
      EXPECT_EQ(original->flags, 0u);
      EXPECT_LT(std::abs(p.impedance_ohm - original->impedance_ohm),
                1e-9 * std::abs(original->impedance_ohm))
          << reference_ohm << " ohm at " << p.frequency_hz << " Hz";
    }
  }
  analysis::TouchstoneOptions zero;
  zero.parameter = analysis::TouchstoneOptions::Parameter::s;
  zero.reference_ohm = 0.0;
  EXPECT_FALSE(window->export_touchstone(dir.filePath("zero.s1p"), zero));
  EXPECT_FALSE(QFile::exists(dir.filePath("zero.s1p")));
}

// A file whose rows carry error estimates: the Bode view draws them as bars, the marker
// table reads them with the values (the markers read the memory when there is no live
// trace), and the picture goes to screenshots/ to be looked at.
TEST_F(AnalyzerFixture, ErrorEstimatesShowAsBarsAndInTheMarkerTable) {
  analysis::Spectrum s;
  for (int i = 0; i < 31; ++i) {
    analysis::SpectrumPoint p;
    p.frequency_hz = 1e3 * std::pow(100.0, i / 30.0);
    const std::complex<double> y(1.0 / 10e3, 2 * std::numbers::pi * p.frequency_hz * 1e-9);
    p.impedance_ohm = 1.0 / y;
    p.u_magnitude_pct = 2.0 + 10.0 * i / 30.0;
    p.u_phase_deg = 1.5 + 4.0 * i / 30.0;
    if (i == 3) p.u_magnitude_pct = p.u_phase_deg = NAN;
    s.points.push_back(p);
  }
  const QString path = dir.filePath("estimated.csv");
  {
    std::ofstream out(path.toStdString());
    analysis::write_measurement_file(out, s);
  }
  ASSERT_TRUE(window->open_measurement(path));
  window->add_marker(1e3);
  EXPECT_TRUE(window->marker_panel()->cell(0, MarkerPanel::c_magnitude).endsWith("kOhm \u00b1 2 %"))
      << window->marker_panel()->cell(0, MarkerPanel::c_magnitude).toStdString();
  EXPECT_TRUE(window->marker_panel()->cell(0, MarkerPanel::c_phase).endsWith("\u00b1 1.5 deg"))
      << window->marker_panel()->cell(0, MarkerPanel::c_phase).toStdString();
  window->show_tab(AnalyzerWindow::bode_tab);
  const PlotWidget* plot = window->plot(AnalyzerWindow::bode_tab);
  ASSERT_EQ(plot->panes().size(), 2u);
  ASSERT_EQ(plot->panes()[0].curves.size(), 1u);
  EXPECT_EQ(plot->panes()[0].curves[0].y_high.size(), 31u);
  EXPECT_EQ(plot->panes()[1].curves[0].y_low.size(), 31u);
  const QDir folder(QString::fromStdString(quelnor::test::bin_dir()) + "/screenshots");
  ASSERT_TRUE(folder.mkpath("."));
  EXPECT_TRUE(window->grab().save(folder.filePath("analyzer_error_bars.png")));
}

}  // namespace
}  // namespace quelnor::gui::analyzer
