// Where the real board's firmware image is looked for (the named file, the user's and the
// machine's configuration folders, beside the program), and the virtual board's test image
// refused before anything reaches the board.
#include "link/libusb/firmware_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "board_steps.h"
#include "fake_usb.h"
#include "link/intel_hex.h"
#include "link/libusb/libusb_driver.h"
#include "support/scoped_env.h"

namespace quelnor::link::libusb {
namespace {

namespace fs = std::filesystem;
using quelnor::test::ScopedEnv;
using test::FakeUsb;

// The virtual board's test image, written as Intel HEX. The refusal tests below write this text to
// each place, while the search tests use it only as a file that exists.
constexpr const char* test_image = ":0200000080FE80\n:00000001FF\n";

// A folder of its own per test, removed afterwards: user/, etc/ and bin/ stand for the
// user's configuration folder, the machine's and the program's.
class Folders {
 public:
  // The folder name joins the process id and the current test's name, so two processes running at
  // once, or two tests, get different folders. A leftover folder from an earlier run with the same
  // id and name is removed before the three subfolders are made.
  Folders()
      : root_(fs::temp_directory_path() /
              ("quelnor_fw_search_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root_);
    for (const char* sub : {"user", "etc", "bin"}) fs::create_directories(root_ / sub);
  }
  // The search loops build a fresh Folders for each case, so removal here gives every case an
  // empty tree.
  ~Folders() { fs::remove_all(root_); }

  // Gives the absolute form of a path relative to the test's folder, so expectations are compared
  // in the same form the search returns.
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  void write(const std::string& relative, const std::string& text) const {
    // Binary mode keeps the newlines as written. The temporary stream is flushed and closed at the
    // end of the statement, so the file is complete before the next line reads it.
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  // Only user/ and etc/ are folders to search; bin/ is not passed here and reaches the search only
  // as the full file path from beside().
  FirmwarePlaces places(std::optional<std::string> named = std::nullopt) const {
    return {std::move(named), path("user"), path("etc")};
  }
  // Unlike the two folders, which the search joins with Quelnor_FW.hex as the cases below expect,
  // this is already a full file path.
  std::string beside() const { return path("bin/Quelnor_FW.hex"); }

 private:
  fs::path root_;
};

// Each case chooses which of the three standard files exist and whether a file is named. It then
// checks which path is chosen and how many places were recorded as looked at, in their order.
TEST(FirmwareSearch, TakesTheFirstPlaceThatHoldsAnImageAndSaysWhereItLooked) {
  struct Case {
    const char* name;
    bool in_user, in_etc, beside;
    std::optional<std::string> named;  // relative to the test's folder
    const char* chosen;                // relative; "" : none
    int searched;                      // places looked at
  };
  const Case cases[] = {
      {"user's folder before all", true, true, true, std::nullopt, "user/Quelnor_FW.hex", 1},
      {"machine's folder next", false, true, true, std::nullopt, "etc/Quelnor_FW.hex", 2},
      {"beside the program last", false, false, true, std::nullopt, "bin/Quelnor_FW.hex", 3},
      {"nowhere", false, false, false, std::nullopt, "", 3},
      // A named file is the only place: no fallback to an image the operator did not choose,
      // even when it does not exist (the reader then says so).
      {"named wins", true, true, true, "mine.hex", "mine.hex", 1},
      {"named but missing", true, true, true, "missing.hex", "missing.hex", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders folders;
    if (c.in_user) folders.write("user/Quelnor_FW.hex", test_image);
    if (c.in_etc) folders.write("etc/Quelnor_FW.hex", test_image);
    if (c.beside) folders.write("bin/Quelnor_FW.hex", test_image);
    // mine.hex is written in every case, so "named wins" finds a real file. "named but missing"
    // names a file never written, and the expectation shows it is still the choice, with searched
    // holding just that one path.
    folders.write("mine.hex", test_image);
    const std::optional<std::string> named =
        c.named ? std::optional<std::string>(folders.path(*c.named)) : std::nullopt;
    const FirmwareChoice choice = find_firmware(folders.places(named), folders.beside());
    // An empty chosen string means nothing was found, and then choice.path must be empty rather
    // than the last place tried.
    EXPECT_EQ(choice.path, *c.chosen == '\0' ? "" : folders.path(c.chosen));
    // ASSERT rather than EXPECT, because the loop below indexes searched up to c.searched. On a
    // mismatch it ends the whole test, so later cases are not run.
    ASSERT_EQ(choice.searched.size(), static_cast<std::size_t>(c.searched));
    // The order check applies only to the default search: the user's folder, then the machine's,
    // then beside the program. For example, "machine's folder next" records two entries, user then
    // etc.
    if (!named) {
      const std::string order[] = {folders.path("user/Quelnor_FW.hex"),
                                   folders.path("etc/Quelnor_FW.hex"), folders.beside()};
      for (int k = 0; k < c.searched; ++k) EXPECT_EQ(choice.searched[k], order[k]);
    }
  }
}

// With the user's folder given as an empty string, only the machine's file and the file beside the
// program are candidates, so the list has two entries instead of three.
TEST(FirmwareSearch, AnEmptyFolderIsLeftOutOfTheSearch) {
  const std::vector<std::string> places =
      firmware_candidates(FirmwarePlaces{std::nullopt, "", "/etc/quelnor-eval"}, "/opt/q/fw.hex");
  EXPECT_EQ(places,
            (std::vector<std::string>{"/etc/quelnor-eval/Quelnor_FW.hex", "/opt/q/fw.hex"}));
}

// With nothing written, the search visits all three places. Each must appear in quotes in the
// text, and the text must mention --firmware.
TEST(FirmwareSearch, TheNotFoundTextNamesEveryPlaceLookedAt) {
  Folders folders;
  const FirmwareChoice choice = find_firmware(folders.places(), folders.beside());
  const std::string text = firmware_not_found_text(choice);
  for (const std::string& place : choice.searched) {
    EXPECT_NE(text.find("\"" + place + "\""), std::string::npos) << text;
  }
  EXPECT_NE(text.find("--firmware"), std::string::npos) << text;
}

// Each case sets or unsets both variables through ScopedEnv objects that live for one loop
// iteration only.
TEST(FirmwareSearch, TheUsersFolderFollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    const char* user_dir;
  };
  const Case cases[] = {
      {"/cfg", "/home/ann", "/cfg/quelnor-eval"},
      {nullptr, "/home/ann", "/home/ann/.config/quelnor-eval"},
      {"", "/home/ann", "/home/ann/.config/quelnor-eval"},  // empty counts as unset
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("XDG_CONFIG_HOME=") + (c.xdg ? c.xdg : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    const ScopedEnv home("HOME", c.home);
    const FirmwarePlaces places = firmware_places_here();
    // XDG_CONFIG_HOME gets quelnor-eval appended directly; without it, HOME gets
    // .config/quelnor-eval. With neither set, the user's folder is empty, which the candidate list
    // then leaves out.
    EXPECT_EQ(places.user_dir, c.user_dir);
    // The machine's folder stays the same whatever the environment holds.
    EXPECT_EQ(places.system_dir, "/etc/quelnor-eval");
    // Places built from the environment carry no named file; a named file is set separately, as
    // the driver tests do with use_firmware_file.
    EXPECT_FALSE(places.named);
  }
}

// A parse problem is recorded as a non-fatal failure showing the text, so a malformed case shows
// up here and not as a wrong answer in the check below.
HexImage parsed(const std::string& text) {
  HexImage image = parse_intel_hex(text);
  EXPECT_EQ(image.problem, "") << text;
  return image;
}

// The image is recognised by its parsed content, not by its file name. The same bytes split over
// two records still count. The same bytes at another address, followed by more code, or followed
// by further records do not count, and neither does an image with no data.
TEST(FirmwareSearch, OnlyTheLoopAtTheResetAddressIsTheVirtualBoardsTestImage) {
  struct Case {
    const char* name;
    const char* hex;
    bool test_image;
  };
  const Case cases[] = {
      {"the test image", test_image, true},
      {"the same two bytes in two records", ":01000000807F\n:01000100FE00\n:00000001FF\n", true},
      {"the loop elsewhere", ":0201000080FE7F\n:00000001FF\n", false},
      {"more code after the loop", ":0300000080FE007F\n:00000001FF\n", false},
      {"a board image that starts alike", ":0200000080FE80\n:01008000126D\n:00000001FF\n", false},
      {"no data", ":00000001FF\n", false},
      {"a real program", test::small_image, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_virtual_board_test_image(parsed(c.hex).records), c.test_image);
  }
}

// The driver over a fake bus with one board at power-up, searching the test's folders.
struct DriverOnFakeBus {
  // usb is declared before driver, so it is built first and usb.calls() exists when the driver is
  // constructed. The one board sits on bus 1, port 2, at address 5.
  explicit DriverOnFakeBus(const Folders& folders) : driver(usb.calls()) {
    usb.add_device(1, {2}, 5);
    // The places are set before connecting and name no file. The refusal test names one later
    // through use_firmware_file.
    driver.search_firmware_in(folders.places());
    handle = test::connect_first_board(driver);
  }
  // The path beside the program goes in as the download's file argument, in the byte-pointer form
  // the driver's interface takes.
  std::int16_t download(const std::string& beside) {
    return driver.Download_Firmware(handle, reinterpret_cast<const std::uint8_t*>(beside.c_str()));
  }
  FakeUsb usb;
  LibusbDriver driver;
  // Zero means not connected; the tests check for a positive handle before using it.
  std::int32_t handle = 0;
};

TEST(FirmwareSearch, TheTestImageIsRefusedWhereverItIsFoundAndNothingIsSent) {
  struct Case {
    const char* name;
    const char* where;  // relative
    bool named;
  };
  const Case cases[] = {
      {"beside the program", "bin/Quelnor_FW.hex", false},
      {"in the user's folder", "user/Quelnor_FW.hex", false},
      {"named with --firmware", "named.hex", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders folders;
    folders.write(c.where, test_image);
    DriverOnFakeBus bus(folders);
    ASSERT_GT(bus.handle, 0);
    // Only the named case calls use_firmware_file; in the other cases the search finds the image
    // in its folder or beside the program.
    if (c.named) bus.driver.use_firmware_file(folders.path(c.where));
    // The refusal comes before any request: the download is negative and the fake bus records no
    // transfer at all.
    EXPECT_LT(bus.download(folders.beside()), 0);
    const std::string error = bus.driver.last_error();
    // The error quotes the full path of the refused file, so the copy at fault can be found.
    EXPECT_NE(error.find("\"" + folders.path(c.where) + "\" is the virtual board's test image"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("Nothing was loaded"), std::string::npos) << error;
    EXPECT_TRUE(bus.usb.transfers.empty()) << "a request reached the board";
  }
}

TEST(FirmwareSearch, TheBoardGetsTheImageOfTheFirstPlaceNotTheOneBesideTheProgram) {
  // A lab keeps its image in its configuration folder; a test image left beside the program
  // by an older build or install must not stand in its way.
  Folders folders;
  folders.write("bin/Quelnor_FW.hex", test_image);
  folders.write("etc/Quelnor_FW.hex", test::small_image);
  DriverOnFakeBus bus(folders);
  // The first wait of the load is where the board re-enumerates: the old device leaves, and a new
  // one appears on the same port with address 9 and another product id. The download must still
  // succeed.
  bus.usb.on_sleep = [&](unsigned sleep_number) {
    if (sleep_number == 1) {
      bus.usb.devices.front().present = false;
      bus.usb.add_device(1, {2}, 9, 0x0456, 0xB204);
    }
  };
  EXPECT_EQ(bus.download(folders.beside()), 0) << bus.driver.last_error();
  // The image's first record (three bytes at 0x0000) went to the board's RAM.
  bool sent_code = false;
  // The last load request to 0x0000 carrying at least three bytes decides the result, and its
  // bytes must be those of small_image, not of the test image beside the program.
  for (const auto& transfer : bus.usb.transfers) {
    if (transfer.setup.request == 0xA0 && transfer.setup.value == 0x0000 &&
        transfer.out_data.size() >= 3) {
      sent_code = transfer.out_data[0] == 0x02 && transfer.out_data[1] == 0x00 &&
                  transfer.out_data[2] == 0x06;
    }
  }
  EXPECT_TRUE(sent_code);
}

TEST(FirmwareSearch, ANamedFileThatIsMissingIsNamedAndNotReplacedByAnother) {
  Folders folders;
  folders.write("user/Quelnor_FW.hex", test::small_image);
  DriverOnFakeBus bus(folders);
  // The named file was never written, while a usable image sits in the user's folder. The download
  // fails, names gone.hex, and falls back to nothing.
  bus.driver.use_firmware_file(folders.path("gone.hex"));
  EXPECT_LT(bus.download(folders.beside()), 0);
  EXPECT_NE(bus.driver.last_error().find("\"" + folders.path("gone.hex") + "\" was not found"),
            std::string::npos)
      << bus.driver.last_error();
  EXPECT_TRUE(bus.usb.transfers.empty());
}

TEST(FirmwareSearch, NothingFoundNamesTheSearchedPlacesInTheDriversError) {
  Folders folders;
  DriverOnFakeBus bus(folders);
  EXPECT_LT(bus.download(folders.beside()), 0);
  const std::string error = bus.driver.last_error();
  // Each of the three default places must appear somewhere in the driver's error; find does not
  // check their order.
  for (const std::string& place : {folders.path("user/Quelnor_FW.hex"),
                                   folders.path("etc/Quelnor_FW.hex"), folders.beside()}) {
    EXPECT_NE(error.find(place), std::string::npos) << error;
  }
  EXPECT_TRUE(bus.usb.transfers.empty());
}

}  // namespace
}  // namespace quelnor::link::libusb
