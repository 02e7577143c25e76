// The engine-backed measurement source.
#include "gui/analyzer/engine_source.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "gui/analyzer/calibration_check.h"
#include "instrument/engine.h"
#include "util/engineering_format.h"

namespace quelnor::gui::analyzer {
namespace {

long long unix_seconds(const std::string& iso_utc) {
  std::tm t{};
  if (iso_utc.size() < 19 ||
      std::sscanf(iso_utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec) != 6) {
    return 0;
  }
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<long long>(timegm(&t));
}

// One item a line: the engine's reasons contain semicolons of their own.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : "\n") + item;
  return text;
}

// The reference resistor as a circuit expression with an SI prefix: "R15k", "R2.2M".
std::string resistor_expression(double ohm) {
  return "R" + util::exact_si_text(ohm);
}

}  // namespace

instrument::SweepPlan engine_plan(const SweepPlan& plan) {
  instrument::SweepSegment segment;
  segment.start_hz = plan.start_hz;
  segment.stop_hz = plan.stop_hz;
  segment.points = plan.points;
  segment.spacing =
      plan.logarithmic ? instrument::Spacing::logarithmic : instrument::Spacing::linear;
  segment.range = plan.range;
  segment.pga = plan.pga;
  instrument::set_settling_cycles(segment, plan.settling_cycles);
  return instrument::SweepPlan{{segment}, plan.feedback_ohm};
}

CalibrationInfo calibration_info(const instrument::CalibrationSet& set) {
  CalibrationInfo info;
  if (set.entries.empty() || set.entries.front().frequency_hz.empty()) return info;
  const std::vector<double>& f = set.entries.front().frequency_hz;
  info.present = true;
  info.start_hz = f.front();
  info.stop_hz = f.back();
  info.points = static_cast<int>(f.size());
  // Log spacing: the middle step's ratio equals the first step's, not its difference.
  info.logarithmic = f.size() > 2 && std::abs((f[1] - f[0]) - (f.back() - f[f.size() - 2])) >
                                         0.01 * (f[1] - f[0] + 1.0);
  info.settings = "settling " + std::to_string(set.settling_cycles * set.settling_multiplier) +
                  " cycles, feedback " +
                  util::engineering_text(set.feedback_resistance_ohm, "Ohm") + ", " +
                  instrument::clock_name(set.clock) + " clock";
  std::vector<std::string> references;
  for (const instrument::CalibrationEntry& entry : set.entries) {
    for (const instrument::ReferenceSweep& r : entry.references) {
      if (std::find(references.begin(), references.end(), r.reference) == references.end())
        references.push_back(r.reference);
    }
  }
  for (const std::string& r : references)
    info.references += (info.references.empty() ? "" : ", ") + r;
  info.references += " (" + std::to_string(set.entries.size()) + " of 8 range/PGA combinations)";
  info.taken_unix_s = unix_seconds(set.taken_at);
  info.temperature_c = set.temperature_c;
  return info;
}

EngineSource::EngineSource(std::unique_ptr<instrument::Analyzer> analyzer)
    : analyzer_(std::move(analyzer)) {}

EngineSource::~EngineSource() {
  stop();
  wait();
}

board::VirtualBoardControls* EngineSource::virtual_controls() {
  return analyzer_->virtual_controls();
}

std::string EngineSource::description() const {
  return analyzer_->description();
}

void EngineSource::launch(std::function<void()> work) {
  wait();
  cancel_ = false;
  running_ = true;
  worker_ = std::thread(std::move(work));
}

void EngineSource::start(const SweepPlan& plan, MeasurementSink& sink) {
  launch([this, plan, &sink] { run_measure(plan, sink); });
}

void EngineSource::take_calibration(const SweepPlan& plan, double reference_ohm,
                                    MeasurementSink& sink) {
  launch([this, plan, reference_ohm, &sink] { run_calibrate(plan, reference_ohm, sink); });
}

