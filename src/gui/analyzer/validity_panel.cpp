// The Validity panel: the linear Kramers-Kronig test on a worker thread, and its result.
#include "gui/analyzer/validity_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "analysis/point_flags.h"
#include "gui/analyzer/plot_widget.h"
#include "util/engineering_format.h"

namespace quelnor::gui::analyzer {

// `data_` is called each time a test starts, so the test reads whatever trace it supplies at that
// moment.
ValidityPanel::ValidityPanel(std::function<analysis::Spectrum()> data, QWidget* parent)
    : QWidget(parent), data_(std::move(data)) {
  // Controls and verdict on the left, the residuals on the right.
  auto* columns = new QHBoxLayout(this);
  auto* layout = new QVBoxLayout;
  // The stretch factors give the controls two fifths of the width and the residual plot three
  // fifths.
  columns->addLayout(layout, 2);
  auto* intro =
      new QLabel("Kramers-Kronig test of the live trace (or the selected measured memory):");
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Fit to:"));
  mode_ = new QComboBox;
  // Each item carries its KkFitMode as an int, and start_test casts it back.
  mode_->addItem("complex", int(analysis::KkFitMode::complex));
  mode_->addItem("real part", int(analysis::KkFitMode::real));
  mode_->addItem("imaginary part", int(analysis::KkFitMode::imaginary));
  row->addWidget(mode_, 1);
  run_ = new QPushButton("Run test");
  row->addWidget(run_);
  layout->addLayout(row);
  verdict_ = new QLabel;
  verdict_->setWordWrap(true);
  layout->addWidget(verdict_);
  details_ = new QLabel;
  details_->setWordWrap(true);
  layout->addWidget(details_);
  layout->addStretch(1);
  residuals_ = new PlotWidget;
  residuals_->setMinimumHeight(180);
  columns->addWidget(residuals_, 3);
  connect(run_, &QPushButton::clicked, this, &ValidityPanel::start_test);
}

ValidityPanel::~ValidityPanel() {
  // Blocks until a running test's thread has ended before the panel is destroyed.
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
}

QString ValidityPanel::verdict_text() const {
  return verdict_->text();
}

// Returns false when a test is already running or there is nothing to test. Otherwise it returns
// true once the worker has started, and the result later reaches finish on the panel's thread.
bool ValidityPanel::start_test() {
  if (worker_) {
    verdict_->setText("A test is already running; wait for it to end.");
    return false;
  }
  // With no data function set, the spectrum is empty and the "nothing to test" message follows.
  const analysis::Spectrum all = data_ ? data_() : analysis::Spectrum{};
  // Flagged rows are left out, as the command line's kk does: a clipped point is no evidence
  // against the circuit.
  const analysis::Spectrum data = analysis::without_flagged_rows(all).kept;
  if (data.points.empty()) {
    // Tells apart an empty trace from one whose rows are all flagged.
    verdict_->setText(all.points.empty()
                          ? "There is nothing to test: measure a spectrum or open a file first."
                          : "Every row is flagged: there is nothing to test.");
    verdict_->setStyleSheet("color: #a00000; font-weight: bold;");
    return false;
  }
  analysis::KkOptions options;
  options.mode = static_cast<analysis::KkFitMode>(mode_->currentData().toInt());
  verdict_->setText(QString("Testing %1 points...").arg(data.points.size()));
  verdict_->setStyleSheet("");
  // The button stays disabled, and worker_ stays non-null as the busy marker, until finish runs.
  run_->setEnabled(false);
  // The worker captures its own copies of the points and options, so it does not touch the panel's
  // widgets. It uses `this` only to post its outcome, which invokeMethod with QueuedConnection
  // delivers to finish on the panel's thread.
  worker_ = QThread::create([this, data, options] {
    Outcome outcome;
    try {
      outcome.result = analysis::lin_kk(data, options);
    } catch (const std::exception& e) {
      // When lin_kk throws, result stays empty and finish shows this text instead.
      outcome.error = QString("The test cannot be made: ") + e.what();
    }
    QMetaObject::invokeMethod(
        this, [this, outcome = std::move(outcome)] { finish(outcome); }, Qt::QueuedConnection);
  });
  // The thread object deletes itself after its run ends, so finish only drops the pointer.
  connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
  worker_->start();
  return true;
}

void ValidityPanel::finish(const Outcome& outcome) {
  // Clearing worker_ lets the next start_test begin a new test.
  if (worker_) worker_->wait();  // its last act was to post this
  worker_ = nullptr;
  run_->setEnabled(true);
  // With no result, the earlier residual plot and result_ stay as they were.
  if (!outcome.result) {
    verdict_->setText(outcome.error);
    verdict_->setStyleSheet("color: #a00000; font-weight: bold;");
    emit test_finished(false);
    return;
  }
  result_ = outcome.result;
  const analysis::KkResult& r = *result_;
  verdict_->setText(QString::fromStdString(r.verdict));
  verdict_->setStyleSheet(r.valid ? "color: #006000; font-weight: bold;"
                                  : "color: #a00000; font-weight: bold;");
  // The limit shown is KkOptions' default, which is the one the test used, since start_test
  // changes only the mode.
  QString details =
      QString(
          "M = %1 RC elements, μ = %2\nlargest residual: real %3, imaginary %4 of |Z|\n"
          "noise estimate: %5 of |Z|; limit ±%6")
          .arg(r.m)
          .arg(r.mu, 0, 'f', 3)
          .arg(QString::fromStdString(util::percent_text(r.max_residual_real)))
          .arg(QString::fromStdString(util::percent_text(r.max_residual_imag)))
          .arg(QString::fromStdString(util::percent_text(r.noise_estimate)))
          .arg(QString::fromStdString(util::percent_text(analysis::KkOptions{}.residual_limit)));
  for (const std::string& note : r.notes) details += "\n" + QString::fromStdString(note);
  for (const std::string& warning : r.warnings)
    details += "\nWarning: " + QString::fromStdString(warning);
  details_->setText(details);

  // Residuals in percent of |Z|, the limit dashed, the failing points joined in red.
  const double limit_percent = analysis::KkOptions{}.residual_limit * 100.0;
  // The curves are built as aggregates: name, colour, pen style, then x, y and frequency_hz
  // (filled below), and two further members left empty.
  PlotCurve real{"real", QColor(0, 90, 200), Qt::SolidLine, {}, {}, {}, {}, {}};
  PlotCurve imag{"imaginary", QColor(200, 60, 0), Qt::SolidLine, {}, {}, {}, {}, {}};
  PlotCurve failing{"failing", QColor(230, 0, 0), Qt::DotLine, {}, {}, {}, {}, {}};
  for (std::size_t i = 0; i < r.frequency_hz.size(); ++i) {
    const double f = r.frequency_hz[i];
    real.x.push_back(f);
    real.y.push_back(r.residual_real[i] * 100.0);
    imag.x.push_back(f);
    imag.y.push_back(r.residual_imag[i] * 100.0);
    // Failing points are matched by exact frequency equality, with a linear search for each point.
    if (std::find(r.failing_frequencies_hz.begin(), r.failing_frequencies_hz.end(), f) !=
        r.failing_frequencies_hz.end()) {
      // The larger residual in magnitude is kept with its sign, and a tie takes the imaginary one:
      // real -0.03 and imaginary 0.01 plot at -3 %.
      const double worst = std::abs(r.residual_real[i]) > std::abs(r.residual_imag[i])
                               ? r.residual_real[i]
                               : r.residual_imag[i];
      failing.x.push_back(f);
      failing.y.push_back(worst * 100.0);
    }
  }
  // frequency_hz mirrors x, since x is the frequency in this plot.
  real.frequency_hz = real.x;
  imag.frequency_hz = imag.x;
  failing.frequency_hz = failing.x;
  PlotPane pane{"residual (% of |Z|)", false, {real, imag}};
  // The dashed ±limit lines run from the first to the last tested frequency, and are left out when
  // no frequency was tested.
  if (!r.frequency_hz.empty()) {
    const double low = r.frequency_hz.front(), high = r.frequency_hz.back();
    pane.curves.push_back({"+limit",
                           QColor(120, 120, 120),
                           Qt::DashLine,
                           {low, high},
                           {limit_percent, limit_percent},
                           {low, high},
                           {},
                           {}});
    pane.curves.push_back({"-limit",
                           QColor(120, 120, 120),
                           Qt::DashLine,
                           {low, high},
                           {-limit_percent, -limit_percent},
                           {low, high},
                           {},
                           {}});
  }
  if (!failing.x.empty()) pane.curves.push_back(failing);
  residuals_->set_data({pane}, "frequency (Hz)", true, true, false);
  emit test_finished(true);
}

}  // namespace quelnor::gui::analyzer
