// Making the driver library for a board request.
#include "board/board_driver.h"

#include <fstream>
#include <optional>
#include <stdexcept>

#include "link/tracing_driver.h"
#include "sim/virtual_board.h"
#ifdef QUELNOR_HAVE_LIBUSB
#include "board/usb_board_driver.h"
#include "link/libusb/libusb_driver.h"
#endif

namespace quelnor::board {
namespace {

// One board setting by name, over the simulation's own setter (which checks the value).
struct NamedSetting {
  // Matched exactly by named(); the same text is what setting_names() reports.
  const char* name;
  const char* help;
  // Plain function pointers, filled from captureless lambdas over the simulation's setter and
  // getter.
  void (*set)(sim::VirtualBoard&, double);
  double (*get)(const sim::VirtualBoard&);
};

// Built once on first call; its order is the order named() searches and setting_names() lists.
const std::vector<NamedSetting>& settings() {
  static const std::vector<NamedSetting> table = {
      {"feedback_ohm", "the feedback resistor fitted, in ohms",
       [](sim::VirtualBoard& b, double v) { b.set_feedback_resistance(v); },
       [](const sim::VirtualBoard& b) { return b.feedback_resistance(); }},
      {"dc_level_x1",
       "the DC level the response rides on at PGA x1, in ADC counts (-2048 to 2048, 0 centred)",
       [](sim::VirtualBoard& b, double v) { b.set_dc_level(1, v); },
       [](const sim::VirtualBoard& b) { return b.dc_level(1); }},
      {"dc_level_x5",
       "the DC level the response rides on at PGA x5, in ADC counts (-2048 to 2048, 0 centred)",
       [](sim::VirtualBoard& b, double v) { b.set_dc_level(5, v); },
       [](const sim::VirtualBoard& b) { return b.dc_level(5); }},
      {"dc_drift_per_c",
       "how far the DC levels move per degree C of the die away from 25 C, in ADC counts (-5 "
       "to 5)",
       [](sim::VirtualBoard& b, double v) { b.set_dc_drift(v); },
       [](const sim::VirtualBoard& b) { return b.dc_drift(); }},
      {"pga_x5_gain", "the PGA's actual gain at its x5 setting (4.5 to 5.5)",
       [](sim::VirtualBoard& b, double v) { b.set_pga_x5_gain(v); },
       [](const sim::VirtualBoard& b) { return b.pga_x5_gain(); }},
      {"mclk_external",
       "the clock on the chip's clock pin, in Hz (10 kHz to 50 MHz), used by segments on the "
       "external clock",
       [](sim::VirtualBoard& b, double v) { b.set_external_clock(v); },
       [](const sim::VirtualBoard& b) { return b.external_clock(); }},
  };
  return table;
}

const NamedSetting& named(const std::string& name) {
  for (const NamedSetting& s : settings()) {
    // A linear search by exact name; the table is small.
    if (name == s.name) return s;
  }
  // On a miss, every known name is listed in the message, e.g. "(it has feedback_ohm, dc_level_x1,
  // ...)".
  std::string known;
  for (const NamedSetting& s : settings())
    known += (known.empty() ? "" : ", ") + std::string(s.name);
  throw std::invalid_argument("the virtual board has no setting \"" + name + "\" (it has " + known +
                              ")");
}

// The virtual board's controls over the simulation.
class SimControls final : public VirtualBoardControls {
 public:
  // Holds a reference only; Impl declares virtual_board before controls, so the controls are
  // destroyed first.
  explicit SimControls(sim::VirtualBoard& board) : board_(board) {}

  void set_dut(const std::string& expression) override { board_.set_dut(expression); }
  std::string dut() const override { return board_.dut(); }
  void set_fault(const std::string& name, const std::vector<std::string>& args) override {
    board_.fault(name, args);
  }
  std::vector<std::string> active_faults() const override { return board_.active_faults(); }
  std::string fault_help() const override { return sim::VirtualBoard::fault_help(); }