void EngineSource::run_measure(const SweepPlan& plan, MeasurementSink& sink) {
  instrument::Measurement m;
  try {
    const instrument::SweepPlan engine = engine_plan(plan);
    const int total = static_cast<int>(instrument::planned_points(engine).size());
    int index = 0;
    instrument::RunControl control;
    control.cancel = &cancel_;
    control.on_point = [&](const analysis::SpectrumPoint& p) { sink.point(p, index++, total); };
    m = analyzer_->measure(engine, control);
  } catch (const std::exception& e) {
    running_ = false;
    sink.failed(std::string("The plan cannot run: ") + e.what());
    return;
  }
  running_ = false;
  if (!m.failure.empty()) {
    sink.failed("The board stopped answering (" + m.failure +
                "). Check the cable and press Reconnect.");
    return;
  }
  m.spectrum.metadata.insert(m.spectrum.metadata.begin(), {"source", description()});
  sink.finished(m.spectrum);
}

void EngineSource::run_calibrate(const SweepPlan& plan, double reference_ohm,
                                 MeasurementSink& sink) {
  instrument::CalibrationReport report;
  try {
    const instrument::SweepPlan engine = engine_plan(plan);
    const std::vector<instrument::PlannedPoint> points = instrument::planned_points(engine);
    const int per_pass = static_cast<int>(points.size());
    instrument::RunControl control;
    control.cancel = &cancel_;
    report = analyzer_->calibrate(engine, resistor_expression(reference_ohm), control,
                                  [&](int done, int total) {
                                    analysis::SpectrumPoint progress;
                                    progress.frequency_hz = points.back().frequency_hz;
                                    sink.point(progress, done * per_pass - 1, total * per_pass);
                                  });
  } catch (const std::exception& e) {
    running_ = false;
    sink.failed(std::string("The calibration cannot be taken: ") + e.what());
    return;
  }
  running_ = false;
  if (!report.failure.empty()) {
    sink.failed("The board stopped answering (" + report.failure +
                "). Check the cable and press Reconnect.");
    return;
  }
  std::vector<std::string> kept, skipped;
  for (const instrument::CombinationNote& k : report.kept) kept.push_back(instrument::kept_text(k));
  for (const instrument::CombinationNote& k : report.skipped)
    skipped.push_back(instrument::skipped_text(k));
  analysis::Spectrum result;
  result.partial = report.cancelled;
  result.metadata = {{"reference", resistor_expression(reference_ohm)},
                     {"kept", joined(kept)},
                     {"skipped", joined(skipped)}};
  if (!report.cancelled && report.kept.empty()) {
    result.warnings.push_back(
        "No combination had a usable signal; the previous calibration stays in force.");
  } else if (report.started_new && !report.cancelled) {
    result.warnings.push_back(
        "The previous calibration was taken with another plan or feedback resistor; this "
        "reference starts a new one.");
  }
  sink.finished(result);
}

void EngineSource::stop() {
  cancel_ = true;
}

void EngineSource::wait() {
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

CalibrationInfo EngineSource::calibration() const {
  CalibrationInfo info = calibration_info(analyzer_->calibration());
  info.file = analyzer_->calibration_status(instrument::SweepPlan{}, 0).file;
  return info;
}

std::vector<std::string> EngineSource::calibration_warnings(const SweepPlan& plan,
                                                            long long now_unix_s) const {
  const CalibrationInfo info = calibration();
  if (!info.present) return MeasurementSource::calibration_warnings(plan, now_unix_s);
  std::vector<std::string> warnings;
  try {
    warnings = analyzer_->calibration_status(engine_plan(plan), now_unix_s).warnings;
  } catch (const std::exception& e) {
    warnings.push_back(std::string("The plan cannot run: ") + e.what());
  }
  for (std::string& w : warnings) {
    if (!w.empty()) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    if (!w.empty() && w.back() != '.') w += '.';
  }
  return warnings;
}

void EngineSource::load_calibration(const std::string& path) {
  analyzer_->load_calibration(path);
}

void EngineSource::save_calibration(const std::string& path) {
  if (analyzer_->calibration().entries.empty())
    throw std::runtime_error("There is no calibration to save yet.");
  analyzer_->save_calibration(path);
}

void EngineSource::reconnect() {
  wait();
  analyzer_->reconnect();
}

}  // namespace quelnor::gui::analyzer
