// The output of `fit --each-pass`: one row per pass of a repeated run, as CSV or JSON.
#pragma once

#include <iosfwd>
#include <vector>

#include "analysis/pass_fit.h"

namespace quelnor::cli {

// CSV: pass, time_s, temperature_c, each parameter and its standard error (empty when not
// determined), reduced_chi_square, converged, searched. JSON: {"passes": [...]}, each with
// the same figures and the parameters as fit --json lists them.
void print_pass_fits(const std::vector<analysis::PassFit>& rows, bool json, std::ostream& out);

}  // namespace quelnor::cli
