// The virtual board's image folder, relative to the program's folder.
#include "sim/image_folder.h"

#include <filesystem>
#include <system_error>

namespace quelnor::sim {

namespace fs = std::filesystem;

std::vector<std::string> virtual_board_image_dirs(const std::string& program_dir) {
  // Both relative paths come from the build's layout (the top-level CMakeLists.txt), so a
  // package configured with other install folders still finds its image.
  std::vector<std::string> dirs;
  for (const char* relative :
       {QUELNOR_IMAGE_DIR_FROM_BUILD_PROGRAMS, QUELNOR_IMAGE_DIR_FROM_INSTALLED_PROGRAM}) {
    dirs.push_back((fs::path(program_dir) / relative).lexically_normal().string());
  }
  return dirs;
}

std::string virtual_board_image_dir(const std::string& program_dir) {
  const std::vector<std::string> dirs = virtual_board_image_dirs(program_dir);
  for (const std::string& dir : dirs) {
    std::error_code error;
    if (fs::is_regular_file(fs::path(dir) / "Quelnor_FW.hex", error)) return dir;
  }
  return dirs.back();
}

}  // namespace quelnor::sim
