// What a run's flags mean for the person who ran it: one line per flag present with the
// rows it marks and what would help (another range or PGA, a reference, a feedback
// resistor), and whether any row is usable at all.
#pragma once

#include <string>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::instrument {

// One line per flag the rows themselves carry (a run cut short is the spectrum's `partial`,
// told apart), in bit order, e.g. "61 of 61 rows clipped (the ADC was
// driven past full scale): even range 4 with PGA x1 clipped, so the impedance is below about
// 7.02 kOhm; fit a feedback resistor no larger than it". `feedback_resistance_ohm` is the
// board's, for the resistor advice.
std::vector<std::string> flag_advice(const analysis::Spectrum& spectrum,
                                     double feedback_resistance_ohm);

// Rows free of the flags that make a value wrong whatever the calibration (clipped,
// low-signal).
std::size_t usable_rows(const analysis::Spectrum& spectrum);

}  // namespace quelnor::instrument
