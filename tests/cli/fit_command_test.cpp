// The fit subcommand: its text and JSON output, its exit codes and messages, and its
// options as the command line passes them.
#include "cli/fit_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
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

class FitCommand : public ::testing::Test {
 protected:
  // Static and seeded, so a test can call it again and get the same points as the fixture's file,
  // as the mask test does to count them. The data are 50 points from 1 Hz to 100 kHz of 100 Ohm in
  // series with 10 kOhm || 100 nF.
  static analysis::Spectrum noisy_rc() {
    std::mt19937_64 random(11);
    return synthetic_spectrum("R100+(R10k||C100n)", 1, 1e5, 50, 0.0005, &random);
  }

  // Clears both streams so each call's checks see only its own output, and returns the exit code.
  int run(const FitCommandOptions& options) {
    out.str("");
    err.str("");
    return run_fit_command(options, out, err);
  }

  testing::SpectrumFile file{noisy_rc(), "fit_rc"};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(FitCommand, PrintsEachParameterWithItsErrorThenTheFiguresOfTheFit) {
  // The braces fill in the circuit and the file. The start values, 50 Ohm, 3 kOhm and 1 uF, are
  // far from the truth. The eight lines are three parameters with SI prefixes and relative errors,
  // then χ², RMS residual, reduced χ², AIC and BIC, and the multistart count.
  EXPECT_EQ(run({"R0=50+(R1=3k||C1=1u)", file.path()}), 0);
  std::vector<std::string> lines;
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u) << out.str();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(R0 = (99|100)\.\d+ Ohm ± 0\.\d+ %)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(R1 = (9\.99|10\.00)\d\d kOhm ± 0\.\d+ %)")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(C1 = (99\.9|100\.0)\d nF ± 0\.\d+ %)")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(χ² = \d\.\d+e-0\d)"))) << lines[3];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(RMS relative residual = 0\.0\d+ %)")))
      << lines[4];
  // 50 points, 100 numbers, 3 parameters; the noise's variance per number is 1.25e-7.
  EXPECT_TRUE(std::regex_match(lines[5],
                               std::regex(R"(reduced χ² = 1\.\d+e-07 \(97 degrees of freedom\))")))
      << lines[5];
  EXPECT_TRUE(
      std::regex_match(lines[6], std::regex(R"(AIC = -1\d\d\d\.\d\d, BIC = -1\d\d\d\.\d\d)")))
      << lines[6];
  std::smatch starts;
  ASSERT_TRUE(std::regex_match(lines[7], starts,
                               std::regex(R"((\d+) of (\d+) starts reached the best χ²)")))
      << lines[7];
  // At least two starts must agree on the best χ², out of no more than 16.
  EXPECT_GE(std::stoi(starts[1]), 2);
  EXPECT_LE(std::stoi(starts[1]), std::stoi(starts[2]));
  EXPECT_LE(std::stoi(starts[2]), 16);
  EXPECT_EQ(err.str(), "");
}

TEST_F(FitCommand, JsonHoldsValuesErrorsAndMatricesInParameterOrder) {
  // The third and fourth members are the weighting and the JSON switch.
  FitCommandOptions options{"R0=50+(R1=3k||C1=1u)", file.path(), "unit", true};
  EXPECT_EQ(run(options), 0);
  const nlohmann::json result = nlohmann::json::parse(out.str());
  ASSERT_EQ(result["parameters"].size(), 3u);
  EXPECT_EQ(result["parameters"][1]["name"], "R1");
  EXPECT_EQ(result["parameters"][1]["unit"], "Ohm");
  EXPECT_NEAR(result["parameters"][1]["value"].get<double>(), 10e3, 30);
  EXPECT_GT(result["parameters"][1]["stderr"].get<double>(), 0.0);
  EXPECT_EQ(result["parameters"][2]["unit"], "F");
  EXPECT_EQ(result["weighting"], "unit");
  EXPECT_EQ(result["converged"], true);
  EXPECT_TRUE(result["warnings"].empty());
  EXPECT_GT(result["chi_square"].get<double>(), 0.0);
  EXPECT_LT(result["rms_relative_residual"].get<double>(), 0.001);
  ASSERT_EQ(result["covariance"].size(), 3u);
  ASSERT_EQ(result["correlation"][2].size(), 3u);
  const double stderr_r1 = result["parameters"][1]["stderr"].get<double>();
  // The covariance diagonal must equal the squared standard error to a relative 1e-9, and the
  // correlation diagonal must be exactly 1.
  EXPECT_NEAR(result["covariance"][1][1].get<double>(), stderr_r1 * stderr_r1,
              1e-9 * stderr_r1 * stderr_r1);
  EXPECT_DOUBLE_EQ(result["correlation"][0][0].get<double>(), 1.0);
}

