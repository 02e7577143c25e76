// The Fit panel: the circuit and start values, a fit on a worker thread, its results.
#include "gui/analyzer/fit_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <stdexcept>

#include "analysis/point_flags.h"
#include "circuit/circuit_elements.h"
#include "gui/analyzer/plot_widget.h"
#include "instrument/sweep_plan.h"
#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::gui::analyzer {

// Built on the worker thread by run_fit and handed whole to finish(). `shown_fit[i]` is the fitted
// impedance at `shown.points[i]`, and `curve` is the fitted circuit on a 401-point sweep.
struct FitPanel::Outcome {
  std::optional<analysis::FitResult> result;
  QString error;
  analysis::Spectrum data;
  // The rows fitted and the masked ones, with the fitted circuit at each: the residuals.
  analysis::Spectrum shown;
  std::vector<std::complex<double>> shown_fit;
  analysis::Spectrum curve;
  QString model;
  int passes = 0;  // of a repeated run, fitted pooled
};

namespace {

// The standard error in the parameter's unit, and relative to its value.
QString error_text(const analysis::FittedParameter& p) {
  // An infinite error prints "not determined" and a NaN prints "unknown"; anything else is shown
  // with 2 digits in the parameter's unit.
  if (std::isinf(p.standard_error)) return "not determined";
  if (std::isnan(p.standard_error)) return "unknown";
  return QString::fromStdString(util::engineering_text(p.standard_error, p.unit, 2));
}
QString relative_error_text(const analysis::FittedParameter& p) {
  // For example, an error of 5 on a value of 100 gives 0.05, shown as a percentage; an error that
  // is not finite gives "-".
  if (!std::isfinite(p.standard_error)) return "-";
  return QString::fromStdString(util::percent_text(p.standard_error / std::fabs(p.value)));
}

// "1.2 kHz–3.4 kHz, 10 kHz–20 kHz"
QString spans_text(const std::vector<analysis::FrequencySpan>& spans) {
  // Spans are listed in the order they were marked, joined by commas.
  QStringList texts;
  for (const analysis::FrequencySpan& s : spans) {
    texts << QString::fromStdString(util::engineering_text(s.low_hz, "Hz", 3) + "–" +
                                    util::engineering_text(s.high_hz, "Hz", 3));
  }
  return texts.join(", ");
}

// `data` without the rows the masked spans hold; raises std::invalid_argument when none is
// left.
analysis::Spectrum unmasked(const analysis::Spectrum& data,
                            const std::vector<analysis::FrequencySpan>& masks) {
  // With no masks the data come back unchanged and masked_spectrum is not called, so this path
  // never throws.
  if (masks.empty()) return data;
  analysis::FrequencyMask mask;
  mask.excluded_spans = masks;
  return analysis::masked_spectrum(data, mask);
}

// Runs on the worker thread: no widget is touched here.
FitPanel::Outcome run_fit(const circuit::CircuitExpression& circuit, const analysis::Spectrum& data,
                          const analysis::Spectrum& shown, analysis::Weighting weighting) {
  // `data` and `shown` are stored before the try, so they are in the outcome even when the fit
  // throws.
  FitPanel::Outcome outcome;
  outcome.data = data;
  outcome.shown = shown;
  outcome.passes = analysis::pass_count(data);
  try {
    analysis::FitOptions options;
    options.weighting = weighting;
    analysis::FitResult fit = analysis::fit_circuit(circuit, data, options);
    std::vector<double> values;
    // Fitted values in parameter order, the order circuit.impedance expects them.
    for (const auto& p : fit.parameters) values.push_back(p.value);
    for (const auto& point : shown.points)
      outcome.shown_fit.push_back(circuit.impedance(point.frequency_hz, values));
    instrument::SweepSegment span;
    // The extremes come from the fitted rows, which are not empty: start_fit refuses an empty kept
    // set, and unmasked throws when nothing is left.
    const auto [lowest, highest] = std::minmax_element(
        data.points.begin(), data.points.end(),
        [](const auto& a, const auto& b) { return a.frequency_hz < b.frequency_hz; });
    span.start_hz = lowest->frequency_hz;
    span.stop_hz = highest->frequency_hz;
    span.points = 401;
    // Log spacing needs both ends positive. For example, 10 Hz to 100 kHz over 401 points gives
    // 100 points per decade across 4 decades, and a 0 Hz end falls back to linear.
    span.spacing = span.start_hz > 0 && span.stop_hz > 0 ? instrument::Spacing::logarithmic
                                                         : instrument::Spacing::linear;
    outcome.curve.metadata = {{"model", "fit of " + circuit.text()}};
    for (double f : instrument::requested_frequencies(span)) {
      analysis::SpectrumPoint point;
      point.frequency_hz = f;
      point.impedance_ohm = circuit.impedance(f, values);
      outcome.curve.points.push_back(point);
    }
    // If the values cannot be written into the expression text, the plain text is used and the fit
    // still counts as a success.
    try {
      outcome.model = QString::fromStdString(circuit.text_with(values));
    } catch (const std::exception&) {
      outcome.model = QString::fromStdString(circuit.text());
    }
    // The result is set last, so an exception anywhere above leaves it empty and finish() reports
    // the error instead.
    outcome.result = std::move(fit);
  } catch (const std::exception& e) {
    outcome.error = QString("The fit failed: ") + e.what();
  }
  return outcome;
}

}  // namespace

