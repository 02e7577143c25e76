// Turning the plan options into a sweep plan.
#include "cli/plan_options.h"

#include "instrument/plan_fields.h"
#include "instrument/plan_file.h"
#include "util/si_number.h"

namespace quelnor::cli {
namespace {

// The option's help from the plan-field table, with its default.
std::string help(std::string_view field, const std::string& default_text) {
  return std::string(instrument::plan_field(field).help) + " (default " + default_text + ")";
}

std::string option(std::string_view field) {
  return std::string(instrument::plan_field(field).cli_option);
}

}  // namespace

void add_plan_options(CLI::App& command, PlanOptions& o) {
  auto* start = command.add_option(option("start_hz"), o.start, help("start_hz", "1k"));
  auto* stop = command.add_option(option("stop_hz"), o.stop, help("stop_hz", "100k"));
  auto* points = command.add_option(option("points"), o.points, help("points", "50"));
  auto* spacing = command.add_option(option("spacing"), o.spacing, help("spacing", "log"))
                      ->check(CLI::IsMember({"lin", "log"}));
  command.add_option(option("settling_cycles"), o.settling, help("settling_cycles", "15"));
  command.add_option(option("average"), o.average, help("average", "1"));
  command.add_option(option("feedback_resistor_ohm"), o.rfb, help("feedback_resistor_ohm", "100k"));
  command
      .add_option(option("segments"), o.segments,
                  "a JSON file of plan segments (see measure --help)")
      ->excludes(start)
      ->excludes(stop)
      ->excludes(points)
      ->excludes(spacing);
}

instrument::SweepPlan build_plan(const PlanOptions& o, int range, int pga, bool keep_segment_choice,
                                 double default_rfb_ohm) {
  instrument::SweepPlan plan;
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
      if (!keep_segment_choice) {
        s.range = range;
        s.pga = pga;
      }
      if (o.average != 1) s.average = o.average;
      if (o.settling) set_settling(s);
    }
  } else {
    instrument::SweepSegment s;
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
  plan.feedback_resistor_ohm = default_rfb_ohm;
  if (!o.rfb.empty()) {
    plan.feedback_resistor_ohm = util::si_argument_or_throw(o.rfb, "--rfb");
    if (!(plan.feedback_resistor_ohm > 0.0))
      throw std::invalid_argument("--rfb must be above 0 ohms");
  }
  instrument::validate_plan(plan);
  return plan;
}

}  // namespace quelnor::cli
