// Where the real board's firmware image is looked for, and how the virtual board's test
// image is told apart from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/intel_hex.h"

namespace quelnor::link::libusb {

// The places, in the order they are tried: the file the operator named (then the only
// place), the user's configuration folder, the machine's configuration folder, and the path
// the start-up hands over (next to the program, where it has always looked). An empty folder
// is left out.
struct FirmwarePlaces {
  std::optional<std::string> named;  // --firmware PATH
  std::string user_dir;              // $XDG_CONFIG_HOME/quelnor-eval, else ~/.config/quelnor-eval
  std::string system_dir;            // /etc/quelnor-eval
};
std::vector<std::string> firmware_candidates(const FirmwarePlaces& places,
                                             const std::string& beside_program);

// This machine's folders, from the environment (no file named).
FirmwarePlaces firmware_places_here();

struct FirmwareChoice {
  std::string path;                   // empty: none of the places holds a file
  std::vector<std::string> searched;  // every place looked at, in order
};
FirmwareChoice find_firmware(const FirmwarePlaces& places, const std::string& beside_program);

// The operator's sentence for a search that found nothing.
std::string firmware_not_found_text(const FirmwareChoice& choice);

// The virtual board's own test image: nothing but an 8051 `SJMP $` (80 FE) at the reset
// address, a program that loops forever. On a real board it would hang the controller.
bool is_virtual_board_test_image(const std::vector<HexDataRecord>& records);

}  // namespace quelnor::link::libusb
