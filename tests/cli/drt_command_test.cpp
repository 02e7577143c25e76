// The drt subcommand: its peak table, JSON and CSV, flagged rows, repeated files, errors
// and the options as the command line passes them.
#include "cli/drt_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/synthetic_spectrum.h"
#include "cli/captured_cout.h"
#include "cli/spectrum_file.h"

namespace quelnor::cli {
namespace {

using analysis::testing::synthetic_spectrum;

// Two arcs, at 100 us and 10 ms, behind 50 Ohm.
analysis::Spectrum two_arcs() {
  // The fixed seed makes the noise repeatable, so the bounds below hold on every run. The arcs'
  // time constants are 1 kOhm × 100 nF = 100 us and 500 Ohm × 20 uF = 10 ms, which puts their
  // peaks at 1/(2π·100 us) ≈ 1.59 kHz and 15.9 Hz. Their resistances add up to a polarisation of
  // 1500 Ohm.
  std::mt19937_64 random(4);
  return synthetic_spectrum("R50+(R1k||C100n)+(R500||C20u)", 0.1, 1e6, 71, 0.0005, &random);
}

class DrtCommand : public ::testing::Test {
 protected:
  // Clears both streams first, so a test that runs the command twice checks only the second run's
  // output. Returns the command's exit code.
  int run(const DrtCommandOptions& options) {
    out.str("");
    err.str("");
    return run_drt_command(options, out, err);
  }

  testing::SpectrumFile file{two_arcs(), "drt_two_arcs"};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(DrtCommand, TextListsThePeaksSeriesResistanceAndLambda) {
  DrtCommandOptions options;
  options.file = file.path();
  EXPECT_EQ(run(options), 0) << err.str();
  std::vector<std::string> lines;
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u) << out.str();
  EXPECT_EQ(lines[0], "2 peaks");
  // The 100 us peak shows its frequency and its resistance near 1 kOhm, printed as 99x Ohm or 1
  // kOhm, then a last column in Ohm or kOhm.
  EXPECT_TRUE(std::regex_search(
      lines[2],
      std::regex(
          R"(^\s+(99\.\d|100(\.\d)?) us\s+1\.59 kHz\s+(99\d(\.\d)? |1(\.00)? k)Ohm\s+\S+ k?Ohm$)")))
      << lines[2];
  EXPECT_TRUE(std::regex_search(
      lines[3],
      std::regex(R"(^\s+(9\.9\d|10(\.0)?) ms\s+15\.9 Hz\s+(49\d|50\d)(\.\d)? Ohm\s+\S+ k?Ohm$)")))
      << lines[3];
  EXPECT_TRUE(
      std::regex_match(lines[4], std::regex(R"(series resistance = (49\.\d+|50(\.\d+)?) Ohm)")))
      << lines[4];
  EXPECT_TRUE(
      std::regex_match(lines[6], std::regex(R"(lambda = \S+ \(generalised cross-validation\))")))
      << lines[6];
}

TEST_F(DrtCommand, JsonCarriesTheDistributionSeriesTermsAndLambda) {
  DrtCommandOptions options;
  options.file = file.path();
  options.json = true;
  // A given lambda comes back as it was given, with the rule "given". The series inductance term
  // comes out near zero because the circuit has none.
  options.lambda = 1e-4;
  options.series_inductance = true;
  ASSERT_EQ(run(options), 0) << err.str();
  const nlohmann::json r = nlohmann::json::parse(out.str());
  // 0.1 Hz .. 1 MHz: seven decades plus one each side at ten per decade.
  EXPECT_EQ(r["tau_s"].size(), 91u);
  EXPECT_EQ(r["gamma_ohm"].size(), 91u);
  EXPECT_EQ(r["lambda"], 1e-4);
  EXPECT_EQ(r["lambda_rule"], "given");
  EXPECT_NEAR(r["series_resistance_ohm"].get<double>(), 50.0, 1.0);
  EXPECT_NEAR(r["series_inductance_h"].get<double>(), 0.0, 1e-7);
  EXPECT_EQ(r["peaks"].size(), 2u);
  // The residuals and the fitted impedance have one entry per measured point, 71. The distribution
  // has one entry per time constant.
  EXPECT_EQ(r["residuals_real"].size(), 71u);
  EXPECT_EQ(r["z_fit_imag"].size(), 71u);
  // 1500 Ohm is the sum of the arc resistances, 1 kOhm and 500 Ohm.
  EXPECT_NEAR(r["polarisation_ohm"].get<double>(), 1500.0, 15.0);
}

TEST_F(DrtCommand, CsvIsOneRowPerTimeConstant) {
  DrtCommandOptions options;
  options.file = file.path();
  options.csv = true;
  // At five per decade over nine decades the grid has 9 × 5 + 1 = 46 time constants, as ten per
  // decade gives the 91 of the JSON test.
  options.points_per_decade = 5.0;
  ASSERT_EQ(run(options), 0) << err.str();
  std::istringstream text(out.str());
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line, "tau_s,frequency_hz,gamma_ohm");
  int rows = 0;
  double area = 0.0;
  while (std::getline(text, line)) {
    double tau = 0, f = 0, gamma = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &tau, &f, &gamma), 3) << line;
    EXPECT_NEAR(tau * f * 2.0 * M_PI, 1.0, 1e-8);
    EXPECT_GE(gamma, 0.0);
    // ln(10^0.2) ≈ 0.46 is the grid's step in ln tau. The sum therefore approximates the integral
    // of gamma over ln tau, which should equal the polarisation of 1500 Ohm.
    area += gamma * std::log(std::pow(10.0, 0.2));
    ++rows;
  }
  EXPECT_EQ(rows, 46);  // nine decades at five per decade
  EXPECT_NEAR(area, 1500.0, 30.0);
}

