// Whether a calibration reference reads what it is stated to be, judged before its
// results are added: a reference mixed up with another part would calibrate every reading
// after it to the wrong value.
#pragma once

#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "instrument/calibration.h"
#include "instrument/chip_driver.h"

namespace quelnor::instrument {

// A reference's |Z| may differ from its stated value by this fraction when read through the
// calibration so far, and by this factor when read with the board's nominal gain (the
// first reference of a combination: the chip's gain tolerance, the system phase and the
// range's output resistance are not corrected then).
constexpr double calibrated_reference_tolerance = 0.10;
constexpr double nominal_reference_factor = 2.0;
// An entry taken with one reference leaves the range's output resistance undetermined; a
// reading through it is judged against every series resistance from 0 to this (the largest
// range's 2.4 kOhm with a margin for the chip's spread).
constexpr double largest_series_resistance_ohm = 3000.0;

// The raw DFT results of a reference with one combination, one per calibration frequency.
struct TakenSweep {
  Combination combination;
  std::vector<std::complex<double>> dft;
};

// Raised when a reference's reading disagrees with its stated value; nothing was added.
class ReferenceMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReferenceCheck {
  const CalibrationSet* before = nullptr;  // the calibration so far; may be empty
  std::string reference;                   // the stated value, a circuit expression
  std::vector<double> frequency_hz;        // of the calibration, one per DFT result
  double mclk_hz = 0.0;
  double feedback_resistance_ohm = 0.0;
  ClockSource clock = ClockSource::external;  // the entries of `before` on it read the taken
};

// Empty when the taken results agree with the stated value, else a message naming the value
// the reference reads. Combinations with an entry in `before` are read through it (median
// of |Z| within calibrated_reference_tolerance), the others with the nominal gain (within
// nominal_reference_factor). Points the engine flags clipped or low-signal, points where the
// DC level's possible leakage is over a quarter of the reading, and frequencies where the
// stated value is an open circuit are left out; a combination with nothing left
// is not judged.
std::string reference_disagreement(const ReferenceCheck& check,
                                   const std::vector<TakenSweep>& taken);

}  // namespace quelnor::instrument
