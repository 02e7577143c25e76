// Adding what a calibration take measured to a calibration set: a reference's results per
// range/PGA combination (kept where its signal lies in the usable window and the set still
// solves), or the open circuit's, which measure the DC level. The set is re-solved as a
// whole (calibration_solve.h), since one reference can determine another combination's
// series resistance.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "instrument/calibration.h"
#include "instrument/chip_driver.h"
#include "instrument/sweep_plan.h"

namespace quelnor::instrument {

struct CombinationNote;
struct CalibrationOutcome;

// What every take shares.
struct Take {
  const SweepSegment* segment = nullptr;  // the plan's settings (one clock for all)
  std::vector<double> frequency_hz;
  std::vector<Combination> combinations;
  std::vector<std::vector<std::complex<double>>> results;  // per combination, per frequency
  std::string taken_at;
  double temperature_c = 0.0;
};

// Adds the reference's results; fills outcome.kept and outcome.skipped.
void add_reference(CalibrationSet& set, const Take& take, const std::string& reference,
                   CalibrationOutcome& outcome);

// Adds the open circuit's results and fits the DC level from them. Raises
// ReferenceMismatch, adding nothing, when the results hold a signal the DC level does not
// explain (a part connected) unless force.
void add_open_circuit(CalibrationSet& set, const Take& take, const std::string& reference,
                      bool force, CalibrationOutcome& outcome);

}  // namespace quelnor::instrument
