// The register transport: how reads and writes are packed into vendor requests, the three
// verifying writes and their boxes, and failed requests.
#include "link/register_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/fake_driver.h"
#include "support/scripted_dialogs.h"
#include "util/run_time_error.h"

namespace quelnor::link {
namespace {

using test::DriverCall;

// The transport is built with this title, and every box it shows must carry it exactly.
constexpr const char* box_title = "Quelnor Beta Version VUD1.0";
// The exact text a failed write_register_verified must show, compared character for character, so
// any change to the transport's wording must be made here too.
constexpr const char* verified_text =
    "Error:Invaid data write/readback sequence to part.check power connections: ";

class RegisterTransportTest : public ::testing::Test {
 protected:
  // The handle is set after the members are built, and each request must carry 77, so the
  // transport reads the handle from the connection when it sends rather than copying it at
  // construction.
  RegisterTransportTest() { usb.board_handle = 77; }

  test::FakeDriver driver;
  test::ScriptedDialogs dialogs;
  // Declared after driver and dialogs, and transport after this, because each member refers to
  // those above it and members are built in declaration order.
  USB_STUFF usb{driver, dialogs, "/x"};
  RegisterTransport transport{usb, dialogs, box_title};

  // Raises and returns the kind of the run-time error, or fails the test.
  static util::ErrorKind error_kind_of(const std::function<void()>& op) {
    try {
      op();
    } catch (const util::RunTimeError& e) {
      return e.kind();
    }
    // Reached only when op returned normally: the failure is recorded and a placeholder kind is
    // returned, so the caller's comparison cannot hide the missing error.
    ADD_FAILURE() << "no run-time error";
    return util::ErrorKind::invalid_operation;
  }
};

TEST_F(RegisterTransportTest, OneVendorRequestPerAccessPackedAsTheChipExpects) {
  // A write travels in the setup fields alone (index = data << 8 | register, no data
  // stage); a read names the register in the index and asks for one byte.
  struct Case {
    const char* name;
    std::function<void(RegisterTransport&)> access;
    std::int32_t index;
    std::uint8_t direction;
    std::int32_t length;
  };
  const Case cases[] = {
      {"write 0x47 to 0x80",
       [](RegisterTransport& t) { t.write_register(chip_bus_address, 0x80, 0x47); }, 0x4780, 0, 0},
      {"read 0x8F", [](RegisterTransport& t) { t.read_register(chip_bus_address, 0x8F); }, 0x008F,
       1, 1},
  };
  for (const Case& c : cases) {
    // Cleared per case so the size check counts only this case's request.
    driver.calls.clear();
    c.access(transport);
    ASSERT_EQ(driver.calls.size(), 1u) << c.name;
    const DriverCall& call = driver.calls[0];
    EXPECT_EQ(call.board_handle, 77) << c.name;
    EXPECT_EQ(call.request, 0xDE) << c.name;
    EXPECT_EQ(call.value, 13) << c.name;
    EXPECT_EQ(call.index, c.index) << c.name;
    EXPECT_EQ(call.direction, c.direction) << c.name;
    EXPECT_EQ(call.length, c.length) << c.name;
  }
}

TEST_F(RegisterTransportTest, AReadReturnsTheChipsByte) {
  for (std::uint8_t byte : {0x00, 0x02, 0x7F, 0x80, 0xFF}) {
    driver.registers[0x94] = byte;
    EXPECT_EQ(transport.read_register(chip_bus_address, 0x94), byte);
  }
}

TEST_F(RegisterTransportTest, DataIsPackedUnmaskedInThirtyTwoBits) {
  struct Case {
    std::int32_t reg;
    std::int32_t data;
    std::int32_t index;
  };
  const Case cases[] = {
      {0x80, 0xB0, 0xB080}, {0x8A, -1, -118},       {0x97, 0, 0x0097},
      {0x82, 0xFF, 0xFF82}, {0x84, 0x100, 0x10084},
  };
  for (const Case& c : cases) {
    driver.calls.clear();
    transport.write_register(chip_bus_address, c.reg, c.data);
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(driver.calls[0].index, c.index) << "data " << c.data;
  }
}

TEST_F(RegisterTransportTest, APackingOverflowIsAnErrorAndSendsNothing) {
  // 0x800000 << 8 = 0x80000000 exceeds the largest int32, so the write must fail before any
  // request is made.
  EXPECT_EQ(error_kind_of([&] { transport.write_register(chip_bus_address, 0x80, 0x800000); }),
            util::ErrorKind::overflow);
  EXPECT_TRUE(driver.calls.empty());
}

TEST_F(RegisterTransportTest, AMatchingReadBackShowsNoBox) {
  transport.write_register_verified(0x80, 0xB0);

  // A verifying write is a write followed by a one-byte read of the same register.
  ASSERT_EQ(driver.calls.size(), 2u);
  EXPECT_EQ(driver.calls[0].index, 0xB080);
  EXPECT_EQ(driver.calls[0].direction, 0);
  EXPECT_EQ(driver.calls[1].index, 0x80);
  EXPECT_EQ(driver.calls[1].direction, 1);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RegisterTransportTest, EachVerifyingWriteShowsItsOwnBoxOnceAndTheCallerGoesOn) {
  struct Case {
    const char* name;
    std::function<void(RegisterTransport&)> write;
    const char* text;
  };
  const Case cases[] = {
      {"verified", [](RegisterTransport& t) { t.write_register_verified(0x82, 0x47); },
       verified_text},
      {"checked", [](RegisterTransport& t) { t.write_register_checked(0x82, 0x47); }, "error"},
      {"compared", [](RegisterTransport& t) { t.write_and_compare(0x82, 0x47, "error:"); },
       "error:"},
  };
  for (const Case& c : cases) {
    test::FakeDriver faulty;
    test::ScriptedDialogs boxes;
    // Register 0x82 reads back 0x00 whatever is written, so each of the three writes mismatches; a
    // fresh driver and dialogs per case keep boxes and counts from carrying over.
    faulty.stuck_registers[0x82] = 0x00;
    USB_STUFF board_link{faulty, boxes, "/x"};
    RegisterTransport t{board_link, boxes, box_title};

    c.write(t);
    t.write_register_verified(0x83, 0x11);  // the caller's next step

    ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
    const util::MessageBox& box = boxes.boxes[0];
    EXPECT_EQ(box.text, c.text) << c.name;
    EXPECT_EQ(box.title, box_title) << c.name;
    EXPECT_EQ(box.buttons, util::Buttons::ok) << c.name;
    EXPECT_FALSE(box.warning_icon) << c.name;
    const auto requests = faulty.vendor_calls();
    // Two requests for the failing write and two for the next one; the third, 0x11 << 8 | 0x83 =
    // 0x1183, shows the next step was still sent after the box.
    ASSERT_EQ(requests.size(), 4u) << c.name;
    EXPECT_EQ(requests[2].index, 0x1183) << c.name;
    EXPECT_EQ(t.mismatches_shown(), 1) << c.name;
  }
}

TEST_F(RegisterTransportTest, AFailedRequestIsAnErrorNeverAStaleByte) {
  driver.registers[0x8F] = 0x05;
  // Leaves 0x05 behind, so a failed read that returned the old byte instead of raising would be
  // caught.
  ASSERT_EQ(transport.read_register(chip_bus_address, 0x8F), 0x05);  // fills the buffer
  driver.fail_requests = true;

  const std::function<void()> operations[] = {
      [&] { transport.read_register(chip_bus_address, 0x8F); },
      [&] { transport.write_register(chip_bus_address, 0x80, 0xB0); },
      [&] { transport.write_register_verified(0x80, 0xB0); },
      [&] { transport.write_and_compare(0x80, 0x20, "error:"); },
  };
  for (const auto& op : operations) {
    EXPECT_EQ(error_kind_of(op), util::ErrorKind::board_not_answering);
  }
  // The verifying writes raise board_not_answering like the plain ones instead of showing a
  // mismatch box.
  EXPECT_TRUE(dialogs.boxes.empty());  // the error goes to the caller, not a mismatch box
}

TEST_F(RegisterTransportTest, AReadThatBringsNoByteBackIsAnErrorNeverAStaleByte) {
  driver.registers[0x8F] = 0x05;
  ASSERT_EQ(transport.read_register(chip_bus_address, 0x8F), 0x05);
  // The request itself succeeds but returns no byte; this must still raise rather than return the
  // 0x05 read before.
  driver.empty_reads = true;
  EXPECT_EQ(error_kind_of([&] { transport.read_register(chip_bus_address, 0x8F); }),
            util::ErrorKind::board_not_answering);
}

TEST_F(RegisterTransportTest, TheFailureTextNamesTheRegister) {
  driver.fail_requests = true;
  try {
    transport.read_register(chip_bus_address, 0x8F);
    FAIL() << "no error";
  } catch (const util::RunTimeError& e) {
    // The register appears in hex with capital digits, as 0x8F.
    EXPECT_NE(std::string(e.what()).find("0x8F"), std::string::npos) << e.what();
  }
}

TEST_F(RegisterTransportTest, TheFailureTextCarriesTheDriversReasonWhenItHasOne) {
  // An unplugged board must be named as such; a backend without a reason (the virtual
  // board) keeps the classic window's text word for word.
  struct Case {
    bool write;
    std::string reason;
    std::string expected;
  };
  // Shared by both directions to show that the backend's reason is appended whole after the
  // register sentence.
  const std::string left =
      "Could not read from the board: the board has left the USB bus (unplugged or lost power).";
  const Case cases[] = {
      {false, "", "The board did not answer the read of register 0x8F. Check the USB connection."},
      {true, "", "The board did not answer the write of register 0x80. Check the USB connection."},
      {false, left, "The board did not answer the read of register 0x8F. " + left},
      {true, left, "The board did not answer the write of register 0x80. " + left},
  };
  driver.fail_requests = true;
  for (const Case& c : cases) {
    // Failure stays on for all cases, and only the reason the driver reports changes between them.
    driver.reason = c.reason;
    try {
      if (c.write) {
        transport.write_register(chip_bus_address, 0x80, 0x10);
      } else {
        transport.read_register(chip_bus_address, 0x8F);
      }
      ADD_FAILURE() << "no error for reason \"" << c.reason << "\"";
    } catch (const util::RunTimeError& e) {
      EXPECT_EQ(e.what(), c.expected);
    }
  }
}

}  // namespace
}  // namespace quelnor::link
