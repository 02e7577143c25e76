// The subcommands against hostile input: bad option values and damaged, foreign or missing
// files each end with one clear line on standard error and a non-zero exit, never a crash,
// nothing on standard output and no file written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/captured_cout.h"
#include "cli/program.h"

namespace quelnor::cli {
namespace {

namespace fs = std::filesystem;

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the directory name keeps two runs of this test binary on one machine from
    // sharing or deleting each other's files, and create_directories also succeeds when the
    // directory is already there.
    dir = fs::temp_directory_path() / ("quelnor_hostile_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write("empty", "");
    // The explicit length of 11 keeps every byte after the embedded '\0' characters, which the
    // const char* constructor of std::string would cut off at the first one.
    write("binary", std::string("\x7f\x45LF\x02\x01\x01\0\0\xff\xfe", 11));
    write("words.csv", "frequency,real,imaginary\nlow,high,wide\n");
    // The second row has two columns where the first has three.
    write("short_row.csv", "1000,100,-5\n2000,100\n");
    // A well-formed single row, which is still too few points for fit or kk to work on.
    write("one_point.csv", "1000,100,-5\n");
    // Cut off inside the array, so parsing reaches the end of input before the JSON is complete.
    write("not_json", "{\"segments\": [");
    // 1e999 lies beyond the range of a double.
    write("overflow.json", R"({"segments": [{"start_hz": 1e999, "stop_hz": 2e3, "points": 3}]})");
    // 18446744073709551615 is the largest 64-bit unsigned value, so adding even one to this point
    // count in 64 bits wraps to zero.
    write("wrapping.json",
          R"({"segments": [{"start_hz": 1e3, "stop_hz": 2e3, "points": 18446744073709551615}]})");
    write("no_segments.json", R"({"segments": []})");
    // A well-formed plan, used to show that --segments clashes with --start and to stand as a file
    // of the wrong kind for --calibration.
    write("plan.json", R"({"segments": [{"start_hz": 1e3, "stop_hz": 2e3, "points": 3}]})");
    write("foreign_cal.json", R"({"format": "someone else's calibration", "entries": []})");
    // Names the expected format but carries schema_version 9, which the cases below expect measure
    // to refuse.
    write("newer_cal.json", R"({"format": "quelnor-eval calibration", "schema_version": 9})");
    write("overflow_cal.json", R"({"format": "quelnor-eval calibration", "mclk_hz": -8e999})");
    // A directory where a file path is expected.
    fs::create_directories(dir / "folder");
  }
  void TearDown() override {
    // The error_code overload of remove_all does not throw, so a failed cleanup cannot turn a
    // passing test into an exception in TearDown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  void write(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte; the temporary stream is closed and flushed at the
    // end of the statement, before any case reads the file.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(HostileInput, EachRefusalIsOneLineAndANonZeroExit) {
  // Every case that writes names this one file, and after each refusal the loop checks that it
  // still does not exist.
  const std::string out = path("out.csv");
  const std::vector<std::vector<std::string>> cases = {
      // Bad option values.
      {"measure", "--points", "abc", "--out", out},
      {"measure", "--points", "-1", "--out", out},
      {"measure", "--points", "99999999999", "--out", out},
      {"measure", "--start", "0", "--out", out},
      {"measure", "--start", "-1k", "--out", out},
      {"measure", "--stop", "1e999", "--out", out},
      {"measure", "--stop", "nan", "--out", out},
      {"measure", "--start", "2k", "--stop", "1k", "--spacing", "lin", "--out", out},
      {"measure", "--spacing", "exp", "--out", out},
      {"measure", "--average", "0", "--out", out},
      {"measure", "--range", "9", "--out", out},
      {"measure", "--pga", "3", "--out", out},
      {"measure", "--repeat", "-1", "--out", out},
      {"measure", "--repeat", "x", "--out", out},
      {"measure", "--board", "pci", "--out", out},
      {"measure", "--dut", "R1k+", "--out", out},
      {"measure", "--dut", std::string(100000, '('), "--out", out},
      {"calibrate", "--reference", "R(", "--out", out},
      {"calibrate", "--reference", "R100k", "--rfb", "0", "--out", out},
      {"calibrate", "--reference", "R100k", "--rfb", "abc", "--out", out},
      {"fit", "--circuit", "R1=+", path("one_point.csv")},
      {"fit", "--circuit", "R0=100", "--weight", "heavy", path("one_point.csv")},
      {"kk", "--c", "2", path("one_point.csv")},
      {"kk", "--fit", "sideways", path("one_point.csv")},
      {"kk", "--limit", "-1", path("one_point.csv")},
      // Bad files for fit and kk.
      {"fit", "--circuit", "R0=100", path("missing.csv")},
      {"fit", "--circuit", "R0=100", path("empty")},
      {"fit", "--circuit", "R0=100", path("binary")},
      {"fit", "--circuit", "R0=100", path("folder")},
      {"fit", "--circuit", "R0=100", path("short_row.csv")},
      {"kk", path("missing.csv")},
      {"kk", path("words.csv")},
      {"kk", path("binary")},
      {"kk", path("folder")},
      {"kk", path("one_point.csv")},
      // Bad plan and calibration files for measure.
      {"measure", "--segments", path("missing.json"), "--out", out},
      {"measure", "--segments", path("not_json"), "--out", out},
      {"measure", "--segments", path("overflow.json"), "--out", out},
      {"measure", "--segments", path("wrapping.json"), "--out", out},
      {"measure", "--segments", path("no_segments.json"), "--out", out},
      {"measure", "--segments", path("binary"), "--out", out},
      {"measure", "--segments", path("folder"), "--out", out},
      {"measure", "--segments", path("plan.json"), "--start", "1k", "--out", out},
      {"measure", "--calibration", path("missing.json"), "--out", out},
      {"measure", "--calibration", path("empty"), "--out", out},
      {"measure", "--calibration", path("plan.json"), "--out", out},
      {"measure", "--calibration", path("foreign_cal.json"), "--out", out},
      {"measure", "--calibration", path("newer_cal.json"), "--out", out},
      {"measure", "--calibration", path("overflow_cal.json"), "--out", out},
      {"measure", "--calibration", path("folder"), "--out", out},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string what;
    // Builds a label for failure messages, cutting each argument to 40 characters plus "..." so
    // that the 100000-character --dut case stays readable.
    for (const std::string& a : args) what += " " + (a.size() > 40 ? a.substr(0, 40) + "..." : a);
    // Standard input is empty, so no case can wait on it.
    std::istringstream in;
    std::ostringstream out_stream, err_stream;
    ProgramRequest request;
    std::string printed, complained;
    {
      // Text sent straight to std::cout or std::cerr is caught as well as text sent to the streams
      // handed in, so output that bypasses them still counts; the enclosing block ends both
      // captures before the checks below print anything.
      testing::CapturedCout cout_text;
      testing::CapturedCout cerr_text(std::cerr);
      // The sim board is passed, so the cases need no hardware.
      request = run_command_line(args, board::BoardKind::sim, in, out_stream, err_stream);
      printed = cout_text.text() + out_stream.str();
      complained = cerr_text.text() + err_stream.str();
    }
    EXPECT_NE(request.exit_code, 0) << what;
    // A refusal must not leave a window for main to open.
    EXPECT_EQ(request.window, Window::none) << what;
    EXPECT_TRUE(printed.empty()) << what << ": printed " << printed;
    // One line that says what is wrong; a usage hint may follow on its own line.
    ASSERT_FALSE(complained.empty()) << what;
    // find returns npos when there is no newline, and substr then takes the whole text.
    const std::string first = complained.substr(0, complained.find('\n'));
    // The first line must be longer than 10 characters and shorter than 400: more than a bare
    // word, less than a dump.
    EXPECT_GT(first.size(), 10u) << what << ": " << complained;
    EXPECT_LT(first.size(), 400u) << what << ": " << complained;
    // At most two newlines: the message line and one usage hint.
    EXPECT_LE(std::count(complained.begin(), complained.end(), '\n'), 2)
        << what << ": " << complained;
    EXPECT_FALSE(fs::exists(out)) << what;
  }
}

}  // namespace
}  // namespace quelnor::cli
