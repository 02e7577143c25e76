// Command-line distribution of relaxation times: peaks for people, CSV and JSON for tools.
#include "cli/drt_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "analysis/drt.h"
#include "analysis/pass_fit.h"
#include "cli/analysis_input.h"
#include "util/engineering_format.h"

namespace quelnor::cli {
namespace {

// The result becomes one JSON object. Each peak is an object of four fields, and the other vectors
// are passed to the JSON library as they are.
void print_json(const analysis::DrtResult& r, std::size_t rows_left_out, std::ostream& out) {
  nlohmann::json peaks = nlohmann::json::array();
  for (const analysis::DrtPeak& p : r.peaks) {
    peaks.push_back({{"tau_s", p.tau_s},
                     {"frequency_hz", p.frequency_hz},
                     {"gamma_ohm", p.gamma_ohm},
                     {"area_ohm", p.area_ohm}});
  }
  // The fitted complex impedances are split into two arrays, one of real parts and one of
  // imaginary parts, in the same order.
  nlohmann::json fit_real = nlohmann::json::array();
  nlohmann::json fit_imag = nlohmann::json::array();
  for (const auto& z : r.fitted_impedance_ohm) {
    fit_real.push_back(z.real());
    fit_imag.push_back(z.imag());
  }
  const nlohmann::json result = {
      {"tau_s", r.tau_s},
      {"gamma_ohm", r.gamma_ohm},
      {"series_resistance_ohm", r.series_resistance_ohm},
      {"series_inductance_h", r.series_inductance_h},
      {"polarisation_ohm", r.polarisation_ohm},
      {"lambda", r.lambda},
      {"lambda_rule", r.lambda_rule},
      {"peaks", peaks},
      {"frequency_hz", r.frequency_hz},
      {"z_fit_real", fit_real},
      {"z_fit_imag", fit_imag},
      {"residuals_real", r.residual_real},
      {"residuals_imag", r.residual_imag},
      {"rms_relative_residual", r.rms_relative_residual},
      {"rows_left_out", rows_left_out},
      {"warnings", r.warnings},
  };
  // dump(2) indents by two spaces, and the trailing newline ends the output.
  out << result.dump(2) << '\n';
}

// One row is written per grid time constant. The frequency column is derived as 1/(2πτ) rather
// than read from the result: τ = 1 ms gives about 159.2 Hz. Each %.10g number takes at most about
// 17 characters, so a row stays well within the 96-byte buffer.
void print_csv(const analysis::DrtResult& r, std::ostream& out) {
  out << "tau_s,frequency_hz,gamma_ohm\n";
  char line[96];
  for (std::size_t k = 0; k < r.tau_s.size(); ++k) {
    std::snprintf(line, sizeof line, "%.10g,%.10g,%.10g\n", r.tau_s[k],
                  1.0 / (2.0 * 3.14159265358979323846 * r.tau_s[k]), r.gamma_ohm[k]);
    out << line;
  }
}

void print_text(const analysis::DrtResult& r, const analysis::DrtOptions& options,
                std::ostream& out) {
  // "peak" is singular only for exactly one; zero prints as "0 peaks".
  out << r.peaks.size() << (r.peaks.size() == 1 ? " peak\n" : " peaks\n");
  out << "   tau          f            area         gamma\n";
  char line[160];
  for (const analysis::DrtPeak& p : r.peaks) {
    // %-12s is a minimum width, so a longer value shifts the columns after it instead of being
    // cut.
    std::snprintf(line, sizeof line, "   %-12s %-12s %-12s %s\n",
                  util::engineering_text(p.tau_s, "s", 3).c_str(),
                  util::engineering_text(p.frequency_hz, "Hz", 3).c_str(),
                  util::engineering_text(p.area_ohm, "Ohm", 3).c_str(),
                  util::engineering_text(p.gamma_ohm, "Ohm", 3).c_str());
    out << line;
  }
  // The series lines depend on the options passed in, not on the result, so they appear only when
  // the model had those terms.
  if (options.series_resistance) {
    out << "series resistance = " << util::engineering_text(r.series_resistance_ohm, "Ohm", 4)
        << '\n';
  }
  if (options.series_inductance) {
    out << "series inductance = " << util::engineering_text(r.series_inductance_h, "H", 4) << '\n';
  }
  out << "polarisation (total area) = " << util::engineering_text(r.polarisation_ohm, "Ohm", 4)
      << '\n';
  // Any rule other than "gcv" is printed as "given".
  std::snprintf(line, sizeof line, "lambda = %.3g (%s)\n", r.lambda,
                r.lambda_rule == "gcv" ? "generalised cross-validation" : "given");
  out << line;
  out << "RMS relative residual = " << util::percent_text(r.rms_relative_residual) << '\n';
}

}  // namespace

// The command options are copied into DrtOptions and the input is read, leaving flagged rows out
// unless asked. The result is computed and printed in exactly one format: JSON first, else CSV,
// else text. Warnings go to err after the result, so out holds only that format.
int run_drt_command(const DrtCommandOptions& options, std::ostream& out, std::ostream& err) {
  try {
    analysis::DrtOptions drt;
    drt.lambda = options.lambda;
    drt.series_resistance = options.series_resistance;
    drt.series_inductance = options.series_inductance;
    drt.points_per_decade = options.points_per_decade;
    const AnalysisInput input = read_analysis_input(options.file, options.keep_flagged, err, "drt");
    // Several passes are pooled into one spectrum rather than refused, and the warning says so.
    if (const int passes = analysis::pass_count(input.spectrum); passes > 1) {
      err << "drt: warning: the file holds " << passes
          << " passes of a repeated run, taken together as one spectrum\n";
    }
    const analysis::DrtResult result =
        analysis::distribution_of_relaxation_times(input.spectrum, drt);
    if (options.json) {
      print_json(result, input.rows_left_out, out);
    } else if (options.csv) {
      print_csv(result, out);
    } else {
      print_text(result, drt, out);
    }
    for (const std::string& warning : result.warnings) err << "drt: warning: " << warning << '\n';
    return 0;
  } catch (const std::invalid_argument& error) {
    err << "drt: " << error.what() << '\n';
    return 1;
  }
}

void add_drt_command(CLI::App& app, int& exit_code) {
  CLI::App* command = app.add_subcommand(
      "drt",
      "Distribution of relaxation times of an impedance file: Z as a series resistance (and "
      "inductance) plus R||C elements on a log grid of time constants reaching a decade beyond "
      "the data, gamma >= 0 in ohms per unit ln tau by Tikhonov-regularised non-negative least "
      "squares (second differences), lambda by generalised cross-validation unless given. "
      "Prints the peaks (tau, f, area). Flagged rows are left out. Exit code 0: computed; "
      "1: error.");
  auto options = std::make_shared<DrtCommandOptions>();
  command->add_option("file", options->file, "impedance data file")->required();
  // The range 1e-15 to 1e6 excludes the default 0, so generalised cross-validation is chosen only
  // by leaving the option out.
  command
      ->add_option("--lambda", options->lambda,
                   "regularisation weight (of the problem scaled by the largest |Z|), e.g. 1e-3; "
                   "default: generalised cross-validation")
      ->check(CLI::Range(1e-15, 1e6));
  // The "!--no-series-r" name is CLI11's negated flag: it sets the same field to false.
  command->add_flag("--series-r,!--no-series-r", options->series_resistance,
                    "a series resistance in the model (default on)");
  command->add_flag("--series-l,!--no-series-l", options->series_inductance,
                    "a series inductance in the model (default off)");
  command
      ->add_option("--per-decade", options->points_per_decade,
                   "time constants per decade (default 10)")
      ->check(CLI::Range(1.0, 100.0));
  command->add_flag("--keep-flagged", options->keep_flagged,
                    "use rows flagged clipped, low-signal, uncalibrated and so on too (by "
                    "default they are left out, and the count said)");
  CLI::Option* json = command->add_flag("--json", options->json, "print one JSON object");
  // With excludes, giving both --csv and --json fails during parsing. Called directly with both
  // set, run_drt_command would print JSON.
  command->add_flag("--csv", options->csv, "print the distribution: tau_s, frequency_hz, gamma_ohm")
      ->excludes(json);
  // The callback captures the shared options, so the parsed values stay alive until the command
  // runs.
  command->callback(
      [options, &exit_code] { exit_code = run_drt_command(*options, std::cout, std::cerr); });
}

}  // namespace quelnor::cli
