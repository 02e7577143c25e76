// The legend's rows: every entry whole inside the width, in order, wrapped as needed.
#include "gui/analyzer/plot_legend.h"

#include <gtest/gtest.h>

#include <QFont>

namespace quelnor::gui::analyzer {
namespace {

TEST(PlotLegend, EntriesWrapIntoRowsAndStayInsideTheWidth) {
  const QFontMetricsF metrics{QFont()};
  const QString long_name = "R100k||C100p measured at the bench on Tuesday";
  const std::vector<QString> names = {
      "Live", "", long_name, long_name + " (ref)", "Fit R-C", QString(300, 'W')};
  for (const double width : {200.0, 420.0, 1200.0}) {
    const LegendLayout legend = layout_legend(names, metrics, 74, 6, width);
    ASSERT_EQ(legend.entries.size(), 5u) << "the unnamed curve has no entry";
    const QRectF room(74, 6, width, legend.height);
    int previous = -1;
    for (const LegendEntry& e : legend.entries) {
      EXPECT_GT(e.curve, previous) << "in the curves' order";
      previous = e.curve;
      EXPECT_TRUE(room.contains(e.box)) << width << ": " << e.text.toStdString();
      EXPECT_TRUE(e.box.contains(e.swatch));
      for (const LegendEntry& other : legend.entries) {
        if (&other != &e) {
          EXPECT_FALSE(e.box.intersects(other.box)) << width;
        }
      }
    }
    // Whole names wherever a row holds them; only a name wider than a row is shortened.
    for (const LegendEntry& e : legend.entries) {
      const QString& name = names[e.curve];
      if (metrics.horizontalAdvance(name) + 22 <= width) {
        EXPECT_EQ(e.text, name) << width;
      } else {
        EXPECT_TRUE(e.text.endsWith(QChar(0x2026))) << width << ": " << e.text.toStdString();
      }
    }
  }
  // Rows as many as needed: narrow, every entry on its own row; wide, fewer rows.
  const LegendLayout narrow = layout_legend(names, metrics, 0, 0, 200);
  const LegendLayout wide = layout_legend(names, metrics, 0, 0, 1200);
  EXPECT_GT(narrow.height, wide.height);
  EXPECT_DOUBLE_EQ(layout_legend({}, metrics, 0, 0, 500).height,
                   layout_legend({"Live"}, metrics, 0, 0, 500).height);
}

}  // namespace
}  // namespace quelnor::gui::analyzer
