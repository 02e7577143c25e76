// The FunctionFS side of the emulated board.
#include "usb_stack/functionfs_board.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace quelnor::usb_stack {

namespace {

// One vendor-specific interface without endpoints: the board is driven by control requests
// only, and a program claims interface 0 before sending them. ALL_CTRL_RECIP passes the
// device-recipient vendor requests to this function; CONFIG0_SETUP does so even before the
// host has chosen a configuration, as the controller's core answers them at any time.
struct __attribute__((packed)) Descriptors {
  usb_functionfs_descs_head_v2 header;
  // One interface descriptor per speed, full speed first and high speed second, as the HAS_FS_DESC
  // and HAS_HS_DESC flags announce; both counts must match the descriptors that follow, or
  // FunctionFS rejects the whole block.
  __le32 fs_count;
  __le32 hs_count;
  usb_interface_descriptor fs_interface;
  usb_interface_descriptor hs_interface;
};

// One language, US English, holding one string; sizeof includes the terminating NUL, so the name
// goes out NUL-terminated. iInterface 1 in the interface descriptor refers to this string.
struct __attribute__((packed)) Strings {
  usb_functionfs_strings_head header;
  __le16 language;
  char name[sizeof "Quelnor board"];
};

// The same descriptor serves both speeds. With no endpoints, every transfer goes over ep0 as a
// control request.
usb_interface_descriptor vendor_interface() {
  usb_interface_descriptor d{};
  d.bLength = USB_DT_INTERFACE_SIZE;
  d.bDescriptorType = USB_DT_INTERFACE;
  d.bInterfaceNumber = 0;
  d.bNumEndpoints = 0;
  d.bInterfaceClass = USB_CLASS_VENDOR_SPEC;
  d.iInterface = 1;
  return d;
}

// The explicit flush makes the write happen here, so a value the kernel rejects shows in the
// returned state instead of being lost when the stream closes.
bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// Masks to 16 bits and formats with the 0x prefix, for example 0x0456 for vendor_id. Eight bytes
// hold the prefix, four digits and the NUL.
std::string hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", v & 0xFFFFu);
  return text;
}

// The mkdir results are ignored, so folders left by an earlier run are reused. The link and the
// mount are skipped when they already exist, so a repeat call only rewrites the attributes. An
// empty string means success.
std::string make_gadget(const GadgetPlaces& p) {
  const std::string& g = p.gadget_dir;
  ::mkdir(g.c_str(), 0755);
  ::mkdir((g + "/strings/0x409").c_str(), 0755);
  ::mkdir((g + "/configs/c.1").c_str(), 0755);
  ::mkdir((g + "/configs/c.1/strings/0x409").c_str(), 0755);
  ::mkdir((g + "/functions/ffs.board").c_str(), 0755);
  const bool written = write_text(g + "/idVendor", hex4(Fx2Controller::vendor_id)) &&
                       write_text(g + "/bcdUSB", "0x0200") &&
                       write_text(g + "/strings/0x409/manufacturer", "quelnor-eval tests") &&
                       write_text(g + "/strings/0x409/product", "Emulated evaluation board") &&
                       write_text(g + "/configs/c.1/strings/0x409/configuration", "board") &&
                       write_text(g + "/configs/c.1/MaxPower", "100");
  if (!written) return "cannot write the gadget's attributes under " + g;
  const std::string link = g + "/configs/c.1/ffs.board";
  struct stat st {};
  // lstat failing means the link is missing; only then is it created.
  if (::lstat(link.c_str(), &st) != 0 &&
      ::symlink((g + "/functions/ffs.board").c_str(), link.c_str()) != 0) {
    return "cannot add the function to the configuration: " + std::string(std::strerror(errno));
  }
  ::mkdir(p.ffs_dir.c_str(), 0755);
  // An existing ep0 means FunctionFS is already mounted there.
  if (::access((p.ffs_dir + "/ep0").c_str(), F_OK) != 0 &&
      ::mount("board", p.ffs_dir.c_str(), "functionfs", 0, nullptr) != 0) {
    return "cannot mount FunctionFS on " + p.ffs_dir + ": " + std::strerror(errno);
  }
  return {};
}

std::string bind_as(const GadgetPlaces& p, std::uint16_t product_id) {
  // The unbind result is ignored. The product id is set before binding, so the host enumerates
  // with the new id.
  write_text(p.gadget_dir + "/UDC", "\n");  // may already be unbound
  if (!write_text(p.gadget_dir + "/idProduct", hex4(product_id))) return "cannot set idProduct";
  if (!write_text(p.gadget_dir + "/UDC", p.udc)) return "cannot bind the gadget to " + p.udc;
  return {};
}

// Milliseconds since start, used as the timestamp at the head of each log line.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

