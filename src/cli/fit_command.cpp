// Command-line equivalent-circuit fit: text lines for people, one JSON object for scripts.
#include "cli/fit_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "analysis/circuit_fit.h"
#include "analysis/impedance_file.h"
#include "analysis/pass_fit.h"
#include "circuit/circuit_elements.h"
#include "circuit/circuit_expression.h"
#include "cli/analysis_input.h"
#include "cli/each_pass_output.h"
#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::cli {
namespace {

// Standard error as a percentage of the value, two significant digits: "0.31 %".
std::string relative_error_text(const analysis::FittedParameter& p) {
  // An infinite error prints as "not determined" and a NaN as "unknown". Otherwise the error is
  // divided by |value|, e.g. a standard error of 3.1 on a value of 1000 gives 0.0031.
  if (std::isinf(p.standard_error)) return "not determined";
  if (std::isnan(p.standard_error)) return "unknown";
  return util::percent_text(p.standard_error / std::fabs(p.value));
}

// The matrix becomes an array of row arrays, so m(i, j) is rows[i][j].
nlohmann::json matrix_json(const Eigen::MatrixXd& m) {
  nlohmann::json rows = nlohmann::json::array();
  for (Eigen::Index i = 0; i < m.rows(); ++i) {
    nlohmann::json row = nlohmann::json::array();
    for (Eigen::Index j = 0; j < m.cols(); ++j) row.push_back(m(i, j));  // NaN: null
    rows.push_back(std::move(row));
  }
  return rows;
}

nlohmann::json parameters_json(const analysis::FitResult& fit) {
  nlohmann::json parameters = nlohmann::json::array();
  for (const analysis::FittedParameter& p : fit.parameters) {
    // An undetermined or unknown error is null: JSON has no infinity.
    nlohmann::json error = std::isfinite(p.standard_error) ? nlohmann::json(p.standard_error)
                                                           : nlohmann::json(nullptr);
    // Each parameter becomes an object with its name, value, standard error and unit, the same
    // shape the per-pass JSON uses.
    parameters.push_back(
        {{"name", p.name}, {"value", p.value}, {"stderr", error}, {"unit", p.unit}});
  }
  return parameters;
}

// The figures that compare models: NaN and infinities are null, as JSON has neither.
nlohmann::json figures_json(const analysis::FitResult& fit) {
  const auto number = [](double v) {
    return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
  };
  // chi_square and rms_relative_residual are stored as they are; only the other three figures pass
  // through the null filter.
  return {{"chi_square", fit.chi_square},
          {"reduced_chi_square", number(fit.reduced_chi_square)},
          {"degrees_of_freedom", fit.degrees_of_freedom},
          {"aic", number(fit.aic)},
          {"bic", number(fit.bic)},
          {"rms_relative_residual", fit.rms_relative_residual},
          {"starts", fit.starts},
          {"starts_at_best", fit.starts_at_best},
          {"converged", fit.converged}};
}

void print_json(const analysis::FitResult& fit, analysis::Weighting weighting,
                std::size_t rows_left_out, std::ostream& out) {
  // The comparison figures come first; update then adds the parameters, weighting, dropped-row
  // count, warnings and both matrices to the same object.
  nlohmann::json result = figures_json(fit);
  result.update({
      {"parameters", parameters_json(fit)},
      {"weighting", analysis::weighting_name(weighting)},
      {"rows_left_out", rows_left_out},
      {"warnings", fit.warnings},
      {"covariance", matrix_json(fit.covariance)},
      {"correlation", matrix_json(fit.correlation)},
  });
  out << result.dump(2) << '\n';
}

void print_text(const analysis::FitResult& fit, std::ostream& out, std::ostream& err) {
  char line[96];
  for (const analysis::FittedParameter& p : fit.parameters) {
    // An exponent (no unit) as a plain number: "0.94974", not "949.74 m".
    std::snprintf(line, sizeof line, "%#.5g", p.value);
    out << p.name << " = "
        << (p.unit.empty() ? std::string(line)
                           : util::engineering_text(p.value, p.unit, 5, util::TrailingZeros::kept))
        << " ± " << relative_error_text(p) << '\n';
  }
  std::snprintf(line, sizeof line, "χ² = %.4g\n", fit.chi_square);
  out << line;
  // The fraction is scaled to percent, e.g. 0.0123 prints "1.2 %".
  std::snprintf(line, sizeof line, "RMS relative residual = %.2g %%\n",
                100.0 * fit.rms_relative_residual);
  out << line;
  std::snprintf(line, sizeof line, "reduced χ² = %.4g (%d degrees of freedom)\n",
                fit.reduced_chi_square, fit.degrees_of_freedom);
  out << line;
  std::snprintf(line, sizeof line, "AIC = %.2f, BIC = %.2f\n", fit.aic, fit.bic);
  out << line;
  out << fit.starts_at_best << " of " << fit.starts << " starts reached the best χ²\n";
  // Warnings go to err, so out carries only the figures when it is piped.
  for (const std::string& warning : fit.warnings) err << "fit: warning: " << warning << '\n';
}

struct RankedFit {
  std::string circuit;
  analysis::FitResult fit;
};

// The circuits from the lowest AIC (the best trade of residual against parameters) up.
void print_comparison(const std::vector<RankedFit>& ranked, bool json, std::ostream& out,
                      std::ostream& err) {
  if (json) {
    nlohmann::json rows = nlohmann::json::array();
    for (const RankedFit& r : ranked) {
      nlohmann::json row = figures_json(r.fit);
      row.update({{"circuit", r.circuit},
                  {"parameters", parameters_json(r.fit)},
                  {"warnings", r.fit.warnings}});
      rows.push_back(std::move(row));
    }
    out << nlohmann::json{{"ranking", rows}}.dump(2) << '\n';
    return;
  }
  // ranked is never empty here. run_comparison is reached only when --compare is given, and every
  // circuit in the list either adds a row or throws.
  const double best_aic = ranked.front().fit.aic;
  out << "rank        AIC     ΔAIC  reduced χ²  converged  circuit\n";
  char line[96];
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const analysis::FitResult& fit = ranked[i].fit;
    // ΔAIC is measured from the first row, e.g. an AIC of 120.5 against a best of 118.0 prints
    // 2.50.
    std::snprintf(line, sizeof line, "%4zu %10.2f %8.2f %11.4g  %-9s  ", i + 1, fit.aic,
                  fit.aic - best_aic, fit.reduced_chi_square, fit.converged ? "yes" : "no");
    out << line << ranked[i].circuit << '\n';
    for (const std::string& warning : fit.warnings) {
      err << "fit: warning: " << ranked[i].circuit << ": " << warning << '\n';
    }
  }
}

