// The DRT panel: options, the distribution on a worker thread, and its result.
#include "gui/analyzer/drt_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "analysis/pass_fit.h"
#include "analysis/point_flags.h"
#include "gui/analyzer/plot_widget.h"
#include "util/engineering_format.h"

namespace quelnor::gui::analyzer {
namespace {

QString eng(double value, const char* unit, int digits = 4) {
  return QString::fromStdString(util::engineering_text(value, unit, digits));
}

}  // namespace

// The `data` callback is kept and called only when a computation starts; the left column takes 2
// parts of the width and the plot 3.
DrtPanel::DrtPanel(std::function<analysis::Spectrum()> data, QWidget* parent)
    : QWidget(parent), data_(std::move(data)) {
  // Controls and numbers on the left, the distribution on the right.
  auto* columns = new QHBoxLayout(this);
  auto* layout = new QVBoxLayout;
  columns->addLayout(layout, 2);
  auto* intro = new QLabel(
      "Distribution of relaxation times of the live trace (or the selected measured memory): "
      "Z as series terms plus R||C elements spread over time constants tau; flagged rows are "
      "left out.");
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* lambda_row = new QHBoxLayout;
  lambda_row->addWidget(new QLabel("Lambda:"));
  lambda_rule_ = new QComboBox;
  lambda_rule_->addItem("automatic (GCV)");
  lambda_rule_->addItem("typed value");
  lambda_row->addWidget(lambda_rule_, 1);
  lambda_value_ = new QLineEdit("1e-3");
  lambda_value_->setToolTip(
      "The weight of the smoothness penalty, of the problem scaled by the largest |Z|: larger "
      "gives a smoother distribution, smaller sharper peaks and more noise.");
  // The field stays disabled until "typed value" is chosen, and it is only read in that case.
  lambda_value_->setEnabled(false);
  lambda_row->addWidget(lambda_value_, 1);
  layout->addLayout(lambda_row);
  auto* series_row = new QHBoxLayout;
  series_r_ = new QCheckBox("series R");
  series_r_->setChecked(true);
  series_l_ = new QCheckBox("series L");
  series_row->addWidget(series_r_);
  series_row->addWidget(series_l_);
  series_row->addStretch(1);
  run_ = new QPushButton("Compute");
  series_row->addWidget(run_);
  layout->addLayout(series_row);
  message_ = new QLabel;
  message_->setWordWrap(true);
  layout->addWidget(message_);
  details_ = new QLabel;
  details_->setWordWrap(true);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(details_);
  layout->addStretch(1);
  plot_ = new PlotWidget;
  plot_->setMinimumHeight(180);
  columns->addWidget(plot_, 3);
  // Index 1 is "typed value", the same index start_drt tests, so the two combo items must keep
  // this order.
  connect(lambda_rule_, &QComboBox::currentIndexChanged, this,
          [this](int index) { lambda_value_->setEnabled(index == 1); });
  // Enter in the lambda field starts a computation just as the button does, with the same checks.
  connect(lambda_value_, &QLineEdit::returnPressed, this, &DrtPanel::start_drt);
  connect(run_, &QPushButton::clicked, this, &DrtPanel::start_drt);
}

// Waits for a running worker so that the thread, which captured `this` and posts back to it, has
// ended before the panel and its widgets are destroyed.
DrtPanel::~DrtPanel() {
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
}

QString DrtPanel::message() const {
  return message_->text();
}

QString DrtPanel::details_text() const {
  return details_->text();
}

void DrtPanel::show_message(const QString& text, bool error) {
  message_->setText(text);
  // An empty style sheet drops the red bold of an earlier error, so a progress line after a
  // failure looks normal again.
  message_->setStyleSheet(error ? "color: #a00000; font-weight: bold;" : "");
}

// Checks run in order (already busy, then lambda, then data), and each failure shows its reason
// and returns false without starting a thread or changing `result_`.
bool DrtPanel::start_drt() {
  if (worker_) {
    show_message("A computation is already running; wait for it to end.", true);
    return false;
  }
  analysis::DrtOptions options;
  options.series_resistance = series_r_->isChecked();
  options.series_inductance = series_l_->isChecked();
  // With "automatic" chosen, options.lambda keeps whatever DrtOptions sets. The result's
  // lambda_rule later reports which rule was used.
  if (lambda_rule_->currentIndex() == 1) {
    bool ok = false;
    const double lambda = lambda_value_->text().trimmed().toDouble(&ok);
    // `!(lambda > 0)` rejects zero, negatives and NaN, and isfinite rejects infinity. So "0",
    // "-1e-3" and "abc" all land here, while "1e-3" passes.
    if (!ok || !(lambda > 0) || !std::isfinite(lambda)) {
      show_message("The lambda \"" + lambda_value_->text() +
                       "\" is not a positive number; type e.g. 1e-3, or choose automatic.",
                   true);
      return false;
    }
    options.lambda = lambda;
  }
  // An unset callback is treated like an empty trace, so it gets the "nothing to analyse" message
  // rather than a call on an empty std::function.
  const analysis::Spectrum data = data_ ? data_() : analysis::Spectrum{};
  if (data.points.empty()) {
    show_message("There is nothing to analyse: measure a spectrum or open a file first.", true);
    return false;
  }
  show_message(QString("Computing the distribution of %1 points...").arg(data.points.size()),
               false);
  // The button stays disabled until finish() runs on this thread, and `worker_` guards against a
  // second start through Enter.
  run_->setEnabled(false);
  // The lambda holds copies of `data` and `options`, so the computation on the worker thread reads
  // no widget.
  worker_ = QThread::create([this, data, options] {
    Outcome outcome;
    try {
      // Flagged rows are dropped first. The count and its text are recorded even when the analysis
      // later fails, so finish() can always show them.
      analysis::FlaggedRowsLeftOut usable = analysis::without_flagged_rows(data);
      outcome.rows_left_out = usable.rows_left_out;
      outcome.left_out = QString::fromStdString(analysis::left_out_text(usable));
      outcome.passes = analysis::pass_count(usable.kept);
      // A spectrum where every row is flagged becomes an error message rather than a call to the
      // analysis. For example, 40 rows all clipped gives "Every one of the 40 rows is flagged
      // (...)".
      if (usable.kept.points.empty()) {
        outcome.error =
            QString("Every one of the %1 rows is flagged (%2): nothing to analyse.")
                .arg(data.points.size())
                .arg(QString::fromStdString(analysis::flag_counts_text(usable.by_flag)));
      } else {
        outcome.result = analysis::distribution_of_relaxation_times(usable.kept, options);
      }
    } catch (const std::exception& e) {
      // Any std::exception becomes text and `outcome.result` stays empty, which is what finish()
      // treats as failure.
      outcome.error = QString("The distribution cannot be computed: ") + e.what();
    }
    // The outcome is moved into a call queued to the panel's own thread. It is the worker's last
    // act, so finish() always runs after the computation.
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { finish(outcome); }, Qt::QueuedConnection);
  });
  // The QThread object deletes itself once its thread has finished.
  connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
  worker_->start();
  return true;
}

