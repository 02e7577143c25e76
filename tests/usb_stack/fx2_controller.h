// The emulated board's USB controller: an FX2-family core that takes firmware into its RAM
// over vendor request 0xA0 while its CPU is held in reset, and, once the CPU runs, the
// board firmware's register request answered by a chip behind it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelnor::usb_stack {

struct SetupPacket {
  std::uint8_t request_type = 0;  // bit 7: device to host
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};

// What the controller does with a control request: stall it, or complete it (with `data`
// as the IN data stage).
struct ControlReply {
  bool stall = false;
  std::vector<std::uint8_t> data;
};

// The chip the firmware talks to: one register request in the driver library's shape
// (direction 1 reads), negative when the chip side refuses it.
class FirmwareChip {
 public:
  virtual ~FirmwareChip() = default;
  // The firmware has just started: the chip comes out of its power-up state.
  virtual void firmware_started() = 0;
  virtual int register_request(std::uint16_t value, std::uint16_t index, bool reading,
                               std::uint16_t length, std::uint8_t* data) = 0;
};

class Fx2Controller {
 public:
  static constexpr std::uint8_t load_request = 0xA0;
  static constexpr std::uint8_t register_request = 0xDE;
  static constexpr std::uint16_t cpucs_address = 0xE600;
  static constexpr std::uint16_t vendor_id = 0x0456;
  static constexpr std::uint16_t power_up_product_id = 0xB203;

  explicit Fx2Controller(FirmwareChip& chip);

  // Whether `out_data` is wanted: the data stage of an OUT request is read only when the
  // request will be taken, so a refused one is stalled before its data moves.
  bool accepts(const SetupPacket& setup) const;
  ControlReply control(const SetupPacket& setup, std::span<const std::uint8_t> out_data);

  // Set once by the request that released the CPU when the loaded firmware carries a device
  // descriptor: the product id the board comes back with after leaving the bus.
  std::optional<std::uint16_t> take_reenumeration();

  bool cpu_running() const { return running_; }
  std::uint16_t product_id() const { return product_id_; }

 private:
  static bool in_ram(std::uint32_t first, std::uint32_t count);
  std::optional<std::uint16_t> product_in_ram() const;

  FirmwareChip& chip_;
  std::array<std::uint8_t, 0x10000> memory_{};
  bool running_ = false;
  bool loaded_ = false;  // some RAM was written since power-up
  std::uint16_t product_id_ = power_up_product_id;
  std::optional<std::uint16_t> reenumerate_as_;
};

}  // namespace quelnor::usb_stack
