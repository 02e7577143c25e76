// quelnor-emulated-board: the evaluation board as a USB gadget, for the USB-stack tests in
// the test guest. Usage: quelnor-emulated-board --sim-image HEX [--dut EXPR] [--log FILE]
//   [--gadget DIR] [--ffs DIR] [--udc NAME]
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/virtual_board.h"
#include "usb_stack/functionfs_board.h"
#include "usb_stack/sim_chip.h"
#include "util/clock.h"

namespace {

std::string first_udc() {
  std::string name;
  if (DIR* dir = ::opendir("/sys/class/udc")) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') name = entry->d_name;
    }
    ::closedir(dir);
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quelnor;
  usb_stack::GadgetPlaces places{"/sys/kernel/config/usb_gadget/quelnor", "/dev/ffs-quelnor", ""};
  std::string image, dut = "R200k", log_path;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string key = argv[k], value = argv[k + 1];
    if (key == "--sim-image")
      image = value;
    else if (key == "--dut")
      dut = value;
    else if (key == "--log")
      log_path = value;
    else if (key == "--gadget")
      places.gadget_dir = value;
    else if (key == "--ffs")
      places.ffs_dir = value;
    else if (key == "--udc")
      places.udc = value;
    else {
      std::fprintf(stderr, "quelnor-emulated-board: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (image.empty()) {
    std::fprintf(stderr, "quelnor-emulated-board: --sim-image HEX is required\n");
    return 2;
  }
  if (places.udc.empty()) places.udc = first_udc();
  if (places.udc.empty()) {
    std::fprintf(stderr, "quelnor-emulated-board: no USB device controller (load dummy_hcd)\n");
    return 1;
  }
  std::FILE* log = log_path.empty() ? stdout : std::fopen(log_path.c_str(), "a");
  if (log == nullptr) {
    std::fprintf(stderr, "quelnor-emulated-board: cannot write %s\n", log_path.c_str());
    return 1;
  }
  util::SystemClock clock;
  sim::VirtualBoardOptions options;
  // The chip at its own pace on the real clock; the USB stack adds the request time.
  options.real_time = true;
  options.request_latency_s = 0.0;
  options.adc_noise_lsb_rms = 3.0;
  sim::VirtualBoard board(clock, options);
  try {
    board.set_dut(dut);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quelnor-emulated-board: --dut %s: %s\n", dut.c_str(), e.what());
    return 2;
  }
  usb_stack::SimChip chip(board, image);
  usb_stack::Fx2Controller controller(chip);
  const std::string problem = usb_stack::serve_board(places, controller, log);
  std::fprintf(stderr, "quelnor-emulated-board: %s\n", problem.c_str());
  return 1;
}
