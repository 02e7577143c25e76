// calibrate and measure end to end on the virtual board: calibrations taken and extended,
// measurement files read back, the options as parsed by CLI11, and one-line refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/measurement_file_writer.h"
#include "cli/calibrate_command.h"
#include "cli/measure_command.h"
#include "cli/plan_options.h"
#include "instrument/calibration_file.h"
#include "instrument/reference_impedance.h"
#include "support/csv_fields.h"

namespace quelnor::cli {
namespace {

namespace fs = std::filesystem;

// A measurement file split into its parts by parse_csv.
struct Csv {
  std::vector<std::string> metadata;  // '#' lines without the "# "
  // The first line that is not metadata; its fields name the columns of rows.
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Only the exact prefix "# " marks metadata, wherever the line stands, so a bare "#" line would be
// taken as the header or a row. The first other line becomes the header and every later line a
// row.
Csv parse_csv(const std::string& text) {
  Csv csv;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 is a starts-with test: it can only match at the start.
    if (line.rfind("# ", 0) == 0) {
      csv.metadata.push_back(line.substr(2));
    } else if (csv.header.empty()) {
      csv.header = test::csv_fields(line);
    } else {
      csv.rows.push_back(test::csv_fields(line));
    }
  }
  return csv;
}

// Binary mode keeps the file's bytes as they are, so tests can look for "\n" line ends exactly.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own directory in the temporary directory, named by process id so concurrent
// test processes do not collide; TearDown removes it with everything the runs wrote.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quelnor_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Default plan options with only the point count set.
  PlanOptions plan(int points) const {
    PlanOptions p;
    p.points = points;
    return p;
  }

  // append is set, so repeated calls add references to the same calibration file instead of
  // replacing it. The return value is run_calibrate's exit code, and its messages go to the shared
  // out_text and err_text.
  int calibrate_with(const std::string& reference, const std::string& out, int points = 20) {
    CalibrateOptions o;
    o.reference = reference;
    o.out = out;
    o.append = true;
    o.plan = plan(points);
    o.plan.average = 4;
    return run_calibrate(o, out_text, err_text);
  }

