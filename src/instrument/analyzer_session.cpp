// The analyzer session: the calibration in force and runs on the opened board.
#include "instrument/analyzer_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "converter/register_map.h"
#include "instrument/calibration_file.h"
#include "instrument/calibration_solve.h"
#include "instrument/chip_driver.h"
#include "instrument/reference_impedance.h"

namespace quelnor::instrument {
namespace {

// The chip's die sensor works from -40 to +125 degrees C; a reading outside is a fault.
constexpr double lowest_die_temperature_c = -40.0;
constexpr double highest_die_temperature_c = 125.0;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The combinations a calibration over the plan takes: those its segments' fixed range and
// gain allow (all eight when both are automatic).
std::vector<Combination> plan_combinations(const SweepPlan& plan) {
  std::vector<Combination> out;
  for (const Combination c : all_combinations()) {
    for (const SweepSegment& s : plan.segments) {
      if ((s.range == auto_select || s.range == c.range) &&
          (s.pga == auto_select || s.pga == c.pga)) {
        out.push_back(c);
        break;
      }
    }
  }
  return out;
}

// The references of a set, in the order they were first taken, e.g. "R15k, R100k".
std::string references_of(const CalibrationSet& set) {
  std::vector<std::string> names;
  // The open circuit first, as it is taken first.
  if (!set.open_sweeps.empty()) names.push_back(set.open_sweeps.front().sweep.reference);
  for (const CalibrationEntry& entry : set.entries) {
    for (const ReferenceSweep& sweep : entry.references) {
      if (std::find(names.begin(), names.end(), sweep.reference) == names.end())
        names.push_back(sweep.reference);
    }
  }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string calibration_difference(const CalibrationSet& set, const SweepPlan& plan) {
  if (set.entries.empty()) return {};
  const SweepSegment& first = plan.segments.front();
  if (set.feedback_resistance_ohm != plan.feedback_resistor_ohm) {
    return "it was taken with a " + number(set.feedback_resistance_ohm) +
           " Ohm feedback resistor, the plan states " + number(plan.feedback_resistor_ohm);
  }
  // A take on the other clock adds entries of its own: only the entries already on the
  // plan's clock fix its MCLK and frequencies.
  const std::vector<const CalibrationEntry*> on_clock = set.on_clock(first.clock);
  if (!on_clock.empty() && on_clock.front()->mclk_hz != first.mclk_hz) {
    return "it was taken with the " + clock_name(first.clock) + " clock at " +
           number(on_clock.front()->mclk_hz) + " Hz, the plan uses it at " + number(first.mclk_hz) +
           " Hz";
  }
  if (set.settling_cycles * set.settling_multiplier != settling_cycles(first)) {
    return "it was taken with " + std::to_string(set.settling_cycles * set.settling_multiplier) +
           " settling cycles, the plan has " + std::to_string(settling_cycles(first));
  }
  std::vector<double> frequencies;
  for (const PlannedPoint& p : planned_points(plan)) frequencies.push_back(p.frequency_hz);
  if (!on_clock.empty() && on_clock.front()->frequency_hz != frequencies) {
    return "it was taken at other frequencies (" +
           std::to_string(on_clock.front()->frequency_hz.size()) + " points from " +
           number(on_clock.front()->frequency_hz.front()) + " Hz)";
  }
  return {};
}

AnalyzerSession::AnalyzerSession(board::BoardRequest request, Opener opener)
    : request_(std::move(request)), opener_(std::move(opener)), board_(opener_(request_)) {
  identity_ = board_->access().identity;
}

AnalyzerSession::~AnalyzerSession() = default;

std::string AnalyzerSession::identity() {
  return identity_;
}

std::string AnalyzerSession::description() {
  return board_ ? board_->description() : "no board";
}

board::VirtualBoardControls* AnalyzerSession::virtual_controls() {
  return board_ ? board_->virtual_controls() : nullptr;
}

board::OpenedBoard& AnalyzerSession::opened() {
  if (!board_) throw std::runtime_error("no board is open: connect it and reconnect");
  return *board_;
}

board::OpenedBoard& AnalyzerSession::board_for(const SweepPlan& plan) {
  board::OpenedBoard& board = opened();
  board.fit_feedback_resistor(plan.feedback_resistor_ohm);
  // The external clock is one per board: the first segment on it states it.
  for (const SweepSegment& s : plan.segments) {
    if (s.clock == ClockSource::external) {
      board.fit_external_clock(s.mclk_hz);
      break;
    }
  }
  return board;
}

CalibrationReport AnalyzerSession::calibrate(const SweepPlan& plan, const std::string& reference,
                                             const RunControl& control,
                                             const std::function<void(int, int)>& progress) {
  planned_points(plan);  // PlanError before anything else
  check_circuit(reference);
  const std::vector<Combination> combinations = plan_combinations(plan);
  CalibrationReport report;
  CalibrationSet updated = calibration();
  const std::string difference = calibration_difference(updated, plan);
  if (!difference.empty()) {
    report.started_new = true;
    report.why_new = difference;
    updated = CalibrationSet{};
  }
  if (is_open_circuit(reference)) {
    // A new open circuit replaces the sweeps of the combinations it takes, all of them before
    // the first is judged: the DC level is fitted over every sweep of a gain, and a sweep
    // taken before with a part connected (and forced) must not make the new one look wrong.
    const ClockSource clock = plan.segments.front().clock;
    std::erase_if(updated.open_sweeps, [&](const OpenSweep& s) {
      return s.clock == clock && std::find(combinations.begin(), combinations.end(),
                                           Combination{s.range, s.pga}) != combinations.end();
    });
  }
  board::OpenedBoard& board = board_for(plan);
  // A reference is judged once, on every combination's results together, against the
  // calibration as it was before this take.
  const CalibrationSet before = updated;
  RunControl each = control;
  // The open circuit is judged by each combination's own take (a signal the DC level does not
  // explain means something is connected), any other reference below, on all together.
  each.force_reference = control.force_reference || !is_open_circuit(reference);
  std::vector<TakenSweep> taken;
  // One combination at a time, so progress moves and a stop is heard between them; the
  // calibration in force changes only when all are done.
  for (std::size_t k = 0; k < combinations.size(); ++k) {
    CalibrationOutcome one =
        instrument::calibrate(board.access(), plan, reference, {combinations[k]}, updated, each);
    for (TakenSweep& t : one.taken) taken.push_back(std::move(t));
    report.kept.insert(report.kept.end(), one.kept.begin(), one.kept.end());
    report.skipped.insert(report.skipped.end(), one.skipped.begin(), one.skipped.end());
    report.requests += one.requests;
    report.failure = one.failure;
    if (!one.cancelled && progress)
      progress(static_cast<int>(k + 1), static_cast<int>(combinations.size()));
    report.cancelled = one.cancelled || (control.cancel != nullptr && control.cancel->load());
    if (report.cancelled || !report.failure.empty()) break;
  }
  // Judged even when every combination was skipped: the refusal says more than the skips.
  if (!control.force_reference && !report.cancelled && report.failure.empty()) {
    std::vector<double> frequencies;
    for (const PlannedPoint& p : planned_points(plan)) frequencies.push_back(p.frequency_hz);
    const std::string disagreement =
        reference_disagreement({&before, reference, frequencies, plan.segments.front().mclk_hz,
                                board.access().feedback_resistance_ohm},
                               taken);
    if (!disagreement.empty()) throw ReferenceMismatch(disagreement);
  }
  if (!report.changed()) return report;  // the calibration in force stays as it was
  const std::lock_guard lock(mutex_);
  calibration_ = std::move(updated);
  saved_ = false;
  notes_.clear();
  for (const CombinationNote& kept : report.kept) notes_.push_back("kept " + kept_text(kept));
  for (const CombinationNote& skipped : report.skipped)
    notes_.push_back("skipped " + skipped_text(skipped));
  return report;
}

CalibrationStatus AnalyzerSession::calibration_status(const SweepPlan& plan, long long now_unix_s) {
  const std::lock_guard lock(mutex_);
  CalibrationStatus status;
  status.saved = saved_;
  status.file = file_;
  status.notes = notes_;
  if (calibration_.empty()) return status;
  status.present = true;
  status.references = references_of(calibration_);
  status.combinations = static_cast<int>(calibration_.entries.size());
  try {
    status.warnings = calibration_mismatches(plan, calibration_, plan.feedback_resistor_ohm);
  } catch (const std::invalid_argument& e) {
    status.warnings.push_back(std::string("the plan cannot run: ") + e.what());
  }
  const long long taken = unix_seconds(calibration_.taken_at);
  if (taken > 0 && now_unix_s - taken > calibration_age_limit_days * 86400) {
    status.warnings.push_back("the calibration is " + std::to_string((now_unix_s - taken) / 86400) +
                              " days old: take a new one");
  }
  status.valid = status.warnings.empty();
  return status;
}

CalibrationSet AnalyzerSession::calibration() {
  const std::lock_guard lock(mutex_);
  return calibration_;
}

void AnalyzerSession::save_calibration(const std::string& path) {
  const CalibrationSet set = calibration();
  if (set.empty()) throw std::runtime_error("no calibration to save; take one first");
  instrument::save_calibration(set, path);
  const std::lock_guard lock(mutex_);
  file_ = path;
  saved_ = true;
}

void AnalyzerSession::load_calibration(const std::string& path) {
  CalibrationSet set = solved_again(instrument::load_calibration(path));
  const std::lock_guard lock(mutex_);
  calibration_ = std::move(set);
  file_ = path;
  saved_ = true;
  notes_ = {"loaded from " + std::filesystem::path(path).filename().string()};
}

void AnalyzerSession::discard_calibration() {
  const std::lock_guard lock(mutex_);
  calibration_ = CalibrationSet{};
  file_.clear();
  saved_ = true;
  notes_.clear();
}

void AnalyzerSession::restore_calibration(CalibrationSet set, const std::string& file, bool saved) {
  const std::lock_guard lock(mutex_);
  calibration_ = std::move(set);
  file_ = file;
  saved_ = saved;
  notes_ = {"kept from the last session"};
}

Measurement AnalyzerSession::measure(const SweepPlan& plan, const RunControl& control) {
  planned_points(plan);  // PlanError before any request
  board::OpenedBoard& board = board_for(plan);
  const CalibrationSet set = calibration();
  return instrument::measure(board.access(), plan, set.empty() ? nullptr : &set, control);
}

double AnalyzerSession::temperature_c() {
  ChipDriver chip(opened().access());
  return chip.read_temperature_c({1, 1});
}

std::string AnalyzerSession::self_test() {
  try {
    const double celsius = temperature_c();
    if (!(celsius >= lowest_die_temperature_c && celsius <= highest_die_temperature_c)) {
      return "the die temperature reads " + number(celsius) +
             " degrees C, outside the sensor's -40 to +125";
    }
  } catch (const std::exception& e) {
    return std::string("the board does not answer: ") + e.what();
  }
  return {};
}

void AnalyzerSession::standby() {
  ChipDriver chip(opened().access());
  chip.command(converter::command::standby, {1, 1});
}

void AnalyzerSession::reconnect() {
  if (board_ && board_->virtual_controls() != nullptr) return;
  // The old handle lets go of the board first: the same board cannot be opened twice.
  board_.reset();
  board_ = opener_(request_);
  identity_ = board_->access().identity;
}

}  // namespace quelnor::instrument
