// Reading the --board option, and where each board's firmware image is taken from.
#include "board/board_request.h"

#include <filesystem>
#include <stdexcept>

#include "sim/image_folder.h"

#ifdef QUELNOR_HAVE_LIBUSB
#include "link/libusb/port_path.h"
#endif

namespace quelnor::board {

void parse_board_option(const std::string& text, BoardRequest& into) {
  // A bare "sim" or "usb" clears any earlier port path, so "usb" after "usb:1-4.2" means the first
  // board again.
  if (text == "sim" || text == "usb") {
    into.board = text == "sim" ? BoardKind::sim : BoardKind::usb;
    into.usb_port_path.clear();
    return;
  }
  const std::string prefix = "usb:";
  // rfind at position 0 is a prefix test; text such as "usbx" fails it and is refused.
  if (text.rfind(prefix, 0) != 0) {
    throw std::invalid_argument("--board " + text +
                                ": takes sim, usb or usb:PATH (e.g. usb:1-4.2)");
  }
  const std::string path = text.substr(prefix.size());
#ifdef QUELNOR_HAVE_LIBUSB
  // Checked here so a bad path is reported while the option is parsed, before any board is made.
  if (!link::libusb::parse_port_path(path)) {
    throw std::invalid_argument("--board " + text +
                                ": a USB port path is BUS-PORT[.PORT...] with numbers, e.g. "
                                "usb:1-4.2 (quelnor-eval boards lists them)");
  }
#else
  // Without libusb, any usb:PATH is refused here, although a bare "usb" was accepted above.
  throw std::invalid_argument("--board " + text +
                              ": this build has no real-board backend (libusb); use sim");
#endif
  // Reached only with a valid path; on any throw, `into` is left unchanged.
  into.board = BoardKind::usb;
  into.usb_port_path = path;
}

BoardRequest parse_board_option(const std::string& text) {
  BoardRequest request;
  parse_board_option(text, request);
  return request;
}

std::string board_option_text(const BoardRequest& request) {
  if (request.board == BoardKind::sim) return "sim";
  // Inverse of parsing, e.g. usb with "1-4.2" gives "usb:1-4.2".
  return request.usb_port_path.empty() ? "usb" : "usb:" + request.usb_port_path;
}

std::string program_dir() {
  std::error_code ec;
  // The Linux link to the running executable; if it cannot be read, the working directory is used
  // instead.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

std::string firmware_dir(const BoardRequest& request) {
  if (request.board == BoardKind::sim) return sim::virtual_board_image_dir(request.executable_dir);
  return request.executable_dir;
}

}  // namespace quelnor::board
