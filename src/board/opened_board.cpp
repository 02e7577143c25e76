// Opening the virtual or the real board for the analyzer, without any dialog.
#include "board/opened_board.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "board/board_driver.h"
#include "link/register_transport.h"
#include "link/usb_stuff.h"
#include "sim/virtual_board.h"
#include "util/clock.h"
#include "util/operator_dialogs.h"
#ifdef QUELNOR_HAVE_LIBUSB
#include "link/libusb/bus_snapshot.h"
#include "link/libusb/libusb_calls.h"
#endif

namespace quelnor::board {
namespace {

// The transport's verifying writes are not used by the engine; any box is refused quietly
// and its text kept for the error message.
class NoDialogs final : public util::OperatorDialogs {
 public:
  // Holds only the text of the most recent box.
  std::string last_text;
  util::Answer show_message(const util::MessageBox& box) override {
    last_text = box.text;
    // A box with only an ok button is acknowledged; any box offering a choice is answered with
    // cancel.
    return box.buttons == util::Buttons::ok ? util::Answer::ok : util::Answer::cancel;
  }
  std::string save_file(const util::SaveDialogRequest&) override { return {}; }
};

#ifdef QUELNOR_HAVE_LIBUSB
// "usb BUS-PORT.PORT..." of the first board in bus order, the one the board link connects
// to; the port path stays when the board enumerates again after its firmware load, with
// the product id its firmware gives it.
std::string usb_identity() {
  const link::libusb::UsbCalls calls = link::libusb::real_usb_calls();
  const link::libusb::BusSnapshot snapshot(calls);
  std::vector<link::libusb::BoardSighting> boards;
  // Boards of the vendor id are kept only with the product id from before or after the firmware
  // load.
  for (const auto& board : snapshot.boards(static_cast<std::uint16_t>(link::board_vendor_id))) {
    if (board.product_id == link::board_product_id ||
        board.product_id == link::board_loaded_product_id) {
      boards.push_back(board);
    }
  }
  // With no matching board, the identity is just "usb".
  if (boards.empty()) return "usb";
  // E.g. bus 1 with ports {4, 2} gives "usb 1-4.2".
  std::string path = "usb " + std::to_string(boards.front().location.bus) + "-";
  const std::vector<std::uint8_t>& ports = boards.front().location.ports;
  for (std::size_t k = 0; k < ports.size(); ++k)
    path += (k > 0 ? "." : "") + std::to_string(ports[k]);
  return path;
}
#endif

// The analyzer's virtual board: relative noise plus a floor of 3 LSB per ADC sample.
constexpr double virtual_adc_noise_lsb = 3.0;

std::unique_ptr<util::Clock> clock_for(const BoardRequest& request,
                                       util::VirtualClock*& virtual_clock) {
  // Only a sim board that is not real-time gets the virtual clock; a real board and a real-time
  // sim use the system clock.
  if (request.board == BoardKind::sim && !request.virtual_board_real_time) {
    auto clock = std::make_unique<util::VirtualClock>();
    // An out-parameter into the returned clock, left untouched otherwise, so Impl's null default
    // marks a system clock.
    virtual_clock = clock.get();
    return clock;
  }
  return std::make_unique<util::SystemClock>();
}

sim::VirtualBoardOptions sim_options(const BoardRequest& request) {
  sim::VirtualBoardOptions options;
  options.adc_noise_lsb_rms = virtual_adc_noise_lsb;
  options.real_time = request.virtual_board_real_time;
  return options;
}

}  // namespace

// Declared so each member comes after what it refers to (board after clock, transport after usb
// and dialogs, access after transport), and is destroyed before it.
struct OpenedBoard::Impl {
  util::VirtualClock* virtual_clock = nullptr;
  std::unique_ptr<util::Clock> clock;
  std::unique_ptr<BoardDriver> board;
  NoDialogs dialogs;
  std::unique_ptr<link::USB_STUFF> usb;
  std::unique_ptr<link::RegisterTransport> transport;
  std::unique_ptr<BoardAccess> access;
};

OpenedBoard::OpenedBoard(const BoardRequest& request) : impl_(std::make_unique<Impl>()) {
  Impl& i = *impl_;
  // Refused before any clock or board is made.
  if (request.board == BoardKind::usb && request.dut)
    throw std::runtime_error("--dut is for the virtual board (--board sim)");
  i.clock = clock_for(request, i.virtual_clock);
  i.board = std::make_unique<BoardDriver>(request, *i.clock, sim_options(request));
  std::string identity = "virtual";
  if (VirtualBoardControls* controls = i.board->virtual_controls()) {
    try {
      // The feedback resistor is set first; if it throws, no DUT is applied.
      controls->set_setting("feedback_ohm", request.feedback_resistance_ohm);
      if (request.dut) controls->set_dut(*request.dut);
    } catch (const std::invalid_argument& e) {
      // An expression of thousands of characters is named by its start, not echoed whole.
      std::string shown = request.dut ? *request.dut : std::string();
      // E.g. a 200-character expression is shown as its first 60 characters followed by "...".
      if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
      // The "--dut" prefix appears only when a DUT was given; otherwise the feedback error stands
      // alone.
      throw std::runtime_error((request.dut ? "--dut " + shown + ": " : std::string()) + e.what());
    }
  }
  i.usb = std::make_unique<link::USB_STUFF>(i.board->driver(), i.dialogs, firmware_dir(request));
  // A negative result is failure; last_error() is empty on the virtual board, so the generic text
  // is used.
  if (i.usb->open_board() < 0) {
    const std::string reason = i.board->last_error();
    throw std::runtime_error(reason.empty() ? "the board was not found or its firmware did not load"
                                            : reason);
  }
  i.transport = std::make_unique<link::RegisterTransport>(*i.usb, i.dialogs, "quelnor-eval");
#ifdef QUELNOR_HAVE_LIBUSB
  if (i.board->real_board()) {
    // An explicit port path is used as given; otherwise the first matching board in bus order is
    // reported.
    identity = request.usb_port_path.empty() ? usb_identity() : "usb " + request.usb_port_path;
  }
#endif
  // The pointer is copied into a local, so the lambda captures the value rather than Impl.
  util::VirtualClock* virtual_clock = i.virtual_clock;
  auto sleep = [virtual_clock](double seconds) {
    if (virtual_clock != nullptr) {
      virtual_clock->advance(seconds);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
  };
  // BoardAccess holds references to the transport and clock owned by Impl, so it lives no longer
  // than they do.
  i.access = std::make_unique<BoardAccess>(
      BoardAccess{*i.transport, *i.clock, sleep, identity, request.feedback_resistance_ohm});
}

OpenedBoard::~OpenedBoard() = default;

BoardAccess& OpenedBoard::access() {
  return *impl_->access;
}

VirtualBoardControls* OpenedBoard::virtual_controls() {
  return impl_->board->virtual_controls();
}

void OpenedBoard::fit_feedback_resistor(double ohm) {
  // !(ohm > 0) also rejects NaN; isfinite rejects infinity.
  if (!(ohm > 0.0) || !std::isfinite(ohm))
    throw std::invalid_argument("the feedback resistor must be a resistance above 0 Ohm");
  // The virtual board may refuse and throw first, which leaves the recorded value unchanged.
  if (VirtualBoardControls* controls = virtual_controls())
    controls->set_setting("feedback_ohm", ohm);
  // On a real board, only this recorded value changes.
  impl_->access->feedback_resistance_ohm = ohm;
}

void OpenedBoard::fit_external_clock(double hz) {
  // On a real board this does nothing and checks nothing.
  if (VirtualBoardControls* controls = virtual_controls())
    controls->set_setting("mclk_external", hz);
}

std::string OpenedBoard::description() {
  const std::string& identity = impl_->access->identity;
  // Identity is "virtual" or "usb ..." as set in the constructor.
  return identity == "virtual" ? "virtual board" : identity;
}

std::unique_ptr<OpenedBoard> open_board(const BoardRequest& request) {
  return std::make_unique<OpenedBoard>(request);
}

}  // namespace quelnor::board