// `data` gives the trace for a single fit, and `passes` gives the repeated run for Fit each pass,
// which falls back to `data` when it is unset.
FitPanel::FitPanel(std::function<analysis::Spectrum()> data,
                   std::function<analysis::Spectrum()> passes, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), passes_(std::move(passes)) {
  // Controls and results on the left, the residuals on the right.
  auto* columns = new QHBoxLayout(this);
  auto* layout = new QVBoxLayout;
  columns->addLayout(layout, 3);
  auto* circuit_label = new QLabel("Circuit (named parameters are fitted):");
  circuit_label->setWordWrap(true);
  layout->addWidget(circuit_label);
  circuit_ = new QLineEdit("R0=100+(R1=1k||Q1=(10u,0.9))");
  circuit_->setToolTip(QString::fromStdString(
      circuit::element_summary() +
      "; + series, || parallel.\nName a value to fit it: " + circuit::fit_examples() +
      "; R1=? finds a start from the data, "
      "R1=1k[10,1M] bounds it; R200k stays fixed."));
  layout->addWidget(circuit_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Weighting:"));
  weighting_ = new QComboBox;
  // Each item carries its Weighting as an int, read back through currentData() in start_fit and
  // fit_next_pass, so the text and the order can change freely.
  weighting_->addItem("modulus (1/|Z|)", int(analysis::Weighting::modulus));
  weighting_->addItem("unit", int(analysis::Weighting::unit));
  weighting_->addItem("proportional", int(analysis::Weighting::proportional));
  row->addWidget(weighting_, 1);
  fit_ = new QPushButton("Fit");
  row->addWidget(fit_);
  layout->addLayout(row);

  starts_ = new QTableWidget(0, 3);
  starts_->setHorizontalHeaderLabels({"Parameter", "Start value", "Unit"});
  starts_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  starts_->verticalHeader()->hide();
  starts_->setMaximumHeight(170);
  layout->addWidget(starts_);

  message_ = new QLabel;
  message_->setWordWrap(true);
  layout->addWidget(message_);

  results_ = new QTableWidget(0, 4);
  results_->setHorizontalHeaderLabels({"Parameter", "Value", "± error", "relative"});
  results_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  results_->horizontalHeader()->setStretchLastSection(true);
  results_->verticalHeader()->hide();
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->setMaximumHeight(150);
  layout->addWidget(results_);
  summary_ = new QLabel;
  summary_->setWordWrap(true);
  layout->addWidget(summary_);
  layout->addStretch(1);
  // The residuals over the trend of a repeated run on the right.
  auto* plots = new QVBoxLayout;
  columns->addLayout(plots, 2);
  residuals_ = new PlotWidget;
  residuals_->setMinimumHeight(120);
  plots->addWidget(residuals_, 1);
  // With span marking on, a marked span emits span_marked, which goes to add_mask.
  residuals_->set_span_marking(true);
  auto* mask_row = new QHBoxLayout;
  masks_label_ = new QLabel;
  masks_label_->setWordWrap(true);
  mask_row->addWidget(masks_label_, 1);
  clear_masks_ = new QPushButton("Clear masks");
  clear_masks_->setToolTip("Fit every row again (flagged rows stay left out).");
  mask_row->addWidget(clear_masks_);
  plots->addLayout(mask_row);
  auto* trend_row = new QHBoxLayout;
  fit_passes_ = new QPushButton("Fit each pass");
  fit_passes_->setToolTip(
      "Fits every pass of the repeated run (the selected measured memory, else the last run), "
      "each from the previous pass's values, and plots the chosen value against time.");
  trend_row->addWidget(fit_passes_);
  live_trend_ = new QCheckBox("live");
  live_trend_->setChecked(true);
  live_trend_->setToolTip("Fit each pass of a repeated run as it arrives.");
  trend_row->addWidget(live_trend_);
  trend_row->addWidget(new QLabel("Plot:"));
  trend_parameter_ = new QComboBox;
  trend_row->addWidget(trend_parameter_, 1);
  plots->addLayout(trend_row);
  trend_message_ = new QLabel("On a repeated run, each pass's values plotted against time.");
  trend_message_->setWordWrap(true);
  plots->addWidget(trend_message_);
  trend_plot_ = new PlotWidget;
  trend_plot_->setMinimumHeight(120);
  // plot_trend shows it whenever a trend circuit is set and hides it otherwise.
  trend_plot_->hide();  // until there is a trend: the residuals have the column
  plots->addWidget(trend_plot_, 1);

  // Leaving the field lists the parameters again; list_start_values ignores unchanged text, so
  // start values typed in the table survive.
  connect(circuit_, &QLineEdit::editingFinished, this, &FitPanel::list_start_values);
  connect(circuit_, &QLineEdit::returnPressed, this, &FitPanel::start_fit);
  connect(fit_, &QPushButton::clicked, this, &FitPanel::start_fit);
  connect(fit_passes_, &QPushButton::clicked, this, &FitPanel::fit_each_pass);
  connect(residuals_, &PlotWidget::span_marked, this, &FitPanel::add_mask);
  connect(clear_masks_, &QPushButton::clicked, this, &FitPanel::clear_masks);
  // Choosing another parameter replots the trend from the fits already held, without fitting
  // again.
  connect(trend_parameter_, &QComboBox::currentIndexChanged, this, &FitPanel::plot_trend);
  // Fills the start table for the default circuit and sets the mask hint before the panel is first
  // shown.
  list_start_values();
  show_masks();
}

FitPanel::~FitPanel() {
  // Both workers capture `this` and post back to it, so each one is joined before the panel goes.
  for (QThread* worker : {worker_, trend_worker_}) {
    if (worker) {
      worker->wait();
      delete worker;
    }
  }
}

void FitPanel::set_circuit(const QString& text) {
  // setText emits no editingFinished, so the start values are listed here directly.
  circuit_->setText(text);
  list_start_values();
}

void FitPanel::add_mask(double low_hz, double high_hz) {
  // Spans that are empty, reversed or NaN are dropped, while overlapping or repeated spans are
  // kept as they are.
  if (!(low_hz < high_hz)) return;
  masks_.push_back({low_hz, high_hz});
  show_masks();
}

void FitPanel::clear_masks() {
  masks_.clear();
  show_masks();
}

QString FitPanel::masks_text() const {
  if (masks_.empty()) return "Shift+drag on the residuals to leave a span out of the fit.";
  return "Left out: " + spans_text(masks_);
}

// The hint label, the Clear button and the shaded spans on the residual plot are all redrawn from
// `masks_`, so they always agree.
void FitPanel::show_masks() {
  masks_label_->setText(masks_text());
  clear_masks_->setEnabled(!masks_.empty());
  std::vector<std::pair<double, double>> shaded;
  for (const analysis::FrequencySpan& s : masks_) shaded.emplace_back(s.low_hz, s.high_hz);
  residuals_->set_shaded_spans(std::move(shaded));
}

QString FitPanel::message() const {
  return message_->text();
}

void FitPanel::show_message(const QString& text, bool error) {
  message_->setText(text);
  message_->setStyleSheet(error ? "color: #a00000; font-weight: bold;" : "");
}

void FitPanel::list_start_values() {
  // Leaving the field unchanged keeps the start values edited in the table.
  if (listed_text_ && *listed_text_ == circuit_->text()) return;
  listed_text_ = circuit_->text();
  // Rows are cleared before parsing, so an unreadable circuit leaves the table empty.
  starts_->setRowCount(0);
  try {
    const auto circuit = circuit::CircuitExpression::parse(circuit_->text().toStdString());
    const auto& parameters = circuit.parameters();
    starts_->setRowCount(int(parameters.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const QString name = QString::fromStdString(parameters[i].name);
      auto* label = new QTableWidgetItem(name);
      label->setFlags(label->flags() & ~Qt::ItemIsEditable);
      starts_->setItem(int(i), 0, label);
      // In the grammar's own form ("10u"), which reads back whatever the unit; "?" for a
      // start the fit finds from the data.
      const QString value = QString::fromStdString(
          parameters[i].start
              ? util::exact_si_text(*parameters[i].start, !parameters[i].is_exponent)
              : "?");
      starts_->setItem(int(i), 1, new QTableWidgetItem(value));
      auto* unit = new QTableWidgetItem(QString::fromStdString(parameters[i].unit));
      unit->setFlags(unit->flags() & ~Qt::ItemIsEditable);
      starts_->setItem(int(i), 2, unit);
    }
    // An empty message also clears the red style of an earlier error.
    show_message(parameters.empty()
                     ? "The circuit has no named parameter to fit: name one, e.g. R1=1k."
                     : "",
                 parameters.empty());
  } catch (const std::exception& e) {
    show_message(QString("The circuit cannot be read: ") + e.what(), true);
  }
}

// Parses the text and re-lists the table so its rows match the parameters in order. It then reads
// each start value and writes them into the expression text, which is parsed again. On any failure
// it shows the reason and returns nullopt.
std::optional<circuit::CircuitExpression> FitPanel::circuit_with_starts() {
  std::optional<circuit::CircuitExpression> circuit;
  try {
    circuit = circuit::CircuitExpression::parse(circuit_->text().toStdString());
  } catch (const std::exception& e) {
    show_message(QString("The circuit cannot be read: ") + e.what(), true);
    return std::nullopt;
  }
  if (circuit->parameters().empty()) {
    show_message("The circuit has no named parameter to fit: name one, e.g. R1=1k.", true);
    return std::nullopt;
  }
  list_start_values();  // when the text was changed without leaving the field
  std::vector<std::optional<double>> starts;
  for (int r = 0; r < starts_->rowCount(); ++r) {
    const QString text = starts_->item(r, 1)->text();
    // A "?" is kept as an empty start, so the fit finds that value from the data.
    if (text.trimmed() == "?") {
      starts.emplace_back();  // found from the data
      continue;
    }
    const auto value = util::typed_si_value(text.toStdString());
    // Zero and negatives are rejected along with unreadable text; "4.7k" passes, and "-5" or "0"
    // show this message.
    if (!value || !(*value > 0)) {
      show_message("The start value \"" + text + "\" of " + starts_->item(r, 0)->text() +
                       " is not a positive number; type e.g. 4.7k or 10n, or ? to let the fit "
                       "find one.",
                   true);
      return std::nullopt;
    }
    starts.push_back(*value);
  }
  try {
    // Reparsing makes the returned expression carry the table's starts and not the field's.
    return circuit::CircuitExpression::parse(circuit->text_with(starts));
  } catch (const std::exception& e) {
    show_message(QString("The start values cannot be used: ") + e.what(), true);
    return std::nullopt;
  }
}

// Checks run in order: already busy, circuit and starts, data, flagged rows, masks. Each failure
// shows its reason and returns false without starting a thread.
bool FitPanel::start_fit() {
  if (worker_) {
    show_message("A fit is already running; wait for it to end.", true);
    return false;
  }
  const std::optional<circuit::CircuitExpression> circuit = circuit_with_starts();
  if (!circuit) return false;
  const std::size_t parameter_count = circuit->parameters().size();
  const analysis::Spectrum all = data_ ? data_() : analysis::Spectrum{};
  if (all.points.empty()) {
    show_message("There is nothing to fit: measure a spectrum or open a file first.", true);
    return false;
  }
  // Flagged rows (clipped, uncertain, ...) are left out: one of them pulls the whole fit.
  const analysis::FlaggedRowsLeftOut usable = analysis::without_flagged_rows(all);
  // The message lists the counts per flag, built by flag_counts_text.
  if (usable.kept.points.empty()) {
    show_message(QString("Every row is flagged (%1): there is nothing to fit.")
                     .arg(QString::fromStdString(analysis::flag_counts_text(usable.by_flag))),
                 true);
    return false;
  }
  // The masked spans go with the command line's masking: what the operator saw disturbed.
  analysis::Spectrum data;
  try {
    // invalid_argument here means the masks cover every kept row; its text is capitalised and told
    // to Clear masks.
    data = unmasked(usable.kept, masks_);
  } catch (const std::invalid_argument& e) {
    QString text = e.what();
    text[0] = text[0].toUpper();
    show_message(text + ". Clear masks to fit every row.", true);
    return false;
  }
  const auto weighting = static_cast<analysis::Weighting>(weighting_->currentData().toInt());
  const std::string left_out = analysis::left_out_text(usable);
  left_out_ = QString::fromStdString(left_out);
  // The rows removed by masking alone. For example, 120 kept rows and 100 fitted give "20 rows
  // masked out (1 kHz–2 kHz)".
  if (const std::size_t masked = usable.kept.points.size() - data.points.size(); masked > 0) {
    const QString text = QString("%1 row%2 masked out (%3)")
                             .arg(masked)
                             .arg(masked == 1 ? "" : "s")
                             .arg(spans_text(masks_));
    // A flagged-rows note and a mask note are joined with "; ".
    left_out_ = left_out_.isEmpty() ? text : left_out_ + "; " + text;
  }
  // The joined text is capitalised here because it may start with the text from left_out_text.
  if (!left_out_.isEmpty()) left_out_[0] = left_out_[0].toUpper();
  show_message(QString("Fitting %1 parameters to %2 points%3...")
                   .arg(parameter_count)
                   .arg(data.points.size())
                   .arg(left_out_.isEmpty() ? QString() : "; " + left_out_),
               false);
  fit_->setEnabled(false);
  // The worker gets copies only. `shown` is the flag-free set with the masked rows still in it, so
  // the residual plot also shows the masked spans.
  worker_ = QThread::create([this, expression = *circuit, data, shown = usable.kept, weighting] {
    Outcome outcome = run_fit(expression, data, shown, weighting);
    // Posted back to the panel's thread as the worker's last act.
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { finish(outcome); }, Qt::QueuedConnection);
  });
  connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
  worker_->start();
  return true;
}

void FitPanel::finish(const Outcome& outcome) {
  // The worker is joined before `worker_` is cleared, so start_fit's busy check only passes once
  // the thread is gone.
  if (worker_) worker_->wait();  // its last act was to post this
  worker_ = nullptr;
  fit_->setEnabled(true);
  // On failure, `result_`, the results table and the residual plot keep the previous fit.
  if (!outcome.result) {
    show_message(outcome.error, true);
    emit fit_finished(false);
    return;
  }
  result_ = outcome.result;
  const analysis::FitResult& fit = *result_;
  results_->setRowCount(int(fit.parameters.size()));
  for (std::size_t i = 0; i < fit.parameters.size(); ++i) {
    const auto& p = fit.parameters[i];
    results_->setItem(int(i), 0, new QTableWidgetItem(QString::fromStdString(p.name)));
    // An exponent (no unit) as a plain number: "0.94974", not "949.74 m".
    const QString value = p.unit.empty() ? QString::number(p.value, 'f', 5)
                                         : QString::fromStdString(util::engineering_text(
                                               p.value, p.unit, 5, util::TrailingZeros::kept));
    results_->setItem(int(i), 1, new QTableWidgetItem(value));
    results_->setItem(int(i), 2, new QTableWidgetItem(error_text(p)));
    results_->setItem(int(i), 3, new QTableWidgetItem(relative_error_text(p)));
  }
  QString summary = QString("χ² = %1, RMS relative residual %2%3")
                        .arg(fit.chi_square, 0, 'g', 4)
                        .arg(QString::fromStdString(util::percent_text(fit.rms_relative_residual)))
                        .arg(fit.converged ? "." : ", not converged.");
  for (const std::string& warning : fit.warnings)
    summary += "\nWarning: " + QString::fromStdString(warning);
  summary_->setText(summary);
  // Amber text marks a summary with warnings, and an empty style restores the normal colour.
  summary_->setStyleSheet(fit.warnings.empty() ? "" : "color: #8a5a00;");
  QString fitted = fit.warnings.empty() ? "Fitted." : "Fitted, with warnings below.";
  if (!left_out_.isEmpty()) fitted += " " + left_out_ + ".";
  // Appended only when the fitted data hold more than one pass.
  if (outcome.passes > 1) {
    fitted += QString(
                  " Pooled: the data hold %1 passes of a repeated run, fitted together as one "
                  "spectrum; Fit each pass fits each.")
                  .arg(outcome.passes);
  }
  show_message(fitted, false);

  // Relative residuals (Z - Z_fit) / |Z| in percent against frequency.
  PlotPane pane{"residual (% of |Z|)", false, {}};
  PlotCurve real{"real", QColor(0, 90, 200), Qt::SolidLine, {}, {}, {}, {}, {}};
  PlotCurve imag{"imaginary", QColor(200, 60, 0), Qt::SolidLine, {}, {}, {}, {}, {}};
  // Masked rows too, in their shaded spans: how far off the disturbance lies.
  for (std::size_t i = 0; i < outcome.shown.points.size() && i < outcome.shown_fit.size(); ++i) {
    const auto& point = outcome.shown.points[i];
    const double modulus = std::abs(point.impedance_ohm);
    // Rows with zero or NaN modulus are skipped, since dividing by them gives no usable
    // percentage.
    if (!(modulus > 0)) continue;
    // For example, Z = 100+10j against a fit of 98+11j gives (2-1j)/100.5·100 ≈ 1.99 % real and
    // -0.995 % imaginary.
    const auto residual = (point.impedance_ohm - outcome.shown_fit[i]) / modulus * 100.0;
    for (PlotCurve* c : {&real, &imag}) {
      c->x.push_back(point.frequency_hz);
      c->frequency_hz.push_back(point.frequency_hz);
    }
    real.y.push_back(residual.real());
    imag.y.push_back(residual.imag());
  }
  pane.curves = {real, imag};
  residuals_->set_data({pane}, "frequency (Hz)", true, true, false);
  results_->resizeRowsToContents();
  // Sends the curve named after the circuit text with the model text holding the fitted values,
  // then reports success.
  emit fitted_curve("Fit " + circuit_->text(), outcome.curve, outcome.model);
  emit fit_finished(true);
}

// --- the trend of a repeated run -------------------------------------------------------

QString FitPanel::trend_message() const {
  return trend_message_->text();
}

void FitPanel::show_trend_message(const QString& text, bool error) {
  trend_message_->setText(text);
  trend_message_->setStyleSheet(error ? "color: #a00000; font-weight: bold;" : "");
}

// Starts an empty trend for `circuit`, drops the queue and the failure state, and refills the
// parameter list.
void FitPanel::start_trend(const circuit::CircuitExpression& circuit) {
  // Results still on their way belong to the trend being replaced: fit_next_pass drops them.
  ++generation_;
  pending_.clear();
  trend_.clear();
  passes_skipped_ = 0;
  trend_failed_ = false;
  trend_circuit_ = circuit;
  const QString chosen = trend_parameter_->currentText();
  {
    // Signals are blocked while the list is rebuilt, so plot_trend runs once at the end and not
    // once per added item.
    const QSignalBlocker quiet(trend_parameter_);
    trend_parameter_->clear();
    for (const circuit::Parameter& p : circuit.parameters()) {
      trend_parameter_->addItem(QString::fromStdString(p.name));
    }
    // The parameter chosen before stays chosen if the new circuit still has one of that name;
    // otherwise the first item stays current.
    if (const int again = trend_parameter_->findText(chosen); again >= 0)
      trend_parameter_->setCurrentIndex(again);
  }
  plot_trend();
}

bool FitPanel::fit_each_pass() {
  // Prefers the repeated-run callback and falls back to the single-fit trace.
  const analysis::Spectrum data = passes_ ? passes_() : (data_ ? data_() : analysis::Spectrum{});
  if (analysis::pass_count(data) == 0) {
    show_trend_message(
        "There is no repeated run to follow: set Passes in the plan and run, or open a file "
        "of one.",
        true);
    return false;
  }
  const std::optional<circuit::CircuitExpression> circuit = circuit_with_starts();
  if (!circuit) {
    // circuit_with_starts wrote its reason to the main message line; the same text is copied into
    // the trend line.
    show_trend_message(message(), true);
    return false;
  }
  start_trend(*circuit);
  // A trend not marked live makes pass_measured ignore later passes of a run already going.
  trend_live_ = false;
  for (analysis::Spectrum& part : analysis::split_passes(data)) {
    // Only parts whose first point has a pass number above 0 are queued.
    if (part.points.front().pass > 0) pending_.push_back(std::move(part));
  }
  // If a pass of an older trend is still running, its completion callback calls fit_next_pass,
  // which then takes this queue.
  if (!trend_worker_) fit_next_pass();
  return true;
}

bool FitPanel::pass_measured(const analysis::Spectrum& pass) {
  // Not taken when "live" is off, the pass is empty, or its pass number is 0 or less.
  if (!live_trend_->isChecked() || pass.points.empty() || pass.points.front().pass <= 0)
    return false;
  // After Fit each pass the trend is that data's until the next run starts.
  if (pass.points.front().pass > 1 && trend_circuit_ && !trend_live_) return false;
  // Pass 1 always starts a new trend, and so does any pass when no trend exists. For example,
  // ticking "live" during pass 3 starts a trend at pass 3.
  if (pass.points.front().pass == 1 || !trend_circuit_) {
    // A new run: a new trend, with the circuit and start values as they are now.
    const std::optional<circuit::CircuitExpression> circuit = circuit_with_starts();
    if (!circuit) {
      // The previous run's trend goes: it would read as this run's.
      ++generation_;
      pending_.clear();
      trend_.clear();
      trend_circuit_.reset();
      plot_trend();
      show_trend_message(message(), true);
      return false;
    }
    start_trend(*circuit);
    trend_live_ = true;
  }
  pending_.push_back(pass);
  if (!trend_worker_) fit_next_pass();
  return true;
}

// Passes are fitted one at a time, because each starts from the last successful pass. An empty
// queue or no circuit ends the chain, re-enabling the button and reporting whether any pass
// failed.
void FitPanel::fit_next_pass() {
  if (pending_.empty() || !trend_circuit_) {
    fit_passes_->setEnabled(true);
    emit trend_finished(!trend_failed_);
    return;
  }
  analysis::Spectrum pass = std::move(pending_.front());
  pending_.pop_front();
  fit_passes_->setEnabled(false);
  show_trend_message(QString("Fitting pass %1...").arg(pass.points.front().pass), false);
  std::optional<analysis::PassFit> previous;
  // Failed passes add nothing to `trend_`, so the next pass starts from the last good one.
  if (!trend_.empty()) previous = trend_.back();
  analysis::PassFitOptions options;
  options.fit.weighting = static_cast<analysis::Weighting>(weighting_->currentData().toInt());
  // The circuit, masks and generation are copied when the pass starts, so edits made while it runs
  // apply only to later passes.
  trend_worker_ = QThread::create([this, circuit = *trend_circuit_, pass = std::move(pass),
                                   previous, options, masks = masks_, generation = generation_] {
    std::optional<analysis::PassFit> row;
    QString error;
    const int number = pass.points.front().pass;
    // Flagged rows are left out, as the command line does; a pass of nothing else is skipped.
    const analysis::FlaggedRowsLeftOut usable = analysis::without_flagged_rows(pass);
    // A pass where every row is flagged is skipped without a fit, and finish_pass counts it as
    // failed.
    if (usable.kept.points.empty()) {
      error = QString("pass %1 skipped: every row is flagged").arg(number);
    } else {
      try {
        // unmasked may throw when the masks cover the whole pass; that text becomes the pass's
        // error.
        row = analysis::fit_pass(circuit, unmasked(usable.kept, masks),
                                 previous ? &*previous : nullptr, options);
      } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
      }
    }
    QMetaObject::invokeMethod(
        this,
        [this, row = std::move(row), error, generation] {
          if (trend_worker_) trend_worker_->wait();  // its last act was to post this
          trend_worker_ = nullptr;
          // A result from a replaced trend is dropped, but the chain still moves on to whatever
          // queue is current.
          if (generation == generation_) finish_pass(row, error);
          fit_next_pass();
        },
        Qt::QueuedConnection);
  });
  connect(trend_worker_, &QThread::finished, trend_worker_, &QObject::deleteLater);
  trend_worker_->start();
}

