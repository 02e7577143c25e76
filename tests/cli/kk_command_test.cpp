// The kk subcommand: verdicts and exit codes for valid and drifted data, the JSON
// object's arrays, and the options as the command line passes them.
#include "cli/kk_command.h"

#include <gtest/gtest.h>

#include <complex>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/synthetic_spectrum.h"
#include "cli/captured_cout.h"
#include "cli/spectrum_file.h"

namespace quelnor::cli {
namespace {

using analysis::testing::synthetic_spectrum;

analysis::Spectrum randles(bool drifted) {
  // A fixed seed of 21 makes every call produce the same noisy spectrum, so the verdicts below do
  // not change from run to run.
  std::mt19937_64 random(21);
  analysis::Spectrum s = synthetic_spectrum("R100+(R1k||Q(10u,0.85))", 1, 1e5, 60, 0.0005, &random);
  if (drifted) {
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      // Scales point i by a factor that rises linearly from 1.0 at the first point to just under
      // 1.1 at the last; with 60 points, point 30 is scaled by 1.05. The cast avoids integer
      // division, which would give 0 for every i.
      s.points[i].impedance_ohm *= 1.0 + 0.1 * static_cast<double>(i) / s.points.size();
    }
  }
  return s;
}

// Each test gets both spectra written to files, and each call to run starts with empty output and
// error streams.
class KkCommand : public ::testing::Test {
 protected:
  int run(const KkCommandOptions& options) {
    // Emptying the buffers keeps a second run in the same test from parsing the first run's text
    // along with its own.
    out.str("");
    err.str("");
    return run_kk_command(options, out, err);
  }

  testing::SpectrumFile valid{randles(false), "kk_valid"};
  testing::SpectrumFile drifted{randles(true), "kk_drifted"};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(KkCommand, ValidDataPrintMMuResidualsAndTheVerdict) {
  KkCommandOptions options;
  options.file = valid.path();
  EXPECT_EQ(run(options), 0);
  std::istringstream text(out.str());
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line.substr(0, 4), "M = ");
  std::getline(text, line);
  EXPECT_EQ(line.substr(0, 5), "mu = ");
  std::getline(text, line);
  // The prefix requires the first digit of the largest real residual to be 0, so the residual is
  // below 1.
  EXPECT_EQ(line.substr(0, 24), "largest residual: real 0");
  std::getline(text, line);
  EXPECT_EQ(line.substr(0, 17), "noise estimate = ");
  std::getline(text, line);
  EXPECT_EQ(line.substr(0, 7), "valid: ");
}

TEST_F(KkCommand, DriftedDataFailWithTheirFrequenciesInJson) {
  KkCommandOptions options;
  options.file = drifted.path();
  options.json = true;
  // Exit 2 means the data were judged invalid, apart from exit 1, which means the command could
  // not run (see ErrorsGiveExitCodeOneAndAMessage).
  EXPECT_EQ(run(options), 2);
  const nlohmann::json r = nlohmann::json::parse(out.str());
  EXPECT_EQ(r["valid"], false);
  EXPECT_FALSE(r["failing_frequencies_hz"].empty());
  for (const char* key :
       {"frequency_hz", "z_fit_real", "z_fit_imag", "residuals_real", "residuals_imag"}) {
    // Each per-point array has one entry for each of the 60 input points.
    EXPECT_EQ(r[key].size(), 60u) << key;
  }
  EXPECT_GE(r["m"].get<int>(), 1);
  // A drift of up to 10 % leaves a real residual above 0.005.
  EXPECT_GT(r["max_residual_real"].get<double>(), 0.005);
  EXPECT_EQ(r["verdict"].get<std::string>().substr(0, 8), "invalid:");
  EXPECT_EQ(r["fit"], "complex");
}

TEST_F(KkCommand, OptionsReachTheTestThroughTheCommandLine) {
  CLI::App app;
  int exit_code = -1;
  add_kk_command(app, exit_code);
  nlohmann::json result;
  {
    testing::CapturedCout captured;
    // Arguments reversed, as CLI11 takes a vector.
    app.parse(std::vector<std::string>{"--json", "--capacitance", "--no-inductance", "--strict-mu",
                                       "50", "--limit", "0.8", "--c", "real", "--fit",
                                       drifted.path(), "kk"});
    result = nlohmann::json::parse(captured.text());
  }
  EXPECT_EQ(exit_code, 0);  // a 50 % limit lets the drift pass
  const nlohmann::json& r = result;
  EXPECT_EQ(r["fit"], "real");
  EXPECT_DOUBLE_EQ(r["cutoff"].get<double>(), 0.8);
  // --limit 50 is given in percent and comes back as the fraction 0.5.
  EXPECT_DOUBLE_EQ(r["residual_limit"].get<double>(), 0.5);
  EXPECT_LE(r["mu"].get<double>(), 0.8);

  // A fresh app is built for the second parse. Read from the back, this is kk FILE --fit
  // imaginary; imaginary is not an accepted fit, so parse throws CLI::ValidationError.
  CLI::App bad;
  add_kk_command(bad, exit_code);
  EXPECT_THROW(bad.parse(std::vector<std::string>{"imaginary", "--fit", valid.path(), "kk"}),
               CLI::ValidationError);
}

// Clipped rows read wrong; the test must not judge the data by them unless asked to.
TEST_F(KkCommand, FlaggedRowsAreLeftOutUnlessKept) {
  analysis::Spectrum s = randles(false);
  // Points 50 to 59, the last 10 of 60, are distorted by the complex factor 1.4+0.3i and flagged
  // as clipped, so keeping them would make the data fail.
  for (std::size_t i = 50; i < s.points.size(); ++i) {
    s.points[i].impedance_ohm *= std::complex<double>(1.4, 0.3);
    s.points[i].flags = analysis::point_flag::clipped;
  }
  const testing::SpectrumFile flagged{s, "kk_flagged", testing::SpectrumFile::Format::measurement};
  KkCommandOptions options;
  options.file = flagged.path();
  options.json = true;
  // With the 10 distorted rows left out, the remaining 50 pass with exit 0 and a note on the error
  // stream.
  EXPECT_EQ(run(options), 0) << out.str();
  EXPECT_EQ(nlohmann::json::parse(out.str())["frequency_hz"].size(), 50u);
  EXPECT_EQ(nlohmann::json::parse(out.str())["rows_left_out"], 10);
  EXPECT_EQ(err.str(),
            "kk: note: 10 flagged rows left out (10 clipped); --keep-flagged keeps them\n");
  // Keeping the flagged rows brings the distorted points back, so the verdict becomes invalid
  // (exit 2) and all 60 frequencies are reported.
  options.keep_flagged = true;
  EXPECT_EQ(run(options), 2);
  EXPECT_EQ(nlohmann::json::parse(out.str())["frequency_hz"].size(), 60u);
}

TEST_F(KkCommand, ErrorsGiveExitCodeOneAndAMessage) {
  KkCommandOptions options;
  options.file = valid.path() + ".missing";
  EXPECT_EQ(run(options), 1);
  EXPECT_EQ(err.str(), "kk: cannot read '" + valid.path() + ".missing': no such file\n");
  options.file = valid.path();
  // A cutoff of 0 lies outside the accepted range, which is above 0 and at most 1.
  options.cutoff = 0.0;
  EXPECT_EQ(run(options), 1);
  EXPECT_EQ(err.str(), "kk: the cutoff c must be above 0 and at most 1\n");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace quelnor::cli
