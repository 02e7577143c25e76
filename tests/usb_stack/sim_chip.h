// The chip behind the emulated board's firmware: the project's virtual board, whose
// register requests the firmware passes on.
#pragma once

#include <array>
#include <string>

#include "sim/virtual_board.h"
#include "usb_stack/fx2_controller.h"

namespace quelnor::usb_stack {

class SimChip final : public FirmwareChip {
 public:
  // image: a firmware file the virtual board accepts (it checks only that it is Intel HEX).
  SimChip(sim::VirtualBoard& board, std::string image) : board_(board), image_(std::move(image)) {}

  void firmware_started() override {
    std::array<std::uint8_t, link::board_ids_size> ids{};
    std::int32_t count = 0;
    board_.Search_For_Boards(link::board_vendor_id, link::board_product_id, count, ids.data());
    board_.Connect(link::board_vendor_id, link::board_product_id, ids[0], handle_);
    board_.Download_Firmware(handle_, reinterpret_cast<const std::uint8_t*>(image_.c_str()));
  }

  int register_request(std::uint16_t value, std::uint16_t index, bool reading, std::uint16_t length,
                       std::uint8_t* data) override {
    return board_.Vendor_Request(handle_, Fx2Controller::register_request, value, index,
                                 reading ? 1 : 0, length, data);
  }

 private:
  sim::VirtualBoard& board_;
  std::string image_;
  std::int32_t handle_ = 0;
};

}  // namespace quelnor::usb_stack
