// The "fit" subcommand: fits a circuit expression's named parameters to an impedance file
// and prints each value with its standard error, chi-square and the residual.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/circuit_fit.h"
#include "analysis/frequency_mask.h"

namespace quelnor::cli {

struct FitCommandOptions {
  std::string circuit;  // e.g. "R0=100+(R1=1k||Q1=(10u,0.9))"
  std::string file;
  std::string weighting = "modulus";
  bool json = false;
  bool keep_flagged = false;  // analyse flagged rows too
  // Several circuits fitted to the same data and ranked by AIC; circuit is then unused.
  std::vector<std::string> compare;
  analysis::FrequencyMask mask;
  int starts = analysis::FitOptions{}.starts;  // of the global search; 1: a local fit only
  // A repeated run fitted pass by pass (one CSV or JSON row each) instead of pooled.
  bool each_pass = false;
};

// Exit codes: 0 fitted, 1 nothing fitted (bad circuit, file or options), 2 fitted but not
// converged: the solver stopped early or fewer than two starts reached the best optimum
// (the values are printed, with a warning). With compare: 2 when any circuit did not; with
// each_pass: 2 when any pass did not.
int run_fit_command(const FitCommandOptions& options, std::ostream& out, std::ostream& err);

// Adds the fit subcommand with its options to app; its callback runs it, writes results
// to std::cout and messages to std::cerr, and sets exit_code (0 = success).
void add_fit_command(CLI::App& app, int& exit_code);

}  // namespace quelnor::cli