TEST_F(FitCommand, UndeterminedParametersAreNullInJsonAndWarnedInText) {
  // R0 and R5 are in series, so the data fix only their sum. In JSON, R0's error and covariance
  // are null and there are two warnings. In text the value still prints with "± not determined",
  // and the warning goes to the error stream.
  EXPECT_EQ(run({"R0=50+R5=50+(R1=3k||C1=1u)", file.path(), "modulus", true}), 0);
  const nlohmann::json result = nlohmann::json::parse(out.str());
  EXPECT_TRUE(result["parameters"][0]["stderr"].is_null());
  EXPECT_TRUE(result["covariance"][0][0].is_null());
  EXPECT_EQ(result["warnings"].size(), 2u);

  EXPECT_EQ(run({"R0=50+R5=50+(R1=3k||C1=1u)", file.path()}), 0);
  EXPECT_NE(out.str().find("R0 = "), std::string::npos);
  EXPECT_NE(out.str().find(" ± not determined\n"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("fit: warning: R0 is not determined by the data"), std::string::npos)
      << err.str();
}

// A 1 nF part whose measurement clipped at the low-impedance end: those rows read far too
// high and carry the flag. Left in, they pull C1 far from 1 nF.
TEST_F(FitCommand, FlaggedRowsAreLeftOutUnlessKeptAndTheCountIsSaid) {
  std::mt19937_64 random(5);
  // The data are 40 points from 100 Hz to 100 kHz. Points 30 to 39 are scaled by 2.5 and flagged
  // clipped, and point 3 is flagged clipped and extrapolated. That makes 11 flagged rows: 11
  // clipped and 1 extrapolated.
  analysis::Spectrum s = synthetic_spectrum("R1k+C1n", 100, 1e5, 40, 0.0005, &random);
  for (std::size_t i = 30; i < s.points.size(); ++i) {
    s.points[i].impedance_ohm *= 2.5;
    s.points[i].flags = analysis::point_flag::clipped;
  }
  s.points[3].flags = analysis::point_flag::clipped | analysis::point_flag::extrapolated;
  const testing::SpectrumFile flagged{s, "fit_flagged", testing::SpectrumFile::Format::measurement};
  FitCommandOptions options{"R1=500+C1=2n", flagged.path(), "modulus", true};
  struct Case {
    bool keep;
    bool near_truth;
    std::size_t left_out;
    std::string note;
  };
  // Leaving the 11 rows out keeps C1 within 1 % of 1 nF, and the note counts them. Keeping them
  // moves C1 more than 1 % away, and nothing is said.
  const Case cases[] = {
      {false, true, 11,
       "fit: note: 11 flagged rows left out (11 clipped, 1 extrapolated); --keep-flagged keeps "
       "them\n"},
      {true, false, 0, ""},
  };
  for (const Case& c : cases) {
    options.keep_flagged = c.keep;
    ASSERT_EQ(run(options), 0) << err.str();
    const nlohmann::json r = nlohmann::json::parse(out.str());
    const double c1 = r["parameters"][1]["value"].get<double>();
    EXPECT_EQ(std::fabs(c1 / 1e-9 - 1.0) < 0.01, c.near_truth) << c.keep << " C1 = " << c1;
    EXPECT_EQ(r["rows_left_out"].get<std::size_t>(), c.left_out);
    EXPECT_EQ(err.str(), c.note);
  }

  // Adding low_signal to all 40 rows flags every row. With flagged rows left out nothing remains
  // to fit, so the command fails with exit code 1 while still counting each kind of flag.
  for (analysis::SpectrumPoint& p : s.points) p.flags |= analysis::point_flag::low_signal;
  const testing::SpectrumFile all{s, "fit_all_flagged", testing::SpectrumFile::Format::measurement};
  options.file = all.path();
  options.keep_flagged = false;
  EXPECT_EQ(run(options), 1);
  EXPECT_EQ(err.str(), "fit: every one of the 40 rows of " + all.path() +
                           " is flagged (11 clipped, 40 low-signal, 1 extrapolated): "
                           "--keep-flagged uses them anyway\n");
}

TEST_F(FitCommand, ErrorsGiveExitCodeOneAndAMessage) {
  struct Case {
    FitCommandOptions options;
    std::string message;
  };
  // Positions count from 1. 'R1=1k+' has six characters, so position 7 is where an element was
  // expected. In the bounds case, position 17 is the first '|', met where ']' should have closed
  // [10,1M.
  const Case cases[] = {
      {{"R1=1k+", file.path()},
       "fit: at position 7: expected an element (R, C, L, Q, W or open) or '('\n"},
      {{"R1k", file.path()},
       "fit: the circuit 'R1k' has no parameter to fit: name one with a start value, e.g. "
       "R1=1k\n"},
      {{"R1=1k", file.path() + ".missing"},
       "fit: cannot read '" + file.path() + ".missing': no such file\n"},
      {{"R1=1k", file.path(), "square"},
       "fit: unknown weighting 'square': expected modulus, unit or proportional\n"},
      {{"R0=?+(R1=?[10,1M||C1=?)", file.path()},
       "fit: at position 17: expected ']' after the upper bound\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.options), 1) << c.message;
    EXPECT_EQ(err.str(), c.message);
    // A failed command writes nothing to the output stream.
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(FitCommand, OptionsReachTheFitThroughTheCommandLine) {
  CLI::App app;
  int exit_code = -1;
  add_fit_command(app, exit_code);
  nlohmann::json result;
  {
    testing::CapturedCout captured;
    // Arguments reversed, as CLI11 takes a vector.
    app.parse(std::vector<std::string>{"--json", "proportional", "--weight", file.path(),
                                       "R0=50+(R1=3k||C1=1u)", "--circuit", "fit"});
    result = nlohmann::json::parse(captured.text());
  }
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(result["weighting"], "proportional");

  CLI::App strict;
  add_fit_command(strict, exit_code);
  // Here CLI11 rejects the weighting itself, so parse throws ValidationError. A bad weighting
  // passed straight to run_fit_command instead gives exit code 1 and a message. Leaving out
  // --circuit makes parse throw RequiredError.
  EXPECT_THROW(strict.parse(std::vector<std::string>{"square", "--weight", file.path(), "R1=1",
                                                     "--circuit", "fit"}),
               CLI::ValidationError);
  CLI::App missing;
  add_fit_command(missing, exit_code);
  EXPECT_THROW(missing.parse(std::vector<std::string>{file.path(), "fit"}), CLI::RequiredError);
}

// "?" lets the fit find a start from the data; bounds typed in the circuit hold a value.
TEST_F(FitCommand, UnknownStartsAndBoundsComeFromTheCircuitText) {
  struct Case {
    std::string circuit;
    std::vector<double> values;  // expected, within tolerance relative
    double tolerance;
    std::string warning;  // expected among the warnings, or empty
  };
  // The first case expects the true values, 100 Ohm, 10 kOhm and 100 nF, within 1 %. In the
  // second, R0's bound starts at 150 Ohm, above the true 100 Ohm. R0 therefore stops at the bound,
  // the tolerance widens to 5 % and the bound warning is expected.
  const Case cases[] = {
      {"R0=?+(R1=?||C1=?)", {100, 10e3, 100e-9}, 0.01, ""},
      // R0 held 50 % too high: the others make up for it a little.
      {"R0=?[150,1k]+(R1=?||C1=?)",
       {150, 10e3, 100e-9},
       0.05,
       "R0 is at its lower bound 150 Ohm: the optimum may lie beyond it"},
  };
  for (const Case& c : cases) {
    CLI::App app;
    int exit_code = -1;
    add_fit_command(app, exit_code);
    nlohmann::json result;
    {
      testing::CapturedCout captured;
      app.parse(std::vector<std::string>{"--json", file.path(), c.circuit, "--circuit", "fit"});
      result = nlohmann::json::parse(captured.text());
    }
    EXPECT_EQ(exit_code, 0) << c.circuit;
    EXPECT_TRUE(result["converged"].get<bool>()) << c.circuit;
    ASSERT_EQ(result["parameters"].size(), c.values.size()) << c.circuit;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      // Comparing as a ratio lets one relative tolerance serve parameters of any size.
      EXPECT_NEAR(result["parameters"][i]["value"].get<double>() / c.values[i], 1.0, c.tolerance)
          << c.circuit << " " << result["parameters"][i]["name"];
    }
    const auto warnings = result["warnings"].get<std::vector<std::string>>();
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.circuit << ": " << result["warnings"].dump();
    } else {
      EXPECT_NE(std::find(warnings.begin(), warnings.end(), c.warning), warnings.end())
          << c.circuit << ": " << result["warnings"].dump();
    }
  }
}

// A CPE's exponent has no unit: a plain number, not one with an SI prefix ("999.87 m").
TEST_F(FitCommand, ExponentIsPrintedAsAPlainNumber) {
  // Q1=(?,?) frees both the CPE's magnitude and its exponent. The data hold an ideal capacitor, so
  // Q1_n comes out near 1.
  EXPECT_EQ(run({"R0=?+(R1=?||Q1=(?,?))", file.path()}), 0) << err.str();
  EXPECT_TRUE(std::regex_search(out.str(), std::regex(R"(\nQ1_n = (0\.99\d\d\d|1\.0000) ± )")))
      << out.str();
}

TEST_F(FitCommand, CompareRanksCircuitsByAicWithTheirReducedChiSquare) {
  // An empty circuit plus a compare list fits each listed circuit to the same data.
  FitCommandOptions options{"", file.path()};
  options.compare = {"R1=3k||C1=1u", "R0=50+(R1=3k||C1=1u)"};
  EXPECT_EQ(run(options), 0) << err.str();
  std::vector<std::string> lines;
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << out.str();
  // Rows are sorted by AIC, lowest first. ΔAIC is a row's AIC minus the best, so the top row shows
  // 0.00 and the circuit without R0 trails by 100 or more.
  EXPECT_EQ(lines[0], "rank        AIC     ΔAIC  reduced χ²  converged  circuit");
  // The circuit with the series resistor the data hold comes first, far ahead.
  EXPECT_TRUE(std::regex_match(
      lines[1],
      std::regex(R"(   1 +-\d+\.\d\d +0\.00 +1\.\d+e-07  yes        R0=50\+\(R1=3k\|\|C1=1u\))")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(
      lines[2],
      std::regex(R"(   2 +-?\d+\.\d\d +\d{3,}\.\d\d +[\d.e-]+  yes        R1=3k\|\|C1=1u)")))
      << lines[2];

  options.json = true;
  EXPECT_EQ(run(options), 0);
  const nlohmann::json result = nlohmann::json::parse(out.str());
  ASSERT_EQ(result["ranking"].size(), 2u);
  EXPECT_EQ(result["ranking"][0]["circuit"], "R0=50+(R1=3k||C1=1u)");
  EXPECT_LT(result["ranking"][0]["aic"].get<double>(), result["ranking"][1]["aic"].get<double>());
  EXPECT_EQ(result["ranking"][0]["parameters"].size(), 3u);
  // Two parameters on 50 points, which give 100 numbers, leave 98 degrees of freedom.
  EXPECT_EQ(result["ranking"][1]["degrees_of_freedom"], 98);

  // One unparsable circuit fails the whole comparison. The message quotes it, and position 4 lies
  // just past its last character.
  options.compare.push_back("R1=");
  EXPECT_EQ(run(options), 1);
  EXPECT_EQ(err.str(), "fit: 'R1=': at position 4: expected a value after 'R'\n");
}

TEST_F(FitCommand, MaskLeavesPointsOutByFrequency) {
  const analysis::Spectrum data = noisy_rc();
  // Counts the points from 10 Hz to 10 kHz inclusive, the span that --fmin and --fmax keep below.
  int in_span = 0;
  for (const analysis::SpectrumPoint& p : data.points) {
    if (p.frequency_hz >= 10 && p.frequency_hz <= 10e3) ++in_span;
  }
  char excluded[32];
  // Six significant figures keep point 20's frequency within the 0.1 % match that --exclude
  // requires.
  std::snprintf(excluded, sizeof excluded, "%.6g", data.points[20].frequency_hz);
  CLI::App app;
  int exit_code = -1;
  add_fit_command(app, exit_code);
  nlohmann::json result;
  {
    testing::CapturedCout captured;
    app.parse(std::vector<std::string>{"--json", std::string(excluded) + ",100k", "--exclude",
                                       "10k", "--fmax", "10", "--fmin", file.path(),
                                       "R0=50+(R1=3k||C1=1u)", "--circuit", "fit"});
    result = nlohmann::json::parse(captured.text());
  }
  // The degrees of freedom checked below count two numbers for each point in the span less the
  // excluded one, minus three parameters.
  EXPECT_EQ(exit_code, 0);
  // 100k lies outside the span but names a point: it is refused only when it names none.
  EXPECT_EQ(result["degrees_of_freedom"], 2 * (in_span - 1) - 3);

  struct Case {
    std::vector<std::string> arguments;  // reversed, before the circuit
    std::string message;
  };
  // Read forwards, the third case is --fmin 1M --fmax 1k, so the lowest frequency lies above the
  // highest.
  const Case cases[] = {
      {{"123", "--exclude"},
       "fit: no point at 123 Hz to exclude (a point must lie within 0.1 % of it)\n"},
      {{"ten", "--fmin"},
       "fit: --fmin: 'ten' is not a number (SI prefixes f p n u m k M G T allowed, e.g. 2.5k or "
       "1e-5)\n"},
      {{"1k", "--fmax", "1M", "--fmin"},
       "fit: the lowest frequency to fit (1 MHz) lies above the highest (1 kHz)\n"},
      {{"1,2x", "--exclude"},
       "fit: --exclude: '2x' is not a number (SI prefixes f p n u m k M G T allowed, e.g. 2.5k or "
       "1e-5)\n"},
  };
  for (const Case& c : cases) {
    CLI::App refused;
    add_fit_command(refused, exit_code);
    std::vector<std::string> arguments = c.arguments;
    for (const char* a : {"--circuit", "R1=1k"}) arguments.insert(arguments.begin(), a);
    arguments.insert(arguments.begin(), file.path());
    arguments.push_back("fit");
    // These refusals come as exit code 1 and a message on std::cerr, not as an exception from
    // parse, so std::cerr is what gets captured.
    testing::CapturedCout captured(std::cerr);
    refused.parse(arguments);
    EXPECT_EQ(exit_code, 1) << c.message;
    EXPECT_EQ(captured.text(), c.message);
  }
}

TEST_F(FitCommand, CircuitOrCompareIsRequiredButNotBoth) {
  CLI::App neither;
  int exit_code = -1;
  add_fit_command(neither, exit_code);
  // Neither --circuit nor --compare gives RequiredError, and both together give ExcludesError,
  // each thrown from parse.
  EXPECT_THROW(neither.parse(std::vector<std::string>{file.path(), "fit"}), CLI::RequiredError);
  CLI::App both;
  add_fit_command(both, exit_code);
  EXPECT_THROW(both.parse(std::vector<std::string>{file.path(), "R1=1", "--compare", "R1=1",
                                                   "--circuit", "fit"}),
               CLI::ExcludesError);
}

// The search's verdict reaches the exit code and the text: two minima, one start each.
TEST_F(FitCommand, AnOptimumOnlyOneStartReachedGivesExitCodeTwoAndAWarning) {
  std::mt19937_64 random(5);
  // The data hold arcs of 100 Ohm × 1 uF = 100 us and 1 kOhm × 100 uF = 0.1 s. The circuit has
  // only one arc, which can settle on either, so there are two minima.
  const testing::SpectrumFile two_arcs(
      synthetic_spectrum("R5+(R100||C1u)+(R1k||C100u)", 0.01, 1e6, 60, 0.005, &random),
      "fit_two_arcs");
  FitCommandOptions options{"R0=5+(R1=100||C1=1u)", two_arcs.path()};
  // With two starts only one reaches the best χ², so the command exits with 2 and warns. With the
  // default number of starts the test expects exit code 0.
  options.starts = 2;
  EXPECT_EQ(run(options), 2);
  EXPECT_NE(out.str().find("1 of 2 starts reached the best χ²\n"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("fit: warning: the optimum may not be the best: only 1 of 2 starts "
                           "reached it; give start values or narrower bounds\n"),
            std::string::npos)
      << err.str();
  options.starts = FitCommandOptions{}.starts;
  EXPECT_EQ(run(options), 0) << err.str();
}

TEST_F(FitCommand, StrongCorrelationsAreWarnedInTheText) {
  std::mt19937_64 random(6);
  // The data come from a CPE with exponent 0.85. Fitted from the true starts, its magnitude and
  // exponent correlate strongly and negatively, and the warning prints the coefficient.
  const testing::SpectrumFile cpe(
      synthetic_spectrum("R100+(R1k||Q(10u,0.85))", 1, 1e5, 60, 0.005, &random), "fit_cpe");
  EXPECT_EQ(run({"R0=100+(R1=1k||Q1=(10u,0.85))", cpe.path()}), 0);
  EXPECT_TRUE(std::regex_search(
      err.str(), std::regex(R"(fit: warning: Q1 and Q1_n are strongly correlated \(-0\.9\d\d\): )"
                            R"(the data hardly tell them apart\n)")))
      << err.str();
}

}  // namespace
}  // namespace quelnor::cli
