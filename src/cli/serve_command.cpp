// The serve subcommand.
#include "cli/serve_command.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QHostAddress>
#include <iostream>
#include <optional>

#include "board/board_request.h"
#include "instrument/analyzer_session.h"
#include "remote/data_files.h"
#include "remote/serve_loop.h"

namespace quelnor::cli {

// Turns the --board text into a board request and adds the program's directory and the firmware
// path; an empty firmware path means the image is searched for. Any std::exception from parsing or
// from opening the session becomes nullptr with its what() in error. With firmware bound, that
// matches the InstrumentFactory contract.
std::unique_ptr<instrument::Analyzer> open_analyzer(const std::string& board, std::string& error,
                                                    const std::string& firmware) {
  try {
    board::BoardRequest request = board::parse_board_option(board);
    request.executable_dir = board::program_dir();
    request.firmware_path = firmware;
    return std::make_unique<instrument::AnalyzerSession>(request);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

int run_serve(const ServeOptions& options, const InstrumentFactory& factory, std::ostream& out,
              std::ostream& err) {
  (void)out;  // the server talks on its socket; messages go to err
  try {
    // Parses the board text only to check its form before anything is opened. Only
    // std::invalid_argument becomes status 2; any other exception passes out of run_serve.
    board::parse_board_option(options.board);
  } catch (const std::invalid_argument& e) {
    err << "serve: " << e.what() << "\n";
    return 2;
  }
  // The range check comes before the narrowing to quint16. Without it, 70000 would wrap silently
  // to port 4464.
  if (options.port < 0 || options.port > 65535) {
    err << "serve: --port " << options.port << ": expected 1..65535 (0 for any free port)\n";
    return 2;
  }
  remote::ServerOptions server;
  server.port = static_cast<quint16>(options.port);
  server.address = QHostAddress(QString::fromStdString(options.listen));
  // "localhost" is not an IP literal, so the string constructor gives a null address; it is mapped
  // to IPv4 loopback here. Any other host name stays null and is rejected below.
  if (options.listen == "localhost") server.address = QHostAddress(QHostAddress::LocalHost);
  if (server.address.isNull()) {
    err << "serve: --listen " << options.listen
        << ": not an IP address (e.g. 127.0.0.1, 0.0.0.0, ::)\n";
    return 2;
  }
  server.data_dir = options.data_dir.empty() ? remote::default_data_dir()
                                             : std::filesystem::path(options.data_dir);

  std::string error;
  // The board is opened only after every option has passed. A factory failure is status 1, not 2.
  std::unique_ptr<instrument::Analyzer> instrument = factory(options.board, error);
  if (!instrument) {
    err << "serve: cannot open board " << options.board << ": " << error << "\n";
    return 1;
  }
  // The server needs an event loop; a headless core application, made here unless the
  // caller already has one.
  static int argc = 1;
  static char name[] = "quelnor-eval";
  static char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app.emplace(argc, argv);
  return remote::serve_until_signal(*instrument, server, err);
}

void add_serve_command(CLI::App& app, int& exit_code, InstrumentFactory factory) {
  // Shared so that the storage CLI11 writes during parsing outlives this function and is still
  // there when the callback reads it.
  auto options = std::make_shared<ServeOptions>();
  CLI::App* serve = app.add_subcommand(
      "serve", "SCPI server for lab automation (PyVISA: TCPIP::HOST::PORT::SOCKET)");
  serve->add_option("--board", options->board, "sim, usb (the first board) or usb:PATH")
      ->capture_default_str();
  serve->add_option("--port", options->port, "TCP port (0: any free port)")->capture_default_str();
  serve
      ->add_option(
          "--listen", options->listen,
          "address to listen on; anything but loopback lets other machines drive the board")
      ->capture_default_str();
  serve->add_option("--data-dir", options->data_dir,
                    "folder for CALibration:SAVE and LOAD (default: the user's data folder)");
  // exit_code is captured by reference, so the caller's int must outlive the parse that fires this
  // callback.
  serve->callback([options, &exit_code, factory = std::move(factory)] {
    exit_code = run_serve(*options, factory, std::cout, std::cerr);
  });
}

}  // namespace quelnor::cli
