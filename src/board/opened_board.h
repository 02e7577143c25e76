// The board the analyzer measures with: the virtual board (on a virtual clock, with the
// analyzer's noise floor, or at the chip's pace for a window) or the real one over libusb,
// found and loaded once, traced to a file on request, and handed to the engine as its
// BoardAccess. The command line, the server and the analyzer window all open it here.
#pragma once

#include <memory>
#include <string>

#include "board/board_access.h"
#include "board/board_request.h"
#include "board/virtual_board_controls.h"

namespace quelnor::board {

class OpenedBoard {
 public:
  // Raises std::runtime_error with a one-line reason when the board cannot be used (no
  // board, firmware refused, trace file not writable, --dut on a real board, a bad DUT).
  explicit OpenedBoard(const BoardRequest& request);
  ~OpenedBoard();

  BoardAccess& access();
  // The virtual board's controls; nullptr on a real board.
  VirtualBoardControls* virtual_controls();
  // The feedback resistor the measurement uses: on the virtual board the one fitted, on a
  // real board what the operator states is fitted. Raises std::invalid_argument for a
  // value that is not a positive finite resistance.
  void fit_feedback_resistor(double ohm);
  // The clock on the chip's clock pin, in Hz, as the plan states it: the virtual board gets
  // it fitted; on a real board the operator's word is all there is. Raises
  // std::invalid_argument for a frequency the virtual board cannot take.
  void fit_external_clock(double hz);
  // "virtual board" or the USB port path, for titles and files.
  std::string description();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens a board afresh on each call: the analyzer's Reconnect opens the real board again.
using BoardOpener = std::unique_ptr<OpenedBoard> (*)(const BoardRequest&);
std::unique_ptr<OpenedBoard> open_board(const BoardRequest& request);

}  // namespace quelnor::board
