// The SCPI server on a TCP socket (raw socket, one line per message): one controlling
// client at a time, each with a fresh session over the instrument. A client that connects
// while another is served waits for it to go; it is refused only when the other is still
// there after a short while. Runs in the Qt event loop of its thread; needs no display.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "instrument/analyzer.h"
#include "remote/message_framer.h"
#include "remote/session.h"

namespace quelnor::remote {

struct ServerOptions {
  QHostAddress address = QHostAddress(QHostAddress::LocalHost);
  quint16 port = 5025;  // 0 picks a free port
  std::filesystem::path data_dir;
  // How long a block that swallowed a line feed may wait for the bytes it announced.
  std::chrono::milliseconds block_grace{2000};
  // How long a new connection waits for the client being served to go before it is
  // refused. A client that closes and connects again at once often arrives before the
  // server has seen the old connection end.
  std::chrono::milliseconds handover_wait{2000};
};

class ScpiServer : public QObject {
 public:
  ScpiServer(instrument::Analyzer& instrument, ServerOptions options, QObject* parent = nullptr);
  ~ScpiServer() override;

  // Starts listening; false with the reason in error when the address or port is refused.
  bool listen(std::string& error);
  quint16 port() const { return server_.serverPort(); }
  bool has_client() const { return client_ != nullptr; }

 private:
  void accept_connections();
  // Makes the socket the controlling client with a fresh session.
  void serve(QTcpSocket* socket);
  // Serves the longest-waiting connection still open, if any.
  void serve_next_waiting();
  void refuse(QTcpSocket* socket);
  void read_client();
  // Runs framed messages while the client keeps up with reading the answers.
  void deliver();
  void drop_client();
  void send(const std::string& response);

  instrument::Analyzer& instrument_;
  ServerOptions options_;
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
  std::deque<QPointer<QTcpSocket>> waiting_;  // arrived while client_ was served, oldest first
  std::unique_ptr<Session> session_;
  MessageFramer framer_;
  std::deque<FramedMessage> inbox_;
  QTimer block_timer_;
};

}  // namespace quelnor::remote
