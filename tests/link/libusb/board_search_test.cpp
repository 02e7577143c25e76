// Several boards on the fake bus: listing them by port path, picking one by its port, and
// finding a board again after its firmware load when it comes back with another product id.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "board_steps.h"
#include "fake_usb.h"
#include "link/libusb/libusb_driver.h"
#include "link/libusb/port_path.h"

namespace quelnor::link::libusb {
namespace {

using test::connect_first_board;
using test::FakeDevice;
using test::FakeUsb;
using test::ScriptedAnswer;
using test::small_image;

// Sends one vendor request through the handle. The return is 0 when it reached a device and
// negative otherwise, and usb.transfers records which FakeDevice got it, so tests use this to see
// whether a handle still works and where it points.
std::int16_t write_register(LibusbDriver& driver, std::int32_t handle) {
  std::uint8_t unused = 0;
  return driver.Vendor_Request(handle, 0xDE, 13, 0x4780, 0, 0, &unused);
}

class ImageFile {
 public:
  // The name carries the process id so test processes running at once do not overwrite one
  // another's image.
  ImageFile()
      : path_(std::filesystem::temp_directory_path() /
              ("quelnor_board_search_" + std::to_string(::getpid()) + ".hex")) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any test reads it.
    std::ofstream(path_, std::ios::binary) << small_image;
  }
  ~ImageFile() { std::filesystem::remove(path_); }
  // The returned pointer points into text_, so it stays valid only until the next call or until
  // the ImageFile is destroyed; text_ is mutable so this const accessor can refresh it.
  const std::uint8_t* path() const {
    text_ = path_.string();
    return reinterpret_cast<const std::uint8_t*>(text_.c_str());
  }

