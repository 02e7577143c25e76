// The analyzer window: construction, runs and calibrations through the run controller, the
// calibration in force, remembered settings and handing the board to the classic window.
#include "gui/analyzer/analyzer_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

#include "gui/analyzer/analyzer_settings.h"
#include "gui/analyzer/fit_panel.h"
#include "gui/analyzer/kept_calibration.h"
#include "gui/analyzer/plan_panel.h"
#include "gui/analyzer/warning_lines.h"
#include "instrument/calibration_coverage.h"
#include "instrument/calibration_summary.h"
#include "instrument/reference_impedance.h"
#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::gui::analyzer {

namespace {

// A 40 ms single-shot refresh limits redraws during a sweep to about 25 per second, however fast
// points arrive.
constexpr int refresh_interval_ms = 40;

long long now_unix_s() {
  return QDateTime::currentSecsSinceEpoch();
}

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

AnalyzerWindow::AnalyzerWindow(std::unique_ptr<EngineSource> source, const QString& settings_path,
                               QWidget* parent)
    : QMainWindow(parent), source_(std::move(source)) {
  setWindowTitle(QString(title) + " \u2014 " + text(source_->description()));
  // The controller holds a reference to *source_, so it must be deleted before source_ is reset.
  // The destructor and switch_to_classic both do so.
  runs_ = new RunController(*source_, this);
  connect(runs_, &RunController::state_changed, this, &AnalyzerWindow::on_state);
  connect(runs_, &RunController::pass_started, this, &AnalyzerWindow::on_pass);
  connect(runs_, &RunController::point_measured, this, &AnalyzerWindow::on_point);
  connect(runs_, &RunController::combinations_measured, this, &AnalyzerWindow::schedule_refresh);
  connect(runs_, &RunController::measurement_finished, this, &AnalyzerWindow::on_measured);
  connect(runs_, &RunController::calibration_finished, this, &AnalyzerWindow::on_calibrated);
  connect(runs_, &RunController::run_failed, this, &AnalyzerWindow::on_failed);
  refresh_timer_ = new QTimer(this);
  refresh_timer_->setSingleShot(true);
  refresh_timer_->setInterval(refresh_interval_ms);
  connect(refresh_timer_, &QTimer::timeout, this, &AnalyzerWindow::refresh_now);
  // The layout, menus and panel connections must exist before restore_settings fills the panels.
  build_layout();
  build_menus();
  connect_panels();
  restore_settings(settings_path);
}

AnalyzerWindow::~AnalyzerWindow() {
  delete runs_;  // stops and waits for a run before the source goes
  runs_ = nullptr;
}

void AnalyzerWindow::restore_settings(const QString& settings_path) {
  // An empty path uses the platform's native store under the organisation and application names.
  // Any other path is read and written as an INI file.
  settings_ = settings_path.isEmpty()
                  ? std::make_unique<QSettings>("Quelnor", "quelnor-analyzer")
                  : std::make_unique<QSettings>(settings_path, QSettings::IniFormat);
  AnalyzerState state = load_analyzer_state(*settings_, settings_note_);
  // A default size, which saved geometry then replaces when there is any.
  resize(1280, 820);
  if (!state.geometry.isEmpty()) restoreGeometry(state.geometry);
  plan_panel_->set_plan(state.plan);
  plan_panel_->set_repeat(state.repeat);
  set_view_settings(state.view);
  // Each saved frequency becomes a marker again, in the order stored; every add refreshes the
  // markers.
  for (double f : state.marker_frequencies_hz) add_marker(f);
  // The calibration is restored before refresh_calibration below, so the panel summarises the
  // restored one. Restore problems are added to settings_note_ and the status line is set from it
  // first. refresh_calibration and refresh_memories run only afterwards.
  restore_calibration(state);
  tabs_->setCurrentIndex(state.view_tab);
  if (!settings_note_.isEmpty()) show_status(settings_note_);
  refresh_calibration();
  refresh_memories();
}

void AnalyzerWindow::restore_calibration(const AnalyzerState& state) {
  const auto note = [this](const QString& text) {
    // Appends each message to settings_note_, separated by a single space.
    settings_note_ += (settings_note_.isEmpty() ? "" : " ") + text;
  };
  // The copy of the calibration last in force; without one, the file it came from (as
  // settings written before the copy was kept name it).
  const KeptCalibration kept = read_kept_calibration(state.plan.feedback_resistor_ohm);
  // Once a kept copy is found, the file named in the settings is never loaded. A usable copy is
  // restored together with the stored file name and saved flag. An unusable one becomes
  // calibration_note_, which refresh_calibration lists among the warnings.
  if (kept.found) {
    if (kept.set) {
      source_->analyzer().restore_calibration(*kept.set, state.calibration_file.toStdString(),
                                              state.calibration_saved);
    } else {
      calibration_note_ = kept.note;
      note(kept.note);
    }
    return;
  }
  // Without a kept copy, the stored file is loaded and then kept at once, so the next start finds
  // a kept copy.
  if (state.calibration_file.isEmpty()) return;
  try {
    source_->analyzer().load_calibration(state.calibration_file.toStdString());
    keep_calibration_in_force();
  } catch (const std::exception& e) {
    note(QString("The last calibration could not be loaded: ") + e.what());
  }
}

QString AnalyzerWindow::ask_path(bool save, const QString& caption, const QString& filter) {
  // path_question_, when set, answers in place of the file dialogs.
  if (path_question_) return path_question_(save, caption, filter);
  return save ? QFileDialog::getSaveFileName(this, caption, {}, filter)
              : QFileDialog::getOpenFileName(this, caption, {}, filter);
}

// --- runs -------------------------------------------------------------------------------

bool AnalyzerWindow::running() const {
  return runs_ != nullptr && runs_->busy();
}

RunController::State AnalyzerWindow::run_state() const {
  return runs_ != nullptr ? runs_->state() : RunController::State::idle;
}

std::optional<instrument::SweepPlan> AnalyzerWindow::plan_or_error() {
  // While a run is busy this refuses without a message; the run controls are disabled then anyway.
  if (running()) return std::nullopt;
  // source_ is null only after switch_to_classic has released the board.
  if (!source_) {
    show_error("The board was handed to the classic window; open the analyzer again.", false);
    return std::nullopt;
  }
  auto plan = plan_panel_->plan();
  if (!plan) show_error(plan_panel_->plan_error(), false);
  return plan;
}

bool AnalyzerWindow::run_single() {
  const auto plan = plan_or_error();
  if (!plan) return false;
  error_bar_->hide();
  // The live trace is started afresh before the controller begins. A single run takes the repeat
  // settings; a continuous run passes default ones and the continuous flag.
  traces_.begin_run();
  return runs_->measure(*plan, plan_panel_->repeat(), false);
}

bool AnalyzerWindow::run_continuous() {
  const auto plan = plan_or_error();
  if (!plan) return false;
  error_bar_->hide();
  traces_.begin_run();
  return runs_->measure(*plan, {}, true);
}

instrument::ReferenceProposal AnalyzerWindow::proposed_reference() {
  if (!source_) return {};
  try {
    return instrument::propose_reference(
        instrument::calibration_coverage(source_->analyzer().calibration(),
                                         plan_panel_->plan().value_or(instrument::default_plan())));
  } catch (const std::exception&) {
    return {};  // a plan that cannot run: the take says why
  }
}

void AnalyzerWindow::ask_calibration() {
  const instrument::ReferenceProposal proposal = proposed_reference();
  QString prompt =
      "Connect the reference resistor in place of the device, enter its value (e.g. 10k)\n"
      "or a circuit (e.g. R100k||C22p), or \"open\" with nothing connected (this measures the\n"
      "DC level low frequencies need), and press OK to measure it over the plan.";
  // A proposal with a reference shows both value and reason. A bare reason is shown alone,
  // capitalised as a sentence; the emptiness check makes why[0] valid.
  if (!proposal.reference.empty()) {
    prompt +=
        "\n\nProposed: " + text(proposal.reference) + ", which " + text(proposal.reason) + ".";
  } else if (!proposal.reason.empty()) {
    QString why = text(proposal.reason);
    why[0] = why[0].toUpper();
    prompt += "\n\n" + why + ".";
  }
  std::optional<QString> typed;
  if (reference_question_) {
    typed = reference_question_(prompt, text(proposal.reference));
  } else {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, "Take calibration", prompt,
                                                 QLineEdit::Normal, text(proposal.reference), &ok);
    // typed stays empty when the dialog is cancelled, so nothing further happens.
    if (ok) typed = answer;
  }
  if (!typed) return;
  const std::optional<std::string> reference =
      instrument::reference_from_text(typed->toStdString());
  if (!reference) {
    show_error("\"" + *typed +
                   "\" is not a reference; type a resistance (e.g. 10k), a circuit (e.g. "
                   "R100k||C22p) or open.",
               false);
    return;
  }
  take_calibration(*reference);
}

