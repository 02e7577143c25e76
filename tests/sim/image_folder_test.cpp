// The virtual board's image folder found from the program's folder, in a build folder and
// in an installed package.
#include "sim/image_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/program_tree.h"

namespace quelnor::sim {
namespace {

using test::build_layout;
using test::installed_layout;
using test::ProgramLayout;

TEST(VirtualBoardImageFolder, FoundFromTheProgramInABuildFolderAndInAPackage) {
  struct Case {
    const char* name;
    ProgramLayout program;
    bool image_in_build, image_installed;
    const ProgramLayout* chosen;  // whose image folder is returned
  };
  const Case cases[] = {
      {"build folder", build_layout, true, false, &build_layout},
      {"installed package", installed_layout, false, true, &installed_layout},
      // A program finds only the image of its own layout, not another tree's.
      {"installed program beside a build folder's image", installed_layout, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramTree tree;
    if (c.image_in_build) tree.place_test_image(build_layout);
    if (c.image_installed) tree.place_test_image(installed_layout);
    const std::string program_dir = tree.path(c.program.program_dir);
    // Without its image: the installed place, where a package puts it.
    const std::string expected =
        tree.path(c.chosen != nullptr ? c.chosen->image_dir : installed_layout.image_dir);
    EXPECT_EQ(virtual_board_image_dir(program_dir), expected);
  }
}

}  // namespace
}  // namespace quelnor::sim
