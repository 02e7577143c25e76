// Solving a whole calibration set from its raw results. First the DC level of each PGA gain
// from the open-circuit sweeps (dc_level.h). Then, per clock and frequency, the model
// Z = M w - Zs of every entry (w = 1 / conj(wanted term), see calibration.h), where the
// series resistance Zs belongs to the excitation range, not to the gain: both gains of a
// range share it, and M(x5) = g M(x1) with the PGA ratio g measured from any reference seen
// at both gains of a range. So the open circuit and three decade references calibrate
// every combination they reach, even one that saw a single reference of its own.
#pragma once

#include "instrument/calibration.h"

namespace quelnor::instrument {

// Fills set.dc_levels and every entry's points, series_determined and fit_residual.
// dc_shift_counts is added to each gain's DC level (0 where unmeasured) before the solve:
// the engine re-solves with it to see how the DC level's uncertainty moves a reading.
// Raises std::invalid_argument, starting with the combination's name ("range 2 pga x5: "),
// when a reference does not parse, gives no usable signal, or two references are too
// alike to separate the gain from the series resistance.
void solve_calibration(CalibrationSet& set, double dc_shift_counts = 0.0);

// A loaded set solved again from its raw results, so a file written by an earlier version of
// the program reads through today's model. The set as it is where that fails, or where its
// DC levels have no open-circuit sweeps behind them (a file edited by hand).
CalibrationSet solved_again(const CalibrationSet& set);

}  // namespace quelnor::instrument
