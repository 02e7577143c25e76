// The whole command line: the classic options as documented, which window is left for
// main, and the subcommands reached through the one parser.
#include "cli/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/analyzer_command.h"
#include "util/version.h"

namespace quelnor::cli {
namespace {

// Holds what run_command_line returned together with the text it wrote to each stream.
struct ProgramRun {
  ProgramRequest request;
  std::string out, err;
};

// Runs the whole command line with USB as the board kind passed in, and with input as standard
// input.
ProgramRun run(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  ProgramRun r;
  r.request = run_command_line(args, board::BoardKind::usb, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(Program, ClassicOptionsLeaveTheWindowOrRefuseWithUsage) {
  struct Case {
    std::vector<std::string> args;
    Window window;
    board::BoardKind board;
    const char* trace;
    int exit_code;
    const char* err_has;
  };
  // Each row holds the arguments, the window expected, the board kind and trace path expected, the
  // exit code, and text the error stream must contain; an empty err_has matches any output,
  // because find("") returns 0.
  const Case cases[] = {
      {{}, Window::classic, board::BoardKind::usb, "", 0, ""},
      {{"--board", "sim"}, Window::classic, board::BoardKind::sim, "", 0, ""},
      {{"--trace", "t.txt", "--board", "usb"},
       Window::classic,
       board::BoardKind::usb,
       "t.txt",
       0,
       ""},
      {{"--board", "pci"},
       Window::none,
       board::BoardKind::usb,
       "",
       2,
       "--board pci: takes sim, usb or usb:PATH"},
      {{"--board"}, Window::none, board::BoardKind::usb, "", 2, "--board"},
      {{"--board", "usb:1-4.2"}, Window::classic, board::BoardKind::usb, "", 0, ""},
      {{"--board", "usb:1-x"}, Window::none, board::BoardKind::usb, "", 2, "--board usb:1-x: "},
      {{"--trace", ""}, Window::none, board::BoardKind::usb, "", 2, "--trace needs a file name"},
      {{"frob"}, Window::none, board::BoardKind::usb, "", 2, "frob"},
      {{"--verbose"}, Window::none, board::BoardKind::usb, "", 2, "--verbose"},
      {{"--script", "/nonexistent/x.script"},
       Window::none,
       board::BoardKind::usb,
       "",
       2,
       "cannot read the script"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(c.args);
    // Failures are labelled by the first argument only.
    const std::string what = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(r.request.window, c.window) << what;
    EXPECT_EQ(r.request.exit_code, c.exit_code) << what;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << what << ": " << r.err;
    if (c.window == Window::classic) {
      EXPECT_EQ(r.request.options.board, c.board) << what;
      EXPECT_EQ(r.request.options.trace_path, c.trace) << what;
      // Only the usb:1-4.2 row names a port, at index 1 after --board; the request holds the path
      // without its "usb:" prefix, and every other row expects an empty path.
      const bool at_port = c.args.size() > 1 && c.args[1] == "usb:1-4.2";
      EXPECT_EQ(r.request.options.usb_port_path, at_port ? "1-4.2" : "") << what;
      // No case passes a directory, yet run_command_line must fill executable_dir for each classic
      // window.
      EXPECT_FALSE(r.request.options.executable_dir.empty());
    }
    // Every refusal except the unreadable script must also print the usage line.
    if (c.exit_code == 2 && c.args.front() != "--script") {
      EXPECT_NE(r.err.find("usage: quelnor-eval"), std::string::npos) << what;
    }
  }
}

TEST(Program, HelpVersionAndAScriptFromStandardInput) {
  const ProgramRun version = run({"--version"});
  // --version prints the name and version as one line on standard output and opens no window.
  EXPECT_EQ(version.out, std::string("quelnor-eval ") + util::program_version + "\n");
  EXPECT_EQ(version.request.window, Window::none);
  const ProgramRun help = run({"--help"});
  // rfind with position 0 returns 0 only when the help text begins with this usage line.
  EXPECT_EQ(help.out.rfind("usage: quelnor-eval [--board sim|usb[:PATH]] [--script FILE|-]", 0),
            0u);
  EXPECT_NE(help.out.find("  measure "), std::string::npos);
  EXPECT_EQ(help.request.exit_code, 0);
  // "--script -" takes the script from the input stream passed in; the one line here must produce
  // output containing Text1.
  const ProgramRun script = run({"--board", "sim", "--script", "-"}, "show Text1\n");
  EXPECT_EQ(script.request.window, Window::none);
  EXPECT_EQ(script.request.exit_code, 0) << script.err;
  EXPECT_NE(script.out.find("Text1"), std::string::npos) << script.out;
}

TEST(Program, SubcommandsRunThroughTheOneParser) {
  // The process id in the file name keeps concurrent runs of this binary from writing to the same
  // CSV.
  const std::string csv = (std::filesystem::temp_directory_path() /
                           ("quelnor_program_" + std::to_string(::getpid()) + ".csv"))
                              .string();
  // A short measure run that exits 0 and writes its CSV, which is then removed so that later runs
  // start without it.
  const ProgramRun measure = run({"measure", "--points", "3", "--dut", "R10k", "--out", csv});
  EXPECT_EQ(measure.request.window, Window::none);
  EXPECT_EQ(measure.request.exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(csv));
  std::filesystem::remove(csv);
  // An unknown subcommand option exits 2 and names the option.
  const ProgramRun bogus = run({"measure", "--bogus"});
  EXPECT_EQ(bogus.request.exit_code, 2);
  EXPECT_NE(bogus.err.find("--bogus"), std::string::npos) << bogus.err;
  // Omitting the required --reference exits 2 and names the missing option.
  const ProgramRun missing = run({"calibrate", "--out", "x.json"});
  EXPECT_EQ(missing.request.exit_code, 2);
  EXPECT_NE(missing.err.find("--reference"), std::string::npos) << missing.err;
  // The subcommand's help exits 0 and lists its options, --calibration among them.
  const ProgramRun help = run({"measure", "--help"});
  EXPECT_EQ(help.request.exit_code, 0);
  EXPECT_NE(help.out.find("--calibration"), std::string::npos);
}

TEST(Program, AnalyzerAsksForItsWindowOnTheChosenBoard) {
  struct Case {
    std::vector<std::string> args;
    Window window;
    const char* board;
    const char* trace;
    int exit_code;
    const char* err_has;
  };
  // The analyzer request keeps the board as the text given, not as a BoardKind; without --board it
  // gets "usb".
  const Case cases[] = {
      {{"analyzer"}, Window::analyzer, "usb", "", 0, ""},  // the program's default board
      {{"analyzer", "--board", "sim"}, Window::analyzer, "sim", "", 0, ""},
      {{"analyzer", "--board", "usb", "--trace", "t.txt"}, Window::analyzer, "usb", "t.txt", 0, ""},
      {{"analyzer", "--board", "pci"}, Window::none, "", "", 2, "pci"},
      {{"analyzer", "--bogus"}, Window::none, "", "", 2, "--bogus"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(c.args);
    EXPECT_EQ(r.request.window, c.window) << r.err;
    EXPECT_EQ(r.request.exit_code, c.exit_code);
    if (c.window == Window::analyzer) {
      EXPECT_EQ(r.request.analyzer.board, c.board);
      EXPECT_EQ(r.request.analyzer.trace, c.trace);
    }
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
  }
  EXPECT_NE(run({"--help"}).out.find("analyzer"), std::string::npos);
}

// The window's board: the virtual one paced like the chip, a USB one at the port named.
TEST(Program, TheAnalyzerOpensItsBoardInRealTimeAtThePortNamed) {
  AnalyzerOptions sim;
  sim.board = "sim";
  // The virtual board is asked to run in real time.
  const board::BoardRequest virtual_board = analyzer_board_request(sim, "/bin");
  EXPECT_EQ(virtual_board.board, board::BoardKind::sim);
  EXPECT_TRUE(virtual_board.virtual_board_real_time);
  AnalyzerOptions usb;
  usb.board = "usb:2-1.3";
  usb.trace = "t.txt";
  // "usb:2-1.3" becomes kind usb with port path 2-1.3, and the trace path and the executable
  // directory from the second argument pass through unchanged.
  const board::BoardRequest usb_board = analyzer_board_request(usb, "/bin");
  EXPECT_EQ(usb_board.board, board::BoardKind::usb);
  EXPECT_EQ(usb_board.usb_port_path, "2-1.3");
  EXPECT_EQ(usb_board.trace_path, "t.txt");
  EXPECT_EQ(usb_board.executable_dir, "/bin");
}

#ifdef QUELNOR_HAVE_LIBUSB
// --firmware is the program's option, before or after the analyzer subcommand, and reaches
// the board request of the window that opens.
TEST(Program, TheNamedFirmwareReachesTheBoardRequest) {
  struct Case {
    std::vector<std::string> args;
    Window window;
    const char* firmware;
    const char* err_has;
  };
  // --firmware is accepted on either side of the analyzer subcommand; an empty value is refused,
  // while no --firmware at all leaves the path empty.
  const Case cases[] = {
      {{"--board", "usb", "--firmware", "/lab/fw.hex"}, Window::classic, "/lab/fw.hex", ""},
      {{"--board", "usb"}, Window::classic, "", ""},  // empty: searched
      {{"--firmware", "/lab/fw.hex", "analyzer"}, Window::analyzer, "/lab/fw.hex", ""},
      {{"analyzer", "--board", "usb", "--firmware", "/lab/fw.hex"},
       Window::analyzer,
       "/lab/fw.hex",
       ""},
      {{"--firmware", ""}, Window::none, "", "--firmware needs a file name"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(c.args);
    // ASSERT stops the row here, because the checks below read the request that belongs to the
    // window.
    ASSERT_EQ(r.request.window, c.window) << r.err;
    if (c.window == Window::classic) {
      EXPECT_EQ(r.request.options.firmware_path, c.firmware);
    }
    if (c.window == Window::analyzer) {
      EXPECT_EQ(r.request.analyzer.firmware, c.firmware);
      // analyzer_board_request carries the firmware into the board request's firmware_path.
      EXPECT_EQ(analyzer_board_request(r.request.analyzer, "/bin").firmware_path, c.firmware);
    }
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
  }
}
#endif

}  // namespace
}  // namespace quelnor::cli