  fs::path dir;
  // Never cleared between calls (except where a test resets one), so they collect the messages of
  // every run in a test.
  std::ostringstream out_text, err_text;
};

TEST_F(Commands, CalibrateWithFourReferencesThenMeasureANetworkAccurately) {
  const std::string cal = (dir / "cal.json").string();
  // The open circuit and four resistors go one after another into one file; each must succeed, and
  // on failure the collected errors are shown.
  for (const char* reference : {"open", "R15k", "R100k", "R470k", "R2.2M"}) {
    ASSERT_EQ(calibrate_with(reference, cal), 0) << err_text.str();
  }
  // err_text holds the messages of all five runs, so this skip notice may come from any of them.
  EXPECT_NE(err_text.str().find("skipped range 1 pga x5: the signal reaches"), std::string::npos);
  // The appended file ends up with 8 entries.
  EXPECT_EQ(instrument::load_calibration(cal).entries.size(), 8u);

  MeasureOptions m;
  m.calibration = cal;
  m.dut = "R47k+C1n";
  m.plan = plan(20);
  std::ostringstream csv_text, messages;
  // A measurement of the R47k+C1n network through the calibration just taken, 20 points.
  ASSERT_EQ(run_measure(m, csv_text, messages), 0) << messages.str();
  const Csv csv = parse_csv(csv_text.str());
  EXPECT_EQ(
      csv.header,
      test::csv_fields("frequency_hz,real_ohm,imag_ohm,magnitude_ohm,phase_deg,range,pga,flags,"
                       "u_magnitude_pct,u_phase_deg"));
  EXPECT_NE(std::find(csv.metadata.begin(), csv.metadata.end(), "calibration: " + cal),
            csv.metadata.end());
  EXPECT_NE(std::find(csv.metadata.begin(), csv.metadata.end(), "board: virtual"),
            csv.metadata.end());
  // When the calibration was taken, as a UTC date.
  EXPECT_EQ(std::count_if(csv.metadata.begin(), csv.metadata.end(),
                          [](const std::string& line) {
                            return std::regex_match(
                                line, std::regex("calibration_taken_at: "
                                                 "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"));
                          }),
            1);
  // Each row has 10 fields, per the header.
  ASSERT_EQ(csv.rows.size(), 20u);
  for (const std::vector<std::string>& row : csv.rows) {
    ASSERT_EQ(row.size(), 10u);
    const double hz = std::stod(row[0]);
    const std::complex<double> z{std::stod(row[1]), std::stod(row[2])};
    const std::complex<double> truth = instrument::circuit_impedance("R47k+C1n", hz);
    // Accuracy the calibration must reach: within 0.5% in magnitude and 0.5 degrees in phase of
    // the network's computed impedance at that row's frequency.
    EXPECT_NEAR(std::abs(z) / std::abs(truth), 1.0, 0.005) << hz;
    EXPECT_NEAR(std::stod(row[4]), analysis::phase_deg(truth), 0.5) << hz;
    // Column 7 holds the flags; an empty field means the row carries none.
    EXPECT_EQ(row[7], "") << hz;
  }
}

// The options go through CLI11 as on a command line, so the option names and value parsing are
// tested too.
TEST_F(Commands, OptionsParsedByCli11ReachTheRunAndTheTraceCountsTheRequests) {
  const fs::path csv_path = dir / "m.csv";
  const fs::path trace_path = dir / "t.txt";
  CLI::App app;
  // add_measure_command writes the run's exit code here; starting at -1 makes a run that never
  // happened fail the check below.
  int exit_code = -1;
  add_measure_command(app, exit_code);
  std::vector<std::string> args{"measure",
                                "--board",
                                "sim",
                                "--dut",
                                "R10k",
                                "--start",
                                "10k",
                                "--stop",
                                "20k",
                                "--points",
                                "7",
                                "--spacing",
                                "lin",
                                "--range",
                                "4",
                                "--pga",
                                "1",
                                "--out",
                                csv_path.string(),
                                "--trace",
                                trace_path.string()};
  std::reverse(args.begin(), args.end());  // CLI11 takes them last first
  app.parse(args);
  ASSERT_EQ(exit_code, 0);
  const Csv csv = parse_csv(read_file(csv_path));
  // 7 rows, all on the range 4 and PGA x1 that the options forced, each flagged uncalibrated since
  // no calibration was given.
  ASSERT_EQ(csv.rows.size(), 7u);
  for (const std::vector<std::string>& row : csv.rows) {
    EXPECT_EQ(row[5], "4");
    EXPECT_EQ(row[6], "1");
    EXPECT_EQ(row[7], "uncalibrated");
  }
  // The linear plan's last point lands on the 20 kHz stop, to within 1 Hz.
  EXPECT_NEAR(std::stod(csv.rows.back()[0]), 20e3, 1.0);
  const std::string trace = read_file(trace_path);
  EXPECT_NE(trace.find("W 80 23\n"), std::string::npos);  // start sweep, range 4, gain x1
  // Counts lines that start with prefix by searching for it right after a newline, so a match on
  // the trace's very first line is not counted. Moving at one past each match keeps the same match
  // from being found again.
  const auto lines_starting = [&](const std::string& prefix) {
    int n = 0;
    for (std::size_t at = 0; (at = trace.find("\n" + prefix, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(lines_starting("W 80 33"), 6);  // the chip's increment between the 7 points
  EXPECT_EQ(lines_starting("R 8F"), 8);     // one status read per point, one for the temperature
}

TEST_F(Commands, RepeatedRunsAndSegmentFiles) {
  const fs::path segments = dir / "plan.json";
  // Two segments of 3 and 4 points, 7 in all, the second averaging 2.
  std::ofstream(segments) << R"({"segments": [
      {"start_hz": 1000, "stop_hz": 5000, "points": 3, "spacing": "log"},
      {"start_hz": 10000, "stop_hz": 20000, "points": 4, "spacing": "lin", "average": 2}]})";
  MeasureOptions m;
  m.plan.segments = segments.string();
  m.repeat = 2;
  std::ostringstream csv_text, messages;
  ASSERT_EQ(run_measure(m, csv_text, messages), 0) << messages.str();
  const Csv csv = parse_csv(csv_text.str());
  EXPECT_EQ(csv.header.front(), "pass");
  // With repeat 2 the 7 points are measured twice: 14 rows, with the leading pass column telling
  // the passes apart.
  ASSERT_EQ(csv.rows.size(), 14u);
  // Row index 6 is the last of pass 1 and index 7 the first of pass 2.
  EXPECT_EQ(csv.rows[6][0], "1");
  EXPECT_EQ(csv.rows[7][0], "2");
  // The second column must increase from the last row of pass 1 to the first of pass 2.
  EXPECT_GT(std::stod(csv.rows[7][1]), std::stod(csv.rows[6][1]));
  EXPECT_NEAR(std::stod(csv.rows[7][2]), 27.5, 2.5);
  // The segments average differently: each one's count, not the larger for both.
  EXPECT_NE(
      std::find(csv.metadata.begin(), csv.metadata.end(), "average: 1 (segment 1), 2 (segment 2)"),
      csv.metadata.end());
}

// --clock puts every segment on one clock; --mclk states the external clock for every
// segment on it; without them a segment file's own clocks stay.
TEST_F(Commands, ClockOptionsSetEverySegmentsClockOrKeepTheFilesOwn) {
  const fs::path file = dir / "clocks.json";
  // The first segment is on an external 2 MHz clock, the second on the internal one.
  std::ofstream(file) << R"({"segments": [
      {"start_hz": 100, "stop_hz": 900, "points": 3, "clock": "external", "mclk_hz": 2e6},
      {"start_hz": 1000, "stop_hz": 5000, "points": 3, "clock": "internal"}]})";
  using instrument::ClockSource;
  struct Case {
    const char* what;
    std::string clock, mclk;
    ClockSource first, second;
    double first_mclk_hz, second_mclk_hz;
  };
  const double internal_hz = instrument::internal_clock_default_hz;
  // --mclk alone changes only the external segment's frequency. --clock internal puts both on the
  // internal default. --clock external puts both on the external clock, and without --mclk the
  // second segment takes the first segment's 2 MHz. --mclk 4M then sets both to 4 MHz.
  const Case cases[] = {
      {"the file's own", "", "", ClockSource::external, ClockSource::internal, 2e6, internal_hz},
      {"--mclk", "", "1M", ClockSource::external, ClockSource::internal, 1e6, internal_hz},
      {"--clock internal", "internal", "", ClockSource::internal, ClockSource::internal,
       internal_hz, internal_hz},
      {"--clock external", "external", "", ClockSource::external, ClockSource::external, 2e6, 2e6},
      {"--clock external --mclk", "external", "4M", ClockSource::external, ClockSource::external,
       4e6, 4e6},
  };
  for (const Case& c : cases) {
    PlanOptions o;
    o.segments = file.string();
    o.clock = c.clock;
    o.mclk = c.mclk;
    const instrument::SweepPlan plan = build_plan(o, 0, 0, true, 100e3);
    ASSERT_EQ(plan.segments.size(), 2u) << c.what;
    EXPECT_EQ(plan.segments[0].clock, c.first) << c.what;
    EXPECT_EQ(plan.segments[1].clock, c.second) << c.what;
    EXPECT_EQ(plan.segments[0].mclk_hz, c.first_mclk_hz) << c.what;
    EXPECT_EQ(plan.segments[1].mclk_hz, c.second_mclk_hz) << c.what;
  }
  // A plan from --start and --stop, not from a file: here --mclk alone switches the single segment
  // to the external clock at 1 MHz.
  PlanOptions single;
  single.start = "100";
  single.stop = "900";
  single.mclk = "1M";
  const instrument::SweepPlan plan = build_plan(single, 0, 0, false, 100e3);
  EXPECT_EQ(plan.segments[0].clock, ClockSource::external);
  EXPECT_EQ(plan.segments[0].mclk_hz, 1e6);
}

