// The analyzer window on the analyzer session over the virtual board on the virtual clock,
// with its own settings file and data folder, and a sweep that waits (bounded) for the run to end.
// The session is wrapped by a test analyzer that can unplug the board after a number of points and
// says when it is destroyed (the board released).
#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "gui/analyzer/analyzer_window.h"
#include "gui/analyzer/plan_panel.h"
#include "instrument/analyzer_session.h"
#include "instrument/plan_fields.h"

namespace quelnor::gui::analyzer::test {

inline instrument::SweepPlan log_plan(double start_hz, double stop_hz, int points) {
  instrument::SweepPlan plan = instrument::default_plan();
  plan.segments.front().start_hz = start_hz;
  plan.segments.front().stop_hz = stop_hz;
  plan.segments.front().points = points;
  plan.segments.front().spacing = instrument::Spacing::logarithmic;
  return plan;
}

// The session on the virtual board, passed through; after fail_after(n) points every
// request fails as with an unplugged board, until reconnect() plugs it in again. A run can
// be held after a given point (on the worker thread) until the test resumes it, so a stop
// lands mid-sweep however fast the virtual clock runs.
class UnpluggableAnalyzer final : public instrument::Analyzer {
 public:
  UnpluggableAnalyzer(std::unique_ptr<instrument::Analyzer> inner, bool* destroyed)
      : inner_(std::move(inner)), destroyed_(destroyed) {}
  ~UnpluggableAnalyzer() override {
    inner_.reset();
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  void fail_after(int points) { fail_after_ = points; }
  // Called on the worker thread after each point of a run (set it before the run starts):
  // where a test changes the virtual board between the passes of a repeated run.
  std::function<void(const analysis::SpectrumPoint&)> after_point;
  // Holds the `run`-th measure() call (from 1) after its `point`-th point.
  void hold(int run, int point) {
    const std::lock_guard lock(mutex_);
    hold_run_ = run;
    hold_point_ = point;
  }
  bool held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  void resume() {
    const std::lock_guard lock(mutex_);
    hold_run_ = 0;
    resumed_.notify_all();
  }

  std::string identity() override { return inner_->identity(); }
  std::string description() override { return inner_->description(); }
  board::VirtualBoardControls* virtual_controls() override { return inner_->virtual_controls(); }
  instrument::CalibrationReport calibrate(const instrument::SweepPlan& plan,
                                          const std::string& reference,
                                          const instrument::RunControl& control,
                                          const std::function<void(int, int)>& progress) override {
    return inner_->calibrate(plan, reference, control, progress);
  }
  instrument::CalibrationStatus calibration_status(const instrument::SweepPlan& plan,
                                                   long long now_unix_s) override {
    return inner_->calibration_status(plan, now_unix_s);
  }
  instrument::CalibrationSet calibration() override { return inner_->calibration(); }
  void save_calibration(const std::string& path) override { inner_->save_calibration(path); }
  void load_calibration(const std::string& path) override { inner_->load_calibration(path); }
  void discard_calibration() override { inner_->discard_calibration(); }
  void restore_calibration(instrument::CalibrationSet set, const std::string& file,
                           bool saved) override {
    inner_->restore_calibration(std::move(set), file, saved);
  }
  instrument::Measurement measure(const instrument::SweepPlan& plan,
                                  const instrument::RunControl& control) override {
    instrument::RunControl wrapped = control;
    int seen = 0;
    const int limit = fail_after_;
    const int run = ++runs_;
    wrapped.on_point = [&, limit, run](const analysis::SpectrumPoint& p) {
      if (control.on_point) control.on_point(p);
      if (after_point) after_point(p);
      if (++seen == limit) inner_->virtual_controls()->set_fault("drop-request", {"all"});
      std::unique_lock lock(mutex_);
      if (run == hold_run_ && seen == hold_point_) {
        held_ = true;
        resumed_.wait_for(lock, std::chrono::seconds(60), [this] { return hold_run_ == 0; });
        held_ = false;
      }
    };
    return inner_->measure(plan, wrapped);
  }
  double temperature_c() override { return inner_->temperature_c(); }
  std::string self_test() override { return inner_->self_test(); }
  void standby() override { inner_->standby(); }
  void reconnect() override {
    fail_after_ = -1;
    inner_->virtual_controls()->set_fault("off", {"all"});
    inner_->reconnect();
  }

 private:
  std::unique_ptr<instrument::Analyzer> inner_;
  bool* destroyed_;
  std::atomic<int> fail_after_{-1};
  int runs_ = 0;  // measure() calls, on the worker thread
  std::mutex mutex_;
  std::condition_variable resumed_;
  int hold_run_ = 0;
  int hold_point_ = 0;
  bool held_ = false;
};

// A source on a fresh virtual board with the device under test; `analyzer` and `destroyed`
// report on the session it runs on.
inline std::unique_ptr<EngineSource> virtual_source(const std::string& dut,
                                                    UnpluggableAnalyzer** analyzer = nullptr,
                                                    bool* destroyed = nullptr) {
  board::BoardRequest request;
  request.executable_dir = board::program_dir();
  request.virtual_board_real_time = false;
  request.dut = dut;
  auto wrapped = std::make_unique<UnpluggableAnalyzer>(
      std::make_unique<instrument::AnalyzerSession>(request), destroyed);
  if (analyzer != nullptr) *analyzer = wrapped.get();
  return std::make_unique<EngineSource>(std::move(wrapped));
}

class AnalyzerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The user's data folder, where the window keeps the calibration in force for its next
    // start: this test's own, so no test starts with another's calibration.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    open_window();
    window->plan_panel()->set_plan(log_plan(1e3, 1e5, 51));
    // The virtual board reads true only through a calibration, as the real one does: one
    // taken for the usual plan once, loaded by every test.
    static const std::string taken = [this] {
      const std::string path = shared_dir.filePath("usual.json").toStdString();
      calibrate(log_plan(1e3, 1e5, 51));
      window->source()->analyzer().save_calibration(path);
      return path;
    }();
    ASSERT_TRUE(window->load_calibration(QString::fromStdString(taken)));
  }