TEST_F(DrtCommand, FlaggedRowsAreLeftOutUnlessKeptAndRepeatedFilesAreSaidToBePooled) {
  analysis::Spectrum s = two_arcs();
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    // Points 0 to 34 form pass 1 and points 35 to 70 form pass 2, which gives the two passes the
    // warning counts. The test i % 10 == 3 flags points 3, 13, …, 63, seven of the 71, which
    // leaves 64 rows.
    s.points[i].pass = i < 35 ? 1 : 2;
    if (i % 10 == 3) s.points[i].flags = analysis::point_flag::clipped;
  }
  const testing::SpectrumFile flagged{s, "drt_flagged", testing::SpectrumFile::Format::measurement};
  DrtCommandOptions options;
  options.file = flagged.path();
  options.json = true;
  ASSERT_EQ(run(options), 0) << err.str();
  EXPECT_EQ(nlohmann::json::parse(out.str())["frequency_hz"].size(), 64u);
  EXPECT_EQ(nlohmann::json::parse(out.str())["rows_left_out"], 7);
  EXPECT_NE(err.str().find("drt: note: 7 flagged rows left out"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("drt: warning: the file holds 2 passes of a repeated run"),
            std::string::npos)
      << err.str();
  options.keep_flagged = true;
  ASSERT_EQ(run(options), 0);
  EXPECT_EQ(nlohmann::json::parse(out.str())["frequency_hz"].size(), 71u);
}

TEST_F(DrtCommand, ErrorsGiveExitCodeOneAndAMessage) {
  DrtCommandOptions options;
  // A missing file and a two-point spectrum each fail with exit code 1 and a one-line message on
  // the error stream, and neither writes any output.
  options.file = file.path() + ".missing";
  EXPECT_EQ(run(options), 1);
  EXPECT_EQ(err.str(), "drt: cannot read '" + file.path() + ".missing': no such file\n");
  const testing::SpectrumFile tiny{synthetic_spectrum("R1k||C1u", 10.0, 100.0, 2), "drt_tiny"};
  options.file = tiny.path();
  EXPECT_EQ(run(options), 1);
  EXPECT_EQ(err.str(), "drt: a DRT needs at least three points\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(DrtCommand, OptionsReachTheDistributionThroughTheCommandLine) {
  CLI::App app;
  int exit_code = -1;
  add_drt_command(app, exit_code);
  nlohmann::json result;
  {
    testing::CapturedCout captured;
    // Arguments reversed, as CLI11 takes a vector.
    app.parse(std::vector<std::string>{"--json", "--series-l", "--no-series-r", "0.01", "--lambda",
                                       file.path(), "drt"});
    result = nlohmann::json::parse(captured.text());
  }
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(result["lambda"], 0.01);
  EXPECT_EQ(result["series_resistance_ohm"], 0.0);  // not in the model
  EXPECT_EQ(result["lambda_rule"], "given");

  // --json and --csv exclude each other, and CLI11 reports that by throwing from parse.
  CLI::App bad;
  add_drt_command(bad, exit_code);
  EXPECT_THROW(bad.parse(std::vector<std::string>{"--json", "--csv", file.path(), "drt"}),
               CLI::ExcludesError);
}

}  // namespace
}  // namespace quelnor::cli
