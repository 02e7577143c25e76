// The plan options shared by calibrate and measure, named and documented by the plan-field
// table: --start --stop --points --spacing --settling --average --rfb --clock --mclk
// --coherent --tolerance, or --segments FILE.json, with SI prefixes for frequencies and
// resistances.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "instrument/sweep_plan.h"

namespace quelnor::cli {

struct PlanOptions {
  std::string start = "1k";
  std::string stop = "100k";
  int points = 50;
  std::string spacing = "log";
  // Excitation cycles (above 511 with the chip's multiplier); none: 15, or a segment
  // file's own.
  std::optional<int> settling;
  int average = 1;
  std::string rfb;       // the feedback resistor; empty: the caller's default
  std::string segments;  // a JSON plan file; replaces start, stop, points and spacing
  // "internal" or "external" for every segment; empty: external, or a segment file's own.
  std::string clock;
  // The external clock's frequency for every segment on it; empty: 16 MHz, or a segment
  // file's own.
  std::string mclk;
  // "on" or "off"; empty: off, or a segment file's own.
  std::string coherent;
  // Percent in |Z| and degrees in phase; none: 1, or a segment file's own.
  std::optional<double> tolerance;
};

void add_plan_options(CLI::App& command, PlanOptions& options);

// The plan, with every segment's range and PGA set to the given values (auto_select for
// auto) unless keep_segment_choice and a segment file was given, the clock of --clock and
// --mclk where given, coherence and tolerance where given, and the feedback resistor of --rfb or
// else default_rfb_ohm. Raises instrument::PlanError or std::invalid_argument naming the option.
instrument::SweepPlan build_plan(const PlanOptions& options, int range, int pga,
                                 bool keep_segment_choice, double default_rfb_ohm);

}  // namespace quelnor::cli
