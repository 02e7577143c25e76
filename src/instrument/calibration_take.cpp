// Adding a take's results to a calibration set.
#include "instrument/calibration_take.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "instrument/calibration_solve.h"
#include "instrument/dc_level.h"
#include "instrument/dft_kernel.h"
#include "instrument/engine.h"
#include "instrument/range_choice.h"
#include "instrument/reference_check.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

// The set's settings, taken from the first take when it holds nothing yet.
void adopt_settings(CalibrationSet& set, const Take& take) {
  if (!set.entries.empty()) return;
  set.settling_cycles = take.segment->settling_cycles;
  set.settling_multiplier = take.segment->settling_multiplier;
}

ReferenceSweep sweep_of(const Take& take, const std::string& reference, std::size_t k) {
  ReferenceSweep sweep;
  sweep.reference = reference;
  sweep.taken_at = take.taken_at;
  sweep.temperature_c = take.temperature_c;
  sweep.average = take.segment->average;
  sweep.dft = take.results[k];
  return sweep;
}

// Why one result cannot calibrate its combination, or empty: the data registers must hold
// it, the peak (the wave's amplitude plus the DC level it rides on) must stay below the high
// mark and the wave above the low.
enum class Unusable { no, saturated, clipping, weak };
struct Verdict {
  Unusable why = Unusable::no;
  double fraction = 0.0;  // of the ADC's full scale: the peak when clipping, else the wave
};

Verdict judge(const Take& take, std::size_t k, std::size_t i, const DcEstimate& dc) {
  const std::complex<double> result = take.results[k][i];
  const std::complex<double> wanted =
      wanted_term(result, radians_per_sample(take.frequency_hz[i], take.segment->mclk_hz),
                  dc.counts * dc_words_per_count);
  const double peak = peak_fraction(wanted, headroom_dc_counts(dc));
  if (peak >= calibration_high_fraction) return {Unusable::clipping, peak};
  if (register_saturated(result)) return {Unusable::saturated, 0.0};
  const double wave = signal_fraction(wanted);
  if (wave < calibration_low_fraction) return {Unusable::weak, wave};
  return {};
}

// The reason for the worst of the unusable results: clipping, then saturated registers
// (named at the first frequency where they saturate), then a weak signal; with what would
// help when the reference is refused for it.
std::string reason_of(const Take& take, const std::vector<Verdict>& verdicts, bool refused = true) {
  const Verdict* clipping = nullptr;
  const Verdict* weak = nullptr;
  std::optional<double> saturated_hz;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const Verdict& v = verdicts[i];
    if (v.why == Unusable::clipping && (clipping == nullptr || v.fraction > clipping->fraction))
      clipping = &v;
    if (v.why == Unusable::weak && (weak == nullptr || v.fraction < weak->fraction)) weak = &v;
    if (v.why == Unusable::saturated && !saturated_hz) saturated_hz = take.frequency_hz[i];
  }
  if (clipping != nullptr) {
    return "the signal reaches " + short_number(100.0 * clipping->fraction) +
           " % of the ADC's full scale (clipping)" + (refused ? "; use a larger reference" : "");
  }
  if (saturated_hz) {
    return "the result at " + short_number(*saturated_hz) +
           " Hz reaches the limit of the chip's data registers (the DC level's leakage at few "
           "cycles adds to the signal)" +
           (refused ? "; use a larger reference" : "");
  }
  if (weak != nullptr) {
    return "the signal falls to " + short_number(100.0 * weak->fraction) +
           " % of the ADC's full scale (too noisy)" + (refused ? "; use a smaller reference" : "");
  }
  return {};
}

std::string kept_note(const CalibrationEntry& e) {
  const std::size_t n = e.references.size();
  if (n >= 2) return std::to_string(n) + " references";
  if (e.series_determined)
    return "1 reference; its series resistance shared with the other PGA gain of the range";
  return "one reference so far: gain and phase only; add a reference of another value for the "
         "series resistance";
}

// "5 of 40 frequencies (200 Hz to 323 Hz)"
std::string frequencies_text(const Take& take, const std::vector<std::size_t>& unusable) {
  const std::string from = short_number(take.frequency_hz[unusable.front()]) + " Hz";
  const std::string to = short_number(take.frequency_hz[unusable.back()]) + " Hz";
  return std::to_string(unusable.size()) + " of " + std::to_string(take.frequency_hz.size()) +
         " frequencies (" + (unusable.size() == 1 ? from : from + " to " + to) + ")";
}

}  // namespace

