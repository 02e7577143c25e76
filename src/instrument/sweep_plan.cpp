// Plan validation and the chip's frequency codes for every point.
#include "instrument/sweep_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace quelnor::instrument {
namespace {

constexpr double code_scale = 134217728.0;  // 2^27: the synthesiser's phase step
// Every segment's clock is capped at the largest external clock, the internal one too.
constexpr double largest_mclk_hz = max_external_clock_hz;
// The DFT window is 1024 samples at MCLK / 16, so a code holds code / 2^15 excitation cycles
// in it: a multiple of 2^15 is a whole number of cycles, where the DC level's leakage into
// the bin vanishes.
constexpr std::uint32_t whole_cycle_code = 1u << 15;

// Ten significant digits print a typed value as typed, without the binary rounding noise that full
// precision shows.
std::string number(double value) {
  std::ostringstream text;
  text.precision(10);
  text << value;
  return text.str();
}

// Segments are numbered from 1 in messages. Because it never returns, each check can refuse and
// carry on as if the value were good.
[[noreturn]] void refuse(std::size_t segment, const std::string& field, const std::string& why) {
  throw PlanError("segment " + std::to_string(segment + 1) + ": " + field + " " + why);
}

void check_frequency(std::size_t index, const char* field, double hz, double mclk_hz) {
  // Finiteness comes first: a NaN passes the comparisons below, since every comparison with it is
  // false.
  if (!std::isfinite(hz)) refuse(index, field, "is not a number");
  if (hz <= 0.0) refuse(index, field, number(hz) + " must be above 0 Hz");
  if (hz > highest_frequency_hz(mclk_hz)) {
    refuse(index, field,
           number(hz) + " Hz is above the highest frequency of " +
               number(highest_frequency_hz(mclk_hz)) + " Hz" +
               (highest_frequency_hz(mclk_hz) < max_frequency_hz
                    ? " at MCLK " + number(mclk_hz) + " Hz (MCLK / 32)"
                    : " (the chip's rated limit)"));
  }
  // Floored so that the limit a message states is never above the real one.
  const double limit_hz = code_frequency_hz(max_frequency_code, mclk_hz);
  // The code is rounded, so a frequency just under the highest frequency can still round to a code
  // over the chip's largest.
  if (nearest_code(hz, mclk_hz) > max_frequency_code) {
    refuse(index, field,
           number(hz) + " Hz is above the chip's limit of " + number(std::floor(limit_hz)) +
               " Hz at MCLK " + number(mclk_hz) + " Hz");
  }
  // A frequency under half a step rounds to code 0; at MCLK 16 MHz that is anything below about
  // 0.015 Hz.
  if (nearest_code(hz, mclk_hz) < 1.0) {
    refuse(index, field, number(hz) + " Hz is below the chip's lowest frequency step");
  }
}

void check_segment(std::size_t i, const SweepSegment& s) {
  // The clock is checked before any frequency, because every code below is computed from it; a
  // zero or NaN clock would make them meaningless.
  if (!std::isfinite(s.mclk_hz) || s.mclk_hz <= 0.0 || s.mclk_hz > largest_mclk_hz) {
    refuse(i, "mclk_hz", number(s.mclk_hz) + " is not a usable clock frequency");
  }
  if (s.clock == ClockSource::external && s.mclk_hz < min_external_clock_hz) {
    refuse(i, "mclk_hz",
           number(s.mclk_hz) + " Hz is below the lowest external clock of " +
               number(min_external_clock_hz) + " Hz");
  }
  if (s.points < 1 || s.points > max_plan_points) {
    refuse(i, "points",
           std::to_string(s.points) + " must be 1 to " + std::to_string(max_plan_points));
  }
  check_frequency(i, "start_hz", s.start_hz, s.mclk_hz);
  // A single-point segment's stop_hz is never checked or used.
  if (s.points > 1) {
    check_frequency(i, "stop_hz", s.stop_hz, s.mclk_hz);
    if (!(s.stop_hz > s.start_hz)) {
      refuse(i, "stop_hz", number(s.stop_hz) + " must be above start_hz " + number(s.start_hz));
    }
  }
  // 0 passes this check along with 1 to 4.
  if (s.range < 0 || s.range > 4)
    refuse(i, "range", std::to_string(s.range) + " must be 1 to 4 or auto");
  if (s.pga != auto_select && s.pga != 1 && s.pga != 5) {
    refuse(i, "pga", std::to_string(s.pga) + " must be 1, 5 or auto");
  }
  if (s.settling_cycles < 0 || s.settling_cycles > max_settling_count) {
    refuse(
        i, "settling_cycles",
        std::to_string(s.settling_cycles) + " must be 0 to " + std::to_string(max_settling_count));
  }
  // Only these multipliers are accepted, the ones set_settling_cycles tries.
  if (s.settling_multiplier != 1 && s.settling_multiplier != 2 && s.settling_multiplier != 4) {
    refuse(i, "settling_multiplier", std::to_string(s.settling_multiplier) + " must be 1, 2 or 4");
  }
  if (s.average < 1 || s.average > max_average) {
    refuse(i, "average",
           std::to_string(s.average) + " must be 1 to " + std::to_string(max_average));
  }
}

// Codes of one segment; linear segments step by one code increment the chip can repeat.
std::vector<PlannedPoint> segment_points(std::size_t index, const SweepSegment& s) {
  std::vector<PlannedPoint> points;
  // check_segment has put this code between 1 and the chip's largest, so the cast cannot wrap.
  const auto start_code = static_cast<std::uint32_t>(nearest_code(s.start_hz, s.mclk_hz));
  if (s.points == 1) {
    points.push_back({index, start_code, code_frequency_hz(start_code, s.mclk_hz), false});
    return points;
  }
  if (s.spacing == Spacing::linear) {
    const double stop_code = nearest_code(s.stop_hz, s.mclk_hz);
    // The step is rounded to whole codes, so the last point is start + step x (points - 1), not
    // necessarily stop_hz: codes 1000 to 2000 in 4 points step 333 and end at 1999.
    const double step = std::round((stop_code - start_code) / (s.points - 1));
    if (step < 1.0) refuse(index, "points", "are closer together than the chip's frequency step");
    const double last = start_code + step * (s.points - 1);
    // The rounded step can carry the last point past stop_hz, so the last point is checked against
    // the chip's limit again.
    if (last > max_frequency_code) refuse(index, "stop_hz", "is beyond the chip's limit");
    for (int k = 0; k < s.points; ++k) {
      const auto code = static_cast<std::uint32_t>(start_code + step * k);
      // Every point after the first is reached by the chip's increment.
      points.push_back({index, code, code_frequency_hz(code, s.mclk_hz), k > 0});
    }
    return points;
  }
  // Logarithmic points are each rounded to their own code, so they are not equally spaced in
  // codes.
  for (const double hz : requested_frequencies(s)) {
    const auto code = static_cast<std::uint32_t>(nearest_code(hz, s.mclk_hz));
    // Two requested frequencies that round to the same code, or out of order, refuse the segment;
    // many points over a narrow low band do this.
    if (!points.empty() && code <= points.back().code) {
      refuse(index, "points", "are closer together than the chip's frequency step");
    }
    points.push_back({index, code, code_frequency_hz(code, s.mclk_hz), false});
  }
  return points;
}

// The spacing a segment asks for around a point, in codes: a linear segment's step, a
// logarithmic one's gap to the next point (the ratio applied to this point). A lone point
// has no neighbour to keep clear of.
double spacing_codes(const SweepSegment& s, const std::vector<PlannedPoint>& points,
                     std::size_t k) {
  // With infinite spacing, coherent_code's half-spacing test always passes, so a lone point may
  // move any distance to a whole cycle.
  if (points.size() < 2) return std::numeric_limits<double>::infinity();
  if (s.spacing == Spacing::linear) return static_cast<double>(points[1].code - points[0].code);
  const double ratio = std::pow(s.stop_hz / s.start_hz, 1.0 / (s.points - 1));
  // From 100 Hz to 1 kHz in 10 points the ratio is 10^(1/9), about 1.29, so the gap is about 0.29
  // x the code.
  return static_cast<double>(points[k].code) * (ratio - 1.0);
}

// The nearest whole-cycle code when the move is under half the spacing, staying within the
// chip's and the clock's highest frequency; else the code as it was. A point under one cycle
// stays.
std::uint32_t coherent_code(std::uint32_t code, double spacing, double mclk_hz) {
  // A code under 2^15 holds less than one cycle in the window; no whole-cycle code is near it.
  if (code < whole_cycle_code) return code;
  // The clock's highest frequency is floored as a code so that a moved point cannot exceed it.
  const double highest_code =
      std::min(static_cast<double>(max_frequency_code),
               std::floor(highest_frequency_hz(mclk_hz) / (mclk_hz / 4.0) * code_scale));
  // Code 100000 is 3.05 cycles and rounds to 98304; the move of 1696 is kept only where the
  // spacing is over 3392.
  double candidate = std::round(static_cast<double>(code) / whole_cycle_code) * whole_cycle_code;
  if (candidate > highest_code) candidate -= whole_cycle_code;
  // Stepping down from the top can leave under one cycle; then the code stays as it was.
  if (candidate < whole_cycle_code) return code;
  return std::abs(candidate - code) < spacing / 2.0 ? static_cast<std::uint32_t>(candidate) : code;
}

// The plan's points moved to whole cycles where the move is small. Points that a move
// brings onto (or past) the one before are kept once, and a point is reached by increment
// only while the chip's one increment still fits: a linear run whose codes stay equally
// spaced stays one chip sweep.
std::vector<PlannedPoint> coherent_points(const SweepPlan& plan) {
  std::vector<PlannedPoint> all;
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const SweepSegment& s = plan.segments[i];
    const std::vector<PlannedPoint> points = segment_points(i, s);
    for (std::size_t k = 0; k < points.size(); ++k) {
      PlannedPoint p = points[k];
      // The spacing comes from the unmoved codes of the segment, so the half-spacing limit uses
      // the points as the segment asked for them.
      p.code = coherent_code(p.code, spacing_codes(s, points, k), s.mclk_hz);
      p.frequency_hz = code_frequency_hz(p.code, s.mclk_hz);
      // The comparison is with the last kept point, even one of the previous segment; the later
      // point is dropped, the earlier one stays.
      if (!all.empty() && p.frequency_hz <= all.back().frequency_hz) continue;
      all.push_back(p);
    }
  }
  // Moves and drops can break a linear run's equal steps, so by_increment is worked out again on
  // the kept points.
  for (std::size_t i = 0; i < all.size(); ++i) {
    PlannedPoint& p = all[i];
    const bool continues = i > 0 && all[i - 1].segment == p.segment &&
                           plan.segments[p.segment].spacing == Spacing::linear &&
                           plan.segments[p.segment].points > 1;
    if (!continues) {
      p.by_increment = false;
    } else if (!all[i - 1].by_increment) {
      p.by_increment = true;  // the point before starts a chip sweep: its step is the increment
    } else {
      // Reached here only when the point before continued, so i - 1 is at least 1 and all[i - 2]
      // exists; kept codes rise, so the unsigned differences cannot wrap.
      p.by_increment = p.code - all[i - 1].code == all[i - 1].code - all[i - 2].code;
    }
  }
  return all;
}

}  // namespace

