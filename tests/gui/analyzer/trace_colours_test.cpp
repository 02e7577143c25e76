// Trace colours: hues apart from the live blue and from each other, and a new memory in a
// colour no shown memory has.
#include "gui/analyzer/trace_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gui/analyzer/trace_set.h"

namespace quelnor::gui::analyzer {
namespace {

// Degrees between two hues around the wheel.
double hue_distance(const QColor& a, const QColor& b) {
  const double d = std::abs(a.hsvHueF() - b.hsvHueF()) * 360.0;
  return std::min(d, 360.0 - d);
}

TEST(TraceColours, EveryMemoryHueIsClearlyApartFromTheLiveTraceAndTheOthers) {
  const std::vector<QColor>& palette = memory_palette();
  ASSERT_GE(palette.size(), 8u);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    EXPECT_GE(hue_distance(palette[i], live_trace_colour()), 40.0)
        << palette[i].name().toStdString();
    EXPECT_GE(palette[i].hsvSaturationF(), 0.6) << "a hue, not a grey";
    EXPECT_LE(palette[i].lightnessF(), 0.5) << "readable on white";
    for (std::size_t j = i + 1; j < palette.size(); ++j)
      EXPECT_GE(hue_distance(palette[i], palette[j]), 25.0) << i << " " << j;
  }
  EXPECT_EQ(previous_run_colour().hsvSaturationF(), 0.0);  // grey: no hue to confuse
}

// Eight memories have eight colours; a memory added after another was deleted takes the
// freed colour, however many were added before (fitted curves replace each other); with
// every colour taken, the least shared one is reused.
TEST(TraceColours, ANewMemoryTakesAColourNoOtherMemoryHas) {
  TraceSet traces;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(traces.add(QString("m%1").arg(i), {}));
  std::vector<QColor> colours;
  for (const Trace& t : traces.memories()) colours.push_back(t.color);
  EXPECT_EQ(colours, memory_palette());
  // A fit replaced again and again, then a file opened: never a colour already shown.
  for (int fit = 0; fit < 20; ++fit) {
    traces.remove(7);
    ASSERT_TRUE(traces.add("Fit", {}));
  }
  traces.remove(2);
  ASSERT_TRUE(traces.add("opened file", {}));
  std::vector<QColor> shown;
  for (const Trace& t : traces.memories()) shown.push_back(t.color);
  std::sort(shown.begin(), shown.end(),
            [](const QColor& a, const QColor& b) { return a.rgb() < b.rgb(); });
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
  EXPECT_EQ(traces.memories().back().color, memory_palette()[2]);
  // A ninth shares with the first, a tenth with the second.
  EXPECT_EQ(memory_colour(colours), memory_palette()[0]);
  colours.push_back(memory_palette()[0]);
  EXPECT_EQ(memory_colour(colours), memory_palette()[1]);
}

}  // namespace
}  // namespace quelnor::gui::analyzer
