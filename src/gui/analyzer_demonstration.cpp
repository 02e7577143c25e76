// The headless analyzer demonstration on the virtual board.
#include "gui/analyzer_demonstration.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>

#include "analysis/measurement_file_writer.h"
#include "gui/analyzer/plot_widget.h"
#include "instrument/analyzer_session.h"
#include "instrument/plan_fields.h"
#include "util/engineering_format.h"

namespace quelnor::gui {
namespace {

// With the board's 100 kOhm feedback resistor these four give every range/PGA combination
// two usable references; the network under test lies between them.
constexpr const char* references[] = {"open", "R15k", "R100k", "R470k", "R2.2M"};
// Set as the board's circuit once every reference has been calibrated, in the same expression form
// the virtual-board panel accepts.
constexpr const char* network = "R47k+C1n";

// Creates a new, uniquely named folder under the system's temporary folder, or under /tmp when
// that cannot be found. It returns nothing, after writing the reason to err, when mkdtemp fails.
std::optional<std::filesystem::path> fresh_folder(std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  // Kept as a mutable string because mkdtemp replaces the trailing XXXXXX in place with the unique
  // suffix it picked.
  std::string folder = ((ec ? std::filesystem::path("/tmp") : temp) / "quelnor-analyzer-XXXXXX");
  if (mkdtemp(folder.data()) == nullptr) {
    err << "quelnor-eval analyzer: cannot create a folder for the demonstration in " << temp
        << '\n';
    return std::nullopt;
  }
  return folder;
}

// The Bode plot of the spectrum, drawn by the analyzer's own plot off screen.
bool save_bode_png(const analysis::Spectrum& spectrum, const std::string& path) {
  // QApplication keeps a reference to argc and to a writable argv, so both are locals that outlive
  // the application object below.
  int argc = 1;
  char name[] = "quelnor-eval";
  char* argv[] = {name, nullptr};
  // Off screen unless the caller already chose a platform, so the picture can be drawn where no
  // display exists.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  analyzer::PlotCurve magnitude{"|Z|", QColor(0x1f, 0x5f, 0xbf), Qt::SolidLine, {}, {}, {}, {}, {}};
  analyzer::PlotCurve phase{"phase", QColor(0xc0, 0x50, 0x20), Qt::SolidLine, {}, {}, {}, {}, {}};
  // std::arg gives radians in (-pi, pi]; a purely capacitive point at -pi/2 becomes -90 degrees.
  for (const analysis::SpectrumPoint& p : spectrum.points) {
    magnitude.x.push_back(p.frequency_hz);
    magnitude.y.push_back(std::abs(p.impedance_ohm));
    phase.x.push_back(p.frequency_hz);
    phase.y.push_back(std::arg(p.impedance_ohm) * 180.0 / std::numbers::pi);
  }
  analyzer::PlotWidget plot;
  plot.set_data({{"|Z| (Ohm)", true, {magnitude}}, {"Phase (deg)", false, {phase}}},
                "Frequency (Hz)", true, true, false);
  const QSize size(900, 600);
  // Filled white first so the parts the plot leaves unpainted are not left undefined in the saved
  // picture.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  plot.render_plot(painter, size);
  // The painter is ended before saving so that all its drawing has reached the image.
  painter.end();
  return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace

int run_analyzer_demonstration(const std::string& executable_dir, std::ostream& out,
                               std::ostream& err) {
  // Any exception, whether from building the session or from the failures thrown below, ends as
  // exit code 1 with its message.
  try {
    const std::optional<std::filesystem::path> folder = fresh_folder(err);
    if (!folder) return 1;
    board::BoardRequest request;
    request.executable_dir = executable_dir;
    instrument::AnalyzerSession session(request);
    instrument::SweepPlan plan = instrument::default_plan();
    // A short sweep: for a 21-point spectrum, the loop printing every fifth point shows rows 0, 5,
    // 10, 15 and 20.
    plan.segments.front().points = 21;
    out << "Impedance analyzer on the virtual board: " << instrument::describe_plan(plan) << "\n";
    // Each reference is put on the board and calibrated under its own name, one after another. All
    // of them come before the measurement, which relies on what the session kept. A failed
    // calibration stops the demonstration.
    for (const char* reference : references) {
      session.virtual_controls()->set_dut(reference);
      const instrument::CalibrationReport report = session.calibrate(plan, reference, {});
      if (!report.failure.empty()) throw std::runtime_error(report.failure);
      out << "  calibrated on " << reference << ": " << report.kept.size()
          << " range/PGA combinations kept\n";
    }
    session.virtual_controls()->set_dut(network);
    instrument::Measurement run = session.measure(plan, {});
    if (!run.failure.empty()) throw std::runtime_error(run.failure);
    out << "Measured " << network << " (" << run.spectrum.points.size() << " points); a few:\n";
    for (std::size_t k = 0; k < run.spectrum.points.size(); k += 5) {
      const analysis::SpectrumPoint& p = run.spectrum.points[k];
      out << "  " << util::engineering_text(p.frequency_hz, "Hz") << "  |Z| "
          << util::engineering_text(std::abs(p.impedance_ohm), "Ohm") << "  phase "
          << util::engineering_text(std::arg(p.impedance_ohm) * 180.0 / std::numbers::pi, "deg")
          << '\n';
    }
    // The stream is closed before it is checked, so that a failure to write or flush the file is
    // reported as an error.
    const std::string csv = (*folder / "network.csv").string();
    std::ofstream file(csv);
    analysis::write_measurement_file(file, run.spectrum);
    file.close();
    if (!file) throw std::runtime_error("cannot write " + csv);
    const std::string png = (*folder / "network-bode.png").string();
    if (!save_bode_png(run.spectrum, png)) throw std::runtime_error("cannot write " + png);
    out << "The measurement was saved to " << csv << "\nIts Bode plot to " << png << '\n'
        << "With a display, quelnor-eval analyzer opens the analyzer window; quelnor-eval "
           "measure, fit and serve do the same from scripts.\n";
    return 0;
  } catch (const std::exception& e) {
    err << "quelnor-eval analyzer: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace quelnor::gui