double code_frequency_hz(std::uint32_t code, double mclk_hz) {
  return static_cast<double>(code) * (mclk_hz / 4.0) / code_scale;
}

// The result is a double so that callers can compare it with max_frequency_code before casting.
double nearest_code(double frequency_hz, double mclk_hz) {
  return std::round(frequency_hz / (mclk_hz / 4.0) * code_scale);
}

std::vector<double> requested_frequencies(const SweepSegment& s) {
  std::vector<double> hz;
  // A single point, or fewer, asks only for start_hz.
  if (s.points <= 1) return {s.start_hz};
  for (int k = 0; k < s.points; ++k) {
    const double t = static_cast<double>(k) / (s.points - 1);
    hz.push_back(s.spacing == Spacing::linear ? s.start_hz + (s.stop_hz - s.start_hz) * t
                                              : s.start_hz * std::pow(s.stop_hz / s.start_hz, t));
  }
  return hz;
}

void set_settling_cycles(SweepSegment& segment, int cycles) {
  if (cycles < 0 || cycles > max_settling_cycles) {
    throw PlanError("settling " + std::to_string(cycles) + " cycles must be 0 to " +
                    std::to_string(max_settling_cycles));
  }
  // The smallest multiplier whose rounded-up count fits is kept; 5 cycles at multiplier 2 would be
  // a count of 3, i.e. 6 cycles, never fewer than asked.
  for (const int multiplier : {1, 2, 4}) {
    segment.settling_multiplier = multiplier;
    segment.settling_cycles = (cycles + multiplier - 1) / multiplier;
    if (segment.settling_cycles <= max_settling_count) return;
  }
}