std::string serve_board(const GadgetPlaces& places, Fx2Controller& controller, std::FILE* log) {
  if (std::string problem = make_gadget(places); !problem.empty()) return problem;
  const std::string ep0_path = places.ffs_dir + "/ep0";
  const int ep0 = ::open(ep0_path.c_str(), O_RDWR);
  if (ep0 < 0) return "cannot open " + ep0_path + ": " + std::strerror(errno);

  // FunctionFS takes the descriptors first and then the strings, both before the gadget is bound
  // to the controller. A short write is treated as a refusal.
  Descriptors d{};
  d.header.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  d.header.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC |
                           FUNCTIONFS_ALL_CTRL_RECIP | FUNCTIONFS_CONFIG0_SETUP);
  d.header.length = htole32(sizeof d);
  d.fs_count = htole32(1);
  d.hs_count = htole32(1);
  d.fs_interface = vendor_interface();
  d.hs_interface = vendor_interface();
  Strings s{};
  s.header.magic = htole32(FUNCTIONFS_STRINGS_MAGIC);
  s.header.length = htole32(sizeof s);
  s.header.str_count = htole32(1);
  s.header.lang_count = htole32(1);
  s.language = htole16(0x0409);
  std::memcpy(s.name, "Quelnor board", sizeof s.name);
  if (::write(ep0, &d, sizeof d) != static_cast<ssize_t>(sizeof d) ||
      ::write(ep0, &s, sizeof s) != static_cast<ssize_t>(sizeof s)) {
    return "FunctionFS refused the descriptors: " + std::string(std::strerror(errno));
  }
  if (std::string problem = bind_as(places, controller.product_id()); !problem.empty()) {
    return problem;
  }
  // The clock starts after the first bind, so the first log line reads 0.0.
  const auto start = std::chrono::steady_clock::now();
  std::fprintf(log, "%.1f bound %04x\n", ms_since(start), controller.product_id());
  std::fflush(log);

  std::vector<std::uint8_t> data(4096);
  for (;;) {
    usb_functionfs_event events[4];
    // Up to four events per read; only whole events are handled.
    const ssize_t got = ::read(ep0, events, sizeof events);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return "reading FunctionFS events failed: " + std::string(std::strerror(errno));
    }
    for (ssize_t n = 0; n < got / static_cast<ssize_t>(sizeof events[0]); ++n) {
      // Other events, such as bind, enable and suspend, need no answer here.
      if (events[n].type != FUNCTIONFS_SETUP) continue;
      const usb_ctrlrequest& c = events[n].u.setup;
      SetupPacket setup{c.bRequestType, c.bRequest, le16toh(c.wValue), le16toh(c.wIndex),
                        le16toh(c.wLength)};
      bool stalled = false;
      // An IN request carries no OUT data, so the controller gets an empty span, and the reply
      // becomes the data stage.
      if (setup.request_type & USB_DIR_IN) {
        const ControlReply reply = controller.control(setup, {});
        // Stalling an IN request: the opposite direction's zero-length operation.
        if (reply.stall) {
          stalled = true;
          (void)!::read(ep0, nullptr, 0);
        } else {
          (void)!::write(ep0, reply.data.data(), reply.data.size());
        }
      } else if (setup.length == 0) {
        // A request without a data stage: a zero-length read completes its status stage, and a
        // zero-length write in the wrong direction stalls it.
        const ControlReply reply = controller.control(setup, {});
        stalled = reply.stall;
        if (stalled) {
          (void)!::write(ep0, nullptr, 0);
        } else {
          (void)!::read(ep0, data.data(), 0);
        }
      } else if (!controller.accepts(setup)) {
        // Refused before the data stage is read, so a refused request's bytes never reach the
        // controller.
        stalled = true;
        (void)!::write(ep0, nullptr, 0);
      } else {
        // A failed read is passed on as an empty span rather than a negative size.
        const ssize_t moved = ::read(ep0, data.data(), setup.length);
        const std::span<const std::uint8_t> bytes(data.data(), moved < 0 ? 0 : moved);
        stalled = controller.control(setup, bytes).stall;
      }
      std::fprintf(log, "%.1f %02x %02x %04x %04x %u %s\n", ms_since(start), setup.request_type,
                   setup.request, setup.value, setup.index, setup.length, stalled ? "stall" : "ok");
      std::fflush(log);
      // The value is handed out only once. Rebinding under the new product id makes the board
      // leave the bus and return as the firmware's own device, and a failed rebind ends serving.
      if (const auto product = controller.take_reenumeration()) {
        // The started firmware lets the status stage finish, then disconnects and
        // enumerates as its own device.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::string problem = bind_as(places, *product); !problem.empty()) return problem;
        std::fprintf(log, "%.1f bound %04x\n", ms_since(start), *product);
        std::fflush(log);
      }
    }
  }
}

}  // namespace quelnor::usb_stack
