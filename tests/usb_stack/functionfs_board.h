// The emulated board on the machine's USB gadget side: a configfs gadget with one
// FunctionFS function whose control requests the FX2 controller model answers, and the
// leave-and-return on the bus when the loaded firmware starts.
#pragma once

#include <cstdio>
#include <string>

#include "usb_stack/fx2_controller.h"

namespace quelnor::usb_stack {

struct GadgetPlaces {
  std::string gadget_dir;  // e.g. /sys/kernel/config/usb_gadget/quelnor
  std::string ffs_dir;     // where the FunctionFS instance is mounted
  std::string udc;         // the device controller to bind to, e.g. dummy_udc.0
};

// Creates what is missing of the gadget, binds it with the power-up product id and serves
// control requests until the process is stopped. Each request is logged to `log` as one
// line. Returns only on a failure, with a reason.
std::string serve_board(const GadgetPlaces& places, Fx2Controller& controller, std::FILE* log);

}  // namespace quelnor::usb_stack
