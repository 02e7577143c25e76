// The real-board driver for a --board option.
#include "app/usb_board_driver.h"

#include <stdexcept>

#include "link/libusb/port_path.h"

namespace quelnor::app {
namespace {

// Set once from the command line before any board is opened.
std::optional<std::string>& named_firmware() {
  // A function-local static, so every driver made in this file reads the same value; it starts
  // empty until use_firmware_file is called.
  static std::optional<std::string> path;
  return path;
}

void keep_to_port(link::libusb::LibusbDriver& driver, const std::string& port_path) {
  // The firmware choice is handed over before the port check, so a driver for the first board on
  // the bus gets it too.
  driver.use_firmware_file(named_firmware());
  // An empty path leaves the driver unrestricted, so it takes the first board on the bus.
  if (port_path.empty()) return;
  const auto location = link::libusb::parse_port_path(port_path);
  if (!location) {
    throw std::invalid_argument("--board usb:" + port_path +
                                ": a USB port path is BUS-PORT[.PORT...], e.g. usb:1-4.2");
  }
  // Reached only with a parsed location; a malformed path has already thrown.
  driver.restrict_to(location);
}

}  // namespace

std::unique_ptr<link::libusb::LibusbDriver> usb_board_driver(const std::string& port_path) {
  auto driver = std::make_unique<link::libusb::LibusbDriver>();
  keep_to_port(*driver, port_path);
  return driver;
}

std::unique_ptr<link::libusb::LibusbDriver> usb_board_driver(const std::string& port_path,
                                                             link::libusb::UsbCalls calls) {
  auto driver = std::make_unique<link::libusb::LibusbDriver>(std::move(calls));
  keep_to_port(*driver, port_path);
  return driver;
}

void use_firmware_file(std::optional<std::string> path) {
  named_firmware() = std::move(path);
}

}  // namespace quelnor::app
