// The calibration in force in plain words for a window: one line of what it is, and its
// warnings for a plan as sentences.
#pragma once

#include <string>
#include <vector>

#include "instrument/analyzer.h"
#include "instrument/calibration.h"

namespace quelnor::instrument {

// "1 kHz to 100 kHz, 51 log points, against R10k; settling 15 cycles, feedback 100 kOhm,
// external clock; taken 2 min ago (2026-12-10T14:41:23Z) at 25.0 °C", or "No calibration"
// for an empty set: for a window, where the age is read now.
std::string calibration_summary(const CalibrationSet& set, long long now_unix_s);
// The same for a file, which is read long after: "...; taken 2026-12-10T14:41:23Z at
// 25.0 °C", the time taken as a UTC date and never an age.
std::string calibration_record(const CalibrationSet& set);

// When the set was taken, as UTC ISO 8601 ("2026-12-10T14:41:23Z") whatever form its file
// gave; the file's own text when that is not a time; empty when it has none.
std::string calibration_taken_utc(const CalibrationSet& set);

// The status's warnings as sentences (capital first, full stop last); when no calibration is
// in force, that one warning, since every reading is then uncorrected.
std::vector<std::string> calibration_warning_sentences(const CalibrationStatus& status);

// "2 min", "5 h", "8 days": how long ago, rounded down.
std::string age_text(long long seconds);

}  // namespace quelnor::instrument