  void set_setting(const std::string& name, double value) override {
    // An unknown name throws inside named() before any setter runs, so the board keeps its
    // settings.
    named(name).set(board_, value);
  }
  double setting(const std::string& name) const override { return named(name).get(board_); }
  std::vector<std::pair<std::string, std::string>> setting_names() const override {
    std::vector<std::pair<std::string, std::string>> names;
    for (const NamedSetting& s : settings()) names.emplace_back(s.name, s.help);
    return names;
  }

 private:
  sim::VirtualBoard& board_;
};

}  // namespace

// Members are destroyed in reverse order: tracing goes before the trace file its lambda writes to
// and before the board it was given, and controls go before the board they refer to.
struct BoardDriver::Impl {
  std::unique_ptr<sim::VirtualBoard> virtual_board;
  std::unique_ptr<SimControls> controls;
#ifdef QUELNOR_HAVE_LIBUSB
  std::unique_ptr<link::libusb::LibusbDriver> real_board;
#endif
  std::ofstream trace_file;
  std::unique_ptr<link::TracingDriver> tracing;
  // The outermost layer, not owned: the tracing wrapper when a trace is asked for, otherwise the
  // board itself.
  link::DriverLibrary* driver = nullptr;
};

BoardDriver::BoardDriver(const BoardRequest& request, util::Clock& clock,
                         const sim::VirtualBoardOptions& sim_options)
    : impl_(std::make_unique<Impl>()) {
  Impl& i = *impl_;
  // Any kind other than sim takes the real-board path.
  if (request.board == BoardKind::sim) {
    i.virtual_board = std::make_unique<sim::VirtualBoard>(clock, sim_options);
    i.controls = std::make_unique<SimControls>(*i.virtual_board);
    i.driver = i.virtual_board.get();
  } else {
#ifdef QUELNOR_HAVE_LIBUSB
    // The port path's invalid_argument is rethrown as runtime_error, the one exception type the
    // constructor declares.
    try {
      i.real_board = usb_board_driver(request.usb_port_path);
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(e.what());
    }
    // --firmware names the image; without it the driver searches its usual places.
    i.real_board->use_firmware_file(request.firmware_path.empty()
                                        ? std::nullopt
                                        : std::optional<std::string>(request.firmware_path));
    // Reached only once the real board exists, so driver is never left null on this path.
    i.driver = i.real_board.get();
#else
    throw std::runtime_error(
        "this build has no real-board backend (libusb); use the virtual board (--board sim)");
#endif
  }
  // The trace wraps whichever board was made above.
  if (!request.trace_path.empty()) {
    // Truncated, so each run's trace starts empty.
    i.trace_file.open(request.trace_path, std::ios::out | std::ios::trunc);
    if (!i.trace_file) {
      throw std::runtime_error("cannot write the register trace file \"" + request.trace_path +
                               "\"");
    }
    // Flushed per line, so the trace is complete up to the last access whatever follows.
    i.tracing = std::make_unique<link::TracingDriver>(
        *i.driver, [&file = i.trace_file](const std::string& line) { file << line << std::endl; });
    // From here on, driver() hands out the wrapper rather than the board.
    i.driver = i.tracing.get();
  }
}

BoardDriver::~BoardDriver() = default;

link::DriverLibrary& BoardDriver::driver() {
  // Never null once construction succeeds: each path either sets it or throws.
  return *impl_->driver;
}

VirtualBoardControls* BoardDriver::virtual_controls() {
  return impl_->controls.get();
}

sim::VirtualBoard* BoardDriver::virtual_board() {
  return impl_->virtual_board.get();
}

std::string BoardDriver::last_error() const {
#ifdef QUELNOR_HAVE_LIBUSB
  // Only a real board has a reason to give; every other case returns empty.
  if (impl_->real_board) return impl_->real_board->last_error();
#endif
  return {};
}

bool BoardDriver::real_board() const {
  // True whenever no virtual board was made, which here means the usb kind.
  return impl_->virtual_board == nullptr;
}

}  // namespace quelnor::board
