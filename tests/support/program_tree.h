// A temporary folder laid out as a build folder (programs in build/bin/) and as an
// installed package (the program in usr/libexec/quelnor-eval/), with or without the
// virtual board's firmware image in each one's image folder. Removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/checked_in_file.h"

namespace quelnor::test {

struct ProgramLayout {
  const char* program_dir;  // relative to the tree's root
  const char* image_dir;    // where the virtual board's image belongs in that layout
};
inline constexpr ProgramLayout build_layout{"build/bin", "build/share/quelnor-eval/virtual-board"};
inline constexpr ProgramLayout installed_layout{"usr/libexec/quelnor-eval",
                                                "usr/share/quelnor-eval/virtual-board"};

class ProgramTree {
 public:
  ProgramTree()
      : root_(std::filesystem::temp_directory_path() /
              ("quelnor_tree_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(root_);
    for (const ProgramLayout& layout : {build_layout, installed_layout}) {
      std::filesystem::create_directories(root_ / layout.program_dir);
    }
  }
  ~ProgramTree() { std::filesystem::remove_all(root_); }
  ProgramTree(const ProgramTree&) = delete;
  ProgramTree& operator=(const ProgramTree&) = delete;

  std::string path(const std::string& relative) const { return (root_ / relative).string(); }

  // Writes a file, making its folders.
  void write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }

  // The checked-in test image, as the build and the package place it for this layout.
  void place_test_image(const ProgramLayout& layout) const {
    std::filesystem::create_directories(root_ / layout.image_dir);
    std::filesystem::copy_file(source_dir() + "/firmware/Quelnor_FW.hex",
                               root_ / layout.image_dir / "Quelnor_FW.hex",
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace quelnor::test