// The counts are recomputed over the whole trend each time. For example: "3 passes fitted, 1 with
// the global search, 1 failed. Last problem: pass 4 skipped: every row is flagged."
void FitPanel::finish_pass(std::optional<analysis::PassFit> row, const QString& error) {
  if (row) {
    trend_.push_back(std::move(*row));
  } else {
    ++passes_skipped_;
    // The failure flag stays set until start_trend clears it, and trend_finished reports it at the
    // end of the queue.
    trend_failed_ = true;
  }
  int searched = 0, unconverged = 0;
  for (const analysis::PassFit& r : trend_) {
    searched += r.searched;
    unconverged += !r.fit.converged;
  }
  QString text = QString("%1 pass%2 fitted, %3 with the global search")
                     .arg(trend_.size())
                     .arg(trend_.size() == 1 ? "" : "es")
                     .arg(searched);
  if (unconverged > 0) text += QString(", %1 not converged").arg(unconverged);
  if (passes_skipped_ > 0) text += QString(", %1 failed").arg(passes_skipped_);
  text += ".";
  if (!error.isEmpty()) text += " Last problem: " + error + ".";
  // The line is shown as an error only when this latest pass failed, even if earlier ones did.
  show_trend_message(text, !error.isEmpty());
  plot_trend();
}