int settling_cycles(const SweepSegment& segment) {
  return segment.settling_cycles * segment.settling_multiplier;
}

void set_clock(SweepSegment& segment, ClockSource clock, double external_mclk_hz) {
  segment.clock = clock;
  // An internal clock always runs at its default; external_mclk_hz is used only for the external
  // one.
  segment.mclk_hz = clock == ClockSource::internal ? internal_clock_default_hz : external_mclk_hz;
}

double highest_frequency_hz(double mclk_hz) {
  return std::min(max_frequency_hz, mclk_hz * highest_frequency_per_mclk);
}

void validate_plan(const SweepPlan& plan) {
  if (plan.segments.empty()) throw PlanError("the plan has no segments");
  // Written as a negated range so that a NaN resistance is refused too.
  if (!(plan.feedback_resistor_ohm >= min_feedback_resistor_ohm &&
        plan.feedback_resistor_ohm <= max_feedback_resistor_ohm)) {
    throw PlanError("feedback_resistor_ohm " + number(plan.feedback_resistor_ohm) + " must be " +
                    number(min_feedback_resistor_ohm) + " to " + number(max_feedback_resistor_ohm) +
                    " Ohm");
  }
  if (!(plan.tolerance >= min_tolerance && plan.tolerance <= max_tolerance)) {
    throw PlanError("tolerance " + number(plan.tolerance) + " must be " + number(min_tolerance) +
                    " to " + number(max_tolerance) + " (% in |Z|, degrees in phase)");
  }
  long total = 0;
  const SweepSegment* first_external = nullptr;
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const SweepSegment& s = plan.segments[i];
    check_segment(i, s);
    // The external clock is the board's: one frequency for every segment on it.
    if (s.clock == ClockSource::external) {
      if (first_external == nullptr) first_external = &s;
      // External clocks are compared exactly: each segment on it must state the very same
      // frequency.
      if (s.mclk_hz != first_external->mclk_hz) {
        refuse(i, "mclk_hz",
               number(s.mclk_hz) + " Hz differs from the external clock of " +
                   number(first_external->mclk_hz) +
                   " Hz an earlier segment states (the board has one external clock)");
      }
    }
    total += s.points;
    if (i > 0) {
      const SweepSegment& before = plan.segments[i - 1];
      // A single-point segment ends at start_hz, since its stop_hz is unused.
      const double before_end_hz = before.points > 1 ? before.stop_hz : before.start_hz;
      // Segments must rise strictly, so the combined plan's frequencies never repeat or go back.
      if (!(s.start_hz > before_end_hz)) {
        refuse(i, "start_hz",
               number(s.start_hz) + " must be above the previous segment's end " +
                   number(before_end_hz) +
                   (s.clock != before.clock
                        ? " (segments on the internal and the external clock may not overlap "
                          "in frequency)"
                        : " (segments may not overlap or run backwards)"));
      }
    }
  }
  // Each segment is already at most max_plan_points; only the sum is checked here.
  if (total > max_plan_points) {
    throw PlanError("the plan has " + std::to_string(total) + " points; at most " +
                    std::to_string(max_plan_points) + " are allowed");
  }
  // Built only for the refusals it raises (a step too fine, a last point beyond the limit); the
  // points are discarded.
  for (std::size_t i = 0; i < plan.segments.size(); ++i) segment_points(i, plan.segments[i]);
}

