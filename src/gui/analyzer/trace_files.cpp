// Measurement, Touchstone and picture files of the analyzer.
#include "gui/analyzer/trace_files.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "analysis/impedance_file.h"
#include "analysis/measurement_file_writer.h"
#include "analysis/touchstone.h"
#include "gui/analyzer/export_size_dialog.h"
#include "gui/analyzer/plot_widget.h"

namespace quelnor::gui::analyzer {
namespace {

// A PlotWidget draws itself at the target size. Any other widget is painted at one scale that fits
// it inside `size` and is centred: a 400 x 300 widget into 800 x 800 scales by min(2, 2.67) = 2
// and is shifted down by (800 - 600) / 2 = 100.
void draw(QPainter& painter, QWidget* view, QSize size) {
  if (const auto* plot = qobject_cast<PlotWidget*>(view)) {
    plot->render_plot(painter, size);
    return;
  }
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QSize own = view->size();
  // An empty widget would make the scale a division by zero, so the picture is left plain white.
  if (own.isEmpty()) return;
  const double scale =
      std::min(double(size.width()) / own.width(), double(size.height()) / own.height());
  painter.translate((size.width() - own.width() * scale) / 2,
                    (size.height() - own.height() * scale) / 2);
  painter.scale(scale, scale);
  view->render(&painter);
}

}  // namespace

QString save_measurement_file(const QString& path, const analysis::Spectrum& trace) {
  std::ofstream out(path.toStdString());
  analysis::write_measurement_file(out, trace);
  out.close();
  // The stream's state after closing reflects a failed open as well as a failed write, so this one
  // check reports either.
  return out ? QString() : "Cannot write " + path + ".";
}

analysis::Spectrum open_measurement_file(const QString& path, QString& error) {
  analysis::Spectrum spectrum;
  error.clear();
  try {
    // Only std::invalid_argument becomes a message; other exceptions reach the caller.
    spectrum = analysis::read_impedance_file(path.toStdString());
  } catch (const std::invalid_argument& e) {
    error = QString("Cannot open the measurement ") + e.what();
    return {};
  }
  // A stable sort keeps rows that share a frequency in their file order.
  std::stable_sort(spectrum.points.begin(), spectrum.points.end(),
                   [](const auto& a, const auto& b) { return a.frequency_hz < b.frequency_hz; });
  return spectrum;
}

QString export_touchstone_file(const QString& path, const analysis::Spectrum& trace,
                               const analysis::TouchstoneOptions& options) {
  // Written as !(x > 0) so that a NaN reference is refused too; isfinite refuses infinity.
  if (!(options.reference_ohm > 0.0) || !std::isfinite(options.reference_ohm))
    return "The reference impedance must be above 0 ohm.";
  std::ofstream out(path.toStdString());
  analysis::write_touchstone(out, trace, options);
  out.close();
  return out ? QString() : "Cannot write " + path + ".";
}

QSize default_export_size(const QWidget* view) {
  // expandedTo takes the larger of each side, so a 500 x 700 view is offered 640 x 700.
  return view->size().expandedTo(QSize(640, 480));
}

QString export_view_file(const QString& path, QWidget* view, const QString& title, QSize size) {
  // The size is checked before any file is created, so a refused size leaves nothing on disk.
  if (size.width() < min_export_side_px || size.height() < min_export_side_px ||
      size.width() > max_export_side_px || size.height() > max_export_side_px) {
    return QString("A picture is %1 to %2 pixels on each side, not %3 x %4.")
        .arg(min_export_side_px)
        .arg(max_export_side_px)
        .arg(size.width())
        .arg(size.height());
  }
  bool ok = false;
  if (path.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setFileName(path);
    // Text at the resolution a PNG of the same size has, so both pictures lay out alike.
    svg.setResolution(QImage(1, 1, QImage::Format_ARGB32).logicalDpiX());
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    QPainter painter;
    ok = painter.begin(&svg);
    if (ok) {
      draw(painter, view, size);
      ok = painter.end();
    }
    // A missing or empty output file reports 0 bytes here, so it counts as a failure even when the
    // painter ended cleanly.
    ok = ok && QFileInfo(path).size() > 0;
  } else {
    // A new QImage's pixels are undefined, so it is filled white before drawing.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter, view, size);
    // The painter is ended before saving so the image holds every stroke.
    painter.end();
    ok = image.save(path, "PNG");
  }
  return ok ? QString() : "Cannot write " + path + ".";
}

}  // namespace quelnor::gui::analyzer