void add_reference(CalibrationSet& set, const Take& take, const std::string& reference,
                   CalibrationOutcome& outcome) {
  CalibrationSet updated = set;
  adopt_settings(updated, take);
  const ClockSource clock = take.segment->clock;
  std::vector<Combination> added;
  std::vector<std::string> partly;  // a note per kept combination, "" when used throughout
  for (std::size_t k = 0; k < take.combinations.size(); ++k) {
    const Combination c = take.combinations[k];
    // A reference unusable at some frequencies counts at the others (a 10 kOhm reference
    // saturates the data registers at a fifth of a cycle and is good from a few cycles).
    const DcEstimate dc = dc_estimate(&updated, c.pga, take.temperature_c);
    std::vector<Verdict> verdicts;
    std::vector<std::size_t> unusable;
    for (std::size_t i = 0; i < take.results[k].size(); ++i) {
      verdicts.push_back(judge(take, k, i, dc));
      if (verdicts.back().why != Unusable::no) unusable.push_back(i);
    }
    if (unusable.size() == verdicts.size()) {
      outcome.skipped.push_back({c, reason_of(take, verdicts)});
      continue;
    }
    CalibrationSet trial = updated;
    CalibrationEntry* entry = trial.find(c.range, c.pga, clock);
    if (entry == nullptr) {
      trial.entries.emplace_back();
      entry = &trial.entries.back();
    }
    entry->range = c.range;
    entry->pga = c.pga;
    entry->clock = clock;
    entry->mclk_hz = take.segment->mclk_hz;
    entry->frequency_hz = take.frequency_hz;
    std::erase_if(entry->references,
                  [&](const ReferenceSweep& r) { return r.reference == reference; });
    entry->references.push_back(sweep_of(take, reference, k));
    entry->references.back().unusable = unusable;
    try {
      solve_calibration(trial);
    } catch (const std::invalid_argument& e) {
      // The solver's reason starts with a combination's name; the note is what follows.
      std::string reason = e.what();
      const std::string name = combination_name(c);
      if (reason.rfind(name + ": ", 0) == 0) reason.erase(0, name.size() + 2);
      // Usable only in part, where no other reference of the combination stands in.
      if (!unusable.empty()) {
        reason = reason_of(take, verdicts) + " (at " + frequencies_text(take, unusable) +
                 "); no reference of this combination covers those yet: take one that does, "
                 "then this one again";
      }
      outcome.skipped.push_back({c, reason});
      continue;
    }
    updated = std::move(trial);
    added.push_back(c);
    partly.push_back(unusable.empty() ? std::string()
                                      : "; not used at " + frequencies_text(take, unusable) + ": " +
                                            reason_of(take, verdicts, false));
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    const Combination c = added[i];
    outcome.kept.push_back({c, kept_note(*updated.find(c.range, c.pga, clock)) + partly[i]});
  }
  set = std::move(updated);
}

void add_open_circuit(CalibrationSet& set, const Take& take, const std::string& reference,
                      bool force, CalibrationOutcome& outcome) {
  CalibrationSet updated = set;
  adopt_settings(updated, take);
  const ClockSource clock = take.segment->clock;
  std::vector<OpenSweep> added;
  for (std::size_t k = 0; k < take.combinations.size(); ++k) {
    const Combination c = take.combinations[k];
    std::erase_if(updated.open_sweeps, [&](const OpenSweep& s) {
      return s.range == c.range && s.pga == c.pga && s.clock == clock;
    });
    OpenSweep sweep{c.range,
                    c.pga,
                    clock,
                    take.segment->mclk_hz,
                    take.frequency_hz,
                    sweep_of(take, reference, k)};
    updated.open_sweeps.push_back(sweep);
    added.push_back(sweep);
  }
  updated.dc_levels = fit_dc_levels(updated.open_sweeps);
  if (!force) {
    for (const OpenSweep& s : added) {
      const OpenResidual worst = open_residual(s, updated.dc_level(s.pga)->counts);
      if (worst.fraction >= low_signal_fraction) {
        throw ReferenceMismatch(
            "the open circuit reads a signal of " + short_number(100.0 * worst.fraction) +
            " % of the ADC's full scale at " + short_number(worst.frequency_hz) + " Hz with " +
            combination_name({s.range, s.pga}) +
            ": check that nothing is connected to the board's terminals; nothing was added to "
            "the calibration");
      }
    }
  }
  try {
    solve_calibration(updated);
  } catch (const std::invalid_argument& e) {
    for (const OpenSweep& s : added) outcome.skipped.push_back({{s.range, s.pga}, e.what()});
    return;
  }
  for (const OpenSweep& s : added) {
    const DcLevel* level = updated.dc_level(s.pga);
    outcome.kept.push_back({{s.range, s.pga},
                            "open circuit: DC level " + short_number(level->counts) + " +- " +
                                short_number(level->uncertainty_counts) + " ADC counts at pga x" +
                                std::to_string(s.pga)});
  }
  set = std::move(updated);
}

}  // namespace quelnor::instrument
