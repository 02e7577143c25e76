// Where the virtual board's own firmware image (the two-byte test image) lies: a folder of
// its own, found from the program's folder, that no real board's firmware search looks in.
#pragma once

#include <string>
#include <vector>

namespace quelnor::sim {

// The places the image may lie, in the order they are tried: the build folder's (programs
// in bin/, the image under share/) and the installed one (the program in
// <prefix>/libexec/quelnor-eval/, the image in <prefix>/share/quelnor-eval/virtual-board/).
std::vector<std::string> virtual_board_image_dirs(const std::string& program_dir);

// The first of those folders that holds Quelnor_FW.hex; when none does, the installed one
// (where a package puts it), on which the download then fails.
std::string virtual_board_image_dir(const std::string& program_dir);

}  // namespace quelnor::sim
