// The analyzer's trace files: a measurement saved as CSV and read back, Touchstone export,
// and a view drawn to PNG or SVG. Each returns an empty string on success, else what went
// wrong in plain words.
#pragma once

#include <QSize>
#include <QString>

#include "analysis/spectrum.h"
#include "analysis/touchstone.h"

class QWidget;

namespace quelnor::gui::analyzer {

QString save_measurement_file(const QString& path, const analysis::Spectrum& trace);
// The file's rows in frequency order, or the reason in `error`.
analysis::Spectrum open_measurement_file(const QString& path, QString& error);
// Z-parameters by default, or S11 against the options' reference impedance; flagged rows
// are left out with a comment saying how many.
QString export_touchstone_file(const QString& path, const analysis::Spectrum& trace,
                               const analysis::TouchstoneOptions& options = {});
// `view`: a PlotWidget is drawn afresh at `size` (its legend laid out for that size), any
// other widget as it is on screen, scaled to fit; .svg by the path's ending, else PNG.
QString export_view_file(const QString& path, QWidget* view, const QString& title, QSize size);
// The size offered for a view's picture: as on screen, at least 640 x 480.
QSize default_export_size(const QWidget* view);

}  // namespace quelnor::gui::analyzer
