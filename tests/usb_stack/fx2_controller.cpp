// The emulated FX2-family core: RAM load, CPU reset and the firmware's register request.
#include "usb_stack/fx2_controller.h"

namespace quelnor::usb_stack {

namespace {

constexpr std::uint8_t vendor_out = 0x40;
constexpr std::uint8_t vendor_in = 0xC0;

// RAM reachable by the load request: code/data RAM and the data block. CPUCS is handled
// on its own; everything else (the other control registers, endpoint buffers) is not
// loadable and the core stalls.
struct Region {
  std::uint32_t first, last;
};
constexpr Region ram[] = {{0x0000, 0x3FFF}, {0xE000, 0xE1FF}};

// A USB device descriptor as firmware holds it in code memory: 18 bytes, type 1, USB 1.1
// or 2.0, control packets of 64 bytes (all the controller supports at high speed).
constexpr std::size_t descriptor_size = 18;

}  // namespace

Fx2Controller::Fx2Controller(FirmwareChip& chip) : chip_(chip) {}

bool Fx2Controller::in_ram(std::uint32_t first, std::uint32_t count) {
  if (count == 0) return true;
  const std::uint32_t last = first + count - 1;
  for (const Region& r : ram) {
    if (first >= r.first && last <= r.last) return true;
  }
  return false;
}

bool Fx2Controller::accepts(const SetupPacket& s) const {
  if (s.request == load_request && (s.request_type == vendor_out || s.request_type == vendor_in)) {
    const bool cpucs = s.value == cpucs_address && s.length == 1;
    // The core answers the load request even while the firmware runs, but writes CPUCS only
    // from the host side; reading it back is allowed.
    return cpucs || in_ram(s.value, s.length);
  }
  if (s.request == register_request && running_ &&
      (s.request_type == vendor_out || s.request_type == vendor_in)) {
    return true;
  }
  return false;
}

ControlReply Fx2Controller::control(const SetupPacket& s, std::span<const std::uint8_t> out) {
  if (!accepts(s)) return {true, {}};
  const bool reading = (s.request_type & 0x80) != 0;
  if (s.request == load_request) {
    if (reading) {
      ControlReply reply;
      if (s.value == cpucs_address) {
        reply.data.push_back(running_ ? 0x00 : 0x01);
      } else {
        reply.data.assign(memory_.begin() + s.value, memory_.begin() + s.value + s.length);
      }
      return reply;
    }
    if (out.size() != s.length) return {true, {}};
    if (s.value == cpucs_address) {
      const bool hold = (out[0] & 0x01) != 0;
      if (hold) {
        running_ = false;
      } else if (!running_) {
        running_ = true;
        chip_.firmware_started();
        if (loaded_) {
          // Firmware that carries its own device descriptor takes the board off the bus and
          // comes back as that device.
          if (const auto product = product_in_ram()) {
            product_id_ = *product;
            reenumerate_as_ = *product;
          }
        }
      }
      return {};
    }
    for (std::size_t k = 0; k < out.size(); ++k) memory_[s.value + k] = out[k];
    loaded_ = loaded_ || !out.empty();
    return {};
  }
  // The firmware's register request: the chip behind it answers or refuses.
  ControlReply reply;
  if (reading) reply.data.resize(s.length);
  std::vector<std::uint8_t> scratch(out.begin(), out.end());
  std::uint8_t* data = reading ? reply.data.data() : scratch.data();
  const int status = chip_.register_request(s.value, s.index, reading, s.length, data);
  if (status < 0 || (reading && status != s.length)) return {true, {}};
  return reply;
}

std::optional<std::uint16_t> Fx2Controller::take_reenumeration() {
  auto taken = reenumerate_as_;
  reenumerate_as_.reset();
  return taken;
}

std::optional<std::uint16_t> Fx2Controller::product_in_ram() const {
  for (std::uint32_t at = 0; at + descriptor_size <= 0x4000; ++at) {
    const std::uint8_t* d = memory_.data() + at;
    const bool usb_version = d[3] == 0x02 || d[3] == 0x01;
    if (d[0] == descriptor_size && d[1] == 0x01 && d[2] == 0x00 && usb_version && d[7] == 64 &&
        (d[8] | d[9] << 8) == vendor_id) {
      return static_cast<std::uint16_t>(d[10] | d[11] << 8);
    }
  }
  return std::nullopt;
}

}  // namespace quelnor::usb_stack
