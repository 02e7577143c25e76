// The analyzer subcommand.
#include "cli/analyzer_command.h"

#include <stdexcept>

#include "board/board_request.h"

namespace quelnor::cli {

CLI::App* add_analyzer_command(CLI::App& app, AnalyzerOptions& options) {
  CLI::App* command = app.add_subcommand(
      "analyzer", "open the impedance analyzer window (Bode, Nyquist, markers, memory traces)");
  command
      ->add_option("--board", options.board,
                   "sim (the virtual board), usb (the first board) or usb:PATH (the board at "
                   "that USB port path)")
      ->check([](const std::string& text) {
        try {
          board::parse_board_option(text);
          return std::string();
        } catch (const std::invalid_argument& e) {
          return std::string(e.what());
        }
      });
  command->add_option("--trace", options.trace, "write every register request to this file");
  return command;
}

board::BoardRequest analyzer_board_request(const AnalyzerOptions& options,
                                           const std::string& executable_dir) {
  // An empty board option falls back to "sim" before parsing, so the request always names a board.
  board::BoardRequest request =
      board::parse_board_option(options.board.empty() ? "sim" : options.board);
  // A person watches the window: the virtual board delivers points at the chip's pace.
  request.virtual_board_real_time = true;
  // The trace, firmware and executable directory are copied unchanged, and empty strings pass
  // through as they are.
  request.trace_path = options.trace;
  request.firmware_path = options.firmware;
  request.executable_dir = executable_dir;
  return request;
}

}  // namespace quelnor::cli
