// quelnor-eval measure: runs a plan, optionally calibrated, and writes the measurement file.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "cli/plan_options.h"

namespace quelnor::cli {

struct MeasureOptions {
  std::string board = "sim";
  std::string calibration;     // empty: uncalibrated
  std::string range = "auto";  // 1..4 or auto
  std::string pga = "auto";    // 1, 5 or auto
  int repeat = 1;              // passes; 0 = until interrupted
  double interval = 0.0;       // seconds from one pass's start to the next's
  std::string out;             // empty: standard output
  std::string trace;
  std::optional<std::string> dut;
  PlanOptions plan;
  bool strict = false;         // exit 2 when any row is flagged, not only when none is usable
  std::string firmware;        // real board: the image to load; empty: searched
  std::string executable_dir;  // firmware images are found from it; empty: the program's
  const std::atomic<bool>* cancel = nullptr;  // tests; otherwise Ctrl-C stops the run
};

// Returns the exit code: 0 success; 1 with a one-line reason on err otherwise (the rows
// measured before a failure are still written); 2 when the file was written but no row is
// usable (every one clipped or low-signal), or with `strict` when any row is flagged. Each
// flag the rows carry gets one line on err with what would help.
int run_measure(const MeasureOptions& options, std::ostream& out, std::ostream& err);

// Adds the measure subcommand with its options to app; its callback runs it, writes
// results to std::cout and messages to std::cerr, and sets exit_code (0 = success).
// firmware: the program's --firmware, read when the subcommand runs; nullptr: searched.
void add_measure_command(CLI::App& app, int& exit_code, const std::string* firmware = nullptr);

}  // namespace quelnor::cli
