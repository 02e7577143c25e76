// The engine's runs: chip sweeps over the plan's points, auto-ranging, averaging, repeated
// passes, cancellation, and calibration takes.
#include "instrument/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>

#include "converter/register_map.h"
#include "instrument/calibration_take.h"
#include "instrument/chip_pass.h"
#include "instrument/dc_level.h"
#include "instrument/dft_kernel.h"
#include "instrument/range_choice.h"
#include "instrument/reading_error.h"
#include "instrument/reference_impedance.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

namespace command = converter::command;

// Called from the catch blocks of measure and calibrate, after the run's own exception has been
// recorded.
void standby_quietly(ChipDriver& chip, Combination c) {
  try {
    chip.command(command::standby, c);
  } catch (...) {
    // The board is already failing; the failure that got us here is what gets reported.
  }
}

// add_once deduplicates on this exact text, so a combination hit by many rows gives one warning
// only while the wording stays the same for each row.
std::string missing_entry_warning(Combination c) {
  return "no calibration entry for " + combination_name(c) +
         " with this board's clock and feedback resistor: its rows are uncalibrated";
}

std::string single_reference_warning(Combination c) {
  return combination_name(c) +
         " was calibrated with one reference: its series resistance is not determined, so "
         "readings far from that reference's value are off; its rows are flagged "
         "single-reference (add a reference of another value to the calibration)";
}

std::string outside_span_warning(Combination c) {
  return "the plan goes outside the calibrated frequencies of " + combination_name(c) +
         ": those rows are extrapolated";
}

// Uses "degree" only for a tolerance of exactly 1. The DC sentence depends on the gain's estimate,
// so a run with D measured at one PGA but not the other can hold both versions of this warning.
std::string uncertain_warning(double tolerance, bool dc_measured) {
  std::string text = "rows whose estimated error exceeds the tolerance (" +
                     short_number(tolerance) + " % in |Z|, " + short_number(tolerance) +
                     (tolerance == 1.0 ? " degree" : " degrees") +
                     " in phase) are flagged uncertain";
  if (!dc_measured) {
    text +=
        "; the calibration has no open-circuit reference, so the receive path's DC level is "
        "not known and low frequencies (few cycles in the DFT window) cannot be trusted: add "
        "one with calibrate --reference open";
  }
  return text;
}

// A linear search that keeps warnings in the order they first appeared.
void add_once(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

}  // namespace

// Checks the plan against the set without using the board. For each point it collects the allowed
// combinations that have an entry and notes whether any allowed combination covers the point. The
// result adds to whatever the CalibrationView constructor warned.
std::vector<std::string> calibration_mismatches(const SweepPlan& plan, const CalibrationSet& set,
                                                double feedback_resistance_ohm) {
  const std::vector<PlannedPoint> points = planned_points(plan);
  std::vector<std::string> warnings;
  const CalibrationView view(plan, &set, feedback_resistance_ohm, warnings);
  for (const PlannedPoint& p : points) {
    const std::vector<Combination> allowed = allowed_combinations(plan.segments[p.segment]);
    std::vector<Combination> with_entry;
    bool covered = false;
    for (const Combination c : allowed) {
      if (view.entry(p, c) != nullptr) with_entry.push_back(c);
      covered = covered || view.covers(p, c);
    }
    if (with_entry.empty()) {
      // Auto-ranging then measures uncalibrated on whichever combination suits the point.
      if (allowed.size() == 1) add_once(warnings, missing_entry_warning(allowed.front()));
      if (allowed.size() > 1)
        add_once(warnings,
                 "no calibration entry for any range/PGA combination the plan allows: rows are "
                 "uncalibrated");
    } else if (!covered) {
      for (const Combination c : with_entry) add_once(warnings, outside_span_warning(c));
    }
  }
  return warnings;
}

// Eight combinations, PGA-major: ranges 1 to 4 at PGA 1, then ranges 1 to 4 at PGA 5.
std::vector<Combination> all_combinations() {
  std::vector<Combination> all;
  for (const int pga : {1, 5}) {
    for (int range = 1; range <= 4; ++range) all.push_back({range, pga});
  }
  return all;
}

std::string kept_text(const CombinationNote& kept) {
  return combination_name(kept.combination) + " (" + kept.note + ")";
}

std::string skipped_text(const CombinationNote& skipped) {
  return combination_name(skipped.combination) + ": " + skipped.note;
}

