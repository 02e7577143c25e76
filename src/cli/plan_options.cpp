// Turning the plan options into a sweep plan.
#include "cli/plan_options.h"

#include "instrument/plan_fields.h"
#include "instrument/plan_file.h"
#include "util/numbers.h"
#include "util/si_number.h"

namespace quelnor::cli {
namespace {

// The option's help from the plan-field table, with its default.
std::string help(std::string_view field, const std::string& default_text) {
  // For example, help("start_hz", "1k") gives the table's help text followed by " (default 1k)".
  return std::string(instrument::plan_field(field).help) + " (default " + default_text + ")";
}

// Option names come from the plan-field table, the same table that supplies the help and the
// ranges.
std::string option(std::string_view field) {
  return std::string(instrument::plan_field(field).cli_option);
}

}  // namespace

void add_plan_options(CLI::App& command, PlanOptions& o) {
  auto* start = command.add_option(option("start_hz"), o.start, help("start_hz", "1k"));
  auto* stop = command.add_option(option("stop_hz"), o.stop, help("stop_hz", "100k"));
  auto* points = command.add_option(option("points"), o.points, help("points", "50"));
  // IsMember makes CLI11 refuse any other spacing at parse time, before build_plan runs.
  auto* spacing = command.add_option(option("spacing"), o.spacing, help("spacing", "log"))
                      ->check(CLI::IsMember({"lin", "log"}));
  command.add_option(option("settling_cycles"), o.settling, help("settling_cycles", "15"));
  command.add_option(option("average"), o.average, help("average", "1"));
  command.add_option(option("feedback_resistor_ohm"), o.rfb, help("feedback_resistor_ohm", "100k"));
  command
      .add_option(option("clock"), o.clock,
                  help("clock", "external, or each segment's own in a segment file"))
      ->check(CLI::IsMember({"internal", "external"}));
  command.add_option(option("mclk_hz"), o.mclk, help("mclk_hz", "16M"));
  command
      .add_option(option("coherent"), o.coherent,
                  help("coherent", "off, or a segment file's own") + "; on or off")
      ->check(CLI::IsMember({"on", "off"}));
  command.add_option(option("tolerance"), o.tolerance,
                     help("tolerance", "1, or a segment file's own"));
  command
      .add_option(option("segments"), o.segments,
                  "a JSON file of plan segments: {\"segments\": [{\"start_hz\": 1000, "
                  "\"stop_hz\": 5000, \"points\": 3}, ...]}, each segment optionally with "
                  "spacing (lin|log), average, range (1-4|auto), pga (1|5|auto), "
                  "settling_cycles, settling_multiplier, clock (external|internal), mclk_hz; "
                  "and for the plan \"coherent\": true|false, \"tolerance\": T")
      ->excludes(start)
      ->excludes(stop)
      ->excludes(points)
      ->excludes(spacing);
}

instrument::SweepPlan build_plan(const PlanOptions& o, int range, int pga, bool keep_segment_choice,
                                 double default_rfb_ohm) {
  instrument::SweepPlan plan;
  // Uses --settling or else the table's default. A PlanError is renamed to invalid_argument naming
  // --settling.
  const auto set_settling = [&o](instrument::SweepSegment& s) {
    try {
      instrument::set_settling_cycles(
          s, o.settling.value_or(
                 static_cast<int>(instrument::plan_field("settling_cycles").default_value)));
    } catch (const instrument::PlanError& e) {
      throw std::invalid_argument(std::string("--settling: ") + e.what());
    }
  };
  if (!o.segments.empty()) {
    plan = instrument::load_plan(o.segments);
    for (instrument::SweepSegment& s : plan.segments) {
      // See measure: true only when both range and PGA were left at auto, so the file's own
      // choices stay.
      if (!keep_segment_choice) {
        s.range = range;
        s.pga = pga;
      }
      // An --average of 1 cannot be told apart from the default, so it leaves each segment's own
      // average in place.
      if (o.average != 1) s.average = o.average;
      // Without --settling, a segment file keeps its own settling; the single-segment plan below
      // always sets it.
      if (o.settling) set_settling(s);
    }
  } else {
    instrument::SweepSegment s;
    // Accepts SI prefixes; for example "1k" gives 1000 and "100k" gives 100000. Text that is not a
    // number throws, naming the option.
    s.start_hz = util::si_argument_or_throw(o.start, "--start");
    s.stop_hz = util::si_argument_or_throw(o.stop, "--stop");
    s.points = o.points;
    s.spacing = o.spacing == "lin" ? instrument::Spacing::linear : instrument::Spacing::logarithmic;
    s.average = o.average;
    s.range = range;
    s.pga = pga;
    set_settling(s);
    plan.segments.push_back(s);
  }
  if (!o.mclk.empty()) {
    const instrument::PlanField& f = instrument::plan_field("mclk_hz");
    const double hz = util::si_argument_or_throw(o.mclk, "--mclk");  // refuses a non-number
    // The negated range test also refuses NaN; the limits come from the plan-field table.
    if (!(hz >= f.minimum && hz <= f.maximum)) {
      throw std::invalid_argument("--mclk " + o.mclk + " must be " + util::number_text(f.minimum) +
                                  " to " + util::number_text(f.maximum) + " Hz");
    }
  }
  // The board's external clock: --mclk, else the first a segment file states, else 16 MHz.
  double external_hz = instrument::plan_field("mclk_hz").default_value;
  if (!o.mclk.empty()) {
    external_hz = util::si_argument_or_throw(o.mclk, "--mclk");
  } else {
    // With a segment file and no --mclk, the first external segment's frequency is used. For
    // example, an internal segment followed by an external one at 20 MHz gives 20 MHz.
    for (const instrument::SweepSegment& s : plan.segments) {
      if (s.clock == instrument::ClockSource::external) {
        external_hz = s.mclk_hz;
        break;
      }
    }
  }
  // Every segment gets this one external frequency, even where a later segment stated a different
  // one. --clock, when given, overrides each segment's source.
  for (instrument::SweepSegment& s : plan.segments) {
    const instrument::ClockSource clock = o.clock.empty() ? s.clock
                                          : o.clock == "internal"
                                              ? instrument::ClockSource::internal
                                              : instrument::ClockSource::external;
    instrument::set_clock(s, clock, external_hz);
  }
  // IsMember allows only on or off, so any value but "on" turns coherence off; empty leaves the
  // file's own setting.
  if (!o.coherent.empty()) plan.coherent = o.coherent == "on";
  if (o.tolerance) {
    const instrument::PlanField& f = instrument::plan_field("tolerance");
    if (!(*o.tolerance >= f.minimum && *o.tolerance <= f.maximum)) {
      throw std::invalid_argument("--tolerance " + util::number_text(*o.tolerance) + " must be " +
                                  util::number_text(f.minimum) + " to " +
                                  util::number_text(f.maximum) + " (% in |Z|, degrees in phase)");
    }
    plan.tolerance = *o.tolerance;
  }
  // Set even for a segment file, so the plan's resistor is always --rfb or the caller's default.
  plan.feedback_resistor_ohm = default_rfb_ohm;
  if (!o.rfb.empty()) {
    plan.feedback_resistor_ohm = util::si_argument_or_throw(o.rfb, "--rfb");
    // The negated test refuses 0, negative values and NaN.
    if (!(plan.feedback_resistor_ohm > 0.0))
      throw std::invalid_argument("--rfb must be above 0 ohms");
  }
  // Runs after every override, so limits are checked on the final plan.
  instrument::validate_plan(plan);
  return plan;
}

}  // namespace quelnor::cli