std::vector<PlannedPoint> planned_points(const SweepPlan& plan) {
  validate_plan(plan);
  // Without coherent frequencies the segments' points are joined unchanged, by_increment included.
  if (plan.coherent) return coherent_points(plan);
  std::vector<PlannedPoint> all;
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const std::vector<PlannedPoint> points = segment_points(i, plan.segments[i]);
    all.insert(all.end(), points.begin(), points.end());
  }
  return all;
}

std::string spacing_name(Spacing spacing) {
  return spacing == Spacing::linear ? "lin" : "log";
}

std::string clock_name(ClockSource clock) {
  return clock == ClockSource::external ? "external" : "internal";
}

std::string describe_plan(const SweepPlan& plan) {
  std::string text;
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const SweepSegment& s = plan.segments[i];
    if (i > 0) text += "; ";
    // stop_hz is printed even for a single-point segment, and settling as count x multiplier.
    text += number(s.start_hz) + "-" + number(s.stop_hz) + " Hz " + std::to_string(s.points) +
            " points " + spacing_name(s.spacing) + ", range " +
            (s.range == auto_select ? std::string("auto") : std::to_string(s.range)) + ", pga " +
            (s.pga == auto_select ? std::string("auto") : std::to_string(s.pga)) + ", settling " +
            std::to_string(s.settling_cycles) + "x" + std::to_string(s.settling_multiplier) + ", " +
            clock_name(s.clock) + " clock " + number(s.mclk_hz) + " Hz, average " +
            std::to_string(s.average);
  }
  if (plan.coherent) text += "; coherent frequencies";
  if (plan.tolerance != default_tolerance) text += "; tolerance " + number(plan.tolerance);
  return text;
}

std::string average_text(const SweepPlan& plan) {
  const bool alike = std::all_of(plan.segments.begin(), plan.segments.end(), [&](const auto& s) {
    return s.average == plan.segments.front().average;
  });
  // An empty plan counts as alike and gives "1" without reading a segment.
  if (alike) return plan.segments.empty() ? "1" : std::to_string(plan.segments.front().average);
  std::string text;
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    text += (i > 0 ? ", " : "") + std::to_string(plan.segments[i].average) + " (segment " +
            std::to_string(i + 1) + ")";
  }
  return text;
}

}  // namespace quelnor::instrument
