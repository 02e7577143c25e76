// Pass-by-pass fitting: warm starts from the previous pass, the global search as fallback.
#include "analysis/pass_fit.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace quelnor::analysis {

// A std::map keyed by pass number gives the ascending pass order. Rows append in file order within
// their pass, and an empty spectrum yields no parts.
std::vector<Spectrum> split_passes(const Spectrum& spectrum) {
  std::map<int, Spectrum> parts;
  for (const SpectrumPoint& p : spectrum.points) {
    // operator[] creates an empty part the first time a pass number is met, which is when the
    // metadata is copied in.
    Spectrum& part = parts[p.pass];
    if (part.points.empty()) {
      part.metadata = spectrum.metadata;
      part.partial = spectrum.partial;
    }
    part.points.push_back(p);
  }
  std::vector<Spectrum> passes;
  for (auto& [pass, part] : parts) passes.push_back(std::move(part));
  return passes;
}

// A single run, whose rows all carry pass 0, counts as 0 passes.
int pass_count(const Spectrum& spectrum) {
  std::map<int, bool> seen;
  for (const SpectrumPoint& p : spectrum.points) {
    if (p.pass > 0) seen[p.pass] = true;
  }
  return static_cast<int>(seen.size());
}

namespace {

// The options' bounds (or the circuit's defaults) with the previous values as starts, and one
// local fit.
FitOptions warm_options(const circuit::CircuitExpression& circuit, const FitOptions& base,
                        const FitResult& previous) {
  FitOptions warm = base;
  // Without explicit settings, each circuit parameter supplies its own bounds and start. A missing
  // start falls back to ParameterSetting's default.
  if (warm.settings.empty()) {
    for (const circuit::Parameter& p : circuit.parameters()) {
      warm.settings.push_back({p.start.value_or(ParameterSetting{}.start), p.lower, p.upper});
    }
  }
  // Settings and previous parameters are paired by index, as far as the shorter list goes.
  for (std::size_t i = 0; i < warm.settings.size() && i < previous.parameters.size(); ++i) {
    const ParameterSetting& s = warm.settings[i];
    // Kept within the bounds that may have been narrowed since.
    warm.settings[i].start = std::fmin(std::fmax(previous.parameters[i].value, s.lower), s.upper);
  }
  // With a single start, the warm fit is one local descent from the previous values rather than a
  // global search.
  warm.starts = 1;
  return warm;
}

// A fit that did not converge is always poor. A non-finite reduced chi-square is never judged
// poor. Otherwise, with ratio 4 and a previous value of 0.5, anything above 2.0 is poor.
bool poor(const FitResult& fit, const FitResult& previous, double ratio) {
  if (!fit.converged) return true;
  if (!std::isfinite(fit.reduced_chi_square)) return false;
  return fit.reduced_chi_square > ratio * previous.reduced_chi_square;
}

}  // namespace

PassFit fit_pass(const circuit::CircuitExpression& circuit, const Spectrum& pass,
                 const PassFit* previous, const PassFitOptions& options) {
  if (pass.points.empty()) throw std::invalid_argument("a pass without rows");
  PassFit row;
  row.pass = pass.points.front().pass;
  row.time_s = pass.points.front().time_s;
  // The first finite temperature among the pass's rows is used; if none is finite, the default NaN
  // stays.
  for (const SpectrumPoint& p : pass.points) {
    if (std::isfinite(p.temperature_c)) {
      row.temperature_c = p.temperature_c;
      break;
    }
  }
  try {
    if (previous == nullptr) {
      row.fit = fit_circuit(circuit, pass, options.fit);
      row.searched = true;
    } else {
      row.fit = fit_circuit(circuit, pass, warm_options(circuit, options.fit, previous->fit));
      if (poor(row.fit, previous->fit, options.poor_fit_ratio)) {
        FitResult searched = fit_circuit(circuit, pass, options.fit);
        // The global result replaces the warm one only when its chi-square is no worse, and ties
        // go to the search. `searched` is set either way, because the search ran.
        if (searched.chi_square <= row.fit.chi_square) row.fit = std::move(searched);
        row.searched = true;
      }
    }
  } catch (const std::invalid_argument& error) {
    // The message is rethrown with the pass number, so a failure in a long run points at its pass.
    throw std::invalid_argument("pass " + std::to_string(row.pass) + ": " + error.what());
  }
  return row;
}

std::vector<PassFit> fit_each_pass(const circuit::CircuitExpression& circuit,
                                   const Spectrum& spectrum, const PassFitOptions& options) {
  std::vector<PassFit> rows;
  for (const Spectrum& part : split_passes(spectrum)) {
    // The first pass has no predecessor and is searched globally. Every later pass is warm-started
    // from the row pushed just before it.
    rows.push_back(fit_pass(circuit, part, rows.empty() ? nullptr : &rows.back(), options));
  }
  return rows;
}

}  // namespace quelnor::analysis
