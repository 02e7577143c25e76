// The analyzer window's runs as explicit states (idle, measuring, calibrating, stopping,
// failed): starts sweeps, repeated and continuous runs and calibrations on the engine source,
// and hands their points and outcomes to the window's thread as queued signals.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "gui/analyzer/engine_source.h"

namespace quelnor::gui::analyzer {

class RunController final : public QObject, private MeasurementSink {
  Q_OBJECT
 public:
  enum class State { idle, measuring, calibrating, stopping, failed };

  explicit RunController(EngineSource& source, QObject* parent = nullptr);
  // Stops a run still going and waits for the worker, so no call arrives after.
  ~RunController() override;

  // Each returns false when a run is going. `continuous` runs single passes again and again
  // until stopped (memory stays flat); `repeat` runs its passes in one run of the session.
  bool measure(const instrument::SweepPlan& plan, instrument::RepeatSettings repeat,
               bool continuous);
  bool calibrate(const instrument::SweepPlan& plan, const std::string& reference);
  // Asks the run to end before its next point; the state is stopping until it has.
  void stop();
  // Leaves the failed state (after Reconnect or when the operator dismisses the error).
  void acknowledge_failure();

  State state() const { return state_; }
  bool busy() const {
    return state_ == State::measuring || state_ == State::calibrating || state_ == State::stopping;
  }
  bool repeating() const { return continuous_ || repeat_.passes != 1; }
  int pass() const { return pass_; }
  int points_done() const { return points_done_; }
  int points_total() const { return points_total_; }
  double elapsed_s() const { return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0; }
  const instrument::SweepPlan& plan() const { return plan_; }
  EngineSource& source() { return source_; }

 signals:
  void state_changed(quelnor::gui::analyzer::RunController::State state);
  // A new pass of a repeated or continuous run begins (the first is pass 1).
  void pass_started(int pass);
  void point_measured(const quelnor::analysis::SpectrumPoint& point);
  void combinations_measured(int done, int total);
  // A measurement ended: the rows of its last pass (partial when stopped).
  void measurement_finished(const quelnor::analysis::Spectrum& spectrum);
  void calibration_finished(const quelnor::instrument::CalibrationReport& report);
  void run_failed(const QString& message);

 private:
  // MeasurementSink, called on the source's thread; each posts to this object's thread.
  void point(const analysis::SpectrumPoint& point, int index, int total) override;
  void calibration_progress(int done, int total) override;
  void finished(const analysis::Spectrum& spectrum) override;
  void calibrated(const instrument::CalibrationReport& report) override;
  void failed(const std::string& message) override;

  void set_state(State state);
  void begin_pass();
  void on_point(const analysis::SpectrumPoint& point, int index, int total);
  void on_finished(const analysis::Spectrum& spectrum);

  EngineSource& source_;
  State state_ = State::idle;
  instrument::SweepPlan plan_;
  instrument::RepeatSettings repeat_;
  bool continuous_ = false;
  int pass_ = 0;
  int row_pass_ = 0;  // the engine's pass number of the rows arriving
  int points_done_ = 0;
  int points_total_ = 0;
  QElapsedTimer clock_;
};

}  // namespace quelnor::gui::analyzer