bool AnalyzerWindow::take_calibration(double reference_ohm) {
  // The reference as a circuit expression with an SI prefix: "R15k", "R2.2M".
  return take_calibration("R" + util::exact_si_text(reference_ohm));
}

bool AnalyzerWindow::take_calibration(const std::string& reference) {
  const auto plan = plan_or_error();
  if (!plan) return false;
  error_bar_->hide();
  // If the controller refuses, the status line is left as it was.
  if (!runs_->calibrate(*plan, reference)) return false;
  show_status("Calibrating against " + text(reference));
  return true;
}

void AnalyzerWindow::stop() {
  if (!running()) return;
  runs_->stop();
}

void AnalyzerWindow::on_state(RunController::State state) {
  // Stop stays disabled while stopping, so a stop cannot be requested twice.
  const bool busy = runs_->busy();
  single_->setEnabled(!busy);
  continuous_button_->setEnabled(!busy);
  stop_->setEnabled(busy && state != RunController::State::stopping);
  plan_panel_->setEnabled(!busy);
  reconnect_->setEnabled(!busy);
  if (state == RunController::State::stopping) show_status("Stopping before the next point");
  refresh_now();
}

void AnalyzerWindow::on_pass(int pass) {
  // The live trace holds the pass just completed: kept with the run, and fitted for the
  // Fit panel's trend.
  if (pass == 1) run_rows_ = analysis::Spectrum{};
  if (pass > 1) take_pass(traces_.live());
  traces_.begin_run();
  // The pass number is shown when repeating or past the first pass; a plain single run just says
  // "Measuring".
  show_status(runs_->repeating() || pass > 1 ? QString("Measuring, pass %1").arg(pass)
                                             : "Measuring");
  refresh_now();
}