// --coherent and --tolerance reach the run as CLI11 parses them: the linear plan's points
// land on whole cycles (976.5625 Hz at 16 MHz) and stay one chip sweep, and the file says so.
// Without them a segment file's own stay; with them they replace it.
TEST_F(Commands, CoherentAndToleranceReachTheRunOrKeepTheFilesOwn) {
  const fs::path csv_path = dir / "m.csv";
  const fs::path trace_path = dir / "t.txt";
  CLI::App app;
  int exit_code = -1;
  add_measure_command(app, exit_code);
  std::vector<std::string> args{"measure",
                                "--start",
                                "10k",
                                "--stop",
                                "20k",
                                "--points",
                                "11",
                                "--spacing",
                                "lin",
                                "--coherent",
                                "on",
                                "--tolerance",
                                "2.5",
                                "--out",
                                csv_path.string(),
                                "--trace",
                                trace_path.string()};
  std::reverse(args.begin(), args.end());
  app.parse(args);
  ASSERT_EQ(exit_code, 0);
  const Csv csv = parse_csv(read_file(csv_path));
  ASSERT_EQ(csv.rows.size(), 11u);
  // Each of the 11 points must be exactly a whole multiple of 976.5625 Hz, from 10 to 20 times it:
  // the start 10 kHz becomes 9765.625 Hz and the stop 20 kHz becomes 19531.25 Hz.
  for (std::size_t k = 0; k < csv.rows.size(); ++k)
    EXPECT_EQ(std::stod(csv.rows[k][0]), (10.0 + k) * 976.5625) << k;
  // The plan's metadata line must record both the coherent setting and the tolerance given on the
  // command line.
  EXPECT_NE(std::find_if(csv.metadata.begin(), csv.metadata.end(),
                         [](const std::string& line) {
                           return line.rfind("plan: ", 0) == 0 &&
                                  line.find("; coherent frequencies; tolerance 2.5") !=
                                      std::string::npos;
                         }),
            csv.metadata.end());
  const std::string trace = read_file(trace_path);
  std::size_t increments = 0;  // the chip's increment command, on whichever range
  for (std::size_t at = 0; (at = trace.find("\nW 80 3", at)) != std::string::npos; ++at)
    ++increments;
  // 10 increments for 11 points means the whole plan ran as a single chip sweep.
  EXPECT_EQ(increments, 10u);

  // A segment file with its own coherent and tolerance settings, which build_plan must keep when
  // the options leave them unset.
  const fs::path file = dir / "coherent.json";
  std::ofstream(file) << R"({"segments": [{"start_hz": 1000, "stop_hz": 5000, "points": 3}],
      "coherent": true, "tolerance": 3})";
  PlanOptions o;
  o.segments = file.string();
  instrument::SweepPlan plan = build_plan(o, 0, 0, true, 100e3);
  EXPECT_TRUE(plan.coherent);
  EXPECT_EQ(plan.tolerance, 3.0);
  // Set options replace the file's settings: "off" turns coherence off and 0.5 replaces the
  // tolerance of 3.
  o.coherent = "off";
  o.tolerance = 0.5;
  plan = build_plan(o, 0, 0, true, 100e3);
  EXPECT_FALSE(plan.coherent);
  EXPECT_EQ(plan.tolerance, 0.5);
}