  // Calibrates the session for the plan with references that give every range/PGA
  // combination two usable ones, then puts the device under test back.
  void calibrate(const instrument::SweepPlan& plan) {
    instrument::Analyzer& session = window->source()->analyzer();
    const std::string device = window->source()->virtual_controls()->dut();
    for (const char* reference : {"open", "R15k", "R100k", "R470k", "R2.2M"}) {
      window->source()->virtual_controls()->set_dut(reference);
      session.calibrate(plan, reference, instrument::RunControl{});
    }
    window->source()->virtual_controls()->set_dut(device);
  }

  // A new window (and so a new session on a new virtual board) on the same settings file.
  void open_window() {
    window.reset();
    board_released = false;
    window = std::make_unique<AnalyzerWindow>(virtual_source(dut, &analyzer, &board_released),
                                              dir.filePath("analyzer.ini"));
    window->set_unsaved_calibration_question([this](const QString& question) {
      questions.push_back(question);
      return answer;
    });
    window->set_path_question([this](bool, const QString&, const QString&) { return path_answer; });
    window->resize(1280, 820);
    window->show();
  }

  void set_circuit(const std::string& expression) {
    window->source()->virtual_controls()->set_dut(expression);
  }

  // Runs `start` and waits up to 60 s for the run to end.
  template <typename Start>
  bool wait_for_run(Start start) {
    QSignalSpy ended(window.get(), &AnalyzerWindow::run_ended);
    if (!start()) return false;
    return ended.wait(60000) || ended.count() > 0;
  }
  bool sweep() {
    return wait_for_run([this] { return window->run_single(); });
  }

  static inline QTemporaryDir shared_dir;
  QTemporaryDir dir;
  std::string dut = "R100k||C100p";
  UnpluggableAnalyzer* analyzer = nullptr;
  bool board_released = false;
  std::unique_ptr<AnalyzerWindow> window;
  // The unsaved-calibration questions the window asked, the answer each gets, and what a
  // question for a file name answers (empty: cancelled).
  std::vector<QString> questions;
  AnalyzerWindow::UnsavedCalibration answer = AnalyzerWindow::UnsavedCalibration::cancel;
  QString path_answer;
};

}  // namespace quelnor::gui::analyzer::test
