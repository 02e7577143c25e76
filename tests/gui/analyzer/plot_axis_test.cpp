// Axis mapping, fitting, zoom and ticks of the plot.
#include "gui/analyzer/plot_axis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelnor::gui::analyzer {
namespace {

TEST(PlotAxis, LogAndLinearPositions) {
  const AxisRange log{1e3, 1e5, true};
  EXPECT_DOUBLE_EQ(axis_position(log, 1e4), 0.5);
  EXPECT_DOUBLE_EQ(axis_value(log, 0.5), 1e4);
  EXPECT_TRUE(std::isnan(axis_position(log, 0.0)));
  EXPECT_TRUE(std::isnan(axis_position(log, -5.0)));
  const AxisRange lin{-10, 30, false};
  EXPECT_DOUBLE_EQ(axis_position(lin, 0.0), 0.25);
  EXPECT_DOUBLE_EQ(axis_value(lin, 1.0), 30.0);
}

TEST(PlotAxis, FittedRangeSkipsWhatTheAxisCannotShow) {
  const std::vector<double> values = {-5, 0, 10, 1000, NAN, INFINITY};
  const AxisRange log = fitted_range({&values}, true, false);
  EXPECT_DOUBLE_EQ(log.low, 10);
  EXPECT_DOUBLE_EQ(log.high, 1000);
  const AxisRange lin = fitted_range({&values}, false, false);
  EXPECT_DOUBLE_EQ(lin.low, -5);
  EXPECT_DOUBLE_EQ(lin.high, 1000);
  const std::vector<double> flat = {7, 7};
  const AxisRange widened = fitted_range({&flat}, false);
  EXPECT_LT(widened.low, 7);
  EXPECT_GT(widened.high, 7);
  const AxisRange empty = fitted_range({}, true);
  EXPECT_LT(empty.low, empty.high);
}

// A floor on the span keeps a flat noisy trace from filling the axis: the range is then the
// data's centre -/+ the floor; data wider than the floor is fitted as before, on either scale.
TEST(PlotAxis, FittedRangeSpansAtLeastTheFloorAroundTheData) {
  const struct {
    std::vector<double> values;
    bool log;
    double floor;
    double low, high;
  } cases[] = {
      // 47 kOhm read to 0.05 %: at least -/+ 1 % of it, around the data.
      {{46.98e3, 47.0e3, 47.02e3}, false, 470, 46.53e3, 47.47e3},
      {{46.98e3, 47.0e3, 47.02e3}, true, 470, 46.53e3, 47.47e3},
      // A phase within a few hundredths of a degree: -/+ 1 degree about its middle.
      {{-0.05, 0.01, 0.03}, false, 1.0, -1.01, 0.99},
      {{5.0, 5.0}, false, 1.0, 4.0, 6.0},
      // Wider than the floor: the usual 4 % margin on each side.
      {{0, 100}, false, 1.0, -4, 104},
      {{1e3, 1e5}, true, 470, 1e3 / std::pow(100, 0.04), 1e5 * std::pow(100, 0.04)},
      // A floor wider than the value itself stays above zero on a log axis.
      {{1.0, 1.001}, true, 5.0, 0.5002, 1.5007},
  };
  for (const auto& c : cases) {
    const AxisRange a = fitted_range({&c.values}, c.log, true, c.floor);
    EXPECT_NEAR(a.low, c.low, 1e-3 * std::abs(c.high - c.low)) << c.values.front();
    EXPECT_NEAR(a.high, c.high, 1e-3 * std::abs(c.high - c.low)) << c.values.front();
    EXPECT_EQ(a.log, c.log);
  }
}

TEST(PlotAxis, ZoomKeepsTheValueUnderTheCursorAndPanShifts) {
  const AxisRange log{1e3, 1e5, true};
  const AxisRange in = zoomed(log, 0.25, 0.5);
  EXPECT_NEAR(axis_value(in, 0.25), axis_value(log, 0.25), 1e-6);
  EXPECT_NEAR(std::log10(in.high / in.low), 1.0, 1e-12);
  const AxisRange moved = panned(AxisRange{0, 10, false}, 0.5);
  EXPECT_DOUBLE_EQ(moved.low, 5);
  EXPECT_DOUBLE_EQ(moved.high, 15);
  // Zooming in without end never collapses the range.
  AxisRange deep{1, 2, false};
  for (int i = 0; i < 500; ++i) deep = zoomed(deep, 0.5, 0.5);
  EXPECT_LT(deep.low, deep.high);
}

TEST(PlotAxis, Ticks) {
  EXPECT_EQ(axis_ticks({0, 10, false}, 5), (std::vector<double>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(axis_ticks({-0.3, 0.3, false}, 3), (std::vector<double>{-0.2, 0, 0.2}));
  EXPECT_EQ(axis_ticks({1e3, 1e5, true}, 8),
            (std::vector<double>{1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5}));
  EXPECT_EQ(axis_ticks({1, 1e12, true}, 6).size(), 7u);  // every second decade
  // A narrow log span still gets labels.
  EXPECT_EQ(axis_ticks({10.5e3, 11.3e3, true}, 4),
            (std::vector<double>{10.6e3, 10.8e3, 11e3, 11.2e3}));
}

// Each axis in the units people read: degrees and percentages as plain decimals with the
// decimals their step needs, ohms with one prefix and enough decimals to tell ticks apart,
// log axes' 1-2-5 ticks each with their own prefix.
TEST(PlotAxis, TickLabels) {
  using Labels = std::vector<std::string>;
  const auto plain = TickStyle::plain;
  const auto eng = TickStyle::engineering;
  const struct {
    std::vector<double> ticks;
    TickStyle style;
    Labels labels;
  } cases[] = {
      {{0.1, 0.2, 0.3}, plain, {"0.1", "0.2", "0.3"}},  // degrees, not "300 m"
      {{-1.5, -1, -0.5, 0, 0.5}, plain, {"-1.5", "-1.0", "-0.5", "0.0", "0.5"}},
      {{-80, -60, -40, -20, 0}, plain, {"-80", "-60", "-40", "-20", "0"}},
      {{0.25, 0.5, 0.75}, plain, {"0.25", "0.50", "0.75"}},
      {{-0.2, 0, 0.2}, plain, {"-0.2", "0.0", "0.2"}},
      {{46.8e3, 47.0e3, 47.2e3}, eng, {"46.8 k", "47.0 k", "47.2 k"}},  // not "47 k", "47 k"
      {{46.95e3, 47.0e3, 47.05e3}, eng, {"46.95 k", "47.00 k", "47.05 k"}},
      {{-400, 0, 400, 800, 1200}, eng, {"-0.4 k", "0", "0.4 k", "0.8 k", "1.2 k"}},
      {{0, 250e-6, 500e-6}, eng, {"0", "250 u", "500 u"}},
      {{20, 40, 60}, eng, {"20", "40", "60"}},
      {{1e3, 2e3, 5e3, 1e4}, eng, {"1 k", "2 k", "5 k", "10 k"}},  // a log axis
      {{200, 500, 1e3, 2e3}, eng, {"200", "500", "1 k", "2 k"}},
      {{1, 100, 1e4}, plain, {"1", "100", "10000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tick_labels(c.ticks, c.style), c.labels) << c.ticks[1];
  const struct {
    const char* label;
    TickStyle style;
  } styles[] = {
      {"Phase (deg)", plain},
      {"|Z| change (%)", plain},
      {"residual (% of |Z|)", plain},
      {"Re(data / ref)", plain},
      {"|Z| (Ohm)", eng},
      {"Frequency (Hz)", eng},
      {"Re(data - ref) (Ohm)", eng},
      {"G (S)", eng},
      {"tau (s)", eng},
  };
  for (const auto& s : styles) EXPECT_EQ(tick_style_of(s.label), s.style) << s.label;
}

}  // namespace
}  // namespace quelnor::gui::analyzer