void AnalyzerWindow::take_pass(const analysis::Spectrum& pass) {
  // Empty passes are skipped, as are passes whose first point carries no positive pass number.
  // Only the first point is checked.
  if (pass.points.empty() || pass.points.front().pass <= 0) return;
  // The first stored pass supplies the metadata of the collected rows.
  if (run_rows_.points.empty()) run_rows_.metadata = pass.metadata;
  run_rows_.points.insert(run_rows_.points.end(), pass.points.begin(), pass.points.end());
  fit_panel_->pass_measured(pass);
}

// Each point is only kept here; the progress bar and the views follow at the next refresh
// tick, so a fast sweep never makes the window repaint once per point.
void AnalyzerWindow::on_point(const analysis::SpectrumPoint& point) {
  traces_.live().points.push_back(point);
  schedule_refresh();
}

void AnalyzerWindow::refresh_progress() {
  // Nothing is shown until the controller reports a positive total.
  if (!runs_ || runs_->points_total() <= 0) return;
  const bool calibrating = runs_->state() == RunController::State::calibrating;
  progress_->setMaximum(runs_->points_total());
  progress_->setValue(runs_->points_done());
  // The estimate is elapsed time per completed point times the points left. For example, 50 of 200
  // points done in 10 s gives 0.2 s × 150 = 30 s, shown as "30 s". Estimates under 10 s get one
  // decimal. During a calibration the counts are combinations.
  const int left = runs_->points_total() - runs_->points_done();
  const double left_s =
      runs_->points_done() > 0 ? runs_->elapsed_s() / runs_->points_done() * left : 0.0;
  progress_->setFormat(
      QString(calibrating ? "%v / %m combinations, %1 s left" : "%v / %m points, %1 s left")
          .arg(left_s, 0, 'f', left_s < 10 ? 1 : 0));
}

