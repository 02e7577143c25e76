// The emulated board's controller refuses what an FX2-family core would and answers the
// register request only once its firmware runs; a descriptor in the loaded image decides
// the product id it comes back with.
#include "usb_stack/fx2_controller.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelnor::usb_stack {
namespace {

// Records the firmware's register requests; refuses bus addresses other than 13.
class RecordingChip final : public FirmwareChip {
 public:
  // Counts each firmware start, so a test can check that releasing the reset started the firmware
  // exactly once.
  int started = 0;
  // Each request is stored as a SetupPacket, with 0xC0 for a read and 0x40 for a write, so tests
  // can see which requests reached the chip side.
  std::vector<SetupPacket> requests;
  void firmware_started() override { ++started; }
  // Any bus address other than 13 returns -1, which the controller must turn into a stall. A read
  // of address 13 fills one byte with index XOR 0x5A and returns 1. A write returns 0.
  int register_request(std::uint16_t value, std::uint16_t index, bool reading, std::uint16_t length,
                       std::uint8_t* data) override {
    requests.push_back(
        {static_cast<std::uint8_t>(reading ? 0xC0 : 0x40), 0xDE, value, index, length});
    if (value != 13) return -1;
    if (reading) data[0] = static_cast<std::uint8_t>(index ^ 0x5A);
    return reading ? 1 : 0;
  }
};

// Builds a host-to-device vendor request. The value field carries the target address and the
// length field carries the byte count of the data stage.
SetupPacket load(std::uint16_t address, std::uint16_t length) {
  return {0x40, Fx2Controller::load_request, address, 0, length};
}

// The vendor and product ids are stored low byte first, so vendor 0x0456 becomes 0x56 followed by
// 0x04.
std::vector<std::uint8_t> device_descriptor(std::uint16_t vendor, std::uint16_t product) {
  return {0x12,
          0x01,
          0x00,
          0x02,
          0xFF,
          0xFF,
          0xFF,
          64,
          static_cast<std::uint8_t>(vendor),
          static_cast<std::uint8_t>(vendor >> 8),
          static_cast<std::uint8_t>(product),
          static_cast<std::uint8_t>(product >> 8),
          0x00,
          0x01,
          0x01,
          0x02,
          0x00,
          0x01};
}

// chip is declared before fx2 because fx2 holds it, so it must be constructed first. Each test
// gets a fresh pair, so state never crosses from one test to the next.
class Fx2ControllerTest : public ::testing::Test {
 protected:
  RecordingChip chip;
  Fx2Controller fx2{chip};

