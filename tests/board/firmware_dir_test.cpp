// Where each board's firmware image is taken from, in a build folder and an installed
// package: the virtual board from its own image folder whatever lies in a real board's
// firmware places, a real board never from that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "board/board_request.h"
#include "board/opened_board.h"
#include "support/program_tree.h"
#include "support/scoped_env.h"
#ifdef QUELNOR_HAVE_LIBUSB
#include "board/usb_board_driver.h"
#include "fake_usb.h"
#include "link/usb_stuff.h"
#include "support/scripted_dialogs.h"
#endif

namespace quelnor::board {
namespace {

using test::build_layout;
using test::installed_layout;
using test::ProgramLayout;

// What is in a real board's firmware places: not Intel HEX at all, so that a board that
// took it would fail to start.
constexpr const char* not_an_image = "not an image\n";

BoardRequest request_from(const test::ProgramTree& tree, const ProgramLayout& layout,
                          BoardKind board) {
  BoardRequest request;
  request.board = board;
  request.executable_dir = tree.path(layout.program_dir);
  return request;
}

TEST(FirmwareDir, TheVirtualBoardStartsFromItsOwnImageFolderOnly) {
  for (const ProgramLayout& layout : {build_layout, installed_layout}) {
    SCOPED_TRACE(layout.program_dir);
    test::ProgramTree tree;
    tree.place_test_image(layout);
    // The user's folder and the program's folder hold a file of the image's name.
    tree.write("config/quelnor-eval/Quelnor_FW.hex", not_an_image);
    tree.write(std::string(layout.program_dir) + "/Quelnor_FW.hex", not_an_image);
    const test::ScopedEnv config("XDG_CONFIG_HOME", tree.path("config").c_str());

    const BoardRequest request = request_from(tree, layout, BoardKind::sim);
    EXPECT_EQ(firmware_dir(request), tree.path(layout.image_dir));
    EXPECT_NO_THROW(OpenedBoard{request});

    // Without its own image it does not start: it takes none of the others instead.
    std::filesystem::remove(tree.path(std::string(layout.image_dir) + "/Quelnor_FW.hex"));
    EXPECT_THROW(OpenedBoard{request}, std::runtime_error);
  }
}

#ifdef QUELNOR_HAVE_LIBUSB
TEST(FirmwareDir, ARealBoardNeverSearchesTheVirtualBoardsImageFolder) {
  for (const ProgramLayout& layout : {build_layout, installed_layout}) {
    SCOPED_TRACE(layout.program_dir);
    test::ProgramTree tree;
    tree.place_test_image(layout);
    const BoardRequest request = request_from(tree, layout, BoardKind::usb);
    EXPECT_EQ(firmware_dir(request), tree.path(layout.program_dir));

    link::libusb::test::FakeUsb usb;
    usb.add_device(1, {2}, 5);
    auto driver = usb_board_driver("", usb.calls());
    driver->search_firmware_in({std::nullopt, tree.path("config/quelnor-eval"), tree.path("etc")});
    test::ScriptedDialogs dialogs;
    link::USB_STUFF board_link(*driver, dialogs, firmware_dir(request));
    EXPECT_LT(board_link.open_board(), 0);
    const std::string error = driver->last_error();
    EXPECT_NE(error.find("was not found"), std::string::npos) << error;
    EXPECT_NE(error.find("\"" + tree.path(layout.program_dir) + "/Quelnor_FW.hex\""),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find("virtual-board"), std::string::npos) << error;
    EXPECT_TRUE(usb.transfers.empty()) << "a request reached the board";
  }
}
#endif

}  // namespace
}  // namespace quelnor::board
