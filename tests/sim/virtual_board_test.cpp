// The virtual board seen through the driver-library seam: boards found and connected, the
// firmware download, request packing and the register file.
#include "sim/virtual_board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sim/board_fixture.h"

namespace quelnor::sim::testing {
namespace {

// Passes the path's bytes as the NUL-terminated buffer the driver call takes; the tests read 0 as
// a loaded image and a negative status as a refusal.
std::int16_t download(VirtualBoard& board, std::int32_t handle, const std::string& path) {
  return board.Download_Firmware(handle, reinterpret_cast<const std::uint8_t*>(path.c_str()));
}

// With two boards attached the search reports ids 1 and 2 in that order, and connecting to each
// gives two distinct non-zero handles. Firmware sent to the first handle must not open requests on
// the second.
TEST(VirtualBoardConnection, SearchReportsEveryAttachedBoardFirstIdFirst) {
  util::VirtualClock clock;
  VirtualBoardOptions options;
  options.boards_attached = 2;
  VirtualBoard board(clock, options);
  std::int32_t count = 0;
  // Zero-filled so that ids[2] still reading 0 shows the search wrote only as many ids as it
  // counted.
  std::uint8_t ids[128] = {};
  board.Search_For_Boards(0x0456, 0xB203, count, ids);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], 0);

  std::int32_t first = 0;
  std::int32_t second = 0;
  board.Connect(0x0456, 0xB203, ids[0], first);
  board.Connect(0x0456, 0xB203, ids[1], second);
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
  // Each board has its own firmware state.
  EXPECT_EQ(download(board, first, firmware_image_path()), 0);
  std::uint8_t byte = 0;
  // A one-byte read request: request code 0xDE, bus address 13 in value, register 0x8F in index,
  // direction 1 for a read.
  EXPECT_GE(board.Vendor_Request(first, 0xDE, 13, 0x8F, 1, 1, &byte), 0);
  EXPECT_LT(board.Vendor_Request(second, 0xDE, 13, 0x8F, 1, 1, &byte), 0);
}

TEST(VirtualBoardConnection, OtherDeviceOrUnknownIdGivesNoUsableHandle) {
  util::VirtualClock clock;
  VirtualBoard board(clock);
  // Starts at 5 so that reading 0 afterwards proves the search overwrote the count for the other
  // vendor id.
  std::int32_t count = 5;
  std::uint8_t ids[128] = {};
  board.Search_For_Boards(0x0457, 0xB203, count, ids);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids[0], 0);

  struct Case {
    std::int32_t vendor;
    std::int32_t product;
    std::uint8_t id;
  };
  // Each case changes one thing from a connectable board: id 0, id 2 with the default options,
  // another product id, another vendor id.
  for (const Case c : {Case{0x0456, 0xB203, 0}, Case{0x0456, 0xB203, 2}, Case{0x0456, 0xB204, 1},
                       Case{0x1234, 0xB203, 1}}) {
    // Preset to 77 so a 0 afterwards shows Connect wrote it; the download on that handle must then
    // fail too.
    std::int32_t handle = 77;
    board.Connect(c.vendor, c.product, c.id, handle);
    EXPECT_EQ(handle, 0) << "id " << int{c.id};
    EXPECT_LT(download(board, handle, firmware_image_path()), 0);
  }
}

class FirmwareDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the run's random seed and the test's name, so each test writes into a folder
    // of its own.
    folder =
        std::filesystem::temp_directory_path() /
        ("quelnor_sim_fw_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    std::int32_t count = 0;
    std::uint8_t ids[128] = {};
    board.Search_For_Boards(0x0456, 0xB203, count, ids);
    // Connects to the first board found but loads no firmware, so requests fail until a test
    // downloads an image.
    board.Connect(0x0456, 0xB203, ids[0], handle);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string write_file(const std::string& name, const std::string& content) {
    const std::filesystem::path path = folder / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Probes the board with the same one-byte read used elsewhere; success is taken to mean firmware
  // is loaded.
  bool requests_work() {
    std::uint8_t byte = 0;
    return board.Vendor_Request(handle, 0xDE, 13, 0x8F, 1, 1, &byte) >= 0;
  }

  util::VirtualClock clock;
  VirtualBoard board{clock};
  std::int32_t handle = 0;
  std::filesystem::path folder;
};

TEST_F(FirmwareDownload, ShippedImageLoadsAndOpensTheRequests) {
  EXPECT_FALSE(requests_work());
  EXPECT_EQ(download(board, handle, firmware_image_path()), 0);
  EXPECT_TRUE(requests_work());
}

TEST_F(FirmwareDownload, RefusedImagesLeaveTheBoardClosed) {
  struct Case {
    const char* what;
    std::string path;
  };
  // Each path is either not a readable file or a file whose content the loader must refuse.
  const std::vector<Case> cases = {
      {"missing file", (folder / "absent.hex").string()},
      {"empty path", ""},
      {"a folder", folder.string()},
      {"empty file", write_file("empty.hex", "")},
      {"bad checksum", write_file("sum.hex", ":0200000080FE81\n:00000001FF\n")},
      {"no end record", write_file("noend.hex", ":0200000080FE80\n")},
      {"not hex at all", write_file("text.hex", "firmware\n")},
  };
  for (const Case& c : cases) {
    EXPECT_LT(download(board, handle, c.path), 0) << c.what;
    EXPECT_FALSE(requests_work()) << c.what;
  }
}

// A refused download after a good one closes the board again, and a later good download reopens
// it.
TEST_F(FirmwareDownload, FailedDownloadAfterAGoodOneClosesTheBoardAgain) {
  ASSERT_EQ(download(board, handle, firmware_image_path()), 0);
  EXPECT_LT(download(board, handle, (folder / "absent.hex").string()), 0);
  EXPECT_FALSE(requests_work());
  EXPECT_EQ(download(board, handle, firmware_image_path()), 0);
  EXPECT_TRUE(requests_work());
}

TEST_F(FirmwareDownload, PathWithoutTerminatorIsRefusedWithoutReadingPastTheBuffer) {
  // 513 bytes with no NUL: a refusal here shows the path is not scanned until a NUL turns up. The
  // null pointer is refused as well.
  std::vector<std::uint8_t> buffer(513, 'a');  // the caller's buffer, no NUL anywhere
  EXPECT_LT(board.Download_Firmware(handle, buffer.data()), 0);
  EXPECT_LT(board.Download_Firmware(handle, nullptr), 0);
}

// Lower-case hex digits and CR LF line ends must load like the shipped image does.
TEST_F(FirmwareDownload, ImageWithCrLfLineEndsAndLowerCaseDigitsLoads) {
  const std::string path =
      write_file("crlf.hex", ":020000040000fa\r\n:0200000080fe80\r\n:00000001ff\r\n");
  EXPECT_EQ(download(board, handle, path), 0);
}

using VirtualBoardRequests = BoardFixture;

TEST_F(VirtualBoardRequests, MalformedRequestsFailAndLeaveTheBufferAlone) {
  struct Case {
    const char* what;
    std::uint8_t request;
    std::int32_t value;
    std::int32_t index;
    std::uint8_t direction;
    std::int32_t length;
  };
  // Each case changes one field of an otherwise valid request. A write carries the register in the
  // low byte of index and the data in the high byte, so index bits above 15 or a negative index
  // are malformed.
  const Case cases[] = {
      {"other request code", 0xDD, 13, 0x8F, 1, 1},
      {"other bus address", 0xDE, 12, 0x8F, 1, 1},
      {"bus address in a wider value", 0xDE, 13 + 256, 0x8F, 1, 1},
      {"read of a register above 255", 0xDE, 13, 0x18F, 1, 1},
      {"read of a negative register", 0xDE, 13, -1, 1, 1},
      {"read of no bytes", 0xDE, 13, 0x8F, 1, 0},
      {"write with bits above 15", 0xDE, 13, 0x10080, 0, 0},
      {"write with a negative index", 0xDE, 13, -118, 0, 0},
      {"negative length", 0xDE, 13, 0xB080, 0, -1},
      {"unknown direction", 0xDE, 13, 0x8F, 2, 1},
  };
  write(0x8B, 0x0F);
  for (const Case& c : cases) {
    // Preset to 0xEE so a failing read that still wrote into the buffer would be caught.
    std::uint8_t buffer[2] = {0xEE, 0xEE};
    EXPECT_LT(
        board.Vendor_Request(handle, c.request, c.value, c.index, c.direction, c.length, buffer), 0)
        << c.what;
    EXPECT_EQ(buffer[0], 0xEE) << c.what;
  }
  // None of them reached the chip.
  EXPECT_EQ(read(0x8B), 0x0F);
  std::uint8_t byte = 0;
  // Neither handle + 1 nor 0 came from Connect, so both must be refused.
  EXPECT_LT(board.Vendor_Request(handle + 1, 0xDE, 13, 0x8F, 1, 1, &byte), 0);
  EXPECT_LT(board.Vendor_Request(0, 0xDE, 13, 0x8F, 1, 1, &byte), 0);
}

TEST_F(VirtualBoardRequests, WriteCarriesDataInTheHighByteOfTheIndex) {
  std::uint8_t unused = 0;
  // Index 0x4780 writes 0x47 into register 0x80; a write has direction 0 and length 0, and the
  // buffer may be null.
  EXPECT_GE(board.Vendor_Request(handle, 0xDE, 13, 0x4780, 0, 0, &unused), 0);
  EXPECT_EQ(read(0x80), 0x47);
  EXPECT_GE(board.Vendor_Request(handle, 0xDE, 13, 0x2C89, 0, 0, nullptr), 0);
  EXPECT_EQ(read(0x89), 0x2C);
}

TEST_F(VirtualBoardRequests, EveryWritableRegisterReadsBackTheByteLastWritten) {
  // Registers 0x80 to 0x8B are writable; the values cover all-zero, all-one and alternating bit
  // patterns.
  for (int reg = 0x80; reg <= 0x8B; ++reg) {
    for (int value : {0x00, 0x5A, 0xA5, 0xB0, 0x27, 0xFF}) {
      write(reg, value);
      EXPECT_EQ(read(reg), value) << std::hex << "register 0x" << reg << " value 0x" << value;
    }
  }
}

TEST_F(VirtualBoardRequests, ReadOnlyRegistersIgnoreWrites) {
  // Measures first so the data registers hold a point; writing the complement into the status and
  // data registers must change neither their reads nor the data read afterwards.
  const DataPoint before = measure();
  for (int reg : {0x8F, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97}) {
    const int value = read(reg);
    write(reg, value ^ 0xFF);
    EXPECT_EQ(read(reg), value) << std::hex << "register 0x" << reg;
  }
  const DataPoint after = read_data();
  EXPECT_EQ(after.real, before.real);
  EXPECT_EQ(after.imaginary, before.imaginary);
}

TEST_F(VirtualBoardRequests, EveryRequestAdvancesTheVirtualClockByTheLatency) {
  const double before = clock.elapsed();
  read(0x8F);
  write(0x8B, 1);
  std::uint8_t byte = 0;
  // Request code 0x00 fails, yet it still costs the same 1 ms latency, so three requests add 3 ms.
  board.Vendor_Request(handle, 0x00, 13, 0x8F, 1, 1, &byte);  // a failing one too
  EXPECT_NEAR(clock.elapsed() - before, 3 * 0.001, 1e-5);     // clock reads add microseconds
}

TEST_F(VirtualBoardRequests, MalformedCircuitKeepsThePreviousOne) {
  EXPECT_EQ(board.dut(), "R200k");
  // The trailing '+' makes the expression malformed; the throw leaves R200k in place.
  EXPECT_THROW(board.set_dut("R1k+"), std::invalid_argument);
  EXPECT_EQ(board.dut(), "R200k");
  board.set_dut("R100k");
  EXPECT_EQ(board.dut(), "R100k");
}

TEST_F(VirtualBoardRequests, SettingsByNameReachTheChipAndARefusalKeepsThem) {
  // Baseline at the default 16 MHz external clock (last argument true selects it) with the 100
  // kOhm feedback resistor.
  start_sweep(0x0F5C28, 0, 1, 15, 0x01, true);
  const DataPoint at_16mhz = wait_and_read_point();
  board.set_setting("mclk_external", "8000000");
  EXPECT_EQ(board.external_clock(), 8e6);
  board.set_setting("feedback_resistance", "50000");
  EXPECT_EQ(board.feedback_resistance(), 50e3);
  // Half the clock halves the synthesised frequency; half the resistor halves the signal.
  start_sweep(0x0F5C28, 0, 1, 15, 0x01, true);
  EXPECT_NEAR(wait_and_read_point().magnitude() / at_16mhz.magnitude(), 0.5, 0.005);
  // A 5 kHz clock, an unknown name, gain 6 and drift -5.5 are all refused, and the settings list
  // below shows none of them took effect.
  EXPECT_THROW(board.set_setting("mclk_external", "5000"), std::invalid_argument);
  EXPECT_THROW(board.set_setting("clock", "1e6"), std::invalid_argument);
  board.set_setting("dc_level_x5", "-300");
  board.set_setting("dc_drift_per_c", "-1.5");
  board.set_setting("pga_x5_gain", "5.1");
  EXPECT_EQ(board.dc_drift(), -1.5);
  EXPECT_EQ(board.pga_x5_gain(), 5.1);
  EXPECT_THROW(board.set_setting("pga_x5_gain", "6"), std::invalid_argument);
  EXPECT_THROW(board.set_dc_drift(-5.5), std::invalid_argument);
  // The settings come back as name-value strings in a fixed order, with the values last accepted.
  EXPECT_EQ(board.settings(),
            (std::vector<std::string>{"feedback_resistance 50000", "dc_level_x1 -410",
                                      "dc_level_x5 -300", "dc_drift_per_c -1.5", "pga_x5_gain 5.1",
                                      "mclk_external 8000000"}));
}

TEST(VirtualBoardOptions, SettingsComeFromTheOptionsAndBadOnesAreRefused) {
  util::VirtualClock clock;
  VirtualBoardOptions options;
  // The defaults when no option is changed.
  EXPECT_EQ(VirtualBoard(clock, options).settings(),
            (std::vector<std::string>{"feedback_resistance 100000", "dc_level_x1 -410",
                                      "dc_level_x5 -402", "dc_drift_per_c 0.1", "pga_x5_gain 4.97",
                                      "mclk_external 16000000"}));
  options.dc_level_x1_counts = 0.0;
  options.dc_level_x5_counts = 12.0;
  options.dc_drift_counts_per_c = -0.5;
  options.pga_x5_gain = 5.0;
  options.external_clock_hz = 1e6;
  const VirtualBoard board(clock, options);
  EXPECT_EQ(board.dc_level(1), 0.0);
  EXPECT_EQ(board.dc_level(5), 12.0);
  EXPECT_EQ(board.dc_drift(), -0.5);
  EXPECT_EQ(board.pga_x5_gain(), 5.0);
  EXPECT_EQ(board.external_clock(), 1e6);
  for (const auto& refused : std::vector<std::function<void(VirtualBoardOptions&)>>{
           [](VirtualBoardOptions& o) { o.external_clock_hz = 1e3; },
           [](VirtualBoardOptions& o) { o.dc_drift_counts_per_c = 7.0; },
           [](VirtualBoardOptions& o) { o.pga_x5_gain = 4.0; },
       }) {
    // Copies the valid options and changes one field, so each throw comes from that field alone: a
    // 1 kHz clock, drift 7 or gain 4.
    VirtualBoardOptions bad = options;
    refused(bad);
    EXPECT_THROW(VirtualBoard(clock, bad), std::invalid_argument);
  }
}

}  // namespace
}  // namespace quelnor::sim::testing
