// The virtual board as a driver-library backend: boards found and connected, the firmware
// image checked, vendor requests unpacked into chip register accesses, time advanced per
// request.
#include "sim/virtual_board.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "circuit/circuit_expression.h"
#include "link/intel_hex.h"
#include "sim/chip_model.h"
#include "sim/faults.h"

namespace quelnor::sim {
namespace {

// Each board's handle is this base plus its id, so board 1 gets 0x5101; a handle of 0 or the base
// itself never names a board.
constexpr std::int32_t handle_base = 0x5100;
// Vendor_Request serves only requests carrying this request code with chip_bus_address as their
// value; any other pair fails.
constexpr std::uint8_t chip_request = 0xDE;
constexpr std::int32_t chip_bus_address = 13;
constexpr std::int16_t request_failed = -1;
constexpr std::int16_t download_failed = -1;
// The caller's path buffer holds 512 characters and the NUL.
constexpr std::size_t longest_path = 512;
// Far above what fits the USB controller's program memory.
constexpr std::uintmax_t largest_image_bytes = 1 << 20;
// The circuit every board measures until set_dut replaces it.
constexpr const char* default_dut = "R200k";

// The options pass through the same BoardSettings setters that VirtualBoard's own setters call, so
// start-up values meet the same checks as later changes.
BoardSettings settings_of(const VirtualBoardOptions& options) {
  BoardSettings settings;
  settings.set_feedback_resistance(options.feedback_resistance_ohm);
  settings.set_dc_level(1, options.dc_level_x1_counts);
  settings.set_dc_level(5, options.dc_level_x5_counts);
  settings.set_dc_drift(options.dc_drift_counts_per_c);
  settings.set_pga_x5_gain(options.pga_x5_gain);
  settings.set_external_clock(options.external_clock_hz);
  return settings;
}

// Turns the caller's NUL-terminated path into the file's whole text, or nullopt when the name is
// empty or unterminated, the file is not a regular file, its size cannot be read or is too large,
// or reading fails.
std::optional<std::string> read_image(const std::uint8_t* path) {
  std::string name;
  for (std::size_t i = 0;; ++i) {
    // Indices 0 to 512 are examined, so a 512-character name whose NUL sits at index 512 is
    // accepted; one more character refuses.
    if (i > longest_path) return std::nullopt;  // no NUL where one must be
    if (path[i] == 0) break;
    name.push_back(static_cast<char>(path[i]));
  }
  if (name.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path file(name);
  // The error_code overloads report failure instead of throwing, so a missing file or a folder
  // simply refuses.
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > largest_image_bytes) return std::nullopt;
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // bad() reports a failed read; reaching the end of the file is the normal way out of the copy.
  if (stream.bad()) return std::nullopt;
  return text;
}

}  // namespace

// Each chip keeps references to settings, faults and dut, which are declared before boards and so
// are built before and destroyed after them; set_dut move-assigns dut in place, so every chip sees
// the new circuit without being rebuilt.
struct VirtualBoard::Impl {
  struct Board {
    std::uint8_t id;
    bool firmware_loaded = false;
    std::unique_ptr<ChipModel> chip;
  };

  Impl(util::Clock& c, VirtualBoardOptions o)
      : clock(c),
        options(o),
        settings(settings_of(o)),
        dut(circuit::CircuitExpression::parse(default_dut)) {
    // Ids 1 to 127 stay within a byte and within board_by_handle's range; a negative count
    // attaches no boards.
    const int count = std::clamp(options.boards_attached, 0, 127);
    for (int i = 0; i < count; ++i) {
      Board board;
      board.id = static_cast<std::uint8_t>(i + 1);
      board.chip =
          std::make_unique<ChipModel>(dut, faults, settings, options.noise_seed + i,
                                      options.noise_rms_fraction, options.adc_noise_lsb_rms);
      boards.push_back(std::move(board));
    }
  }

