// Parsing the program's command line and running the non-window parts.
#include "cli/program.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <istream>
#include <optional>

#include "app/script_runner.h"
#include "app/usage_text.h"
#ifdef QUELNOR_HAVE_LIBUSB
#include "cli/boards_command.h"
#endif
#include "board/board_request.h"
#include "board/opened_board.h"
#include "cli/calibrate_command.h"
#include "cli/fit_command.h"
#include "cli/kk_command.h"
#include "cli/measure_command.h"
#include "cli/serve_command.h"
#include "util/version.h"

namespace quelnor::cli {

// Parses the arguments and runs any subcommand from its callback. With no subcommand, it runs a
// script, or else returns a request naming the window to open. The request carries the exit code
// in each case.
ProgramRequest run_command_line(const std::vector<std::string>& args,
                                board::BoardKind default_board, std::istream& in, std::ostream& out,
                                std::ostream& err) {
  ProgramRequest request;
  request.options.board = default_board;
  CLI::App program("quelnor-eval: evaluation software for the Quelnor impedance converter board",
                   "quelnor-eval");
  // --help prints the classic usage with the subcommands; CLI11's own help stays on the
  // subcommands.
  program.set_help_flag();
  bool help = false;
  bool version = false;
  std::string board;
  std::optional<std::string> script;
  std::optional<std::string> trace;
  program.add_flag("-h,--help", help);
  program.add_flag("--version", version);
  program.add_option("--board", board);
  program.add_option("--script", script);
  program.add_option("--trace", trace);
  // The real board's firmware image for the classic program and every subcommand; read
  // before a subcommand runs (CLI11 sets the program's options first).
  std::string firmware;
#ifdef QUELNOR_HAVE_LIBUSB
  program
      .add_option("--firmware", firmware,
                  "the real board's firmware image (default: searched, see README)")
      ->check([](const std::string& path) {
        // An empty return tells CLI11 the value is valid; only an empty file name is refused.
        return path.empty() ? std::string("--firmware needs a file name") : std::string();
      });
#endif
  int exit_code = 0;
  // The callbacks hold exit_code by reference and set it while parse runs.
  add_calibrate_command(program, exit_code, &firmware);
  add_measure_command(program, exit_code, &firmware);
  add_fit_command(program, exit_code);
  add_kk_command(program, exit_code);
  add_serve_command(program, exit_code,
                    [&firmware](const std::string& board_option, std::string& error) {
                      return open_analyzer(board_option, error, firmware);
                    });
#ifdef QUELNOR_HAVE_LIBUSB
  add_boards_command(program, exit_code);
#endif
  CLI::App* analyzer = add_analyzer_command(program, request.analyzer);
  // Each subcommand, including analyzer, gets its own -h,--help printing its CLI11 help.
  for (CLI::App* command : program.get_subcommands([](CLI::App*) { return true; })) {
    command->set_help_flag("-h,--help", "print this help and exit");
    // --firmware is the program's option; it may come after a subcommand too.
    command->fallthrough();
  }

  // Prints the reason followed by the classic usage, and exits with the script error code.
  const auto refuse = [&](const std::string& reason) {
    err << "quelnor-eval: " << reason << '\n' << app::usage_text();
    request.exit_code = app::script_error;
    return request;
  };
  // CLI11's vector overload of parse takes the arguments in reverse order, last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // Subcommand callbacks run during parse, so a subcommand has already finished by the time this
    // returns.
    program.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp can come only from a subcommand's flag, since the program's own help is a plain
    // flag. It prints the help of each subcommand named.
    for (CLI::App* command : program.get_subcommands()) out << command->help();
    return request;
  } catch (const CLI::ParseError& e) {
    const std::string what = e.what();
    // With no subcommand, the error is treated as a misuse of the classic command line and gets
    // the usage text.
    if (program.get_subcommands().empty()) return refuse(what);
    err << "quelnor-eval: " << what << "\nRun with --help for the options.\n";
    request.exit_code = app::script_error;
    return request;
  }
  // The analyzer subcommand runs nothing here. It returns the window request, with the board taken
  // from default_board when none was given.
  if (analyzer->parsed()) {
    request.analyzer.firmware = firmware;
    if (request.analyzer.board.empty())
      request.analyzer.board = default_board == board::BoardKind::usb ? "usb" : "sim";
    request.window = Window::analyzer;
    return request;
  }
  if (!program.get_subcommands().empty()) {
    request.exit_code = exit_code;
    return request;
  }
  // --version is checked before --help, so when both are given only the version is printed.
  if (version) {
    out << "quelnor-eval " << util::program_version << '\n';
    return request;
  }
  if (help) {
    out << app::usage_text()
        << "\nSubcommands (quelnor-eval NAME --help for their options):\n"
           "  calibrate   measure a known reference and write or extend a calibration file\n"
           "  measure     run a sweep plan and write a measurement file (CSV)\n"
           "  fit         fit a circuit model to a measurement file\n"
           "  kk          check a measurement file with the Kramers-Kronig relations\n"
           "  analyzer    open the impedance analyzer window (--board sim|usb)\n"
           "  serve       SCPI server for lab automation (PyVISA, port 5025)\n";
    return request;
  }
  // Also parsed when --board was given with an empty value, so that value is judged by
  // parse_board_option instead of being ignored.
  if (!board.empty() || program.count("--board") > 0) {
    try {
      board::parse_board_option(board, request.options);
    } catch (const std::invalid_argument& e) {
      return refuse(e.what());
    }
  }
  if (trace) {
    if (trace->empty()) return refuse("--trace needs a file name");
    request.options.trace_path = *trace;
  }
  request.options.executable_dir = board::program_dir();
  request.options.firmware_path = firmware;
  if (script) {
    // "-" reads the script from the in stream instead of a file.
    if (*script == "-") {
      request.exit_code = app::run_script(in, request.options, out, err);
      return request;
    }
    std::ifstream file(*script);
    if (!file) {
      err << "quelnor-eval: cannot read the script \"" << *script << "\"\n";
      request.exit_code = app::script_error;
      return request;
    }
    request.exit_code = app::run_script(file, request.options, out, err);
    return request;
  }
  request.window = Window::classic;
  return request;
}

}  // namespace quelnor::cli
