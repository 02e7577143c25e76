// The program's usage: the board options, the operator-script language and the virtual
// board's faults, printed by --help and after a refused command line.
#pragma once

#include <string>

namespace quelnor::app {

std::string usage_text();

}  // namespace quelnor::app