  // One USB transaction's worth of time.
  void pass_request_time() {
    // Time never runs backwards, whatever latency was asked for.
    const double latency_s = options.request_latency_s > 0.0 ? options.request_latency_s : 0.0;
    // A zero or negative latency leaves the clock untouched.
    if (latency_s == 0.0) return;
    clock.advance(latency_s);
    // The clock is advanced either way; real_time also makes the caller wait that long.
    if (options.real_time) {
      std::this_thread::sleep_for(std::chrono::duration<double>(latency_s));
    }
  }

  Board* board_by_id(std::uint8_t id) {
    for (Board& board : boards) {
      if (board.id == id) return &board;
    }
    return nullptr;
  }

  Board* board_by_handle(std::int32_t handle) {
    // Accepts base + 1 to base + 255; a handle such as base + 0x80 passes here, but board_by_id
    // then finds no board with that id and returns null.
    if (handle <= handle_base || handle > handle_base + 0xFF) return nullptr;
    return board_by_id(static_cast<std::uint8_t>(handle - handle_base));
  }

  static bool is_our_board(std::int32_t vendor_id, std::int32_t product_id) {
    return vendor_id == link::board_vendor_id && product_id == link::board_product_id;
  }

  // The board's state is shared between the thread that measures and the one that changes
  // the impedance under test or the faults (a window's panel); each request and each change
  // holds it. A request's time passes outside it, so a change never waits for a latency.
  mutable std::mutex mutex;
  util::Clock& clock;
  VirtualBoardOptions options;
  BoardSettings settings;  // read by every chip at every measurement
  FaultSet faults;
  circuit::CircuitExpression dut;
  std::vector<Board> boards;
};

VirtualBoard::VirtualBoard(util::Clock& clock, VirtualBoardOptions options)
    : impl_(std::make_unique<Impl>(clock, options)) {}

// Defined here, where Impl is complete, as unique_ptr's deleter requires.
VirtualBoard::~VirtualBoard() = default;

// Every board's id is written into board_ids, so the buffer must hold one entry per attached board
// (at most 127).
std::int32_t VirtualBoard::Search_For_Boards(std::int32_t vendor_id, std::int32_t product_id,
                                             std::int32_t& board_count, std::uint8_t* board_ids) {
  impl_->pass_request_time();
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  // Zeroed first, so every return leaves a defined count.
  board_count = 0;
  if (board_ids == nullptr) return -1;
  // A missing board or a foreign vendor or product id is success with zero boards found, not an
  // error.
  if (impl_->faults.no_board() || !Impl::is_our_board(vendor_id, product_id)) return 0;
  for (const Impl::Board& board : impl_->boards) {
    board_ids[board_count++] = board.id;
  }
  return 0;
}

std::int32_t VirtualBoard::Connect(std::int32_t vendor_id, std::int32_t product_id,
                                   std::uint8_t board_id, std::int32_t& board_handle) {
  impl_->pass_request_time();
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  board_handle = 0;
  if (impl_->faults.no_board() || !Impl::is_our_board(vendor_id, product_id)) return -1;
  if (impl_->board_by_id(board_id) == nullptr) return -1;
  // Board 3, for example, gets handle 0x5103, which board_by_handle maps back to id 3.
  board_handle = handle_base + board_id;
  return 0;
}

std::int16_t VirtualBoard::Download_Firmware(std::int32_t board_handle, const std::uint8_t* path) {
  impl_->pass_request_time();
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  Impl::Board* board = impl_->board_by_handle(board_handle);
  if (board == nullptr || path == nullptr) return download_failed;
  // Loading restarts the USB controller, so a refused image leaves it without firmware.
  board->firmware_loaded = false;
  if (impl_->faults.firmware_refused()) return download_failed;
  const std::optional<std::string> image = read_image(path);
  // The image only has to parse as Intel HEX; its contents are never run, and success just marks
  // the board ready for vendor requests.
  if (!image || !link::parse_intel_hex(*image).problem.empty()) return download_failed;
  board->firmware_loaded = true;
  return 0;
}

std::int16_t VirtualBoard::Vendor_Request(std::int32_t board_handle, std::uint8_t request,
                                          std::int32_t value, std::int32_t index,
                                          std::uint8_t direction, std::int32_t length,
                                          std::uint8_t* data) {
  impl_->pass_request_time();
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  // Checked before the handle and request so that a dropped request fails even when it would have
  // failed anyway.
  if (impl_->faults.take_request_drop()) return request_failed;
  Impl::Board* board = impl_->board_by_handle(board_handle);
  if (board == nullptr || !board->firmware_loaded) return request_failed;
  if (request != chip_request || value != chip_bus_address || length < 0) return request_failed;
  const double now_s = impl_->clock.monotonic_seconds();
  // A write: index 0x1580, for example, writes 0x15 to register 0x80 and returns 0.
  if (direction == 0) {
    // Data byte in bits 15..8, register in 7..0; nothing else may be set.
    if (index < 0 || index > 0xFFFF) return request_failed;
    board->chip->write(static_cast<std::uint8_t>(index & 0xFF),
                       static_cast<std::uint8_t>(index >> 8), now_s);
    return 0;
  }
  if (direction == 1) {
    // A read moves one byte whatever length asks for, and the return value of 1 is that count.
    if (length < 1 || data == nullptr || index < 0 || index > 0xFF) return request_failed;
    const auto reg = static_cast<std::uint8_t>(index);
    std::uint8_t byte = board->chip->read(reg, now_s);
    // Inverting every bit turns a true 0x0F into 0xF0.
    if (impl_->faults.reads_back_wrong(reg)) byte = static_cast<std::uint8_t>(~byte);
    data[0] = byte;
    return 1;
  }
  return request_failed;
}

void VirtualBoard::set_dut(const std::string& expression) {
  // Parsed before the lock, so a malformed expression throws with the old circuit untouched and a
  // slow parse never holds up a measurement.
  circuit::CircuitExpression parsed = circuit::CircuitExpression::parse(expression);
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->dut = std::move(parsed);
}

const std::string& VirtualBoard::dut() const {
  return impl_->dut.text();
}

void VirtualBoard::fault(const std::string& name, const std::vector<std::string>& args) {
  // Faults are read inside every request under this mutex, so a change lands between requests,
  // never in the middle of one.
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->faults.apply(name, args);
}

std::vector<std::string> VirtualBoard::active_faults() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->faults.active();
}

