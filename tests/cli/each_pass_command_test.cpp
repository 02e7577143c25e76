// fit --each-pass on a repeated-run file: one CSV or JSON row per pass with its time,
// temperature, parameters and errors; a pooled fit of such a file says it pooled.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/synthetic_spectrum.h"
#include "cli/fit_command.h"
#include "cli/spectrum_file.h"

namespace quelnor::cli {
namespace {

// Three passes of 100 Ohm + (R1 || 1 uF), R1 = 1.0, 1.1, 1.2 kOhm, a minute apart.
analysis::Spectrum repeated_run() {
  std::mt19937_64 random(8);
  analysis::Spectrum run;
  // Pass p uses R1 = 900 + 100p Ohm, that is 1.0, 1.1 and 1.2 kOhm, with 25 points each. Its time
  // is 60(p − 1) s, giving 0, 60 and 120 s, and its temperature is 24.5 + p, giving 25.5 to 27.5
  // °C.
  for (int p = 1; p <= 3; ++p) {
    char circuit[48];
    std::snprintf(circuit, sizeof circuit, "R100+(R%d||C1u)", 900 + 100 * p);
    // The loop takes each point by value, so pass, time and temperature are set on the copy that
    // gets pushed.
    for (analysis::SpectrumPoint point :
         analysis::testing::synthetic_spectrum(circuit, 1.0, 1e5, 25, 0.0005, &random).points) {
      point.pass = p;
      point.time_s = 60.0 * (p - 1);
      point.temperature_c = 24.5 + p;
      run.points.push_back(point);
    }
  }
  return run;
}

class EachPass : public ::testing::Test {
 protected:
  // Every test fits the same circuit from the same start values. An empty path stands for the
  // fixture's repeated-run file.
  int run(bool each_pass, bool json, const std::string& path = {}) {
    out.str("");
    err.str("");
    FitCommandOptions options;
    options.circuit = "R0=50+(R1=500||C1=2u)";
    options.file = path.empty() ? file.path() : path;
    options.each_pass = each_pass;
    options.json = json;
    return run_fit_command(options, out, err);
  }

  testing::SpectrumFile file{repeated_run(), "each_pass",
                             testing::SpectrumFile::Format::measurement};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(EachPass, CsvHasOneRowPerPassWithEveryParameterAndItsError) {
  ASSERT_EQ(run(true, false), 0) << err.str();
  std::istringstream text(out.str());
  std::string line;
  std::getline(text, line);
  // The columns are pass, time and temperature, then each parameter and its standard error in
  // circuit order, then the fit figures. That makes twelve fields for this three-parameter
  // circuit.
  EXPECT_EQ(line,
            "pass,time_s,temperature_c,R0,R0_stderr,R1,R1_stderr,C1,C1_stderr,reduced_chi_square,"
            "converged,searched");
  for (int p = 1; p <= 3; ++p) {
    ASSERT_TRUE(std::getline(text, line));
    int pass = 0, converged = 0, searched = 0;
    double time = 0, celsius = 0, r0 = 0, r0e = 0, r1 = 0, r1e = 0, c1 = 0, c1e = 0, chi = 0;
    ASSERT_EQ(
        std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d", &pass, &time,
                    &celsius, &r0, &r0e, &r1, &r1e, &c1, &c1e, &chi, &converged, &searched),
        12)
        << line;
    EXPECT_EQ(pass, p);
    EXPECT_DOUBLE_EQ(time, 60.0 * (p - 1));
    EXPECT_DOUBLE_EQ(celsius, 24.5 + p);
    // R1 must lie within 1 % of that pass's value, and its error must be positive and below 1 % of
    // it.
    EXPECT_NEAR(r1, 900.0 + 100.0 * p, 0.01 * (900.0 + 100.0 * p)) << line;
    EXPECT_GT(r1e, 0.0);
    EXPECT_LT(r1e, 0.01 * r1);
    EXPECT_NEAR(c1, 1e-6, 0.02e-6);
    EXPECT_EQ(converged, 1);
    // Only the first pass is expected to report a search.
    EXPECT_EQ(searched, p == 1 ? 1 : 0);
  }
  // Exactly three rows, one per pass.
  EXPECT_FALSE(std::getline(text, line)) << line;
}

TEST_F(EachPass, JsonListsThePasses) {
  ASSERT_EQ(run(true, true), 0) << err.str();
  const nlohmann::json r = nlohmann::json::parse(out.str());
  ASSERT_EQ(r["passes"].size(), 3u);
  const nlohmann::json& last = r["passes"][2];
  // The last entry is pass 3, with 60 × 2 = 120 s and 24.5 + 3 = 27.5 °C. Parameters come in
  // circuit order, so index 1 is R1, expected near 1.2 kOhm.
  EXPECT_EQ(last["pass"], 3);
  EXPECT_EQ(last["time_s"], 120.0);
  EXPECT_EQ(last["temperature_c"], 27.5);
  EXPECT_EQ(last["parameters"][1]["name"], "R1");
  EXPECT_NEAR(last["parameters"][1]["value"].get<double>(), 1200.0, 12.0);
  EXPECT_TRUE(last["parameters"][1]["stderr"].is_number());
  EXPECT_TRUE(last["reduced_chi_square"].is_number());
}

TEST_F(EachPass, AFileWithoutPassesGivesOneRowAndSaysSo) {
  analysis::Spectrum single = repeated_run();
  // Keeping the first 25 points leaves only pass 1's data. Setting pass 0 on every point marks a
  // file that is not from a repeated run.
  single.points.resize(25);
  for (analysis::SpectrumPoint& p : single.points) p.pass = 0;
  const testing::SpectrumFile plain{single, "each_pass_single"};
  ASSERT_EQ(run(true, false, plain.path()), 0) << err.str();
  // The note goes to the error stream while the exit code stays 0.
  EXPECT_EQ(err.str(),
            "fit: note: the file is not from a repeated run; --each-pass gives one row, pass 0\n");
  std::istringstream text(out.str());
  std::string header, row, extra;
  std::getline(text, header);
  ASSERT_TRUE(std::getline(text, row));
  EXPECT_EQ(row.rfind("0,0,,", 0), 0u) << row;  // pass 0, time 0, no temperature
  EXPECT_FALSE(std::getline(text, extra));
}

TEST_F(EachPass, APooledFitOfARepeatedFileSaysItPooled) {
  // The exit code is not checked, only the warning that names the three passes.
  run(false, false);
  EXPECT_NE(err.str().find("fit: warning: the file holds 3 passes of a repeated run, fitted "
                           "pooled as one spectrum; --each-pass fits each"),
            std::string::npos)
      << err.str();
}

}  // namespace
}  // namespace quelnor::cli
