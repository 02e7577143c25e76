// Run states and the worker-to-window hand-over.
#include "gui/analyzer/run_controller.h"

#include <QMetaObject>

namespace quelnor::gui::analyzer {

// Holds `source_` by reference, so the source must outlive this controller.
RunController::RunController(EngineSource& source, QObject* parent)
    : QObject(parent), source_(source) {}

// Stops the run and then waits, so the worker makes no further sink calls once the object is gone;
// anything it already posted is dropped by Qt with the object.
RunController::~RunController() {
  source_.stop();
  source_.wait();
}

void RunController::set_state(State state) {
  // Returns early on the same state, so `state_changed` fires only on a real change.
  if (state_ == state) return;
  state_ = state;
  emit state_changed(state);
}

bool RunController::measure(const instrument::SweepPlan& plan, instrument::RepeatSettings repeat,
                            bool continuous) {
  if (busy()) return false;
  plan_ = plan;
  // A continuous run ignores `repeat` and starts each pass as its own source run through
  // `begin_pass`, so no single run grows without end.
  repeat_ = continuous ? instrument::RepeatSettings{} : repeat;
  continuous_ = continuous;
  pass_ = 0;
  clock_.start();
  set_state(State::measuring);
  begin_pass();
  return true;
}

void RunController::begin_pass() {
  ++pass_;
  // Clearing `row_pass_` lets `on_point` take the engine's first pass number of this start without
  // counting another pass.
  row_pass_ = 0;
  points_done_ = 0;
  points_total_ = 0;
  emit pass_started(pass_);
  source_.start(plan_, repeat_, *this);
}

bool RunController::calibrate(const instrument::SweepPlan& plan, const std::string& reference) {
  if (busy()) return false;
  plan_ = plan;
  continuous_ = false;
  repeat_ = {};
  pass_ = 0;
  points_done_ = 0;
  points_total_ = 0;
  clock_.start();
  set_state(State::calibrating);
  source_.take_calibration(plan, reference, *this);
  return true;
}

void RunController::stop() {
  // Clearing `continuous_` first keeps `on_finished` from starting another pass; the state stays
  // stopping until `finished` or `failed` arrives.
  if (!busy()) return;
  continuous_ = false;
  source_.stop();
  set_state(State::stopping);
}

void RunController::acknowledge_failure() {
  if (state_ == State::failed) set_state(State::idle);
}

// Each call posts a copy to this object's thread; Qt drops what is still queued when the
// object goes away.
void RunController::point(const analysis::SpectrumPoint& p, int index, int total) {
  QMetaObject::invokeMethod(
      this, [this, p, index, total] { on_point(p, index, total); }, Qt::QueuedConnection);
}

void RunController::calibration_progress(int done, int total) {
  QMetaObject::invokeMethod(
      this,
      [this, done, total] {
        points_done_ = done;
        points_total_ = total;
        emit combinations_measured(done, total);
      },
      Qt::QueuedConnection);
}

void RunController::finished(const analysis::Spectrum& spectrum) {
  QMetaObject::invokeMethod(
      this, [this, spectrum] { on_finished(spectrum); }, Qt::QueuedConnection);
}

void RunController::calibrated(const instrument::CalibrationReport& report) {
  QMetaObject::invokeMethod(
      this,
      [this, report] {
        set_state(State::idle);
        emit calibration_finished(report);
      },
      Qt::QueuedConnection);
}

void RunController::failed(const std::string& message) {
  QMetaObject::invokeMethod(
      this,
      [this, text = QString::fromStdString(message)] {
        continuous_ = false;
        set_state(State::failed);
        emit run_failed(text);
      },
      Qt::QueuedConnection);
}

void RunController::on_point(const analysis::SpectrumPoint& p, int index, int total) {
  // A repeated run numbers its rows' passes; each new number is a new pass on screen.
  if (p.pass != row_pass_) {
    // `begin_pass` has already counted the first pass, so only a later change of number counts.
    // Example: rows with engine passes 1, 1, 2 leave `pass_` at 1, 1, then 2.
    if (row_pass_ != 0) {
      ++pass_;
      emit pass_started(pass_);
    }
    row_pass_ = p.pass;
  }
  points_done_ = index + 1;
  points_total_ = total;
  emit point_measured(p);
}

void RunController::on_finished(const analysis::Spectrum& spectrum) {
  // The rows of the last pass: what the live trace shows.
  analysis::Spectrum last = spectrum;
  // Pass 0 marks unnumbered rows, which are all kept. Otherwise only the last pass's rows remain:
  // passes 1, 1, 2, 2 keep the two rows of pass 2.
  if (!last.points.empty() && last.points.back().pass != 0) {
    const int pass = last.points.back().pass;
    std::erase_if(last.points, [pass](const analysis::SpectrumPoint& p) { return p.pass != pass; });
  }
  // Only a whole pass of a continuous run that is still measuring, and not stopping, starts the
  // next pass; the state stays measuring, so no `state_changed` is emitted between passes.
  if (continuous_ && state_ == State::measuring && !spectrum.partial) {
    emit measurement_finished(last);
    begin_pass();
    return;
  }
  set_state(State::idle);
  emit measurement_finished(last);
}

}  // namespace quelnor::gui::analyzer