int run_comparison(const FitCommandOptions& options, const analysis::FitOptions& fit_options,
                   const analysis::Spectrum& spectrum, std::ostream& out, std::ostream& err) {
  std::vector<RankedFit> ranked;
  for (const std::string& text : options.compare) {
    try {
      const auto circuit = circuit::CircuitExpression::parse(text);
      ranked.push_back({text, analysis::fit_circuit(circuit, spectrum, fit_options)});
    } catch (const std::invalid_argument& error) {
      throw std::invalid_argument("'" + text + "': " + error.what());
    }
  }
  // A stable sort keeps the command-line order among circuits with equal AIC.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const RankedFit& a, const RankedFit& b) { return a.fit.aic < b.fit.aic; });
  print_comparison(ranked, options.json, out, err);
  const bool all_converged =
      std::all_of(ranked.begin(), ranked.end(), [](const RankedFit& r) { return r.fit.converged; });
  // The exit code is 2 when any one of the circuits did not converge.
  return all_converged ? 0 : 2;
}

int run_each_pass(const circuit::CircuitExpression& circuit,
                  const analysis::FitOptions& fit_options, const analysis::Spectrum& spectrum,
                  bool json, std::ostream& out, std::ostream& err) {
  // pass_count gives 0 for data that are not from a repeated run; fit_each_pass then gives a
  // single row, pass 0.
  if (analysis::pass_count(spectrum) == 0) {
    err << "fit: note: the file is not from a repeated run; --each-pass gives one row, pass 0\n";
  }
  analysis::PassFitOptions options;
  options.fit = fit_options;
  const std::vector<analysis::PassFit> rows = analysis::fit_each_pass(circuit, spectrum, options);
  print_pass_fits(rows, json, out);
  const bool all_converged = std::all_of(
      rows.begin(), rows.end(), [](const analysis::PassFit& r) { return r.fit.converged; });
  return all_converged ? 0 : 2;
}

// "1k,50,2.5M": the frequencies --exclude names.
std::vector<double> frequency_list(const std::string& text) {
  std::vector<double> list;
  std::size_t begin = 0;
  // Empty text gives an empty list. Otherwise the text is split at each comma. For example,
  // "1k,50" yields "1k" (end 2, begin 3) and then "50" (end 5, begin 6), and the loop stops at 6 >
  // 5. The empty piece after a trailing comma is passed to si_argument_or_throw like any other
  // piece.
  while (begin <= text.size() && !text.empty()) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    list.push_back(util::si_argument_or_throw(text.substr(begin, end - begin), "--exclude"));
    begin = end + 1;
  }
  return list;
}

}  // namespace