void AnalyzerWindow::on_measured(const analysis::Spectrum& spectrum) {
  analysis::Spectrum live = spectrum;
  live.metadata.emplace_back("measured_at",
                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString());
  // A file is read long after: the calibration's time as a date, never "3 min ago".
  const instrument::CalibrationSet calibration = source_->analyzer().calibration();
  live.metadata.emplace_back("calibration", instrument::calibration_record(calibration));
  // The calibration time is recorded only when the engine reports one.
  if (const std::string taken = instrument::calibration_taken_utc(calibration); !taken.empty())
    live.metadata.emplace_back("calibration_taken_at", taken);
  const instrument::CalibrationStatus status =
      source_->analyzer().calibration_status(runs_->plan(), now_unix_s());
  // The window's plain words about the calibration first, then the engine's own.
  std::vector<std::string> warnings = instrument::calibration_warning_sentences(status);
  warnings.insert(warnings.end(), live.warnings.begin(), live.warnings.end());
  live.warnings = std::move(warnings);
  traces_.live() = std::move(live);
  // A partial (stopped) spectrum is not stored as a pass.
  if (!spectrum.partial) take_pass(traces_.live());
  // The run is ended only once the controller is idle; a continuous run keeps its live trace
  // going.
  if (!runs_->busy()) traces_.end_run(false);
  refresh_now();
  if (runs_->busy()) return;  // a continuous run goes on with its next pass
  QString status_line = spectrum.partial
                            ? QString("Stopped after %1 points").arg(spectrum.points.size())
                            : QString("Done: %1 points in %2 s")
                                  .arg(spectrum.points.size())
                                  .arg(runs_->elapsed_s(), 0, 'f', 1);
  // Rows the signal chain could not measure well are said in words, not only in the table.
  int clipped = 0, low_signal = 0;
  // A point flagged both clipped and low in signal counts in both totals.
  for (const analysis::SpectrumPoint& p : spectrum.points) {
    clipped += (p.flags & analysis::point_flag::clipped) != 0;
    low_signal += (p.flags & analysis::point_flag::low_signal) != 0;
  }
  if (clipped > 0)
    status_line += QString("; %1 points clipped (use a smaller feedback resistor)").arg(clipped);
  if (low_signal > 0)
    status_line +=
        QString("; %1 points with too little signal (a larger feedback resistor)").arg(low_signal);
  QStringList said;
  for (const std::string& w : distinct_warnings(spectrum.warnings)) said << text(w);
  // The distinct warnings go only into the tooltip, below the status line.
  show_status(status_line, said.isEmpty() ? status_line : status_line + "\n\n" + said.join("\n"));
  // Emitted only once the run is over, not after each continuous pass.
  emit run_ended();
}

void AnalyzerWindow::on_calibrated(const instrument::CalibrationReport& report) {
  refresh_progress();
  if (report.cancelled) {
    show_status("Calibration stopped; the previous calibration stays in force.");
  } else {
    // Counted in the status, each combination with its reason in the tooltip.
    QStringList kept, skipped;
    for (const instrument::CombinationNote& k : report.kept) kept << text(instrument::kept_text(k));
    for (const instrument::CombinationNote& s : report.skipped)
      skipped << text(instrument::skipped_text(s));
    // For example, 5 kept and 3 skipped give "5 of 8 range/PGA combinations kept."
    QString line = QString("Calibration taken. %1 of %2 range/PGA combinations kept.")
                       .arg(kept.size())
                       .arg(kept.size() + skipped.size());
    if (kept.isEmpty()) {
      line += " No combination had a usable signal; the previous calibration stays in force.";
    } else if (report.started_new) {
      line += " It starts a new calibration: the previous one " + text(report.why_new) + ".";
    }
    show_status(line,
                line + "\n\nKept:\n" + kept.join("\n") + "\n\nSkipped:\n" + skipped.join("\n"));
  }
  // Only a calibration that actually changed is kept and saved with the plan. A cancelled or
  // fruitless one leaves the stored copy alone.
  if (report.changed()) {
    keep_calibration_in_force();
    // The plan it was taken with too, so that a program killed before its window closed
    // starts again on the plan its kept calibration fits.
    save_settings();
  }
  refresh_calibration();
  emit run_ended();
}

void AnalyzerWindow::on_failed(const QString& message) {
  // end_run(true) lets keeps_previous_run decide which status line follows.
  traces_.end_run(true);
  refresh_now();
  show_error(message, true);
  show_status(traces_.keeps_previous_run()
                  ? "The run ended with an error; the previous run's trace is kept"
                  : "The run ended with an error");
  emit run_ended();
}

