// The server's run loop with its start-up messages and a clean stop on signals.
#include "remote/serve_loop.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>

namespace quelnor::remote {

namespace {

// The signal handler only sets this flag. The event loop's poll timer reads it, so the loop is
// left from the Qt thread and not from inside the handler.
std::atomic<bool> stop_requested{false};

extern "C" void request_stop(int) {
  stop_requested = true;
}

}  // namespace

int serve_until_signal(instrument::Analyzer& instrument, const ServerOptions& options,
                       std::ostream& err) {
  ScpiServer server(instrument, options);
  std::string error;
  if (!server.listen(error)) {
    err << "quelnor-eval serve: cannot listen on " << options.address.toString().toStdString()
        << ":" << options.port << ": " << error << "\n";
    return 1;
  }
  const QHostAddress& a = options.address;
  // This decides only whether the warning below is printed. Any non-loopback address, a wildcard
  // one included, gets it.
  const bool local_only = a.isLoopback();
  err << "quelnor-eval serve: SCPI on " << a.toString().toStdString() << ":" << server.port()
      << " (raw socket, one line per command), board " << instrument.identity() << ", data in "
      << options.data_dir.string() << "\n";
  if (!local_only) {
    err << "warning: anyone who can reach " << a.toString().toStdString() << ":" << server.port()
        << " can drive the board; there is no password. Use a trusted network or a firewall.\n";
  }
  err.flush();

  // The flag is cleared before the handlers go in, so a signal caught by an earlier call cannot
  // stop this one as soon as the loop starts.
  stop_requested = false;
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
  QTimer poll;
  // The timer checks every 50 ms, so a signal ends exec() within about that long. quit() is
  // therefore always called on the event loop's own thread.
  QObject::connect(&poll, &QTimer::timeout, [] {
    if (stop_requested) QCoreApplication::quit();
  });
  poll.start(50);
  QCoreApplication::exec();
  // Default handling is restored so that a SIGINT after this function returns ends the process as
  // usual.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  err << "quelnor-eval serve: stopped\n";
  return 0;
}

}  // namespace quelnor::remote
