// Legend rows of the plot.
#include "gui/analyzer/plot_legend.h"

#include <algorithm>

namespace quelnor::gui::analyzer {
namespace {

constexpr double swatch_px = 18;     // the short line
constexpr double swatch_gap_px = 4;  // between the line and the name
constexpr double entry_gap_px = 16;  // between entries in a row
constexpr double least_row_px = 18;  // one row, the plot's old fixed strip

}  // namespace

LegendLayout layout_legend(const std::vector<QString>& names, const QFontMetricsF& metrics,
                           double left, double top, double width) {
  LegendLayout legend;
  const double row = std::max(least_row_px, metrics.height() + 2);
  const double text_room = std::max(0.0, width - swatch_px - swatch_gap_px);
  double x = left;
  double y = top;
  bool row_empty = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].isEmpty()) continue;
    const QString text = metrics.horizontalAdvance(names[i]) <= text_room
                             ? names[i]
                             : metrics.elidedText(names[i], Qt::ElideRight, text_room);
    const double entry = swatch_px + swatch_gap_px + metrics.horizontalAdvance(text);
    if (!row_empty && x + entry > left + width) {
      x = left;
      y += row;
    }
    LegendEntry e;
    e.curve = static_cast<int>(i);
    e.text = text;
    e.swatch = QRectF(x, y, swatch_px, row);
    e.box = QRectF(x, y, entry, row);
    legend.entries.push_back(e);
    x += entry + entry_gap_px;
    row_empty = false;
  }
  legend.height = y - top + row;
  return legend;
}

}  // namespace quelnor::gui::analyzer
