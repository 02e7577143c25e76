// Fits of a repeated run pass by pass: the spectrum split by its `pass` column, each pass
// fitted from the previous pass's result, with the global search when that fit is poor.
#pragma once

#include <limits>
#include <vector>

#include "analysis/circuit_fit.h"
#include "analysis/spectrum.h"
#include "circuit/circuit_expression.h"

namespace quelnor::analysis {

// The passes of a repeated run in ascending order, each with its rows in file order (the
// metadata stays with every part). A spectrum without passes (all 0) is one part.
std::vector<Spectrum> split_passes(const Spectrum& spectrum);

// How many distinct passes above 0 the rows carry.
int pass_count(const Spectrum& spectrum);

struct PassFitOptions {
  FitOptions fit;  // weighting, bounds and the global search of the first pass
  // A pass fitted from the previous result is searched again globally when its reduced
  // chi-square exceeds this many times the previous pass's, or the fit did not converge.
  double poor_fit_ratio = 4.0;
};

struct PassFit {
  int pass = 0;
  double time_s = 0.0;  // of the pass's first row: when its sweep started
  double temperature_c = std::numeric_limits<double>::quiet_NaN();
  FitResult fit;
  bool searched = false;  // the global search ran (the first pass, or a poor fit)
};

// One pass (rows of one pass number) fitted from the previous pass's result, or searched
// globally when there is none or the warm fit is poor. For passes fitted as they arrive.
// Raises std::invalid_argument as fit_circuit does, naming the pass.
PassFit fit_pass(const circuit::CircuitExpression& circuit, const Spectrum& pass,
                 const PassFit* previous, const PassFitOptions& options = {});

// Raises std::invalid_argument as fit_circuit does, naming the pass.
std::vector<PassFit> fit_each_pass(const circuit::CircuitExpression& circuit,
                                   const Spectrum& spectrum, const PassFitOptions& options = {});

}  // namespace quelnor::analysis
