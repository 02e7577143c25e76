// What the analyzer remembers between runs (this window only): geometry, the last plan,
// the repeated runs, where the calibration in force came from, the markers' frequencies and
// the views chosen.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <vector>

#include "gui/analyzer/view_curves.h"
#include "instrument/plan_fields.h"

namespace quelnor::gui::analyzer {

struct AnalyzerState {
  QByteArray geometry;
  instrument::SweepPlan plan = instrument::default_plan();
  instrument::RepeatSettings repeat;
  // Where the calibration in force was loaded from or last saved to, and whether it was
  // saved since it last changed: what the kept copy (kept_calibration.h) is restored with.
  QString calibration_file;
  bool calibration_saved = true;
  std::vector<double> marker_frequencies_hz;
  int view_tab = 0;
  ViewSettings view;
};

// Reads the store; whatever is missing keeps its default, whatever is unreadable or out of
// range falls back to its default and is named in `note` (plain words, empty when all was
// well). Never throws.
AnalyzerState load_analyzer_state(QSettings& settings, QString& note);
void save_analyzer_state(QSettings& settings, const AnalyzerState& state);
// Only the calibration's file and saved flag, written at once: they change with the kept copy.
void save_calibration_origin(QSettings& settings, const QString& file, bool saved);

}  // namespace quelnor::gui::analyzer
