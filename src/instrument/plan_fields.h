// The fields of a sweep plan and of a run, each once: unit, limits, default, help, and its
// name on every front end (SCPI header, command-line option, analyzer-window widget). The
// front ends read their parsing limits, help texts and widget ranges from here, and a test
// walks the table to check that every field exists on all three.
#pragma once

#include <string_view>
#include <vector>

#include "instrument/sweep_plan.h"

namespace quelnor::instrument {

struct PlanField {
  std::string_view name;  // as in plan files: "start_hz"
  // "Hz", "Ohm", "s" or "" for a count, a choice or the tolerance (% in |Z| and degrees in
  // phase at once).
  std::string_view unit;
  double minimum = 0.0;
  double maximum = 0.0;
  // Choices: auto = 0, lin = 0 / log = 1, external = 0 / internal = 1, off = 0 / on = 1.
  double default_value = 0.0;
  std::string_view help;
  std::string_view scpi_header;  // as written in the server's command table
  std::string_view cli_option;   // of `measure` (and `calibrate` where it applies)
  std::string_view widget;       // object name of the analyzer window's control
};

const std::vector<PlanField>& plan_fields();
// The row of a field by name; std::logic_error for a name the table does not hold.
const PlanField& plan_field(std::string_view name);

// A one-segment plan with every field at its default.
SweepSegment default_segment();
SweepPlan default_plan();

// One set of settings swept over several spans (start, stop, points, spacing and clock of
// each, in order); no span: the settings' own. The server's and the window's segment
// lists; a front end without clocks per segment gives each span the settings' clock.
SweepPlan segmented_plan(const SweepSegment& settings, const std::vector<SweepSegment>& spans,
                         double feedback_resistor_ohm);

// A repeated run: how many passes (0 = until stopped) and the time from the start of one
// pass to the start of the next (0 = at once).
struct RepeatSettings {
  int passes = 1;
  double interval_s = 0.0;
};
constexpr double max_interval_s = 7.0 * 86400.0;  // a week between passes
constexpr int max_passes = 1000000;

}  // namespace quelnor::instrument
