// The SCPI server's test analyzer.
#include "remote/fake_instrument.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "circuit/circuit_expression.h"

namespace quelnor::remote::testing {

// Appends each segment's requested frequencies in segment order, with no merging, so overlapping
// segments repeat frequencies and a plan with no segments gives an empty list.
std::vector<double> plan_frequencies(const instrument::SweepPlan& plan) {
  std::vector<double> out;
  for (const instrument::SweepSegment& s : plan.segments) {
    const std::vector<double> hz = instrument::requested_frequencies(s);
    out.insert(out.end(), hz.begin(), hz.end());
  }
  return out;
}

FakeInstrument::FakeInstrument() = default;

// Notifying wakes any point waiting in take_point; switching the gate off lets it go on without
// using up a release.
void FakeInstrument::hold_points(bool on) {
  std::lock_guard lock(mutex_);
  gated_ = on;
  gate_changed_.notify_all();
}

// Releases are counted, not signalled once, so release(3) before any point arrives lets the next
// three gated points pass without waiting.
void FakeInstrument::release(int points) {
  std::lock_guard lock(mutex_);
  released_ += points;
  gate_changed_.notify_all();
}

instrument::SweepPlan FakeInstrument::last_plan() const {
  std::lock_guard lock(mutex_);
  return last_plan_;
}

instrument::RunControl FakeInstrument::last_control() const {
  std::lock_guard lock(mutex_);
  return last_control_;
}

// Cancellation is checked before the lock, throughout the gate wait and again after the point
// time, so a cancel at any of these stages makes the point count as not taken.
bool FakeInstrument::take_point(const std::atomic<bool>* cancel) {
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
  if (cancelled()) return false;
  std::unique_lock lock(mutex_);
  if (gated_) {
    // Polls the cancel flag too: nobody notifies the gate when a run is aborted.
    while (released_ == 0 && gated_ && !cancelled()) {
      gate_changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
    if (cancelled()) return false;
    // The wait can also end because the gate was switched off with nothing released; the counter
    // then stays at 0 instead of going negative.
    if (released_ > 0) --released_;
  } else if (point_time_.count() > 0) {
    // Unlocked before sleeping so release, last_plan and the other locked calls are not blocked
    // for the whole point time.
    lock.unlock();
    std::this_thread::sleep_for(point_time_);
  }
  return !cancelled();
}

// Takes one gated or timed point per planned frequency but computes no impedances; the reference
// and plan are stored only once every point has been taken.
instrument::CalibrationReport FakeInstrument::calibrate(const instrument::SweepPlan& plan,
                                                        const std::string& reference,
                                                        const instrument::RunControl& control,
                                                        const std::function<void(int, int)>&) {
  circuit::CircuitExpression::parse(reference);  // a malformed reference fails the calibration
  instrument::CalibrationReport report;
  for (std::size_t i = 0; i < plan_frequencies(plan).size(); ++i) {
    if (!take_point(control.cancel)) {
      report.cancelled = true;  // a cancelled calibration keeps the previous one
      return report;
    }
  }
  report.kept.push_back({{1, 1}, "1 reference"});
  std::lock_guard lock(mutex_);
  calibrated_on_ = reference;
  calibrated_plan_ = plan;
  return report;
}

// Frequencies are compared element by element, so a plan with the same frequencies in another
// order or count still gets the warning.
instrument::CalibrationStatus FakeInstrument::calibration_status(const instrument::SweepPlan& plan,
                                                                 long long) {
  std::lock_guard lock(mutex_);
  instrument::CalibrationStatus state;
  if (!calibrated_on_) return state;
  state.present = true;
  state.references = *calibrated_on_;
  state.valid = true;
  if (plan_frequencies(plan) != plan_frequencies(*calibrated_plan_)) {
    state.warnings.push_back("the plan's frequencies differ from the calibration's");
  }
  return state;
}

// Only the reference expression is written, one line; the stream check after writing covers both a
// file that would not open and a failed write.
void FakeInstrument::save_calibration(const std::string& file) {
  std::lock_guard lock(mutex_);
  if (!calibrated_on_) throw std::runtime_error("no calibration to save");
  std::ofstream out(file);
  out << *calibrated_on_ << '\n';
  if (!out) throw std::runtime_error("cannot write " + file);
}

// The restored calibration is tied to the plan of the last measure call, so calibration_status
// compares later plans against that one.
void FakeInstrument::load_calibration(const std::string& file) {
  std::ifstream in(file);
  std::string reference;
  if (!std::getline(in, reference) || reference.empty()) {
    throw std::runtime_error(std::filesystem::path(file).filename().string() +
                             " is not a calibration");
  }
  std::lock_guard lock(mutex_);
  calibrated_on_ = reference;
  calibrated_plan_ = last_plan_;
}

void FakeInstrument::discard_calibration() {
  std::lock_guard lock(mutex_);
  calibrated_on_.reset();
}

// Settings are copied under the lock and the sweep runs without it, so set_dut or set_fault during
// a run affect only the next run; runs_ counts a run even if it later throws.
instrument::Measurement FakeInstrument::measure(const instrument::SweepPlan& plan,
                                                const instrument::RunControl& control) {
  instrument::validate_plan(plan);
  std::optional<int> fail_at;
  bool calibrated = false;
  std::string dut;
  std::vector<std::pair<double, double>> uncertainties;
  {
    std::lock_guard lock(mutex_);
    uncertainties = uncertainties_;
    last_plan_ = plan;
    last_control_ = control;
    fail_at = fail_at_point_;
    calibrated = calibrated_on_.has_value();
    dut = dut_;
  }
  ++runs_;
  const auto circuit = circuit::CircuitExpression::parse(dut);
  instrument::Measurement m;
  analysis::Spectrum& spectrum = m.spectrum;
  const std::vector<double> frequencies = plan_frequencies(plan);
  const instrument::SweepSegment& first = plan.segments.front();
  // A fault at point K still waits for that point's gate or point time before throwing, and the
  // rows already built are lost with the exception; a negative K never matches.
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    if (!take_point(control.cancel)) {
      // A cancelled run returns the rows taken so far, marked partial.
      spectrum.partial = true;
      return m;
    }
    if (fail_at && static_cast<int>(i) == *fail_at) {
      throw std::runtime_error("data never became valid at point " + std::to_string(i));
    }
    analysis::SpectrumPoint point;
    point.frequency_hz = frequencies[i];
    point.impedance_ohm = circuit.impedance(frequencies[i]);
    if (!calibrated) {
      // For example, a 200 kOhm reading becomes 250 kOhm until a calibration is present.
      point.impedance_ohm *= uncalibrated_gain_error;
      point.flags |= analysis::point_flag::uncalibrated;
    }
    // Range and PGA for every row come from the first segment only, with 0 reported as 1.
    point.range = first.range == 0 ? 1 : first.range;
    point.pga = first.pga == 0 ? 1 : first.pga;
    if (i < uncertainties.size())
      std::tie(point.u_magnitude_pct, point.u_phase_deg) = uncertainties[i];
    spectrum.points.push_back(point);
    ++points_taken_;
  }
  return m;
}

// Parsing before taking the lock means a malformed expression throws and leaves the previous
// circuit in place.
void FakeInstrument::set_dut(const std::string& expression) {
  circuit::CircuitExpression::parse(expression);  // raises std::invalid_argument when malformed
  std::lock_guard lock(mutex_);
  dut_ = expression;
}

std::string FakeInstrument::dut() const {
  std::lock_guard lock(mutex_);
  return dut_;
}

void FakeInstrument::set_fault(const std::string& name, const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  if (name == "off") {
    fail_at_point_.reset();
  } else if (name == "fail-at" && args.size() == 1) {
    // "fail-at" with other than one argument falls through to the unknown-fault error; std::stoi
    // throws on a non-numeric K.
    fail_at_point_ = std::stoi(args[0]);
  } else {
    throw std::invalid_argument("unknown fault '" + name + "'");
  }
}

std::vector<std::string> FakeInstrument::active_faults() const {
  std::lock_guard lock(mutex_);
  if (!fail_at_point_) return {};
  // Listed in the same form that set_fault accepts.
  return {"fail-at " + std::to_string(*fail_at_point_)};
}

void FakeInstrument::set_setting(const std::string& name, double value) {
  if (name != "mclk_external")
    throw std::invalid_argument("the fake board has no setting \"" + name + "\"");
  // The negated comparison also rejects NaN, which a plain value <= 0 test would let through.
  if (!(value > 0.0)) throw std::invalid_argument("mclk_external must be above 0 Hz");
  std::lock_guard lock(mutex_);
  mclk_external_hz_ = value;
}

double FakeInstrument::setting(const std::string& name) const {
  if (name != "mclk_external")
    throw std::invalid_argument("the fake board has no setting \"" + name + "\"");
  std::lock_guard lock(mutex_);
  return mclk_external_hz_;
}

}  // namespace quelnor::remote::testing
