// The calibration in force kept between runs of the analyzer window: a copy in the
// calibration file format in the user's data folder (QStandardPaths' GenericDataLocation,
// $XDG_DATA_HOME on Linux, which the tests point at a temporary folder), written whenever a
// calibration is taken, loaded or saved, removed when it is discarded, read at start-up.
#pragma once

#include <QString>
#include <optional>

#include "instrument/calibration.h"

namespace quelnor::gui::analyzer {

QString kept_calibration_path();

// Writes the set there (replacing the copy in one step), or removes the copy for an empty
// set. Raises std::runtime_error in plain words when the folder or file cannot be written.
void keep_calibration(const instrument::CalibrationSet& set);

// What start-up finds there.
struct KeptCalibration {
  bool found = false;  // a copy exists
  // The copy, when it reads and holds for the board's feedback resistor (a set of the open
  // circuit alone holds for any).
  std::optional<instrument::CalibrationSet> set;
  QString note;  // why a copy found is not used, in plain words
};
KeptCalibration read_kept_calibration(double feedback_resistor_ohm);

}  // namespace quelnor::gui::analyzer
