// The DC level of the receive path as the engine knows it. The receive amplifiers are biased
// at mid-supply, so every ADC sample carries a level D (about -0.3 V, some -410 counts, on
// the boards we know), which leaks into the chip's single-bin DFT as D K(omega) (see
// dft_kernel.h): up to (2 D / A) |sin pi c| / (pi c) of the wanted term at c cycles in the
// window. An open circuit leaves only that leakage in the results, so it measures D per PGA
// gain; without one, D is unknown within the plausible range and every reading's error
// estimate says so.
#pragma once

#include <vector>

#include "instrument/calibration.h"

namespace quelnor::instrument {

// |D| of any board we expect, in ADC counts (about 0.5 V): the uncertainty of an unknown D.
constexpr double plausible_dc_level_counts = 700.0;
// |D| counted against the ADC's range when D is unknown (the boards' usual level).
constexpr double typical_dc_level_counts = 410.0;
// How far D may have drifted per degree of die temperature since it was measured, in ADC
// counts (real parts: a few counts over tens of degrees).
constexpr double dc_drift_allowance_counts_per_c = 0.2;

// Least squares of every open sweep's results of a gain against D K(omega) (the results'
// scatter about the fit gives the uncertainty); one level per gain with an open sweep.
std::vector<DcLevel> fit_dc_levels(const std::vector<OpenSweep>& sweeps);

// The worst part of an open sweep that D K(omega) does not explain, as a fraction of the
// ADC's full scale, and its frequency: a part connected where an open circuit was stated.
struct OpenResidual {
  double fraction = 0.0;
  double frequency_hz = 0.0;
};
OpenResidual open_residual(const OpenSweep& sweep, double dc_counts);

struct DcEstimate {
  double counts = 0.0;
  double uncertainty_counts = plausible_dc_level_counts;
  bool measured = false;
};
// D at gain pga and the given die temperature: the set's fitted level, its uncertainty
// grown by the drift allowance for the temperature since it was measured (a NaN temperature
// counts as 10 degrees away); or 0 within the plausible range. set may be null.
DcEstimate dc_estimate(const CalibrationSet* set, int pga, double temperature_c);

// |D| in ADC counts as the clipping limit, auto-ranging and the calibration's signal window
// count it: the peak the ADC sees is |D| + A.
double headroom_dc_counts(const DcEstimate& dc);

}  // namespace quelnor::instrument