// Reads the leading "YYYY-MM-DDTHH:MM:SS" and ignores anything after it, such as "Z". Text that is
// shorter or fails to parse gives 0. The struct tm fields count years from 1900 and months from 0,
// hence the adjustments. timegm reads the fields as UTC, so the local time zone plays no part.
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

// Writes the same form that unix_seconds reads back, with a trailing Z: 20 characters, well within
// the 32-byte buffer.
std::string utc_text(long long unix_s) {
  const auto seconds = static_cast<std::time_t>(unix_s);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string utc_timestamp() {
  return utc_text(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

// Validates control before anything runs, and those PlanErrors propagate. Each pass then waits for
// its due time, puts the chip in standby, reads the die temperature, estimates D per gain and runs
// one pass whose deliver turns each raw point into a flagged row. An exception after the checks
// ends the run with a partial spectrum and m.failure set instead of propagating.
Measurement measure(BoardAccess& board, const SweepPlan& plan, const CalibrationSet* calibration,
                    const RunControl& control) {
  const std::vector<PlannedPoint> points = planned_points(plan);
  if (control.passes < 0) throw PlanError("passes must be 0 (until stopped) or more");
  if (!(control.interval_s >= 0.0 && control.interval_s <= 7.0 * 86400.0))
    throw PlanError("the interval between passes must be 0 to 604800 s (a week)");
  if (control.passes == 0 && control.cancel == nullptr) {
    throw PlanError("a run until stopped needs a way to stop it");
  }
  Measurement m;
  analysis::Spectrum& spectrum = m.spectrum;
  spectrum.metadata = {{"started", utc_timestamp()},
                       {"board", board.identity},
                       {"feedback_resistance_ohm", short_number(board.feedback_resistance_ohm)},
                       {"plan", describe_plan(plan)}};
  const CalibrationView view(plan, calibration, board.feedback_resistance_ohm, spectrum.warnings);
  AutoChooser chooser(plan, view);
  const ReadingErrorModel errors(calibration);
  ChipDriver chip(board);
  // Rows get their pass number only when more than one pass is possible; a single pass labels
  // every row 0.
  const bool repeated = control.passes != 1;
  const double run_start_s = chip.now_s();
  // Holds the combination of the most recently delivered row. The standby and temperature commands
  // are sent with its range and PGA bits.
  Combination last{1, 1};
  const auto warn_once = [&](const std::string& text) { add_once(spectrum.warnings, text); };
  try {
    const auto cancelled = [&] { return control.cancel != nullptr && control.cancel->load(); };
    for (int pass = 1; control.passes == 0 || pass <= control.passes; ++pass) {
      // Due times count from the run's start, not from the end of the previous pass. With a 60 s
      // interval and a 70 s pass, the next pass is already due and starts at once.
      const double due_s = run_start_s + (pass - 1) * control.interval_s;
      while (!cancelled() && chip.now_s() < due_s) board.sleep(std::min(0.1, due_s - chip.now_s()));
      if (cancelled()) {
        spectrum.partial = true;
        break;
      }
      // run_pass expects the chip in standby at its start.
      chip.command(command::standby, last);
      const double temperature_c = chip.read_temperature_c(last);
      if (pass == 1)
        spectrum.metadata.emplace_back("die_temperature_c", short_number(temperature_c));
      if (calibration != nullptr && std::fabs(temperature_c - calibration->temperature_c) > 10.0) {
        warn_once("the die is at " + short_number(temperature_c) + " C, more than 10 C from the " +
                  short_number(calibration->temperature_c) + " C the calibration was taken at");
      }
      // Index 0 is PGA 1 and index 1 is every other gain. D is estimated once per pass, at that
      // pass's die temperature.
      DcEstimate dc_at[2];
      for (const int pga : {1, 5})
        dc_at[pga == 1 ? 0 : 1] = dc_estimate(calibration, pga, temperature_c);
      const auto deliver = [&](const RawPoint& raw) {
        const PlannedPoint& p = *raw.planned;
        const SweepSegment& segment = plan.segments[p.segment];
        bool calibrated = false;
        const Correction c = view.correction(p, raw.combination, &calibrated);
        const DcEstimate& dc = dc_at[raw.combination.pga == 1 ? 0 : 1];
        // Removes the image and the DC leakage using D scaled to data words. An unmeasured D has
        // counts 0, so only the image is removed.
        const std::complex<double> wanted =
            wanted_term(raw.dft, radians_per_sample(p.frequency_hz, segment.mclk_hz),
                        dc.counts * dc_words_per_count);
        analysis::SpectrumPoint row;
        row.frequency_hz = p.frequency_hz;
        row.impedance_ohm = corrected_impedance(wanted, c);
        row.range = raw.combination.range;
        row.pga = raw.combination.pga;
        if (peak_fraction(wanted, headroom_dc_counts(dc)) >= clip_fraction)
          row.flags |= analysis::point_flag::clipped;
        // Tests the raw averaged result, not the solved term, because the register limit applies
        // to what the chip returned.
        if (register_saturated(raw.dft)) {
          row.flags |= analysis::point_flag::clipped;
          warn_once(
              "some results reached the limit of the chip's data registers (at few cycles the "
              "DC level's leakage adds to the signal): those rows are flagged clipped; a "
              "smaller range or gain, or a higher frequency, avoids it");
        }
        if (signal_fraction(wanted) < low_signal_fraction)
          row.flags |= analysis::point_flag::low_signal;
        // The error model gets the calibration entry only for a calibrated row; otherwise it gets
        // null.
        const ReadingError error = errors.estimate(
            {p.frequency_hz, segment.mclk_hz, raw.dft, raw.average, raw.scatter_words, dc},
            calibrated ? view.entry(p, raw.combination) : nullptr);
        row.u_magnitude_pct = error.magnitude_pct;
        row.u_phase_deg = error.phase_deg;
        if (error.exceeds(plan.tolerance)) {
          row.flags |= analysis::point_flag::uncertain;
          warn_once(uncertain_warning(plan.tolerance, dc.measured));
        }
        if (!calibrated) {
          row.flags |= analysis::point_flag::uncalibrated;
          // Only when a calibration was given. With none, the general warning inserted after the
          // run covers these rows.
          if (calibration != nullptr) warn_once(missing_entry_warning(raw.combination));
        } else {
          if (c.extrapolated) {
            row.flags |= analysis::point_flag::extrapolated;
            warn_once(outside_span_warning(raw.combination));
          }
          if (c.single_reference) {
            row.flags |= analysis::point_flag::single_reference;
            warn_once(single_reference_warning(raw.combination));
          }
        }
        if (raw.sweep_ended_early) {
          warn_once(
              "the chip ended a frequency sweep before its last point; the points after it "
              "were started afresh (check the board if this repeats)");
        }
        row.pass = repeated ? pass : 0;
        row.time_s = raw.time_s;
        row.temperature_c = temperature_c;
        last = raw.combination;
        spectrum.points.push_back(row);
        if (control.on_point) control.on_point(row);
      };
      // A cancelled pass keeps the rows it already delivered and marks the spectrum partial.
      if (!run_pass(chip, plan, points, chooser, control.cancel, run_start_s, deliver)) {
        spectrum.partial = true;
        break;
      }
    }
    chip.command(command::standby, last);
  } catch (const std::exception& e) {
    m.failure = e.what();
    spectrum.partial = true;
    standby_quietly(chip, last);
  }
  // Inserted at the front so it leads the warnings, ahead of any raised during the run.
  if (calibration == nullptr) {
    spectrum.warnings.insert(
        spectrum.warnings.begin(),
        "no calibration: impedances are uncalibrated (the board's nominal gain, no phase or "
        "series correction), flagged uncalibrated");
  }
  spectrum.metadata.emplace_back("average", average_text(plan));
  if (repeated) {
    spectrum.metadata.emplace_back(
        "passes", control.passes == 0 ? "until stopped" : std::to_string(control.passes));
    if (control.interval_s > 0.0)
      spectrum.metadata.emplace_back("interval_s", short_number(control.interval_s));
  }
  m.requests = chip.requests();
  return m;
}

// Checks the reference and the plan against the set before using the board, then runs one pass per
// combination with a FixedChooser. The results go to add_open_circuit or add_reference. A cancel
// or board failure returns the outcome with nothing added to the set.
CalibrationOutcome calibrate(BoardAccess& board, const SweepPlan& plan,
                             const std::string& reference,
                             const std::vector<Combination>& combinations, CalibrationSet& set,
                             const RunControl& control) {
  const std::vector<PlannedPoint> points = planned_points(plan);
  check_circuit(reference);
  const bool open = is_open_circuit(reference);
  if (combinations.empty()) throw std::invalid_argument("no range/PGA combination to calibrate");
  const SweepSegment& first = plan.segments.front();
  for (const SweepSegment& s : plan.segments) {
    if (s.clock != first.clock || !same_value(s.mclk_hz, first.mclk_hz)) {
      throw PlanError(
          "a calibration is taken with one clock: every segment needs the same clock and MCLK");
    }
  }
  std::vector<double> frequencies;
  for (const PlannedPoint& p : points) frequencies.push_back(p.frequency_hz);
  // These consistency checks apply only when the set already has entries; an empty set accepts any
  // resistor, clock and frequencies.
  if (!set.entries.empty()) {
    if (!same_value(set.feedback_resistance_ohm, board.feedback_resistance_ohm)) {
      throw std::invalid_argument(
          "the calibration was taken with a " + short_number(set.feedback_resistance_ohm) +
          " Ohm feedback resistor, not " + short_number(board.feedback_resistance_ohm));
    }
    // Entries on the other clock have frequencies of their own; those on this clock fix
    // its frequency and the clock's MCLK.
    const std::vector<const CalibrationEntry*> on_clock = set.on_clock(first.clock);
    if (!on_clock.empty() && !same_value(on_clock.front()->mclk_hz, first.mclk_hz)) {
      throw std::invalid_argument("the calibration was taken with the " + clock_name(first.clock) +
                                  " clock at " + short_number(on_clock.front()->mclk_hz) +
                                  " Hz; the plan differs");
    }
    // The open circuit measures the DC level, which needs no frequencies in common.
    if (!open && !on_clock.empty() && on_clock.front()->frequency_hz != frequencies) {
      throw std::invalid_argument(
          "the plan's frequencies differ from the calibration's; add to it "
          "with the plan it was taken with");
    }
  }

  CalibrationOutcome outcome;
  ChipDriver chip(board);
  std::vector<std::vector<std::complex<double>>> results(combinations.size());
  double temperature_c = 0.0;
  const std::string taken_at = utc_timestamp();
  try {
    chip.command(command::standby, combinations.front());
    temperature_c = chip.read_temperature_c(combinations.front());
    for (std::size_t k = 0; k < combinations.size(); ++k) {
      FixedChooser chooser(combinations[k]);
      const auto keep = [&](const RawPoint& raw) { results[k].push_back(raw.dft); };
      // Each combination's pass starts from standby, as run_pass expects.
      chip.command(command::standby, combinations[k]);
      // Only the DFTs are kept, so the run_start_s given here has no effect on the results.
      if (!run_pass(chip, plan, points, chooser, control.cancel, chip.now_s(), keep)) {
        outcome.cancelled = true;
        break;
      }
    }
    chip.command(command::standby, combinations.front());
  } catch (const std::exception& e) {
    outcome.failure = e.what();
    standby_quietly(chip, combinations.front());
  }
  outcome.requests = chip.requests();
  // Returns before the set is touched, so a partial take never mixes into it.
  if (outcome.cancelled || !outcome.failure.empty()) return outcome;
  for (std::size_t k = 0; k < combinations.size(); ++k)
    outcome.taken.push_back({combinations[k], results[k]});
  // A set without references takes the board's resistor (the DC level does not depend on it).
  if (set.entries.empty()) set.feedback_resistance_ohm = board.feedback_resistance_ohm;
  const Take take{&first, frequencies, combinations, results, taken_at, temperature_c};
  if (open) {
    add_open_circuit(set, take, reference, control.force_reference, outcome);
  } else {
    // Unless forced, the take is compared with what the set already implies. A mismatch throws
    // before add_reference runs, so none of this take's results enter the set.
    if (!control.force_reference) {
      const std::string disagreement = reference_disagreement(
          {&set, reference, frequencies, first.mclk_hz, board.feedback_resistance_ohm, first.clock},
          outcome.taken);
      if (!disagreement.empty()) throw ReferenceMismatch(disagreement);
    }
    add_reference(set, take, reference, outcome);
  }
  // The board, time and temperature are recorded only when at least one combination was kept.
  if (!outcome.kept.empty()) {
    set.board = board.identity;
    set.taken_at = taken_at;
    set.temperature_c = temperature_c;
  }
  return outcome;
}

}  // namespace quelnor::instrument