  // Returns true when the controller did not stall the load.
  bool write(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    return !fx2.control(load(address, static_cast<std::uint16_t>(bytes.size())), bytes).stall;
  }
  // Writing 0x00 to CPUCS releases the CPU from the reset it is held in at power-up.
  bool start() { return write(Fx2Controller::cpucs_address, {0x00}); }
};

TEST_F(Fx2ControllerTest, LoadRequestReachesOnlyRamAndTheResetRegister) {
  struct Case {
    std::uint16_t address;
    std::uint16_t length;
    bool taken;
  };
  // Code RAM ends at 0x4000. 0x3FF0 plus 16 bytes ends exactly there, but 0x3FF8 plus 16 runs past
  // it. The data block ends at 0xE200: 0xE000 plus 512 fits, while 0xE1FF plus 2 overflows.
  const Case cases[] = {
      {0x0000, 16, true},  {0x3FF0, 16, true}, {0x3FF8, 16, false},  // runs past code RAM
      {0xE000, 512, true}, {0xE1FF, 2, false}, {0x4000, 1, false},   // past the data block
      {0xE600, 1, true},   {0xE600, 2, false}, {0xE601, 1, false},   // CPUCS is one byte
      {0xE680, 1, false},  {0xFFFF, 1, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes(c.length, 0x01);
    // The accepts() pre-check and the actual transfer must agree on every case.
    EXPECT_EQ(fx2.accepts(load(c.address, c.length)), c.taken) << std::hex << c.address;
    EXPECT_EQ(write(c.address, bytes), c.taken) << std::hex << c.address;
  }
}

TEST_F(Fx2ControllerTest, RegisterRequestIsStalledUntilTheFirmwareRuns) {
  const SetupPacket read_status{0xC0, Fx2Controller::register_request, 13, 0x8F, 1};
  EXPECT_FALSE(fx2.accepts(read_status));
  EXPECT_TRUE(fx2.control(read_status, {}).stall);
  // While the CPU is in reset, the request must not reach the chip at all.
  EXPECT_TRUE(chip.requests.empty());

  // A two-byte image is enough to have something loaded before the release.
  ASSERT_TRUE(write(0x0000, {0x80, 0xFE}));
  ASSERT_TRUE(start());
  EXPECT_EQ(chip.started, 1);
  const ControlReply reply = fx2.control(read_status, {});
  ASSERT_FALSE(reply.stall);
  // The chip answers index 0x8F with 0x8F XOR 0x5A, which is 0xD5, passed through unchanged.
  EXPECT_EQ(reply.data, std::vector<std::uint8_t>{0x8F ^ 0x5A});

  // The chip side's refusal (another bus address) is a stall on the wire.
  EXPECT_TRUE(fx2.control({0xC0, Fx2Controller::register_request, 12, 0x8F, 1}, {}).stall);
  // Held in reset again, the firmware no longer answers.
  ASSERT_TRUE(write(Fx2Controller::cpucs_address, {0x01}));
  EXPECT_TRUE(fx2.control(read_status, {}).stall);
}

TEST_F(Fx2ControllerTest, UnknownRequestsAndDirectionsAreStalled) {
  ASSERT_TRUE(write(0x0000, {0x80, 0xFE}));
  ASSERT_TRUE(start());
  const SetupPacket refused[] = {
      {0x40, 0xA1, 0x0000, 0, 1},                         // another vendor request
      {0x41, Fx2Controller::load_request, 0x0000, 0, 1},  // to the interface
      {0x20, Fx2Controller::register_request, 13, 0, 0},  // class request
  };
  // Each packet is sent after the firmware runs, so the stall comes from the request itself and
  // not from the reset state.
  for (const SetupPacket& s : refused) EXPECT_TRUE(fx2.control(s, {}).stall);
}

TEST_F(Fx2ControllerTest, LoadedRamReadsBackAndCpucsShowsTheReset) {
  ASSERT_TRUE(write(0x1000, {1, 2, 3}));
  // A device-to-host load request at the same address reads the loaded bytes back.
  EXPECT_EQ(fx2.control({0xC0, Fx2Controller::load_request, 0x1000, 0, 3}, {}).data,
            (std::vector<std::uint8_t>{1, 2, 3}));
  const SetupPacket cpucs{0xC0, Fx2Controller::load_request, Fx2Controller::cpucs_address, 0, 1};
  // At power-up the CPU is held in reset until the host releases it.
  EXPECT_EQ(fx2.control(cpucs, {}).data, std::vector<std::uint8_t>{0x01});
  ASSERT_TRUE(start());
  EXPECT_EQ(fx2.control(cpucs, {}).data, std::vector<std::uint8_t>{0x00});
}

TEST_F(Fx2ControllerTest, FirmwareWithItsOwnDescriptorComesBackAsThatProduct) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> descriptor;
    std::optional<std::uint16_t> product;
  };
  const Case cases[] = {
      {"board descriptor", device_descriptor(0x0456, 0xB204), 0xB204},
      {"another vendor's", device_descriptor(0x1234, 0xB204), std::nullopt},
      {"no descriptor", {0x80, 0xFE}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh chip and controller are built for every case, because the fixture's pair would carry
    // the previous case's start and product over.
    RecordingChip fresh_chip;
    Fx2Controller fresh(fresh_chip);
    const auto size = static_cast<std::uint16_t>(c.descriptor.size());
    ASSERT_FALSE(fresh.control(load(0x0080, size), c.descriptor).stall) << c.what;
    // Loading the descriptor alone must not trigger re-enumeration.
    EXPECT_EQ(fresh.take_reenumeration(), std::nullopt) << c.what;  // not before the start
    ASSERT_FALSE(fresh.control(load(0xE600, 1), std::vector<std::uint8_t>{0x00}).stall);
    EXPECT_EQ(fresh.take_reenumeration(), c.product) << c.what;
    // take_reenumeration hands the product out once. A second call returns nothing.
    EXPECT_EQ(fresh.take_reenumeration(), std::nullopt) << c.what;  // taken once
    // When no product is taken, the product id stays at the power-up value.
    EXPECT_EQ(fresh.product_id(), c.product.value_or(Fx2Controller::power_up_product_id));
  }
}

TEST_F(Fx2ControllerTest, ReleasingWithNothingLoadedStartsNoReenumeration) {
  ASSERT_TRUE(start());
  EXPECT_EQ(fx2.take_reenumeration(), std::nullopt);
  EXPECT_EQ(fx2.product_id(), Fx2Controller::power_up_product_id);
}

TEST_F(Fx2ControllerTest, ShortDataStageIsRefused) {
  // A data stage of 2 bytes is shorter than the stated length of 4, so the load is stalled.
  EXPECT_TRUE(fx2.control(load(0x0000, 4), std::vector<std::uint8_t>{1, 2}).stall);
}

}  // namespace
}  // namespace quelnor::usb_stack
