// Trace colours.
#include "gui/analyzer/trace_colours.h"

#include <algorithm>

namespace quelnor::gui::analyzer {

QColor live_trace_colour() {
  return QColor(20, 70, 200);  // hue 223
}

QColor previous_run_colour() {
  return QColor(110, 110, 110);
}

const std::vector<QColor>& memory_palette() {
  // Hues: 31 orange, 140 green, 276 purple, 356 red, 180 teal, 318 magenta, 60 olive, 90 lime.
  static const std::vector<QColor> palette = {
      QColor(230, 120, 0), QColor(0, 150, 50),   QColor(130, 40, 190), QColor(200, 30, 40),
      QColor(0, 150, 150), QColor(200, 30, 150), QColor(150, 150, 0),  QColor(80, 160, 0)};
  return palette;
}

// Counts each palette hue's uses in `in_use` by exact QColor equality, and the strict `<` keeps
// the earliest of tied hues: with the first two hues used once each, index 2 wins with a count of
// 0. With all eight used once, a ninth memory gets the first hue again.
QColor memory_colour(const std::vector<QColor>& in_use) {
  const std::vector<QColor>& palette = memory_palette();
  std::size_t best = 0;
  long fewest = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long uses = std::count(in_use.begin(), in_use.end(), palette[i]);
    if (fewest < 0 || uses < fewest) {
      fewest = uses;
      best = i;
    }
  }
  return palette[best];
}

}  // namespace quelnor::gui::analyzer
