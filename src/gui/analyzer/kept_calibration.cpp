// The copy of the calibration in force kept for the next start.
#include "gui/analyzer/kept_calibration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#include "instrument/calibration_file.h"
#include "instrument/range_choice.h"
#include "util/engineering_format.h"

namespace quelnor::gui::analyzer {

// The same path serves writing, removing and reading, so the copy kept by keep_calibration is the
// one read_kept_calibration finds at the next start.
QString kept_calibration_path() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         "/quelnor-eval/analyzer-calibration.json";
}

void keep_calibration(const instrument::CalibrationSet& set) {
  const QString path = kept_calibration_path();
  // An empty set means no calibration is in force, so the copy goes; a copy already missing is no
  // error, and only a failed removal throws.
  if (set.empty()) {
    if (QFile::exists(path) && !QFile::remove(path))
      throw std::runtime_error("cannot remove " + path.toStdString());
    return;
  }
  const QString folder = QFileInfo(path).absolutePath();
  // mkpath also returns true when the folder already exists, so only a folder that cannot be made
  // throws.
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
  instrument::save_calibration(set, path.toStdString());
}

KeptCalibration read_kept_calibration(double feedback_resistor_ohm) {
  KeptCalibration kept;
  const QString path = kept_calibration_path();
  // With no file, found stays false, set stays empty and the note is blank.
  if (!QFile::exists(path)) return kept;
  kept.found = true;
  instrument::CalibrationSet set;
  try {
    set = instrument::load_calibration(path.toStdString());
  } catch (const std::exception& e) {
    kept.note = QString("The last calibration could not be read, so none is in force: ") + e.what();
    return kept;
  }
  // A set with no entries is kept whatever resistor it names; any other set must name the plan's
  // resistor as same_value judges it, or it is dropped with a note giving both values.
  if (!set.entries.empty() &&
      !instrument::same_value(set.feedback_resistance_ohm, feedback_resistor_ohm)) {
    kept.note = QString::fromStdString("The last calibration was taken with a " +
                                       util::engineering_text(set.feedback_resistance_ohm, "Ohm") +
                                       " feedback resistor and the plan states " +
                                       util::engineering_text(feedback_resistor_ohm, "Ohm") +
                                       ", so none is in force.");
    return kept;
  }
  kept.set = std::move(set);
  return kept;
}

}  // namespace quelnor::gui::analyzer