// Only invalid_argument is turned into exit code 1; any other exception reaches the caller.
int run_fit_command(const FitCommandOptions& options, std::ostream& out, std::ostream& err) {
  try {
    analysis::FitOptions fit_options;
    fit_options.weighting = analysis::weighting_from_name(options.weighting);
    fit_options.starts = options.starts;
    // The circuit first: a malformed one is named before the file is read.
    std::optional<circuit::CircuitExpression> circuit;
    // With --compare, circuit stays empty, and that emptiness is what selects the comparison
    // below.
    if (options.compare.empty()) circuit = circuit::CircuitExpression::parse(options.circuit);
    const AnalysisInput input = read_analysis_input(options.file, options.keep_flagged, err, "fit");
    // The --fmin, --fmax and --exclude mask is applied after the flagged rows are dropped, and
    // every mode fits the masked spectrum.
    const analysis::Spectrum spectrum = analysis::masked_spectrum(input.spectrum, options.mask);
    if (!circuit) return run_comparison(options, fit_options, spectrum, out, err);
    if (options.each_pass)
      return run_each_pass(*circuit, fit_options, spectrum, options.json, out, err);
    // A file with several passes fitted as one spectrum is still fitted, with a warning.
    if (const int passes = analysis::pass_count(spectrum); passes > 1) {
      err << "fit: warning: the file holds " << passes
          << " passes of a repeated run, fitted pooled as one spectrum; --each-pass fits each\n";
    }
    const analysis::FitResult fit = analysis::fit_circuit(*circuit, spectrum, fit_options);
    if (options.json) {
      print_json(fit, fit_options.weighting, input.rows_left_out, out);
    } else {
      print_text(fit, out, err);
    }
    return fit.converged ? 0 : 2;
  } catch (const std::invalid_argument& error) {
    err << "fit: " << error.what() << '\n';
    return 1;
  }
}

// options and mask_text are shared pointers because the callback runs after this function returns.
// exit_code is captured by reference and has to outlive parsing.
void add_fit_command(CLI::App& app, int& exit_code) {
  CLI::App* command = app.add_subcommand(
      "fit",
      "Fit the named parameters of a circuit to an impedance file (measurement CSV, the "
      "classic window's export, or frequency,real,imaginary), searching from many starts "
      "over the parameters' bounds. Exit code 0: fitted; 1: error; 2: the fit did not "
      "converge, or fewer than two starts reached its optimum, which may then not be the "
      "best.");
  auto options = std::make_shared<FitCommandOptions>();
  // Frequencies as typed, read when the command runs so a bad one is a plain message.
  auto mask_text = std::make_shared<std::array<std::string, 3>>();  // fmin, fmax, exclude
  CLI::Option* circuit =
      command->add_option("--circuit", options->circuit,
                          "circuit with start values, e.g. \"R0=100+(R1=1k||Q1=(10u,0.9))\"; "
                          "R1=? takes a start from the data, R1=1k[10,1M] bounds a value; "
                          "elements " +
                              circuit::element_summary() + "; + series, || parallel");
  CLI::Option* compare = command->add_option(
      "--compare", options->compare,
      "fit each circuit to the same data and rank them by AIC (lowest first) with their "
      "reduced χ²");
  // Because of this and the excludes on --each-pass, --circuit and --each-pass can each be given
  // with --compare only as an error.
  circuit->excludes(compare);
  command->add_option("--fmin", (*mask_text)[0],
                      "leave out the points below this frequency, e.g. 10, 1k");
  command->add_option("--fmax", (*mask_text)[1], "leave out the points above this frequency");
  command->add_option("--exclude", (*mask_text)[2],
                      "leave out the points at these frequencies, e.g. 50,150 (each within "
                      "0.1 %)");
  // A CLI11 range check bounds --starts to 1 through 1000, and --weight must be one of the three
  // names.
  command->add_option("file", options->file, "impedance data file")->required();
  command
      ->add_option("--weight", options->weighting,
                   "weighting of the residuals: modulus (1/|Z|), unit or proportional")
      ->check(CLI::IsMember({"modulus", "unit", "proportional"}));
  command->add_flag("--keep-flagged", options->keep_flagged,
                    "use rows flagged clipped, low-signal, uncalibrated and so on too (by "
                    "default they are left out, and the count said)");
  command
      ->add_option("--starts", options->starts,
                   "local fits of the search, from the given start and values spread over "
                   "the bounds (1: only from the given start)")
      ->check(CLI::Range(1, 1000));
  command->add_flag("--json", options->json, "print one JSON object");
  command
      ->add_flag("--each-pass", options->each_pass,
                 "fit every pass of a repeated run (measure --repeat), each from the previous "
                 "pass's result (the global search when that fit is poor), one CSV row per "
                 "pass: pass, time, temperature, each parameter and its error, reduced χ²")
      ->excludes(compare);
  command->callback([options, mask_text, circuit, compare, &exit_code] {
    // Neither --circuit nor --compare was given. The two cannot both be given, because --circuit
    // excludes --compare.
    if (circuit->count() == 0 && compare->count() == 0) {
      throw CLI::RequiredError("--circuit or --compare");
    }
    try {
      // The frequencies are parsed here rather than by CLI11, so a bad value gives a plain "fit:"
      // message and exit code 1.
      const auto& [fmin, fmax, exclude] = *mask_text;
      if (!fmin.empty()) options->mask.min_hz = util::si_argument_or_throw(fmin, "--fmin");
      if (!fmax.empty()) options->mask.max_hz = util::si_argument_or_throw(fmax, "--fmax");
      // --exclude is always parsed; when it is absent, it gives an empty list.
      options->mask.excluded_hz = frequency_list(exclude);
    } catch (const std::invalid_argument& error) {
      std::cerr << "fit: " << error.what() << '\n';
      exit_code = 1;
      return;
    }
    // The exit code is set only once the mask has parsed, so exit code 1 is also what a bad
    // frequency gives.
    exit_code = run_fit_command(*options, std::cout, std::cerr);
  });
}

}  // namespace quelnor::cli