 private:
  std::filesystem::path path_;
  mutable std::string text_;
};

TEST(BoardSearch, FirmwareLoadFindsTheBoardAgainWhateverItsProductId) {
  struct Case {
    const char* name;
    bool gap;  // the board leaves the bus for a while before it comes back
    std::uint8_t new_address;
  };
  for (const Case c : {Case{"new address after a gap", true, 9},
                       Case{"same address, no gap, new product id", false, 5}}) {
    SCOPED_TRACE(c.name);
    FakeUsb usb;
    FakeDevice& before = usb.add_device(1, {4, 2}, 5);
    usb.add_device(1, {4, 3}, 6);  // another board elsewhere is not mistaken for it
    FakeDevice* after = nullptr;
    // The first three transfers take default answers, and the fourth reports an io status.
    // Download_Firmware must still return 0, so that failure must not end the load.
    usb.answers = {{}, {}, {}, ScriptedAnswer{UsbStatus::io, 0, {}}};
    // on_sleep gets a running count of the driver's sleeps. The board leaves on the first sleep.
    // It reappears on the same port path {4, 2} with product id 0xB204, either on the third sleep
    // at address 9 or at once at the same address 5. The driver can therefore find it again only
    // by vendor and port path.
    usb.on_sleep = [&](unsigned sleep_number) {
      if (sleep_number == 1) before.present = false;
      if (sleep_number == (c.gap ? 3u : 1u)) {
        after = &usb.add_device(1, {4, 2}, c.new_address, 0x0456, 0xB204);
      }
    };
    ImageFile image;
    LibusbDriver driver(usb.calls());
    const std::int32_t handle = connect_first_board(driver);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(driver.Download_Firmware(handle, image.path()), 0) << driver.last_error();
    // Still null would mean the driver stopped waiting before the board came back.
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(write_register(driver, handle), 0) << driver.last_error();
    EXPECT_EQ(usb.transfers.back().device, after) << "the handle follows the reopened board";
    // Exactly one open handle and one claimed interface: the handle to the vanished device must be
    // released when the reopened board takes its place.
    EXPECT_EQ(usb.open_handles(), 1);
    EXPECT_EQ(usb.claimed_interfaces(), 1);
  }
}

TEST(BoardSearch, ADeviceOfAnotherVendorInTheSameSocketIsNotTakenForTheBoard) {
  FakeUsb usb;
  FakeDevice& before = usb.add_device(1, {4, 2}, 5);
  usb.answers = {{}, {}, {}, ScriptedAnswer{UsbStatus::io, 0, {}}};
  usb.on_sleep = [&](unsigned sleep_number) {
    if (sleep_number == 1) before.present = false;
    // Same socket and a product id the driver loads, but vendor 0x1234, so the search after the
    // load must refuse it.
    if (sleep_number == 3) usb.add_device(1, {4, 2}, 9, 0x1234, 0xB203);
  };
  ImageFile image;
  LibusbDriver driver(usb.calls());
  const std::int32_t handle = connect_first_board(driver);
  EXPECT_LT(driver.Download_Firmware(handle, image.path()), 0);
  EXPECT_NE(driver.last_error().find("not found on the USB bus again"), std::string::npos)
      << driver.last_error();
  // After the failed load, the handle must no longer reach any device.
  EXPECT_LT(write_register(driver, handle), 0);
}

TEST(BoardSearch, ListsEveryBoardOfTheVendorInBusOrderWithItsProductId) {
  FakeUsb usb;
  // Bus 2 is added first, yet the board on bus 1 must be listed first, so the listing is ordered
  // by location, not by the fake bus's order. The board added without ids gets 0xB203, as
  // boards[0] shows.
  usb.add_device(2, {1}, 3, 0x0456, 0xB204);
  usb.add_device(1, {4, 2}, 5);
  usb.add_device(1, {3}, 7, 0x046d, 0xC52B);  // a mouse
  LibusbDriver driver(usb.calls());
  std::vector<LibusbDriver::ListedBoard> boards;
  ASSERT_TRUE(driver.list_boards(boards)) << driver.last_error();
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(port_path_text(boards[0].location), "1-4.2");
  EXPECT_EQ(boards[0].product_id, 0xB203);
  EXPECT_EQ(port_path_text(boards[1].location), "2-1");
  EXPECT_EQ(boards[1].product_id, 0xB204);
  // Every device reference taken while listing must be released again.
  EXPECT_EQ(usb.held_references(), 0);

  // A listing failure returns false and leaves a message in last_error.
  usb.list_status = UsbStatus::access;
  EXPECT_FALSE(driver.list_boards(boards));
  EXPECT_FALSE(driver.last_error().empty());
}

TEST(BoardSearch, ARestrictedSearchFindsOnlyTheBoardInThatSocket) {
  FakeUsb usb;
  usb.add_device(1, {4, 2}, 5);
  FakeDevice& wanted = usb.add_device(1, {4, 3}, 6);
  LibusbDriver driver(usb.calls());
  driver.restrict_to(parse_port_path("1-4.3"));
  std::array<std::uint8_t, 128> ids{};
  std::int32_t count = 0;
  // Two boards share the vendor and product id, but only the one at 1-4.3 is counted.
  EXPECT_EQ(driver.Search_For_Boards(0x0456, 0xB203, count, ids.data()), 1);
  std::int32_t handle = 0;
  ASSERT_EQ(driver.Connect(0x0456, 0xB203, ids[0], handle), 0);
  EXPECT_EQ(write_register(driver, handle), 0);
  EXPECT_EQ(usb.transfers.back().device, &wanted);

  // With no board at the restricted port, the search returns a negative value, sets count to 0 and
  // names the port in the message.
  driver.restrict_to(parse_port_path("1-9"));
  EXPECT_LT(driver.Search_For_Boards(0x0456, 0xB203, count, ids.data()), 0);
  EXPECT_EQ(count, 0);
  EXPECT_NE(driver.last_error().find("is at USB port 1-9"), std::string::npos)
      << driver.last_error();
}

TEST(BoardSearch, ABoardWhoseFirmwareRunsIsFoundAndNotLoadedAgain) {
  // The next program after a firmware load meets the board with the loaded id; it must
  // find it without a replug and use it without stopping its controller.
  struct Case {
    const char* name;
    std::uint16_t product_id;
    bool found;
    bool loads;  // the firmware download sends requests
  };
  const Case cases[] = {
      {"at power-up", 0xB203, true, true},
      {"firmware running", 0xB204, true, false},
      {"another product of the vendor", 0xB205, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUsb usb;
    FakeDevice& board = usb.add_device(1, {4, 2}, 5, 0x0456, c.product_id);
    // A board that loads leaves and comes back loaded, as the controller does.
    usb.answers = {{}, {}, {}, ScriptedAnswer{UsbStatus::io, 0, {}}};
    // A board that loads disappears on the first sleep and returns at address 9 with 0xB204. With
    // 0xB204 from the start, the load sends nothing, so no sleep comes.
    usb.on_sleep = [&](unsigned sleep_number) {
      if (sleep_number == 1) {
        board.present = false;
        usb.add_device(1, {4, 2}, 9, 0x0456, 0xB204);
      }
    };
    ImageFile image;
    LibusbDriver driver(usb.calls());
    const std::int32_t handle = connect_first_board(driver);
    // A product id of the vendor that is neither 0xB203 nor 0xB204 gets no handle, and the message
    // says what was found.
    if (!c.found) {
      EXPECT_LE(handle, 0);
      EXPECT_NE(driver.last_error().find("was found"), std::string::npos) << driver.last_error();
      continue;
    }
    ASSERT_GT(handle, 0) << driver.last_error();
    EXPECT_EQ(driver.Download_Firmware(handle, image.path()), 0) << driver.last_error();
    // Requests go out only for a board still at its power-up id; a board already at 0xB204 is used
    // as it is.
    EXPECT_EQ(!usb.transfers.empty(), c.loads);
    EXPECT_EQ(write_register(driver, handle), 0) << driver.last_error();
  }
}

TEST(PortPath, TextRoundTripsAndMalformedPathsAreRefused) {
  // A path is a bus number, a dash and dot-separated port numbers. Bus 0 and up to seven ports are
  // accepted, and each path must print back exactly as typed.
  for (const char* good : {"1-4", "1-4.2", "0-1", "255-1.2.3.4.5.6.7"}) {
    const auto location = parse_port_path(good);
    ASSERT_TRUE(location) << good;
    EXPECT_EQ(port_path_text(*location), good);
  }
  // Refused: port 0 or above 255, eight ports, empty parts, doubled separators, trailing
  // characters and a leading space.
  for (const char* bad : {"", "1", "1-", "-4", "1-4.", "1-.4", "1-0", "1-256", "x-1", "1-4a",
                          "1-1.2.3.4.5.6.7.8", "1--4", " 1-4"}) {
    EXPECT_FALSE(parse_port_path(bad)) << bad;
  }
}

}  // namespace
}  // namespace quelnor::link::libusb
