// Where the build put the programs and the virtual board's firmware image, for tests that
// start a board.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/image_folder.h"

namespace quelnor::test {

// The test runner names the folder; run by hand, a test looks beside its own executable,
// where the build puts every program.
inline std::string bin_dir() {
  if (const char* dir = std::getenv("QUELNOR_BIN_DIR")) return dir;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// The virtual board's image folder, found from the test programs' folder as the program
// finds it from its own: what a test hands the board link for the virtual board.
inline std::string virtual_board_image_dir() {
  return sim::virtual_board_image_dir(bin_dir());
}

}  // namespace quelnor::test
