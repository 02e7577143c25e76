// Which board a front end opens, as the --board option of every mode names it: "sim" (the
// virtual board), "usb" (the first board on the bus) or "usb:PATH" (the board at that USB
// port path, as `quelnor-eval boards` lists them), with the register trace and the
// virtual board's own start-up settings.
#pragma once

#include <optional>
#include <string>

namespace quelnor::board {

enum class BoardKind { sim, usb };

struct BoardRequest {
  BoardKind board = BoardKind::sim;
  std::string usb_port_path;   // usb only: the board at this port path; empty: the first
  std::string trace_path;      // empty: no register trace
  std::string executable_dir;  // where the program lies; firmware_dir() finds images from it
  std::string firmware_path;   // usb only: the firmware image to load; empty: search for it
  // The virtual board at the chip's own pace on the system clock, so a window sees each
  // point arrive as from a real board; otherwise on a virtual clock, as fast as it goes.
  bool virtual_board_real_time = false;
  // The analyzer's virtual board: the impedance under test and the feedback resistor.
  std::optional<std::string> dut;
  double feedback_resistance_ohm = 100e3;
};

// Raises std::invalid_argument with a one-line reason for anything but sim, usb or
// usb:PATH, including a malformed port path. Fills board and usb_port_path of `into`.
void parse_board_option(const std::string& text, BoardRequest& into);
BoardRequest parse_board_option(const std::string& text);

// The text parse_board_option reads back ("sim", "usb", "usb:1-4.2").
std::string board_option_text(const BoardRequest& request);

// The folder of the running program.
std::string program_dir();

// The folder the board link takes Quelnor_FW.hex from. The virtual board: its own test
// image's folder, found from the program's folder, whatever lies in a real board's firmware
// places (it runs our test firmware, not the lab's). A real board: the program's folder,
// the last place its firmware search looks; the virtual board's folder is never searched.
std::string firmware_dir(const BoardRequest& request);

}  // namespace quelnor::board