std::string VirtualBoard::fault_help() {
  return FaultSet::help();
}

}  // namespace quelnor::sim

namespace quelnor::sim {

void VirtualBoard::set_feedback_resistance(double ohm) {
  // Every setting change takes the mutex because the chips read settings at each measurement on
  // the measuring thread.
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->settings.set_feedback_resistance(ohm);
}

double VirtualBoard::feedback_resistance() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->settings.feedback_resistance_ohm;
}

void VirtualBoard::set_dc_level(int pga_gain, double counts) {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->settings.set_dc_level(pga_gain, counts);
}

double VirtualBoard::dc_level(int pga_gain) const {
  // The gain is checked before locking; 1 selects the x1 level and 5 the x5 one.
  if (pga_gain != 1 && pga_gain != 5) {
    throw std::invalid_argument("the PGA gain is 1 or 5, not " + std::to_string(pga_gain));
  }
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->settings.dc_level_counts(pga_gain == 1);
}

void VirtualBoard::set_dc_drift(double counts_per_c) {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->settings.set_dc_drift(counts_per_c);
}

double VirtualBoard::dc_drift() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->settings.dc_drift_counts_per_c;
}

void VirtualBoard::set_pga_x5_gain(double gain) {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->settings.set_pga_x5_gain(gain);
}

double VirtualBoard::pga_x5_gain() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->settings.pga_x5_gain;
}

void VirtualBoard::set_external_clock(double hz) {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->settings.set_external_clock(hz);
}

double VirtualBoard::external_clock() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->settings.external_clock_hz;
}

void VirtualBoard::set_setting(const std::string& name, const std::string& value) {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  // Parsing and range checks are left to BoardSettings::set; if it throws, the lock guard still
  // releases the mutex.
  impl_->settings.set(name, value);
}

std::vector<std::string> VirtualBoard::settings() const {
  const std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->settings.listed();
}

// Static and lock-free: the help text does not depend on any board.
std::string VirtualBoard::setting_help() {
  return BoardSettings::help();
}

}  // namespace quelnor::sim
