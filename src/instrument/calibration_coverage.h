// How far the calibration in force covers a plan: for each range/PGA combination the plan
// allows, whether its series resistance is determined, it has one reference only, or it has
// no entry; and whether the open circuit (the DC level) is in. What the Take dialog
// proposes next is judged from it (reference_proposal.h).
#pragma once

#include <vector>

#include "instrument/calibration.h"
#include "instrument/chip_driver.h"
#include "instrument/sweep_plan.h"

namespace quelnor::instrument {

enum class Coverage {
  missing,           // no entry: the combination's rows are uncalibrated
  single_reference,  // gain and phase only; readings far from the reference are off
  determined,        // the series resistance known too
};

struct CombinationCoverage {
  Combination combination;
  Coverage coverage = Coverage::missing;
  // |Z| of each of its references at the plan's middle frequency, in ohms.
  std::vector<double> reference_ohm;
};

struct CalibrationCoverage {
  double feedback_resistor_ohm = default_feedback_resistor_ohm;
  bool open_circuit = false;  // the DC level is measured
  // The combinations the plan allows, in the order of all_combinations().
  std::vector<CombinationCoverage> combinations;
};

// The set as a take over the plan would find it: a set the take would not add to (other
// frequencies, feedback resistor, clock or settling; see calibration_difference) covers
// nothing, since the take starts a new one. Raises PlanError when the plan cannot run.
CalibrationCoverage calibration_coverage(const CalibrationSet& set, const SweepPlan& plan);

}  // namespace quelnor::instrument
