// A calibration set: for each excitation range and PGA gain it was taken with, the raw
// results of known references and, per frequency, the model that turns a DFT result into
// an impedance. Applying it interpolates between calibrated frequencies.
//
// The model: the wanted term D of the chip's DFT result for an impedance Z (the result with
// its image and DC leakage solved out, see dft_kernel.h) is D = conj(M / (Z + Zs)), where M
// carries the chain's gain and system phase and Zs is the range's output resistance in
// series with Z (200 Ohm to 2.4 kOhm). So Z = M / conj(D) - Zs. Two references per
// combination determine both M and Zs at every frequency, which keeps the calibration exact
// across the band; a single gain factor (Zs = 0) is exact only near its reference's value.
// With more than two references the fit is least squares on relative errors; with one, Zs is
// taken as 0 and the entry says so.
#pragma once

#include <complex>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "instrument/sweep_plan.h"

namespace quelnor::instrument {

// The model at one frequency. gain_factor = 1 / |M| (ohm per count, as the classic
// window's gain factor); system_phase_deg = -arg(M); series offset Zs in ohms.
struct CalibrationPoint {
  double frequency_hz = 0.0;
  double gain_factor = 0.0;
  double system_phase_deg = 0.0;
  double series_real_ohm = 0.0;
  double series_imag_ohm = 0.0;
};

// One reference measured over the calibration's frequencies with one combination.
struct ReferenceSweep {
  std::string reference;  // circuit expression, e.g. "R100k" or "R100k||C22p"
  std::string taken_at;   // ISO 8601 UTC
  double temperature_c = std::numeric_limits<double>::quiet_NaN();
  int average = 1;
  std::vector<std::complex<double>> dft;  // one per calibration frequency, averaged
  // Frequencies (indices, ascending) whose results the take could not use: the data
  // registers saturated, the ADC clipped or the signal was too weak there. A reference of
  // 10 kOhm saturates the registers at a fifth of a cycle and is good from a few; it counts
  // where it is good. Empty: every result is used.
  std::vector<std::size_t> unusable;
  bool usable(std::size_t k) const;
};

// The open circuit measured with one combination: no current flows, so only the DC level's
// leakage D K(omega) remains in its results, which measures the DC level (dc_level.h).
struct OpenSweep {
  int range = 1;
  int pga = 1;
  ClockSource clock = ClockSource::external;
  double mclk_hz = external_clock_default_hz;
  std::vector<double> frequency_hz;  // ascending, as programmed
  ReferenceSweep sweep;              // reference "open"
};

// The DC level the receive path adds to every ADC sample at one PGA gain, fitted from the
// open-circuit sweeps of that gain: ADC counts (2048 = 1.5 V) and the fit's standard
// uncertainty, at the die temperature the open circuit was measured at.
struct DcLevel {
  int pga = 1;
  double counts = 0.0;
  double uncertainty_counts = 0.0;
  double temperature_c = std::numeric_limits<double>::quiet_NaN();
};

// How the references' noise leaves a calibration point uncertain: the covariance of its
// scale M and series offset Zs (E[dM dM*], E[dZs dZs*], E[dM dZs*]), so a reading's error
// from the calibration is |w|^2 mm + ss - 2 Re(w ms), w = 1 / conj(wanted term).
struct CalibrationNoise {
  double mm = 0.0;
  double ss = 0.0;
  std::complex<double> ms;
};

// One range/PGA combination on one clock: a set holds entries for the internal oscillator
// and for the board's external clock side by side, each over its own frequencies.
struct CalibrationEntry {
  int range = 1;
  int pga = 1;
  ClockSource clock = ClockSource::external;
  double mclk_hz = external_clock_default_hz;
  std::vector<double> frequency_hz;  // ascending, as programmed
  std::vector<ReferenceSweep> references;
  std::vector<CalibrationPoint> points;  // solved from the references, one per frequency
  // Derived by the solve, not stored: the series resistance is determined (two references
  // of different value on the range, counting the other gain's through the measured PGA
  // ratio), and per frequency the rms relative residual of the model's fit (0 with two).
  bool series_determined = false;
  std::vector<double> fit_residual;
  std::vector<CalibrationNoise> noise;  // derived by the solve, not stored
};

struct CalibrationSet {
  double feedback_resistance_ohm = 100e3;
  int settling_cycles = 15;
  int settling_multiplier = 1;
  std::string board;     // "virtual" or the USB port path
  std::string taken_at;  // of the latest reference, ISO 8601 UTC
  double temperature_c = std::numeric_limits<double>::quiet_NaN();
  std::vector<CalibrationEntry> entries;
  std::vector<OpenSweep> open_sweeps;
  std::vector<DcLevel> dc_levels;  // derived from open_sweeps by the solve, one per gain seen

  // Nothing taken yet: no reference and no open circuit.
  bool empty() const { return entries.empty() && open_sweeps.empty(); }
  const DcLevel* dc_level(int pga) const;
  const CalibrationEntry* find(int range, int pga, ClockSource clock) const;
  CalibrationEntry* find(int range, int pga, ClockSource clock);
  // The entries on one clock (the first one's frequencies stand for all of them).
  std::vector<const CalibrationEntry*> on_clock(ClockSource clock) const;
};

// Solves an entry's points from its own references alone (each reference's impedance
// evaluated at every frequency), each result's wanted term taken with the DFT window at the
// clock the references were measured with and the DC level dc in ADC counts (0 when
// unknown). Raises std::invalid_argument when a reference does not parse or the references
// cannot determine the model (two of the same value). A whole set is solved with
// solve_calibration (calibration_solve.h), which shares the series resistance across gains.
void solve_entry(CalibrationEntry& entry, double mclk_hz, double dc_counts = 0.0);

// The model at a frequency: the scale M and the series offset Zs.
struct Correction {
  std::complex<double> scale;
  std::complex<double> series_ohm;
  bool extrapolated = false;  // outside the calibrated frequencies: the nearest end is used
  // The entry has one reference: Zs is taken as 0, not determined, so readings far from the
  // reference's value are off by the chain's series resistance.
  bool single_reference = false;
};
Correction correction_at(const CalibrationEntry& entry, double frequency_hz);
Correction correction_of(const CalibrationPoint& point);
// The correction a quadratic in log frequency through three neighbouring calibrated points
// gives between them; against correction_at's straight line it shows how far interpolation
// may be off. correction_at itself where there are fewer than three points, at a calibrated
// frequency or outside them.
Correction curved_correction_at(const CalibrationEntry& entry, double frequency_hz);

// Z = M / conj(D) - Zs of a wanted term D; an all-zero D (no signal) gives an infinite
// impedance.
std::complex<double> corrected_impedance(std::complex<double> dft, const Correction& correction);

// A correction from the nominal chain alone (no calibration): the feedback resistor, the
// range's excitation and the PGA, no phase or series correction. Rows using it are flagged
// uncalibrated.
Correction nominal_correction(int range, int pga, double feedback_resistance_ohm);

}  // namespace quelnor::instrument
