// The SCPI server's instrument on the measurement engine.
#include "cli/engine_instrument.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "converter/register_map.h"
#include "instrument/calibration_file.h"
#include "instrument/chip_driver.h"
#include "instrument/engine.h"
#include "instrument/reference_impedance.h"
#include "sim/virtual_board.h"

namespace quelnor::cli {
namespace {

// This is the most settling cycles a segment is given without a multiplier. engine_segment doubles
// the multiplier up to 4, so limits() reports 511 * 4 = 2044.
constexpr int max_chip_settling_cycles = 511;
// The chip's die sensor works from -40 to +125 degrees C; a reading outside is a fault.
constexpr double lowest_die_temperature_c = -40.0;
// self_test checks the reading against these bounds. A NaN reading fails that check as well,
// because both comparisons are false.
constexpr double highest_die_temperature_c = 125.0;

// Any spacing other than linear maps to logarithmic.
instrument::Spacing engine_spacing(remote::Spacing spacing) {
  return spacing == remote::Spacing::linear ? instrument::Spacing::linear
                                            : instrument::Spacing::logarithmic;
}

// Builds one engine segment from a frequency span; range, gain and settling come from the plan as
// a whole and are the same in every segment.
instrument::SweepSegment engine_segment(const remote::SweepPlan& plan, double start_hz,
                                        double stop_hz, int points, remote::Spacing spacing) {
  instrument::SweepSegment segment;
  segment.start_hz = start_hz;
  segment.stop_hz = stop_hz;
  segment.points = points;
  segment.spacing = engine_spacing(spacing);
  segment.range = plan.range;  // 0 is the engine's auto_select too
  segment.pga = plan.pga;
  segment.settling_multiplier = 1;
  // The multiplier goes 1, 2, 4 while the requested cycles exceed 511 times the current
  // multiplier, and it stops at 4. For example, 1500 cycles: 1500 > 511 gives 2, and 1500 > 1022
  // gives 4.
  while (segment.settling_multiplier < 4 &&
         plan.settling_cycles > max_chip_settling_cycles * segment.settling_multiplier) {
    segment.settling_multiplier *= 2;
  }
  // Ceiling division, so that cycles times multiplier is never below the request. For example,
  // 1001 cycles takes multiplier 2 and (1001 + 1) / 2 = 501, which settles for 1002 cycles.
  segment.settling_cycles =
      (plan.settling_cycles + segment.settling_multiplier - 1) / segment.settling_multiplier;
  return segment;
}

// The combinations a calibration over the plan takes: the fixed range or gain, or all.
std::vector<instrument::Combination> plan_combinations(const remote::SweepPlan& plan) {
  std::vector<instrument::Combination> out;
  // A range or gain of 0 in the plan matches every combination; a non-zero one keeps only the
  // combinations equal to it.
  for (const instrument::Combination c : instrument::all_combinations()) {
    if ((plan.range == 0 || plan.range == c.range) && (plan.pga == 0 || plan.pga == c.pga))
      out.push_back(c);
  }
  return out;
}

// The references of a set, in the order they were first taken, e.g. "R15k, R100k".
std::string references_of(const instrument::CalibrationSet& set) {
  std::vector<std::string> names;
  for (const instrument::CalibrationEntry& entry : set.entries) {
    for (const instrument::ReferenceSweep& sweep : entry.references) {
      // The linear search drops duplicates and keeps first-seen order; sets have few references.
      if (std::find(names.begin(), names.end(), sweep.reference) == names.end())
        names.push_back(sweep.reference);
    }
  }
  std::string text;
  // Joins with ", " and puts no separator before the first name.
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

// A plan without segments becomes a single segment from its own start, stop, points and spacing. A
// plan with segments uses only those segments, and the plan-level span is ignored.
instrument::SweepPlan engine_plan(const remote::SweepPlan& plan) {
  instrument::SweepPlan out;
  if (plan.segments.empty()) {
    out.segments.push_back(
        engine_segment(plan, plan.start_hz, plan.stop_hz, plan.points, plan.spacing));
  }
  for (const remote::SweepSegment& s : plan.segments) {
    out.segments.push_back(engine_segment(plan, s.start_hz, s.stop_hz, s.points, s.spacing));
  }
  return out;
}

// identity_ is read through board_, so board_ has to be initialized first, which follows from the
// order in which the members are declared.
EngineInstrument::EngineInstrument(std::unique_ptr<OpenedBoard> board)
    : board_(std::move(board)), identity_(board_->access().identity) {}

remote::InstrumentLimits EngineInstrument::limits() {
  remote::InstrumentLimits limits;
  limits.max_settling_cycles = max_chip_settling_cycles * 4;
  // The default feedback resistor offered to clients is the one the board holds at the moment of
  // the call.
  limits.defaults.feedback_resistor_ohm = board_->access().feedback_resistance_ohm;
  return limits;
}

void EngineInstrument::use_resistor(double ohm) {
  // Written as !(ohm > 0) so that NaN is rejected along with zero and negative values.
  if (!(ohm > 0.0)) throw std::invalid_argument("the feedback resistor must be above 0 Ohm");
  // On the virtual board the simulated circuit gets the new resistance too. For any board, the
  // access record holds the value the engine computes with.
  if (sim::VirtualBoard* sim = board_->virtual_board()) sim->set_feedback_resistance(ohm);
  board_->access().feedback_resistance_ohm = ohm;
}

void EngineInstrument::calibrate(const remote::SweepPlan& plan, const std::string& reference,
                                 const remote::CancelFlag& cancel) {
  // The plan, the reference circuit and the resistor are all checked or set before any sweep, so a
  // bad argument throws before the board is driven.
  const instrument::SweepPlan engine = engine_plan(plan);
  instrument::validate_plan(engine);
  instrument::check_circuit(reference);
  use_resistor(plan.feedback_resistor_ohm);
  instrument::RunControl control;
  control.cancel = &cancel;
  const std::vector<instrument::Combination> combinations = plan_combinations(plan);

  // A reference adds to the calibration in force when it was taken with the same
  // frequencies, clock and resistor; otherwise it starts a new one.
  instrument::CalibrationSet set;
  // A set that already exists is copied and extended. When calibrate rejects the copy with
  // invalid_argument, for example because the frequencies, clock or resistor differ, a new set is
  // started instead.
  bool fresh = !calibration_.has_value();
  instrument::CalibrationOutcome outcome;
  if (!fresh) {
    set = *calibration_;
    try {
      outcome =
          instrument::calibrate(board_->access(), engine, reference, combinations, set, control);
    } catch (const std::invalid_argument&) {
      fresh = true;
    }
  }
  if (fresh) {
    set = instrument::CalibrationSet{};
    outcome =
        instrument::calibrate(board_->access(), engine, reference, combinations, set, control);
  }
  // The failure is reported before the cancel check. calibration_ has only been read so far, so it
  // is unchanged on every early exit.
  if (!outcome.failure.empty()) throw std::runtime_error(outcome.failure);
  if (outcome.cancelled) return;  // the calibration in force stays
  // A run in which no combination was kept is refused, so that an empty set never replaces a
  // usable one.
  if (outcome.kept.empty()) {
    throw std::runtime_error("no range/PGA combination had a usable signal with " + reference +
                             "; the calibration in force stays");
  }
  // Only a successful run replaces the calibration. The notes are rebuilt from it: every "kept"
  // line first, then every "skipped" line.
  calibration_ = std::move(set);
  calibration_notes_.clear();
  for (const std::string& kept : outcome.kept) calibration_notes_.push_back("kept " + kept);
  for (const std::string& skipped : outcome.skipped)
    calibration_notes_.push_back("skipped " + skipped);
}

remote::CalibrationState EngineInstrument::calibration_state(const remote::SweepPlan& plan) {
  remote::CalibrationState state;
  // Without a calibration, the default-constructed state is returned.
  if (!calibration_) return state;
  state.reference = references_of(*calibration_);
  try {
    state.warnings = instrument::calibration_mismatches(engine_plan(plan), *calibration_,
                                                        plan.feedback_resistor_ohm);
  } catch (const std::invalid_argument& e) {
    state.warnings.push_back(std::string("the plan cannot run: ") + e.what());
  }
  // valid is decided before the notes are appended, so "kept", "skipped" or "loaded from" lines
  // never make a calibration invalid.
  state.valid = state.warnings.empty();
  state.warnings.insert(state.warnings.end(), calibration_notes_.begin(), calibration_notes_.end());
  return state;
}

void EngineInstrument::save_calibration(const std::filesystem::path& file) {
  if (!calibration_) throw std::runtime_error("no calibration to save; take one first");
  instrument::save_calibration(*calibration_, file.string());
}

void EngineInstrument::load_calibration(const std::filesystem::path& file) {
  // If loading throws, the assignment does not happen, and both the calibration and its notes stay
  // as they were.
  calibration_ = instrument::load_calibration(file.string());
  calibration_notes_ = {"loaded from " + file.filename().string()};
}

analysis::Spectrum EngineInstrument::measure(const remote::SweepPlan& plan,
                                             const remote::CancelFlag& cancel) {
  const instrument::SweepPlan engine = engine_plan(plan);
  instrument::validate_plan(engine);
  use_resistor(plan.feedback_resistor_ohm);
  instrument::RunControl control;
  control.cancel = &cancel;
  // The sweep runs calibrated when a calibration is in force; otherwise it is given a null
  // pointer.
  instrument::Measurement run = instrument::measure(
      board_->access(), engine, calibration_ ? &*calibration_ : nullptr, control);
  if (!run.failure.empty()) throw std::runtime_error(run.failure);
  return std::move(run.spectrum);
}

double EngineInstrument::temperature_c() {
  // The die temperature is read through a new ChipDriver on the board's access.
  instrument::ChipDriver chip(board_->access());
  return chip.read_temperature_c({1, 1});
}

// An empty string means the test passed. Otherwise it holds a message, either for a temperature
// outside the sensor's range or for any exception raised while reading it.
std::string EngineInstrument::self_test() {
  try {
    const double celsius = temperature_c();
    if (!(celsius >= lowest_die_temperature_c && celsius <= highest_die_temperature_c)) {
      return "the die temperature reads " + std::to_string(celsius) +
             " degrees C, outside the sensor's -40 to +125";
    }
  } catch (const std::exception& e) {
    return std::string("the board does not answer: ") + e.what();
  }
  return {};
}

void EngineInstrument::standby() {
  instrument::ChipDriver chip(board_->access());
  chip.command(converter::command::standby, {1, 1});
}

sim::VirtualBoard& EngineInstrument::virtual_board() {
  sim::VirtualBoard* sim = board_->virtual_board();
  // Only the simulation calls below need the virtual board; a real board makes them throw
  // logic_error.
  if (sim == nullptr) throw std::logic_error("only the virtual board (--board sim) simulates");
  return *sim;
}

void EngineInstrument::set_dut(const std::string& expression) {
  virtual_board().set_dut(expression);
}

std::string EngineInstrument::dut() {
  return virtual_board().dut();
}

void EngineInstrument::set_fault(const std::string& name, const std::vector<std::string>& args) {
  virtual_board().fault(name, args);
}

std::vector<std::string> EngineInstrument::active_faults() {
  return virtual_board().active_faults();
}

// Failures are returned as a null pointer with the message in error, not as an exception.
std::unique_ptr<remote::Instrument> open_engine_instrument(const std::string& board,
                                                           std::string& error) {
  try {
    BoardRequest request = board_request(board);
    request.executable_dir = program_dir();
    return std::make_unique<EngineInstrument>(std::make_unique<OpenedBoard>(request));
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace quelnor::cli