void AnalyzerWindow::reconnect() {
  if (running() || !source_) return;
  try {
    source_->reconnect();
    // The failure is acknowledged only after reconnect returns. If it throws, the error bar offers
    // reconnecting again.
    runs_->acknowledge_failure();
    error_bar_->hide();
    show_status("Reconnected to " + text(source_->description()));
  } catch (const std::exception& e) {
    show_error(QString("Reconnecting failed: ") + e.what(), true);
  }
}

void AnalyzerWindow::show_error(const QString& message, bool offer_reconnect) {
  error_label_->setText(message);
  // The reconnect button is visible only for errors that offer it.
  reconnect_->setVisible(offer_reconnect);
  error_bar_->show();
}

void AnalyzerWindow::show_status(const QString& line, const QString& tooltip) {
  status_->setText(line);
  status_->setToolTip(tooltip.isEmpty() ? line : tooltip);
}

QString AnalyzerWindow::status_text() const {
  return status_->text();
}

QString AnalyzerWindow::status_tooltip() const {
  return status_->toolTip();
}

// --- calibration and settings -----------------------------------------------------------

bool AnalyzerWindow::load_calibration(const QString& path) {
  try {
    if (!source_) throw std::runtime_error("The board was handed to the classic window.");
    // A false answer (cancelled, or a save that failed or had no path) aborts the load, leaving
    // the calibration in force untouched.
    if (!settle_unsaved_calibration("Loading " + QFileInfo(path).fileName() +
                                    " replaces the calibration in force"))
      return false;
    source_->analyzer().load_calibration(path.toStdString());
  } catch (const std::exception& e) {
    show_error(e.what(), false);
    return false;
  }
  // Reached only after a successful load: the new calibration is kept and its origin recorded.
  keep_calibration_in_force();
  refresh_calibration();
  return true;
}

bool AnalyzerWindow::save_calibration(const QString& path) {
  try {
    if (!source_) throw std::runtime_error("The board was handed to the classic window.");
    source_->analyzer().save_calibration(path.toStdString());
  } catch (const std::exception& e) {
    show_error(e.what(), false);
    return false;
  }
  // After a save, the status now names the new file as saved, so the kept origin is rewritten to
  // match.
  keep_calibration_in_force();
  refresh_calibration();
  return true;
}

void AnalyzerWindow::keep_calibration_in_force() {
  if (!source_) return;
  instrument::Analyzer& analyzer = source_->analyzer();
  // The status is read first for the file and saved flag. Any exception from keeping goes into
  // calibration_note_, which refresh_calibration shows; success clears the note.
  const instrument::CalibrationStatus status = analyzer.calibration_status(
      plan_panel_->plan().value_or(instrument::default_plan()), now_unix_s());
  try {
    keep_calibration(analyzer.calibration());
    save_calibration_origin(*settings_, text(status.file), status.saved);
    calibration_note_.clear();
  } catch (const std::exception& e) {
    calibration_note_ =
        QString("The calibration in force could not be kept for the next start: ") + e.what();
  }
}

