// The analyzer session on a worker thread.
#include "gui/analyzer/engine_source.h"

#include <cctype>
#include <string_view>

namespace quelnor::gui::analyzer {

// The reason is trimmed of trailing whitespace and of leading spaces, tabs and newlines, then
// capitalised and ended with a period. For example, "  timeout reading reply\n" gives "The board
// stopped answering and may have been unplugged. Timeout reading reply. Check the cable and press
// Reconnect." An empty or all-blank reason leaves out the middle sentence.
std::string board_failure_text(const std::string& failure) {
  std::string text = "The board stopped answering and may have been unplugged.";
  std::string reason = failure;
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
    reason.pop_back();
  reason.erase(0, reason.find_first_not_of(" \t\n"));
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    // A reason already ending in '.', '!' or '?', such as "Check the USB connection.", is left as
    // it is.
    if (std::string_view(".!?").find(reason.back()) == std::string_view::npos) reason += '.';
    text += " " + reason;
  }
  // The transport's reason usually ends in its own advice ("Check the USB connection.");
  // the window's then only adds what to press.
  text += reason.find("Check ") != std::string::npos ? " Then press Reconnect."
                                                     : " Check the cable and press Reconnect.";
  return text;
}

EngineSource::EngineSource(std::unique_ptr<instrument::Analyzer> analyzer)
    : analyzer_(std::move(analyzer)) {}

// stop() sets the cancel flag and wait() joins, so the worker, which holds `this` and the sink,
// has ended before the analyzer is destroyed.
EngineSource::~EngineSource() {
  stop();
  wait();
}

void EngineSource::launch(std::function<void()> work) {
  // The previous thread must be joined before `worker_` is reassigned, since assigning to a
  // std::thread that is still joinable calls std::terminate.
  wait();
  // The flag is cleared before the new run, or a stop() aimed at the previous run would cancel
  // this one at once.
  cancel_ = false;
  running_ = true;
  worker_ = std::thread(std::move(work));
}

void EngineSource::start(const instrument::SweepPlan& plan, instrument::RepeatSettings repeat,
                         MeasurementSink& sink) {
  // The sink is held by reference, so it must outlive the run until wait() returns.
  launch([this, plan, repeat, &sink] {
    instrument::Measurement m;
    try {
      const int total = static_cast<int>(instrument::planned_points(plan).size());
      int index = 0;
      int pass = -1;
      instrument::RunControl control;
      control.passes = repeat.passes;
      control.interval_s = repeat.interval_s;
      control.cancel = &cancel_;
      // The index restarts at 0 whenever the pass number changes. For a 3-point plan over two
      // passes, the indexes go 0,1,2,0,1,2. Starting `pass` at -1 makes the very first point reset
      // to 0 too.
      control.on_point = [&](const analysis::SpectrumPoint& p) {
        if (p.pass != pass) index = 0;
        pass = p.pass;
        sink.point(p, index++, total);
      };
      m = analyzer_->measure(plan, control);
    } catch (const std::exception& e) {
      // `running_` is cleared before every sink call that ends the run, so a sink that checks
      // running() there already sees false.
      running_ = false;
      sink.failed(std::string("The plan cannot run: ") + e.what());
      return;
    }
    running_ = false;
    if (!m.failure.empty()) {
      sink.failed(board_failure_text(m.failure));
      return;
    }
    // The source description goes first in the metadata, ahead of anything the session put there.
    m.spectrum.metadata.insert(m.spectrum.metadata.begin(), {"source", description()});
    sink.finished(m.spectrum);
  });
}

void EngineSource::take_calibration(const instrument::SweepPlan& plan, const std::string& reference,
                                    MeasurementSink& sink) {
  launch([this, plan, reference, &sink] {
    instrument::CalibrationReport report;
    try {
      instrument::RunControl control;
      control.cancel = &cancel_;
      report = analyzer_->calibrate(plan, reference, control, [&](int done, int total) {
        sink.calibration_progress(done, total);
      });
    } catch (const std::exception& e) {
      running_ = false;
      sink.failed(std::string("The calibration cannot be taken: ") + e.what());
      return;
    }
    running_ = false;
    if (!report.failure.empty()) {
      sink.failed(board_failure_text(report.failure));
      return;
    }
    sink.calibrated(report);
  });
}

void EngineSource::stop() {
  cancel_ = true;
}

void EngineSource::wait() {
  // Joining is skipped from the worker itself, where it would deadlock, for example when a sink
  // callback calls wait().
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

// Waits for any run to end before the session reopens the board.
void EngineSource::reconnect() {
  wait();
  analyzer_->reconnect();
}

}  // namespace quelnor::gui::analyzer