void DrtPanel::finish(const Outcome& outcome) {
  // The queued call can arrive before the thread has fully returned, so it is joined here.
  // Clearing `worker_` afterwards makes busy() false and lets a new start through.
  if (worker_) worker_->wait();  // its last act was to post this
  worker_ = nullptr;
  run_->setEnabled(true);
  // The count of left-out rows is updated even on failure, while `result_` keeps the previous
  // successful result.
  rows_left_out_ = outcome.rows_left_out;
  if (!outcome.result) {
    show_message(outcome.error, true);
    emit drt_finished(false);
    return;
  }
  result_ = outcome.result;
  const analysis::DrtResult& r = *result_;
  QString notes;
  if (!outcome.left_out.isEmpty()) notes += outcome.left_out + ". ";
  // Only a trace with more than one pass gets this note.
  if (outcome.passes > 1)
    notes += QString("The data hold %1 passes of a repeated run, taken together as one spectrum.")
                 .arg(outcome.passes);
  // For example, 2 peaks and one left-out note give "2 peaks. 3 flagged rows left out (3
  // clipped)." The trailing space after the notes is removed by trimmed(), and with no notes the
  // result is "1 peak.".
  show_message(QString("%1 peak%2. %3")
                   .arg(r.peaks.size())
                   .arg(r.peaks.size() == 1 ? "" : "s")
                   .arg(notes)
                   .trimmed(),
               false);

  // Any rule name other than "gcv" is shown as "typed".
  QString details = QString("lambda = %1 (%2)\n")
                        .arg(r.lambda, 0, 'g', 3)
                        .arg(r.lambda_rule == "gcv" ? "generalised cross-validation" : "typed");
  // A series term appears when its box is checked, or when the result carries a nonzero value for
  // it anyway.
  if (series_r_->isChecked() || r.series_resistance_ohm != 0.0)
    details += "series R = " + eng(r.series_resistance_ohm, "Ohm") + "\n";
  if (series_l_->isChecked() || r.series_inductance_h != 0.0)
    details += "series L = " + eng(r.series_inductance_h, "H") + "\n";
  details += "polarisation (total area) = " + eng(r.polarisation_ohm, "Ohm") + "\n";
  details += "residual of the reconstruction: " +
             QString::fromStdString(util::percent_text(r.rms_relative_residual)) +
             " rms (of |Z|)\n";
  // Peaks are numbered from 1 in the order the result lists them.
  for (std::size_t i = 0; i < r.peaks.size(); ++i) {
    const analysis::DrtPeak& p = r.peaks[i];
    details += QString("peak %1: tau %2 (%3), area %4\n")
                   .arg(i + 1)
                   .arg(eng(p.tau_s, "s", 3), eng(p.frequency_hz, "Hz", 3), eng(p.area_ohm, "Ohm"));
  }
  // The analysis words its advice for the command line; here lambda is typed in the panel.
  for (const std::string& warning : r.warnings)
    details +=
        "Warning: " + QString::fromStdString(warning).replace("try --lambda", "type a lambda") +
        "\n";
  // Trimming removes the newline that ends the last line.
  details_->setText(details.trimmed());

  // gamma against tau; a click reads the frequency 1 / (2 pi tau) of the nearest point.
  PlotCurve gamma{"gamma", QColor(0, 90, 200), Qt::SolidLine, r.tau_s, r.gamma_ohm, {}, {}, {}};
  // Each tau gets its frequency for the click readout; for example, tau = 1 ms gives 1 / (2 pi
  // 0.001) ≈ 159.15 Hz.
  for (double tau : r.tau_s) gamma.frequency_hz.push_back(1.0 / (2.0 * M_PI * tau));
  plot_->set_data({PlotPane{"gamma (Ohm)", false, {gamma}}}, "tau (s)", true, false, false);
  // The signal is sent only after the labels and plot show the new result.
  emit drt_finished(true);
}

}  // namespace quelnor::gui::analyzer
