// The "drt" subcommand: the distribution of relaxation times of an impedance file, as
// peaks in text, the distribution as CSV, or everything as one JSON object.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

namespace quelnor::cli {

struct DrtCommandOptions {
  std::string file;
  double lambda = 0.0;  // 0: chosen by generalised cross-validation
  bool series_resistance = true;
  bool series_inductance = false;
  double points_per_decade = 10.0;
  bool json = false;
  bool csv = false;  // tau_s, frequency_hz, gamma_ohm per grid point
  bool keep_flagged = false;
};

// Exit codes: 0 computed, 1 not (bad file or options).
int run_drt_command(const DrtCommandOptions& options, std::ostream& out, std::ostream& err);

// Adds the drt subcommand with its options to app; its callback runs it, writes results to
// std::cout and messages to std::cerr, and sets exit_code.
void add_drt_command(CLI::App& app, int& exit_code);

}  // namespace quelnor::cli