bool AnalyzerWindow::settle_unsaved_calibration(const QString& action, const QString& ending) {
  instrument::Analyzer& analyzer = source_->analyzer();
  const instrument::CalibrationStatus status = analyzer.calibration_status(
      plan_panel_->plan().value_or(instrument::default_plan()), now_unix_s());
  // Nothing to settle when there is no calibration or it is already saved.
  if (!status.present || status.saved) return true;
  const QString question =
      action + ", which is not saved (against " + text(status.references) + "). " + ending;
  // Starts as cancel. In the dialog, Save is the default button, and any answer other than Save or
  // Discard also counts as cancel.
  UnsavedCalibration answer = UnsavedCalibration::cancel;
  if (unsaved_question_) {
    answer = unsaved_question_(question);
  } else {
    const auto button = QMessageBox::question(
        this, "Unsaved calibration", question,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    answer = button == QMessageBox::Save      ? UnsavedCalibration::save
             : button == QMessageBox::Discard ? UnsavedCalibration::discard
                                              : UnsavedCalibration::cancel;
  }
  switch (answer) {
    case UnsavedCalibration::save: {
      // Back to the file it came from when it has one, as a document's Save does.
      QString path = text(status.file);
      if (path.isEmpty()) path = ask_path(true, "Save calibration", "Calibration (*.json)");
      return !path.isEmpty() && save_calibration(path);
    }
    case UnsavedCalibration::discard:
      // The engine drops the calibration, and keeping again records that none is in force.
      analyzer.discard_calibration();
      keep_calibration_in_force();  // none: the next start has none either
      refresh_calibration();
      return true;
    case UnsavedCalibration::cancel:
      break;
  }
  // Only a cancel reaches this point.
  show_status("Kept the unsaved calibration in force.");
  return false;
}

void AnalyzerWindow::on_feedback_edited() {
  if (!source_) return;
  const auto plan = plan_panel_->plan();
  if (!plan) return;
  const double calibrated_ohm = source_->analyzer().calibration().feedback_resistance_ohm;
  // The values are compared exactly; only a different resistor leads to the question.
  if (plan->feedback_resistor_ohm == calibrated_ohm) return;
  // Saved, discarded or nothing to settle all let the edited resistor stand.
  if (settle_unsaved_calibration("Another feedback resistor replaces the calibration in force"))
    return;
  // Cancelled: the plan goes back to the resistor the calibration holds for.
  instrument::SweepPlan kept = *plan;
  kept.feedback_resistor_ohm = calibrated_ohm;
  plan_panel_->set_plan(kept);
}

void AnalyzerWindow::refresh_calibration() {
  if (!source_) return;
  instrument::Analyzer& analyzer = source_->analyzer();
  const auto plan = plan_panel_->plan();
  const instrument::CalibrationStatus status =
      analyzer.calibration_status(plan.value_or(instrument::default_plan()), now_unix_s());
  QStringList warnings;
  // Keep or restore problems are listed first. The calibration's own warnings are added only when
  // the plan in the panel is valid.
  if (!calibration_note_.isEmpty()) warnings << calibration_note_;
  if (plan) {
    for (const std::string& w :
         distinct_warnings(instrument::calibration_warning_sentences(status)))
      warnings << text(w);
  }
  plan_panel_->show_calibration(
      text(instrument::calibration_summary(analyzer.calibration(), now_unix_s())),
      text(status.file), warnings, status.present);
}

void AnalyzerWindow::save_settings() {
  AnalyzerState state;
  state.geometry = saveGeometry();
  // An invalid plan is stored as the default plan.
  state.plan = plan_panel_->plan().value_or(instrument::default_plan());
  state.repeat = plan_panel_->repeat();
  // With the board released, the calibration fields keep their defaults: an empty file and saved
  // set to true.
  if (source_) {
    const instrument::CalibrationStatus status =
        source_->analyzer().calibration_status(state.plan, now_unix_s());
    state.calibration_file = text(status.file);
    state.calibration_saved = status.saved;
  }
  state.marker_frequencies_hz = markers_.frequencies();
  state.view_tab = tabs_->currentIndex();
  state.view = view_settings_;
  save_analyzer_state(*settings_, state);
}

bool AnalyzerWindow::switch_to_classic() {
  // Without a launcher, nothing is stopped or released.
  if (!classic_.launch) {
    show_error(
        "This analyzer was not started by quelnor-eval: start the classic window "
        "with quelnor-eval --board sim.",
        false);
    return false;
  }
  // Order matters: stop and wait for the source, save settings while the calibration is still
  // readable, announce the release, delete the controller before the source it refers to, and only
  // then launch the other window.
  stop();
  if (source_) source_->wait();
  save_settings();
  // The board has one owner: this session lets go of it before the other window starts.
  emit board_releasing();
  delete runs_;
  runs_ = nullptr;
  source_.reset();
  // If launching fails, the window stays open without a board, and plan_or_error then refuses
  // every run.
  if (!classic_.launch(classic_.program, classic_.arguments)) {
    show_error("The classic window could not be started (" + classic_.program + ").", false);
    return false;
  }
  // Closing runs closeEvent again. With source_ null, no question is asked and no wait happens
  // there.
  close();
  return true;
}

void AnalyzerWindow::closeEvent(QCloseEvent* event) {
  // Asked before the run stops, so that Cancel leaves everything as it was.
  if (source_ &&
      !settle_unsaved_calibration("The analyzer closes with the calibration in force",
                                  "Save it first? Discarded, the next start has none.")) {
    event->ignore();
    return;
  }
  // After stopping, the source is waited on so the run has fully ended before the settings are
  // saved and the close is accepted.
  stop();
  if (source_) source_->wait();
  save_settings();
  event->accept();
  emit closed();
}

}  // namespace quelnor::gui::analyzer
