// One running program: the board backend (virtual or real), the board link, the register
// transport, the session with the main window's model, Form1's handlers, the help pages
// and the named operator actions. Views and the script runner drive it through actions().
#pragma once

#include <memory>
#include <string>

#include "app/operator_actions.h"
#include "board/board_request.h"
#include "board/virtual_board_controls.h"
#include "link/driver_library.h"
#include "link/usb_stuff.h"
#include "model/session.h"

namespace quelnor::sim {
class VirtualBoard;
}

namespace quelnor::app {

class Form1;
class HelpPages;

using board::BoardKind;

struct Seams {
  util::Clock& clock;
  util::OperatorDialogs& dialogs;
  util::EventPump& pump;
  model::StripChart& strip1;
  model::StripChart& strip2;
};

// The board to open (and its trace), and the program's folder: the save dialog starts there
// and the board's firmware image is found from it (board::firmware_dir).
using ApplicationOptions = board::BoardRequest;

class Application {
 public:
  Application(const ApplicationOptions& options, Seams seams);
  ~Application();

  // Finds the board and loads its firmware, asking Retry/Cancel on failure. False: the
  // operator gave up and the program ends without a window.
  bool start_up();
  // The main window's load steps (after a successful start-up).
  void load();

  model::Session& session();
  Form1& form1();
  OperatorActions& actions();
  // The help windows Form2 .. Form7: captions, sizes, buttons and which one is shown.
  const HelpPages& help_pages() const;
  // The virtual board, or nullptr on the real board: its controls for panels and front
  // ends, the simulation itself for the operator-script runner.
  board::VirtualBoardControls* virtual_controls();
  sim::VirtualBoard* virtual_board();
  const std::string& executable_dir() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelnor::app
