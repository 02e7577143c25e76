// A sweep plan: one or more segments of frequencies, each with its own spacing, excitation
// range and gain (fixed or automatic), settling, clock and averaging; its validation and the
// frequency codes the chip will really be programmed with.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelnor::instrument {

enum class Spacing { linear, logarithmic };
enum class ClockSource { external, internal };

constexpr int auto_select = 0;  // range or PGA chosen per point by auto-ranging
constexpr double external_clock_default_hz = 16.0e6;  // the board's oscillator
constexpr double internal_clock_default_hz = 16.776e6;
// An external clock the operator may state: the board's oscillator or a generator on the
// chip's clock pin.
constexpr double min_external_clock_hz = 10e3;
constexpr double max_external_clock_hz = 50e6;

// The limits of a plan, the one place every front end reads them from.
constexpr double min_frequency_hz = 1.0;
// The chip's rated output limit; a segment's clock may lower it further (MCLK / 32).
constexpr double max_frequency_hz = 100e3;
constexpr double highest_frequency_per_mclk = 1.0 / 32.0;
constexpr int max_plan_points = 100000;                      // all segments together
constexpr int max_settling_count = 511;                      // the chip's nine-bit settling count
constexpr int max_settling_cycles = max_settling_count * 4;  // with the x4 multiplier
constexpr int max_average = 1000;
constexpr double min_feedback_resistor_ohm = 100.0;
constexpr double max_feedback_resistor_ohm = 10e6;
constexpr double default_feedback_resistor_ohm = 100e3;
constexpr double min_tolerance = 0.01;  // percent in |Z| and degrees in phase
constexpr double max_tolerance = 100.0;
constexpr double default_tolerance = 1.0;

struct SweepSegment {
  double start_hz = 1000.0;
  double stop_hz = 100000.0;
  int points = 50;
  Spacing spacing = Spacing::linear;
  int range = auto_select;      // 1..4 (2, 1, 0.4, 0.2 V p-p) or auto_select
  int pga = auto_select;        // 1, 5 or auto_select
  int settling_cycles = 15;     // 0..511
  int settling_multiplier = 1;  // 1, 2 or 4
  ClockSource clock = ClockSource::external;
  double mclk_hz = external_clock_default_hz;
  int average = 1;  // measurements per point, averaged (1..1000)
};

struct SweepPlan {
  std::vector<SweepSegment> segments;
  // The transimpedance resistor the board is fitted with (on the virtual board, the one
  // it is fitted with for this plan).
  double feedback_resistor_ohm = default_feedback_resistor_ohm;
  // Move each point to the nearest frequency with a whole number of cycles in the DFT
  // window where the move is small (see planned_points).
  bool coherent = false;
  // The operator's tolerance T: a row whose estimated error exceeds T % in |Z| or T degrees
  // in phase is flagged uncertain.
  double tolerance = default_tolerance;
};

// Sets a segment's settling to `cycles` (0 to max_settling_cycles) by the one rule: the
// smallest multiplier of 1, 2 or 4 that brings the count within 511, the count rounded up.
void set_settling_cycles(SweepSegment& segment, int cycles);
// The settling a segment asks for, in excitation cycles (count x multiplier).
int settling_cycles(const SweepSegment& segment);

// Puts a segment on a clock: the internal oscillator at its own frequency, or the board's
// external clock at external_mclk_hz (stated once per board).
void set_clock(SweepSegment& segment, ClockSource clock, double external_mclk_hz);

// The highest frequency a segment on this clock may ask for.
double highest_frequency_hz(double mclk_hz);

// A plan that cannot run. The text names the field: "segment 2: stop_hz ...".
class PlanError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One point as the chip will measure it.
struct PlannedPoint {
  std::size_t segment = 0;
  std::uint32_t code = 0;     // 24-bit frequency code
  double frequency_hz = 0.0;  // the code's frequency at the segment's MCLK
  // True when the chip reaches this point from the previous one with its own increment
  // command (same segment, equal code step); false when it is programmed afresh.
  bool by_increment = false;
};

// Raises PlanError naming the first field that cannot run; writes nothing anywhere.
void validate_plan(const SweepPlan& plan);

// The validated plan's points in measurement order (validates first). With plan.coherent a
// point of at least one cycle in the DFT window moves to the nearest code of a whole number
// of cycles (a multiple of 2^15) when the move is under half the segment's spacing there
// (a linear segment's step, a logarithmic one's gap to the next point; a lone point has
// none) and the code stays within the clock's highest frequency; points that then meet are
// kept once, and a linear segment stays one chip sweep where its codes stay equally spaced.
std::vector<PlannedPoint> planned_points(const SweepPlan& plan);

// The requested frequencies of a segment, before they are turned into codes.
std::vector<double> requested_frequencies(const SweepSegment& segment);

// The chip's synthesiser: f = code x (MCLK / 4) / 2^27. nearest_code rounds to the nearest
// code; the caller checks the 24-bit limit.
double code_frequency_hz(std::uint32_t code, double mclk_hz);
double nearest_code(double frequency_hz, double mclk_hz);
constexpr std::uint32_t max_frequency_code = 0xFFFFFF;

std::string spacing_name(Spacing spacing);
std::string clock_name(ClockSource clock);
// A one-line description of the plan for files and logs.
std::string describe_plan(const SweepPlan& plan);
// How many measurements each point averages, as a file's "average" records it: "4" when
// every segment averages alike (the one number readers of older files expect), else each
// segment's own, "4 (segment 1), 1 (segment 2)".
std::string average_text(const SweepPlan& plan);

}  // namespace quelnor::instrument
