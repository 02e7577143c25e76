// The analyzer window's one way to the board: the analyzer session's runs and calibrations on
// a worker thread, so the window never blocks on the board. Its outcomes reach a sink as the
// session gives them.
//
// Threads: start() and take_calibration() return at once and run on the source's own worker
// thread; the sink's calls come from that thread, in order, and end with exactly one
// finished(), calibrated() or failed(). stop() may be called from any thread and takes
// effect before the next point. Only one run at a time; wait() blocks until it has ended.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "analysis/spectrum.h"
#include "instrument/analyzer.h"
#include "instrument/plan_fields.h"

namespace quelnor::gui::analyzer {

class MeasurementSink {
 public:
  virtual ~MeasurementSink() = default;
  // One measured point; `index` counts from 0 within its pass of `total` points.
  virtual void point(const analysis::SpectrumPoint& point, int index, int total) = 0;
  // A calibration has measured `done` of its `total` range/PGA combinations.
  virtual void calibration_progress(int done, int total) = 0;
  // The run ended: every pass, or the points before a stop (spectrum.partial).
  virtual void finished(const analysis::Spectrum& spectrum) = 0;
  // The calibration ended, with what it kept and skipped (cancelled when stopped).
  virtual void calibrated(const instrument::CalibrationReport& report) = 0;
  // The plan cannot run or the board failed; the message is for the operator.
  virtual void failed(const std::string& message) = 0;
};

class EngineSource final {
 public:
  explicit EngineSource(std::unique_ptr<instrument::Analyzer> analyzer);
  ~EngineSource();
  EngineSource(const EngineSource&) = delete;
  EngineSource& operator=(const EngineSource&) = delete;

  instrument::Analyzer& analyzer() { return *analyzer_; }
  // The virtual board's controls, for its panel; nullptr on a real board.
  board::VirtualBoardControls* virtual_controls() { return analyzer_->virtual_controls(); }
  // "virtual board" or the USB port path, for the title and the files.
  std::string description() const { return analyzer_->description(); }

  // The plan `repeat.passes` times (0 = until stopped), a pass every `repeat.interval_s`.
  void start(const instrument::SweepPlan& plan, instrument::RepeatSettings repeat,
             MeasurementSink& sink);
  // Measures the reference (a circuit expression, "R10k") over the plan and adds it to the
  // calibration in force or starts a new one, as the session's rule says.
  void take_calibration(const instrument::SweepPlan& plan, const std::string& reference,
                        MeasurementSink& sink);
  void stop();
  void wait();
  bool running() const { return running_; }

  // Opens a real board afresh; the virtual board lives in this program and stays.
  void reconnect();

 private:
  void launch(std::function<void()> work);

  std::unique_ptr<instrument::Analyzer> analyzer_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::thread worker_;
};

// What the window says when the board stopped answering during a run: its own sentence,
// the transport's reason as a sentence of its own, and what to do, each said once.
std::string board_failure_text(const std::string& failure);

}  // namespace quelnor::gui::analyzer