void FitPanel::plot_trend() {
  // The plot is visible exactly when a trend circuit exists.
  trend_plot_->setVisible(trend_circuit_.has_value());
  const int index = trend_parameter_->currentIndex();
  if (!trend_circuit_ || index < 0 ||
      index >= static_cast<int>(trend_circuit_->parameters().size())) {
    trend_plot_->set_data({}, "time (s)", false, false, false);
    return;
  }
  const circuit::Parameter& parameter = trend_circuit_->parameters()[std::size_t(index)];
  // The value with its standard error as a bar, against the time each pass's sweep started.
  PlotCurve curve{QString::fromStdString(parameter.name),
                  QColor(0, 90, 200),
                  Qt::SolidLine,
                  {},
                  {},
                  {},
                  {},
                  {}};
  for (const analysis::PassFit& row : trend_) {
    // A fit with fewer parameters than the chosen index is left out of the curve.
    if (std::size_t(index) >= row.fit.parameters.size()) continue;
    const analysis::FittedParameter& p = row.fit.parameters[std::size_t(index)];
    curve.x.push_back(row.time_s);
    curve.y.push_back(p.value);
    // An infinite or NaN error gives NaN bar ends, so that point is drawn without a bar.
    const bool bar = std::isfinite(p.standard_error);
    curve.y_low.push_back(bar ? p.value - p.standard_error : std::nan(""));
    curve.y_high.push_back(bar ? p.value + p.standard_error : std::nan(""));
  }
  curve.dots = true;
  // For example, "R1 (Ohm)" for a resistance, and just the name for an exponent with no unit.
  const QString label =
      parameter.unit.empty()
          ? curve.name
          : QString("%1 (%2)").arg(curve.name, QString::fromStdString(parameter.unit));
  trend_plot_->set_data({PlotPane{label, false, {curve}}}, "time (s)", false, false, false);
}

}  // namespace quelnor::gui::analyzer
