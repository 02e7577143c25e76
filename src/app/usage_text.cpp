// The program's usage text with the operator-script language.
#include "app/usage_text.h"

#include "sim/virtual_board.h"

namespace quelnor::app {

// Builds the text printed by --help: the board options, the script verbs that Runner::parse reads
// and, last, the fault list from sim::VirtualBoard::fault_help. The adjacent string literals join
// into one at compile time, and the + appends fault_help's result. So the fault section always
// follows what the simulation reports instead of a copy kept here. The verb lines are plain text,
// so changing a verb in the parser means changing its line here by hand; nothing ties the two
// together.
std::string usage_text() {
  return "usage: quelnor-eval [--board sim|usb[:PATH]] [--script FILE|-] [--trace FILE] [--help] "
         "[--version]\n"
         "  --board sim     the virtual board (a simulated board and chip)\n"
         "  --board usb     the evaluation board on USB (usb:PATH: the one at that port path,\n"
         "                  as quelnor-eval boards lists them, e.g. usb:1-4.2)\n"
         "  --script FILE   run an operator script headless (- reads standard input)\n"
         "  --trace FILE    write every chip register access to FILE, one line each\n"
         "  --version       print the program's version\n"
         "Without --script the window opens; with no display a demonstration script runs\n"
         "headless on the virtual board instead.\n"
         "\n"
         "Script lines (blank lines and lines starting with # are skipped):\n"
         "  set NAME TEXT        the text box gets TEXT (cut to its maximum length)\n"
         "  leave NAME           the text box loses the focus\n"
         "  click NAME           press a button or select an option button\n"
         "  check NAME           tick a check box; uncheck NAME unticks it\n"
         "  answer OK|Retry|Cancel   answer for the next message box offering it\n"
         "  save PATH            path for the next save dialog; save-cancel cancels it\n"
         "  pump N COMMAND...    run COMMAND at the N-th servicing of input from now\n"
         "  dut EXPR             impedance under test of the virtual board, e.g. R200k||C15p\n"
         "  fault NAME ARGS...   inject or clear a fault of the virtual board\n"
         "  show NAME            print a control's state; show FormN prints its visibility\n"
         "Names are the controls' names (Text1, Command2, Option7, Strip1, ...); help-page\n"
         "controls are qualified with their window (Form5.Command3).\n"
         "Leading answer, dut and fault lines act before start-up.\n"
         "\n"
         "Faults of the virtual board:\n" +
         sim::VirtualBoard::fault_help();
}

}  // namespace quelnor::app
