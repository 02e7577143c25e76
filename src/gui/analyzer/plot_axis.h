// One plot axis: a range on a linear or log scale, the mapping to a 0..1 position, and
// round tick values with their labels.
#pragma once

#include <string>
#include <vector>

namespace quelnor::gui::analyzer {

struct AxisRange {
  double low = 0.0;
  double high = 1.0;
  bool log = false;
};

// 0 at low, 1 at high; NaN for a value a log axis cannot show (<= 0).
double axis_position(const AxisRange& axis, double value);
double axis_value(const AxisRange& axis, double position);

// The range that shows every finite value (positive ones on a log axis) with a small
// margin; a sensible default when there is nothing to show; never of zero width. Where the
// values span less than 2 `min_half_span` (in data units), the range is their centre (the
// geometric one on a log axis) -/+ min_half_span instead, so the noise of a flat trace is
// not blown up to fill the axis.
AxisRange fitted_range(const std::vector<const std::vector<double>*>& series, bool log,
                       bool margin = true, double min_half_span = 0.0);

// Zooms by `factor` (< 1 zooms in) around the value at `position`, and pans by a
// fraction of the range.
AxisRange zoomed(const AxisRange& axis, double position, double factor);
AxisRange panned(const AxisRange& axis, double fraction);

// Round values inside the range: 1-2-5 steps on a linear axis, decades on a log axis
// (with 2 and 5 when it spans few decades); about `target` of them.
std::vector<double> axis_ticks(const AxisRange& axis, int target);
// How an axis writes its ticks: plain decimals for degrees, percentages and ratios
// ("0.5", "-1.5", not "500 m"), engineering prefixes for quantities in units such as ohms,
// siemens, hertz and seconds ("47.2 k").
enum class TickStyle { engineering, plain };
// Plain where the label's unit, in parentheses at its end, is "deg" or a percentage ("%",
// "% of |Z|"), or where it has none ("Re(data / ref)"); engineering otherwise.
TickStyle tick_style_of(const std::string& axis_label);

// The labels of one axis's ticks. Evenly spaced ticks (a linear axis) carry the decimals
// their step needs and, in engineering style, one prefix for them all, chosen by the
// largest ("46.8 k", "47.0 k", "47.2 k"; "-0.4 k", "0", "0.4 k"); a log axis's 1-2-5
// ticks each take their own ("500", "1 k", "2 k").
std::vector<std::string> tick_labels(const std::vector<double>& ticks, TickStyle style);

}  // namespace quelnor::gui::analyzer
