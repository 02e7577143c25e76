// The analyzer window's views, markers, memory traces and trace files.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/circuit_model.h"
#include "analysis/pass_fit.h"
#include "analysis/point_flags.h"
#include "gui/analyzer/analyzer_help.h"
#include "gui/analyzer/analyzer_window.h"
#include "gui/analyzer/export_size_dialog.h"
#include "gui/analyzer/memory_panel.h"
#include "gui/analyzer/plan_panel.h"
#include "gui/analyzer/plot_widget.h"
#include "gui/analyzer/spectrum_table_model.h"
#include "gui/analyzer/trace_files.h"
#include "instrument/plan_fields.h"

namespace quelnor::gui::analyzer {

// --- views ------------------------------------------------------------------------------

void AnalyzerWindow::schedule_refresh() {
  // Starts the single-shot timer only when it is idle. A burst of requests within one interval
  // then collapses into one refresh_now. Restarting a running timer would keep pushing the refresh
  // back for as long as points keep arriving.
  if (!refresh_timer_->isActive()) refresh_timer_->start();
}

// Maps a tab index to its plot. Any index outside plots_ yields nullptr, which callers use to tell
// plot tabs from the others.
PlotWidget* AnalyzerWindow::plot(Tab tab) const {
  return tab >= 0 && tab < static_cast<int>(plots_.size()) ? plots_[tab] : nullptr;
}

void AnalyzerWindow::refresh_now() {
  // Stops a pending tick first, so a refresh done now is not repeated when the timer fires.
  refresh_timer_->stop();
  refresh_progress();
  const int tab = tabs_->currentIndex();
  if (PlotWidget* p = plot(static_cast<Tab>(tab))) {
    // The tab index is cast straight to a ViewKind, so the plot tabs must stand in the same order
    // as ViewKind's values.
    const ViewData v = view_data(static_cast<ViewKind>(tab), view_settings_, traces_);
    p->set_data(v.panes, v.x_label, v.x_log, v.x_is_frequency, v.equal_scale);
    // While a sweep runs the frequency axis spans the plan, so the curve grows across it.
    std::optional<std::pair<double, double>> extent;
    // Both ends of each segment are taken, since a segment may run downwards. Low starts at
    // max_frequency_hz and high at 0, so every segment narrows them. For example, segments 10 Hz–1
    // kHz and 100 kHz–1 kHz give an extent of 10 Hz to 100 kHz. When no sweep is measuring, extent
    // stays empty.
    if (runs_ && runs_->state() == RunController::State::measuring && v.x_is_frequency) {
      double low = instrument::max_frequency_hz, high = 0.0;
      for (const instrument::SweepSegment& s : runs_->plan().segments) {
        low = std::min({low, s.start_hz, s.stop_hz});
        high = std::max({high, s.start_hz, s.stop_hz});
      }
      extent = std::pair(low, high);
    }
    p->set_x_extent(extent);
  } else if (tab == table_tab) {
    // The table follows the marker trace. Without one, an empty spectrum clears the table.
    const analysis::Spectrum* shown = traces_.marker_trace();
    table_model_->set_spectrum(shown ? *shown : analysis::Spectrum{});
  }
  // Runs on every branch, because marker values depend on the trace and view just shown.
  refresh_markers();
}

void AnalyzerWindow::show_tab(Tab tab) {
  tabs_->setCurrentIndex(tab);
}

void AnalyzerWindow::set_view_settings(const ViewSettings& settings) {
  view_settings_ = settings;
  // The blockers stop these widgets from emitting change signals while the stored settings are
  // pushed into them. Whatever is connected to them does not run once per control; one refresh_now
  // follows instead.
  const QSignalBlocker b1(log_frequency_), b2(log_magnitude_), b3(log_resistance_),
      b4(difference_mode_);
  log_frequency_->setChecked(settings.log_frequency);
  log_magnitude_->setChecked(settings.log_magnitude);
  log_resistance_->setChecked(settings.log_resistance);
  // The combo box's item order must match the order of the difference enum's values.
  difference_mode_->setCurrentIndex(static_cast<int>(settings.difference));
  refresh_now();
}

void AnalyzerWindow::show_guide() {
  // The dialog is built once, parented to this window and reached later through guide_. Later
  // calls only show and raise it again.
  if (!guide_) {
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle("Analyzer guide");
    dialog->resize(640, 700);
    auto* layout = new QVBoxLayout(dialog);
    guide_ = new QTextBrowser;
    // The test build leaves pictures of the window beside the program; the guide shows
    // them when they are there.
    const QString pictures = QApplication::applicationDirPath() + "/screenshots";
    guide_->setSearchPaths({pictures});
    // Whether one known picture exists decides which form of the guide's HTML is used.
    guide_->setHtml(analyzer_guide_html(QFileInfo::exists(pictures + "/analyzer_bode.png")));
    layout->addWidget(guide_);
  }
  // window() climbs from the browser to the dialog it was laid out in above.
  QWidget* dialog = guide_->window();
  dialog->show();
  dialog->raise();
}

// --- markers ----------------------------------------------------------------------------

std::vector<MarkerRow> AnalyzerWindow::marker_rows() const {
  return markers_.rows(traces_.marker_trace());
}

void AnalyzerWindow::refresh_markers() {
  const std::vector<MarkerRow> rows = marker_rows();
  marker_panel_->show_markers(rows, markers_.active(), traces_.marker_trace_name());
  const int tab = tabs_->currentIndex();
  if (PlotWidget* p = plot(static_cast<Tab>(tab))) {
    std::vector<MarkerValue> values;
    for (const MarkerRow& r : rows) {
      // Only rows with an impedance at their frequency are drawn on the plot. Rows without one
      // still appear in the marker panel.
      if (r.impedance_ohm) values.push_back({r.marker, r.frequency_hz, *r.impedance_ohm});
    }
    p->set_markers(view_markers(static_cast<ViewKind>(tab), view_settings_, traces_, values),
                   markers_.active());
  }
}

int AnalyzerWindow::add_marker(double frequency_hz) {
  const int label = markers_.add(frequency_hz);
  refresh_markers();
  return label;
}

void AnalyzerWindow::move_marker(int marker, double frequency_hz) {
  // The marker trace goes along with the move, so the marker is placed against the trace now
  // shown.
  markers_.move(marker, frequency_hz, traces_.marker_trace());
  refresh_markers();
}

void AnalyzerWindow::delete_marker(int marker) {
  markers_.remove(marker);
  refresh_markers();
}

void AnalyzerWindow::clear_markers() {
  markers_.clear();
  refresh_markers();
}

bool AnalyzerWindow::search(analysis::MarkerSearch kind) {
  const analysis::Spectrum* trace = traces_.marker_trace();
  const bool include_flagged = marker_panel_->include_flagged_box()->isChecked();
  // When the search fails, the most specific reason is chosen: no trace at all; every point
  // flagged while flagged points are excluded; no zero crossing of X for a resonance search;
  // otherwise a generic line. all_flagged requires at least one point, because all_of is true on
  // an empty range.
  if (!markers_.search(kind, trace, include_flagged)) {
    const bool all_flagged =
        trace && !include_flagged && !trace->points.empty() &&
        std::all_of(trace->points.begin(), trace->points.end(),
                    [](const analysis::SpectrumPoint& p) { return p.flags != 0; });
    show_status(!trace        ? "No trace to search yet."
                : all_flagged ? "Every point of " + traces_.marker_trace_name() +
                                    " is flagged; tick \"include flagged\" to search them."
                : kind == analysis::MarkerSearch::resonance
                    ? "No resonance: X does not cross zero on " + traces_.marker_trace_name() + "."
                    : "Nothing found.");
    return false;
  }
  refresh_markers();
  return true;
}

// --- memories ---------------------------------------------------------------------------

void AnalyzerWindow::refresh_memories() {
  memory_panel_->show_traces(traces_);
  refresh_now();
}

bool AnalyzerWindow::add_memory(const QString& name, analysis::Spectrum spectrum,
                                const QString& model) {
  // A refused add is reported as the memory limit, and nothing is redrawn.
  if (!traces_.add(name, std::move(spectrum), model)) {
    show_error(QString("At most %1 memory traces; delete one first.").arg(TraceSet::max_memories),
               false);
    return false;
  }
  refresh_memories();
  return true;
}

bool AnalyzerWindow::store_live(const QString& name) {
  if (traces_.live().points.empty()) {
    show_status("Nothing measured yet to store.");
    return false;
  }
  // An empty name is replaced by the trace set's next generated memory name.
  return add_memory(name.isEmpty() ? traces_.next_memory_name() : name, traces_.live());
}

analysis::Spectrum AnalyzerWindow::analysed_trace() const {
  // A selected memory is used only if its index is still in range and its model text is empty,
  // that is, it is a measured memory rather than a model. Otherwise the marker trace is used, or
  // an empty spectrum when there is none.
  if (const auto chosen = memory_panel_->selected(); chosen &&
                                                     *chosen < traces_.memories().size() &&
                                                     traces_.memories()[*chosen].model.isEmpty()) {
    return traces_.memories()[*chosen].spectrum;
  }
  const analysis::Spectrum* trace = traces_.marker_trace();
  return trace ? *trace : analysis::Spectrum{};
}

analysis::Spectrum AnalyzerWindow::repeated_run() const {
  // Preference order: a selected measured memory with at least one pass; then the passes collected
  // in run_rows_ during the last run; then whatever analysed_trace picks.
  if (const auto chosen = memory_panel_->selected(); chosen &&
                                                     *chosen < traces_.memories().size() &&
                                                     traces_.memories()[*chosen].model.isEmpty()) {
    const analysis::Spectrum& memory = traces_.memories()[*chosen].spectrum;
    if (analysis::pass_count(memory) > 0) return memory;
  }
  if (!run_rows_.points.empty()) return run_rows_;
  return analysed_trace();
}

bool AnalyzerWindow::add_model(const QString& expression) {
  // Over the span of what is measured, else over the plan; densely enough for any view.
  instrument::SweepSegment span =
      plan_panel_->plan().value_or(instrument::default_plan()).segments.front();
  if (const auto plan = plan_panel_->plan()) span.stop_hz = plan->segments.back().stop_hz;
  if (const analysis::Spectrum* trace = traces_.marker_trace(); trace && !trace->points.empty()) {
    span.start_hz = trace->points.front().frequency_hz;
    span.stop_hz = trace->points.back().frequency_hz;
  }
  span.points = std::max(span.points, 401);
  span.spacing = instrument::Spacing::logarithmic;
  analysis::Spectrum spectrum;
  // An expression that model_spectrum cannot read throws; the message is shown and no memory is
  // added.
  try {
    spectrum =
        analysis::model_spectrum(expression.toStdString(), instrument::requested_frequencies(span));
  } catch (const std::exception& e) {
    show_error("The model \"" + expression + "\" cannot be read: " + e.what(), false);
    return false;
  }
  // The expression serves as both name and model text. The non-empty model marks the memory as a
  // model, so analysed_trace and repeated_run pass it over.
  return add_memory(expression, std::move(spectrum), expression);
}

void AnalyzerWindow::set_reference(std::optional<std::size_t> index) {
  // The memory panel and the views are redrawn, since the reference changes what they show.
  traces_.set_reference(index);
  refresh_memories();
}

// --- files ------------------------------------------------------------------------------

bool AnalyzerWindow::save_measurement(const QString& path) {
  const analysis::Spectrum* trace = traces_.marker_trace();
  // With no marker trace, a fixed message takes the place of the writer's error, so one check
  // reports both failures.
  const QString error = trace ? save_measurement_file(path, *trace)
                              : "Nothing to save: measure first or open a file.";
  if (!error.isEmpty()) {
    show_error(error, false);
    return false;
  }
  show_status("Saved " + QFileInfo(path).fileName());
  return true;
}

bool AnalyzerWindow::open_measurement(const QString& path) {
  QString error;
  analysis::Spectrum spectrum = open_measurement_file(path, error);
  if (!error.isEmpty()) {
    show_error(error, false);
    return false;
  }
  if (!add_memory(QFileInfo(path).completeBaseName(), std::move(spectrum))) return false;
  show_status("Opened " + QFileInfo(path).fileName() + " as a memory trace");
  return true;
}

bool AnalyzerWindow::export_touchstone(const QString& path,
                                       const analysis::TouchstoneOptions& options) {
  const analysis::Spectrum* trace = traces_.marker_trace();
  const QString error = trace ? export_touchstone_file(path, *trace, options)
                              : "Nothing to export: measure first or open a file.";
  if (!error.isEmpty()) {
    show_error(error, false);
    return false;
  }
  // The status line appends, in parentheses, whatever left_out_text reports for the trace once its
  // flagged rows are removed. Nothing is appended when that text is empty.
  const std::string left_out = analysis::left_out_text(analysis::without_flagged_rows(*trace));
  show_status("Exported " + QFileInfo(path).fileName() +
              (left_out.empty() ? QString() : " (" + QString::fromStdString(left_out) + ")"));
  return true;
}

void AnalyzerWindow::export_view_asked(const QString& extension) {
  const QSize suggested = default_export_size(tabs_->currentWidget());
  // When size_question_ is set, it answers in place of the dialog. An empty answer cancels the
  // export before any path is asked for.
  const std::optional<QSize> size =
      size_question_ ? size_question_(suggested) : ask_export_size(this, suggested);
  if (!size) return;
  const QString path =
      ask_path(true, "Export view", extension.toUpper() + " image (*." + extension + ")");
  if (path.isEmpty()) return;
  // The extension is appended only when the path does not already end with it, ignoring case. For
  // example, "bode" becomes "bode.png", while "Bode.PNG" stays as typed.
  export_view(path.endsWith("." + extension, Qt::CaseInsensitive) ? path : path + "." + extension,
              *size);
}

bool AnalyzerWindow::export_view(const QString& path, QSize size) {
  const QString error =
      export_view_file(path, tabs_->currentWidget(),
                       QString(title) + " \u2014 " + tabs_->tabText(tabs_->currentIndex()),
                       size.isEmpty() ? default_export_size(tabs_->currentWidget()) : size);
  if (!error.isEmpty()) {
    show_error(error, false);
    return false;
  }
  show_status("Exported " + QFileInfo(path).fileName());
  return true;
}

}  // namespace quelnor::gui::analyzer
