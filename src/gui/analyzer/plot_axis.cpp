// Axis maths of the plot widget.
#include "gui/analyzer/plot_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::gui::analyzer {
namespace {

// Values go onto the axis's own scale before any interpolation, so on a log axis equal steps of
// position are equal ratios of value; with no positive-value guard here, callers keep a log axis's
// values and bounds above zero.
double scaled(const AxisRange& a, double v) {
  return a.log ? std::log10(v) : v;
}
double unscaled(const AxisRange& a, double s) {
  return a.log ? std::pow(10.0, s) : s;
}

}  // namespace

double axis_position(const AxisRange& a, double v) {
  // The check is written as !(v > 0) so that NaN is rejected as well as zero and negatives.
  // Example, linear 0..10 with v = 5 gives 0.5; log 1..100 with v = 10 gives (1 - 0) / (2 - 0) =
  // 0.5.
  if (a.log && !(v > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  return (scaled(a, v) - scaled(a, a.low)) / (scaled(a, a.high) - scaled(a, a.low));
}

// The inverse of axis_position; t outside 0..1 gives values beyond the range, which panning and
// band zoom rely on.
double axis_value(const AxisRange& a, double t) {
  return unscaled(a, scaled(a, a.low) + t * (scaled(a, a.high) - scaled(a, a.low)));
}

AxisRange fitted_range(const std::vector<const std::vector<double>*>& series, bool log, bool margin,
                       double min_half_span) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const auto* values : series) {
    for (double v : *values) {
      if (!std::isfinite(v) || (log && v <= 0.0)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  AxisRange a{low, high, log};
  // low <= high fails only when no value passed the filter: low is still +inf and high -inf.
  if (!(low <= high)) return log ? AxisRange{1.0, 10.0, true} : AxisRange{-1.0, 1.0, false};
  // Example: linear values 4.99..5.01 with min_half_span 1 span 0.02 < 2, so the range becomes
  // 4..6. On a log axis, values all at 1 with min_half_span 5 give half = min(5, 0.5), so
  // 0.5..1.5.
  if (min_half_span > 0.0 && std::isfinite(min_half_span) && high - low < 2 * min_half_span) {
    const double centre = log ? std::sqrt(low * high) : (low + high) / 2;
    // On a log axis a span as wide as the centre itself keeps the low end above zero.
    const double half = log ? std::min(min_half_span, centre / 2) : min_half_span;
    return {centre - half, centre + half, log};
  }
  if (log) {
    // A flat log trace, such as every value at 100, would give a zero-width range; it is widened
    // by a factor of 1.5 each way, to 66.7..150.
    if (high / low < 1.0001) {
      a.low = low / 1.5;
      a.high = high * 1.5;
    } else if (margin) {
      // The margin is 4 % of the span in decades on each side: values 10..1000 (ratio 100) give
      // pad 100^0.04 ≈ 1.20, so about 8.3..1200.
      const double pad = std::pow(high / low, 0.04);
      a.low = low / pad;
      a.high = high * pad;
    }
  } else {
    const double span = high - low;
    // A flat linear trace gets 10 % of its magnitude each way (5 → 4.5..5.5); an all-zero one gets
    // 1e-12 so the width never reaches zero.
    if (span <= std::abs(high) * 1e-9 || span == 0.0) {
      const double pad = std::max(std::abs(high) * 0.1, 1e-12);
      a.low = low - pad;
      a.high = high + pad;
    } else if (margin) {
      a.low = low - 0.04 * span;
      a.high = high + 0.04 * span;
    }
  }
  return a;
}

AxisRange zoomed(const AxisRange& a, double t, double factor) {
  const double s_low = scaled(a, a.low);
  const double s_high = scaled(a, a.high);
  // The scaled value under `position` stays fixed while both distances to it are multiplied by
  // `factor`. Example: 0..10 with t = 0.5 and factor 0.5 gives 2.5..7.5.
  const double s_at = s_low + t * (s_high - s_low);
  AxisRange z = a;
  z.low = unscaled(a, s_at - (s_at - s_low) * factor);
  z.high = unscaled(a, s_at + (s_high - s_at) * factor);
  // Stop before the range collapses to nothing or leaves the doubles.
  if (!(std::isfinite(z.low) && std::isfinite(z.high)) ||
      z.high - z.low <= std::abs(z.high) * 1e-12)
    return a;
  return z;
}

AxisRange panned(const AxisRange& a, double fraction) {
  // A positive fraction moves both ends up by that share of the scaled span; on a log axis this
  // multiplies both bounds by the same ratio.
  const double shift = fraction * (scaled(a, a.high) - scaled(a, a.low));
  AxisRange p = a;
  p.low = unscaled(a, scaled(a, a.low) + shift);
  p.high = unscaled(a, scaled(a, a.high) + shift);
  if (!(std::isfinite(p.low) && std::isfinite(p.high))) return a;
  return p;
}

std::vector<double> axis_ticks(const AxisRange& a, int target) {
  std::vector<double> ticks;
  const double low = std::min(a.low, a.high);
  const double high = std::max(a.low, a.high);
  if (!(high > low) || target < 1) return ticks;
  if (a.log) {
    const int first = static_cast<int>(std::floor(std::log10(low)));
    const int last = static_cast<int>(std::ceil(std::log10(high)));
    const int decades = last - first;
    // Few decades: 1, 2, 5 in each; many: every n-th decade.
    const std::vector<double> steps =
        decades <= 3 ? std::vector<double>{1, 2, 5} : std::vector<double>{1};
    // Example: a range from 1e-3 to 1e6 spans 9 decades; with target 4, every = 2, so decades -3,
    // -1, 1, 3 and 5 get a tick.
    const int every = std::max(1, decades / std::max(1, target));
    for (int d = first; d <= last; ++d) {
      if ((d - first) % every) continue;
      for (double m : steps) {
        const double v = m * std::pow(10.0, d);
        // The 1e-12 slack keeps a tick that lands exactly on an end despite rounding in pow.
        if (v >= low * (1 - 1e-12) && v <= high * (1 + 1e-12)) ticks.push_back(v);
      }
    }
    // A span narrower than from one 1-2-5 value to the next (a resistor's flat |Z|) would
    // carry one label or none: then it gets the linear ticks of the same span.
    if (ticks.size() < 2) return axis_ticks(AxisRange{a.low, a.high, false}, target);
    return ticks;
  }
  // Example: 0..47 with target 5 gives raw 9.4 and decade 1; 1, 2 and 5 are below 9.4, so the step
  // is 10 and the ticks are 0, 10, 20, 30, 40.
  const double raw = (high - low) / target;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  double step = decade;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * decade;
    if (step >= raw) break;
  }
  for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9; v += step) {
    // Rounding can leave a tick like 1e-17 where zero is meant, which would print as a tiny number
    // instead of 0.
    ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    // Caps the loop so a range huge against its step cannot grow the vector without bound.
    if (ticks.size() > 100) break;
  }
  return ticks;
}

TickStyle tick_style_of(const std::string& label) {
  const std::size_t open = label.rfind(" (");
  // npos is tested first, so an empty label never reaches back(). Example: "Frequency (Hz)" yields
  // the unit "Hz", so it is engineering.
  if (open == std::string::npos || label.back() != ')') return TickStyle::plain;
  const std::string unit = label.substr(open + 2, label.size() - open - 3);
  return unit == "deg" || unit.starts_with('%') ? TickStyle::plain : TickStyle::engineering;
}

namespace {

// The step of evenly spaced ticks; 0 when they are not (or fewer than two).
double even_step(const std::vector<double>& ticks) {
  if (ticks.size() < 2) return 0.0;
  // The mean spacing, then each gap must match it to 1e-6 of a step; 1-2-5 log ticks fail this and
  // get 0.
  const double step = (ticks.back() - ticks.front()) / static_cast<double>(ticks.size() - 1);
  if (!(step > 0.0)) return 0.0;
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    if (std::abs(ticks[i] - ticks[i - 1] - step) > 1e-6 * step) return 0.0;
  }
  return step;
}

// The fewest decimals that write every multiple of `step` exactly.
int decimals_for(double step) {
  int decimals = 0;
  // Example: step 0.25 is scaled to 2.5 and then 25, which is whole, so 2 decimals. The loop stops
  // at 12.
  for (double scaled = step; decimals < 12; scaled *= 10.0, ++decimals) {
    if (std::abs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) break;
  }
  return decimals;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // "-0.0" is zero.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

std::vector<std::string> tick_labels(const std::vector<double>& ticks, TickStyle style) {
  std::vector<std::string> labels;
  const double step = even_step(ticks);
  if (style == TickStyle::plain) {
    for (double v : ticks) {
      if (step > 0.0) {
        labels.push_back(fixed(v, decimals_for(step)));
      } else {
        // Uneven ticks take %g, so each writes only the digits it has: 0.002, 0.005 and 1.
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        labels.emplace_back(text);
      }
    }
    return labels;
  }
  if (step == 0.0) {
    for (double v : ticks) labels.push_back(util::engineering_text(v, "", 3));
    return labels;
  }
  double largest = 0.0;
  for (double v : ticks) largest = std::max(largest, std::abs(v));
  // One prefix for every tick of the axis, from those the readouts use (f to T).
  const int exponent =
      std::clamp(3 * static_cast<int>(std::floor(std::log10(largest) / 3 + 1e-9)), -15, 12);
  std::string prefix;
  for (const util::SiPrefix& p : util::si_prefixes()) {
    // Only the first matching prefix is kept; where none matches, the labels are scaled with no
    // letter.
    if (p.exponent == exponent && prefix.empty()) prefix = std::string(" ") + p.letter;
  }
  const double scale = std::pow(10.0, exponent);
  const int decimals = decimals_for(step / scale);
  for (double v : ticks) {
    if (std::abs(v) < step * 1e-9) {
      labels.emplace_back("0");
    } else {
      labels.push_back(fixed(v / scale, decimals) + prefix);
    }
  }
  return labels;
}

}  // namespace quelnor::gui::analyzer
