// The driver library for a board request: the virtual board on the given clock or the
// real board over libusb, with every register access written to the trace file when one
// is asked for. The classic window and the analyzer's board both stand on it.
#pragma once

#include <memory>
#include <string>

#include "board/board_request.h"
#include "board/virtual_board_controls.h"
#include "link/driver_library.h"
#include "util/clock.h"

namespace quelnor::sim {
class VirtualBoard;
struct VirtualBoardOptions;
}  // namespace quelnor::sim

namespace quelnor::board {

class BoardDriver {
 public:
  // Raises std::runtime_error with a one-line reason when the backend cannot be made (no
  // libusb in this build, a trace file that cannot be written, a malformed port path).
  BoardDriver(const BoardRequest& request, util::Clock& clock,
              const sim::VirtualBoardOptions& sim_options);
  ~BoardDriver();

  link::DriverLibrary& driver();
  // The virtual board's controls; nullptr on a real board.
  VirtualBoardControls* virtual_controls();
  // The simulation itself, for the classic window's own panel and scripts; nullptr on a
  // real board.
  sim::VirtualBoard* virtual_board();
  // The real board's reason for its last failure (no board, no permission, firmware), in
  // plain words; empty on the virtual board or when there is none.
  std::string last_error() const;
  bool real_board() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelnor::board
