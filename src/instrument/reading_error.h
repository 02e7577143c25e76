// The estimated error of one reading, from what the engine knows it does not know: the
// noise (the scatter of the averaged readings, or the chain's noise model), the DC level's
// uncertainty (the calibration and the reading re-solved with the level moved), the
// interpolation between calibrated frequencies, the calibration model's residual, and a
// series resistance the calibration could not determine. Each gives a relative deviation
// of Z; their real parts make the error of |Z| and their imaginary parts that of the phase,
// combined in quadrature.
#pragma once

#include <complex>
#include <limits>

#include "instrument/calibration.h"
#include "instrument/dc_level.h"

namespace quelnor::instrument {

struct ReadingError {
  double magnitude_pct = std::numeric_limits<double>::quiet_NaN();
  double phase_deg = std::numeric_limits<double>::quiet_NaN();

  // Beyond the tolerance T (T % in |Z|, T degrees in phase); never for an unestimated one.
  bool exceeds(double tolerance) const {
    return magnitude_pct > tolerance || phase_deg > tolerance;
  }
};

// One reading as the engine took it.
struct RawReading {
  double frequency_hz = 0.0;
  double mclk_hz = 0.0;
  std::complex<double> dft;  // averaged
  int average = 1;
  // Standard deviation of one reading's components about the average, in words; NaN with
  // fewer than three readings.
  double scatter_words = std::numeric_limits<double>::quiet_NaN();
  DcEstimate dc;
};

class ReadingErrorModel {
 public:
  // Solves two copies of the calibration, one with the DC level moved, once per run; set
  // may be null.
  explicit ReadingErrorModel(const CalibrationSet* set);

  // The reading's error through the entry that corrects it (from the set given at
  // construction); not estimated (NaN) for an uncalibrated reading.
  ReadingError estimate(const RawReading& reading, const CalibrationEntry* entry) const;

 private:
  // The set solved as it is (its noise, and the base the moved one is compared with), and
  // solved with every gain's DC level moved by dc_shift_counts.
  CalibrationSet solved_;
  CalibrationSet shifted_;
  bool solvable_ = false;
};

}  // namespace quelnor::instrument
