// Command-line Kramers-Kronig test: text lines for people, one JSON object for scripts.
#include "cli/kk_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "analysis/impedance_file.h"
#include "analysis/lin_kk.h"
#include "cli/analysis_input.h"
#include "util/engineering_format.h"

namespace quelnor::cli {
namespace {

void print_json(const analysis::KkResult& r, const analysis::KkOptions& options,
                std::size_t rows_left_out, std::ostream& out) {
  nlohmann::json fit_real = nlohmann::json::array();
  nlohmann::json fit_imag = nlohmann::json::array();
  for (const auto& z : r.fitted_impedance_ohm) {
    fit_real.push_back(z.real());
    fit_imag.push_back(z.imag());
  }
  const nlohmann::json result = {
      {"m", r.m},
      {"mu", r.mu},
      {"max_residual_real", r.max_residual_real},
      {"max_residual_imag", r.max_residual_imag},
      {"noise_estimate", r.noise_estimate},
      {"valid", r.valid},
      {"verdict", r.verdict},
      {"failing_frequencies_hz", r.failing_frequencies_hz},
      {"fit", analysis::kk_fit_mode_name(options.mode)},
      {"cutoff", options.cutoff},
      {"rule", options.rule == analysis::KkOptions::Rule::noise ? "noise" : "fixed-limit"},
      {"residual_limit", options.residual_limit},
      {"noise", r.judgement.sigma},
      {"noise_given", options.noise > 0.0},
      {"chi_square", r.judgement.chi_square},
      {"chi_square_limit", r.judgement.chi_square_limit},
      {"degrees_of_freedom", r.judgement.degrees_of_freedom},
      {"point_limit_sigma", r.judgement.k},
      {"likely_cause", analysis::kk_cause_name(r.judgement.cause)},
      {"reference_verdict", r.reference_verdict},
      {"frequency_hz", r.frequency_hz},
      {"z_fit_real", fit_real},
      {"z_fit_imag", fit_imag},
      {"residuals_real", r.residual_real},
      {"residuals_imag", r.residual_imag},
      {"rows_left_out", rows_left_out},
      {"notes", r.notes},
      {"warnings", r.warnings},
  };
  out << result.dump(2) << '\n';
}

void print_text(const analysis::KkResult& r, std::ostream& out, std::ostream& err) {
  char line[160];
  std::snprintf(line, sizeof line, "M = %d\nmu = %.3f\n", r.m, r.mu);
  out << line;
  out << "largest residual: real " << util::percent_text(r.max_residual_real) << ", imaginary "
      << util::percent_text(r.max_residual_imag) << " of |Z|\n";
  out << "noise estimate = " << util::percent_text(r.noise_estimate) << " of |Z|\n";
  out << r.verdict << '\n';
  if (!r.reference_verdict.empty()) out << r.reference_verdict << '\n';
  for (const std::string& note : r.notes) err << "kk: note: " << note << '\n';
  for (const std::string& warning : r.warnings) err << "kk: warning: " << warning << '\n';
}

}  // namespace

int run_kk_command(const KkCommandOptions& options, std::ostream& out, std::ostream& err) {
  try {
    analysis::KkOptions kk;
    kk.mode = analysis::kk_fit_mode_from_name(options.fit);
    kk.cutoff = options.cutoff;
    kk.inductance = !options.no_inductance;
    kk.capacitance = options.capacitance;
    if (options.limit_percent > 0.0) {
      kk.rule = analysis::KkOptions::Rule::fixed_limit;
      kk.residual_limit = options.limit_percent / 100.0;
    }
    kk.noise = options.noise_percent / 100.0;
    kk.strict_mu = options.strict_mu;
    const AnalysisInput input = read_analysis_input(options.file, options.keep_flagged, err, "kk");
    const analysis::Spectrum& spectrum = input.spectrum;
    const analysis::KkResult result = analysis::lin_kk(spectrum, kk);
    if (options.json) {
      print_json(result, kk, input.rows_left_out, out);
    } else {
      print_text(result, out, err);
    }
    return result.valid ? 0 : 2;
  } catch (const std::invalid_argument& error) {
    err << "kk: " << error.what() << '\n';
    return 1;
  }
}

void add_kk_command(CLI::App& app, int& exit_code) {
  CLI::App* command = app.add_subcommand(
      "kk",
      "Linear Kramers-Kronig test of an impedance file: are the data those of a linear, "
      "stable system that did not change during the sweep? The residuals are judged against "
      "the data's noise: a point fails beyond k sigma (k for a 1 % chance over the spectrum), "
      "the spectrum when the residuals' signs run in a pattern (0.1 % level), when they grow "
      "toward one end of the band, or, with --noise, when chi-square exceeds its 99.9 % "
      "quantile. Flagged rows are left out. Exit code 0: valid; 2: invalid; "
      "1: error.");
  auto options = std::make_shared<KkCommandOptions>();
  command->add_option("file", options->file, "impedance data file")->required();
  command
      ->add_option("--fit", options->fit,
                   "part of the data the RC chain is fitted to: complex, real or imag")
      ->check(CLI::IsMember({"complex", "real", "imag"}));
  command
      ->add_option("--c", options->cutoff,
                   "cutoff for mu: RC elements are added until mu falls to it (default 0.85)")
      ->check(CLI::Range(0.01, 1.0));
  command->add_flag("--no-inductance", options->no_inductance, "no series inductance in the model");
  command->add_flag("--capacitance", options->capacitance,
                    "a series capacitance in the model (data with a blocking capacitor)");
  command
      ->add_option("--limit", options->limit_percent,
                   "judge by a fixed limit instead of the noise: a point fails when a residual "
                   "exceeds this % of |Z| (0.5 was the old default)")
      ->check(CLI::Range(0.0001, 100.0));
  command
      ->add_option("--noise", options->noise_percent,
                   "the data's noise per real or imaginary part, % of |Z| (default: estimated "
                   "from the residuals)")
      ->check(CLI::Range(0.0001, 99.0));
  command->add_flag("--strict-mu", options->strict_mu,
                    "stop at the first M whose mu reaches the cutoff, as the published "
                    "procedure does");
  command->add_flag("--keep-flagged", options->keep_flagged,
                    "use rows flagged clipped, low-signal, uncalibrated and so on too (by "
                    "default they are left out, and the count said)");
  command->add_flag("--json", options->json, "print one JSON object");
  command->callback(
      [options, &exit_code] { exit_code = run_kk_command(*options, std::cout, std::cerr); });
}

}  // namespace quelnor::cli