// A reference that does not read its stated value writes nothing, names what it reads and
// tells how to take it anyway; --force takes it.
TEST_F(Commands, CalibrateRefusesAReferenceThatReadsAnotherValueUnlessForced) {
  const std::string cal = (dir / "mixed_up.json").string();
  CalibrateOptions c;
  c.reference = "R100k";
  // The board actually holds R47k while the stated reference is R100k, so the reading cannot match
  // the stated value.
  c.dut = "R47k";
  c.out = cal;
  c.plan.points = 5;
  EXPECT_EQ(run_calibrate(c, out_text, err_text), 1);
  const std::string refusal = err_text.str();
  // Only the leading digit of the reading is checked, and the unit separately, so the exact
  // estimate is not fixed by the test.
  EXPECT_EQ(refusal.rfind("quelnor-eval calibrate: R100k reads about 4", 0), 0u) << refusal;
  EXPECT_NE(refusal.find(" kOhm with the board's nominal gain"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("(--force takes it as stated)"), std::string::npos) << refusal;
  // A refused calibration writes no file at all.
  EXPECT_FALSE(fs::exists(cal));

  c.force = true;
  // Cleared so the ASSERT message below shows only the forced run's errors.
  err_text.str("");
  // With --force the reference is recorded under its stated name, R100k, not under the value it
  // reads.
  ASSERT_EQ(run_calibrate(c, out_text, err_text), 0) << err_text.str();
  EXPECT_EQ(instrument::load_calibration(cal).entries.front().references.front().reference,
            "R100k");
}

TEST_F(Commands, MismatchedCalibrationIsWarnedOnceBeforeTheRunAndFlagsTheRows) {
  // A calibration of range 4, PGA x1 over 10 to 20 kHz only, so the measurement's default plan
  // reaches frequencies it does not cover.
  const std::string cal = (dir / "narrow.json").string();
  CalibrateOptions c;
  c.reference = "R47k";
  c.out = cal;
  c.range = "4";
  c.pga = "1";
  c.plan.start = "10k";
  c.plan.stop = "20k";
  c.plan.points = 5;
  ASSERT_EQ(run_calibrate(c, out_text, err_text), 0) << err_text.str();
  // A second reference and the open circuit, so the rows' only flag is the span's.
  c.append = true;
  for (const char* reference : {"R15k", "open"}) {
    c.reference = reference;
    ASSERT_EQ(run_calibrate(c, out_text, err_text), 0) << err_text.str();
  }
  MeasureOptions m;
  m.calibration = cal;
  m.dut = "R20k";
  m.plan.points = 5;
  std::ostringstream csv_text, messages;
  ASSERT_EQ(run_measure(m, csv_text, messages), 0) << messages.str();
  const std::string text = messages.str();
  const std::string warning =
      "warning: the plan goes outside the calibrated frequencies of range 4 pga x1";
  // With the check below, find equal to rfind means the warning appears exactly once, not once per
  // row or segment.
  EXPECT_EQ(text.find(warning), text.rfind(warning)) << text;
  EXPECT_NE(text.find(warning), std::string::npos) << text;
  const Csv csv = parse_csv(csv_text.str());
  ASSERT_EQ(csv.rows.size(), 5u);
  // The row is marked extrapolated because it lies outside the calibrated frequencies.
  EXPECT_EQ(csv.rows.front()[7], "extrapolated");
  // The warning is also kept in the file's metadata.
  EXPECT_TRUE(std::any_of(csv.metadata.begin(), csv.metadata.end(),
                          [&](const std::string& line) { return line.rfind(warning, 0) == 0; }));
}

// Every flag the rows carry gets a line with what would help; the exit code says whether
// anything is usable (or, with --strict, whether anything is flagged).
TEST_F(Commands, FlagsAreSummarisedWithAdviceAndSetTheExitCode) {
  // A calibration with a single reference on range 4, PGA x1, so measurements through it are
  // flagged single-reference.
  const std::string one_reference = (dir / "one.json").string();
  CalibrateOptions c;
  c.reference = "R47k";
  c.out = one_reference;
  c.range = "4";
  c.pga = "1";
  c.plan.points = 5;
  ASSERT_EQ(run_calibrate(c, out_text, err_text), 0) << err_text.str();
  struct Case {
    const char* what;
    std::string dut;
    std::string calibration;
    bool strict;
    int exit_code;
    std::string flags;               // of every row
    std::vector<std::string> lines;  // on standard error, in order
  };
  // A clipped part on no calibration exits 2 with no usable row. One reference gives exit 0 but
  // flags every row, and --strict turns those same flags into exit 2.
  const Case cases[] = {
      {"a 100 Ohm part on the 100 kOhm resistor clips on every range",
       "R100",
       "",
       false,
       2,
       "clipped|uncalibrated",
       {"quelnor-eval: 5 of 5 rows clipped (the ADC was driven past full scale): even range 4 "
        "with PGA x1 clipped, so the impedance is below about 7.02 kOhm; fit a feedback resistor "
        "no larger than the impedance (now 100 kOhm)",
        "quelnor-eval: 5 of 5 rows uncalibrated (no calibration entry for its range and PGA): "
        "calibrate range 4 pga x1 (calibrate --reference with a resistor near",
        "quelnor-eval measure: no usable row: every one is clipped or low-signal"}},
      {"one reference: usable, flagged, advice to add one",
       "R20k",
       one_reference,
       false,
       0,
       // With the series resistance and the DC level unknown, its error is estimated large.
       "single-reference|uncertain",
       {"quelnor-eval: 5 of 5 rows single-reference (its range and PGA were calibrated with one "
        "reference: the series resistance is not determined): range 4 pga x1 has one reference "
        "in the calibration: calibrate --append a reference of another value"}},
      {"--strict refuses any flag",
       "R20k",
       one_reference,
       true,
       2,
       "single-reference|uncertain",
       {"quelnor-eval: 5 of 5 rows single-reference",
        "quelnor-eval measure: 5 of 5 rows flagged (--strict)"}},
  };
  for (const Case& k : cases) {
    MeasureOptions m;
    m.dut = k.dut;
    m.calibration = k.calibration;
    m.strict = k.strict;
    m.plan.points = 5;
    std::ostringstream csv_text, messages;
    EXPECT_EQ(run_measure(m, csv_text, messages), k.exit_code) << k.what << messages.str();
    const Csv csv = parse_csv(csv_text.str());
    ASSERT_EQ(csv.rows.size(), 5u) << k.what << ": the file is written whatever the flags";
    for (const std::vector<std::string>& row : csv.rows) EXPECT_EQ(row[7], k.flags) << k.what;
    // The leading "\n" lets the first line match the "\n" + line pattern. Expected lines are
    // prefixes of whole lines and must appear in this order, since each search starts after the
    // previous match.
    const std::string text = "\n" + messages.str();
    std::size_t at = 0;
    for (const std::string& line : k.lines) {
      const std::size_t found = text.find("\n" + line, at);
      EXPECT_NE(found, std::string::npos) << k.what << ": " << line << "\nin\n" << text;
      // Steps past the newline found, so the next expected line cannot match the same line again.
      if (found != std::string::npos) at = found + 1;
    }
  }
}

// By the extension: Touchstone Z-parameters that read back as the rows measured.
TEST_F(Commands, MeasureWritesTouchstoneForAnS1pFile) {
  // The extension is given in upper case, so ".S1P" must still select Touchstone output.
  const fs::path s1p = dir / "dut.S1P";
  MeasureOptions m;
  m.dut = "R20k";
  m.plan.points = 4;
  m.out = s1p.string();
  std::ostringstream ignored, messages;
  ASSERT_EQ(run_measure(m, ignored, messages), 0) << messages.str();
  const std::string text = read_file(s1p);
  EXPECT_EQ(text.rfind("! 1-port Z-parameters in ohms\n", 0), 0u) << text;
  // No calibration is given, so all 4 rows are uncalibrated and left out; a comment line counts
  // them before the option line.
  EXPECT_NE(text.find("! 4 flagged rows left out (4 uncalibrated)\n# Hz Z RI R 1\n"),
            std::string::npos)
      << text;
}

TEST_F(Commands, RefusalsAreOneLineNamingTheCause) {
  const fs::path damaged = dir / "damaged.json";
  std::ofstream(damaged) << "{\"format\": \"quelnor-eval calibration\", \"schema_version\": 1";
  const std::string damaged_before = read_file(damaged);
  const fs::path bad_plan = dir / "bad.json";
  // points is a JSON string, not a number, so the plan file is refused.
  std::ofstream(bad_plan)
      << R"({"segments": [{"start_hz": 1000, "stop_hz": 5000, "points": "3"}]})";
  struct Case {
    const char* what;
    std::function<int(std::ostream&, std::ostream&)> run;
    std::string expected;
  };
  // Each runner starts from 3 points and then applies its case's change; edit is copied into the
  // closure so the runner can be called after this lambda returns.
  const auto measure_with = [](std::function<void(MeasureOptions&)> edit) {
    return [edit](std::ostream& out, std::ostream& err) {
      MeasureOptions m;
      m.plan.points = 3;
      edit(m);
      return run_measure(m, out, err);
    };
  };
  const auto calibrate_with_options = [&](std::function<void(CalibrateOptions&)> edit) {
    return [edit, this](std::ostream& out, std::ostream& err) {
      CalibrateOptions c;
      c.reference = "R100k";
      c.out = (dir / "new.json").string();
      c.plan.points = 3;
      edit(c);
      return run_calibrate(c, out, err);
    };
  };
  const Case cases[] = {
      {"range", measure_with([](MeasureOptions& m) { m.range = "7"; }),
       "--range takes 1, 2, 3, 4 or auto, not \"7\""},
      {"pga", measure_with([](MeasureOptions& m) { m.pga = "2"; }), "--pga takes 1, 5 or auto"},
      {"points", measure_with([](MeasureOptions& m) { m.plan.points = 0; }), "segment 1: points 0"},
      {"damaged", measure_with([&](MeasureOptions& m) { m.calibration = damaged.string(); }),
       damaged.string() + ": not a JSON document"},
      {"plan file", measure_with([&](MeasureOptions& m) { m.plan.segments = bad_plan.string(); }),
       bad_plan.string() + ": segments[0].points: is not a whole number"},
      {"dut", measure_with([](MeasureOptions& m) { m.dut = "R10k||"; }),
       "--dut R10k||: at position"},
      {"out", measure_with([](MeasureOptions& m) { m.out = "/nonexistent/x.csv"; }),
       "cannot write /nonexistent/x.csv"},
      {"repeat", measure_with([](MeasureOptions& m) { m.repeat = -1; }), "--repeat must be 0"},
      {"mclk", measure_with([](MeasureOptions& m) { m.plan.mclk = "5k"; }),
       "--mclk 5k must be 10000 to 50000000 Hz"},
      {"mclk text", measure_with([](MeasureOptions& m) { m.plan.mclk = "fast"; }), "--mclk"},
      {"tolerance", measure_with([](MeasureOptions& m) { m.plan.tolerance = 0; }),
       "--tolerance 0 must be 0.01 to 100 (% in |Z|, degrees in phase)"},
      {"board path", measure_with([&](MeasureOptions& m) {
         m.board = "usb:1-x";
         m.out = damaged.string();
       }),
       "--board usb:1-x: "},
      {"calibrate board", calibrate_with_options([](CalibrateOptions& c) { c.board = "pci"; }),
       "--board pci: takes sim, usb or usb:PATH"},
      {"reference", calibrate_with_options([](CalibrateOptions& c) { c.reference = "R1x"; }),
       "--reference R1x: at position"},
      {"rfb", calibrate_with_options([](CalibrateOptions& c) { c.plan.rfb = "0"; }),
       "--rfb must be above 0"},
      {"calibrate range", calibrate_with_options([](CalibrateOptions& c) { c.range = "auto"; }),
       "--range takes 1, 2, 3, 4 or all"},
      {"append damaged", calibrate_with_options([&](CalibrateOptions& c) {
         c.out = damaged.string();
         // Appending to a damaged calibration must refuse without overwriting it.
         c.append = true;
       }),
       damaged.string() + ": not a JSON document"},
      {"nothing usable", calibrate_with_options([](CalibrateOptions& c) {
         // R100M on range 4, PGA x1 gives no usable signal, so nothing is written.
         c.reference = "R100M";
         c.range = "4";
         c.pga = "1";
       }),
       "no range/PGA combination had a usable signal with R100M; nothing written"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    // Every refusal exits with 1.
    EXPECT_EQ(c.run(out, err), 1) << c.what;
    const std::string text = err.str();
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(text.back(), '\n') << c.what;
    // The reason is the last line (a calibration lists what it skipped before it).
    const std::size_t last_line = text.rfind('\n', text.size() - 2);
    // Compares the first 13 characters of the last line, the length of "quelnor-eval ".
    EXPECT_EQ(text.compare(last_line == std::string::npos ? 0 : last_line + 1, 13, "quelnor-eval "),
              0)
        << c.what << ": " << text;
  }
  EXPECT_EQ(read_file(damaged), damaged_before);
  EXPECT_FALSE(fs::exists(dir / "new.json"));
}

}  // namespace
}  // namespace quelnor::cli
