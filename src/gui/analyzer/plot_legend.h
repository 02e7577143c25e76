// The plot's legend: one entry per named curve (a short line in the curve's colour and
// style, then its name) in rows above the first pane, outside every pane, so it hides no
// point and no marker. Entries wrap onto as many rows as the width needs, so each lies whole
// inside the picture at any size; a name wider than a whole row is shortened with an
// ellipsis.
#pragma once

#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <vector>

namespace quelnor::gui::analyzer {

struct LegendEntry {
  int curve = 0;  // index into the names given
  QString text;   // the name, or its shortened form
  QRectF swatch;  // where the short line goes (its vertical middle)
  QRectF box;     // swatch and text together
};

struct LegendLayout {
  std::vector<LegendEntry> entries;
  double height = 0.0;  // of all rows; one row's height even with no entry
};

// Entries for the non-empty `names`, in order, from (left, top) within `width`.
LegendLayout layout_legend(const std::vector<QString>& names, const QFontMetricsF& metrics,
                           double left, double top, double width);

}  // namespace quelnor::gui::analyzer
