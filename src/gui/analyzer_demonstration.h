// The analyzer's demonstration when there is no display: calibrate with four references and
// measure a network on the virtual board, print a few rows, and leave the measurement file
// and a picture of its Bode plot in a fresh folder, saying where.
#pragma once

#include <ostream>
#include <string>

namespace quelnor::gui {

// Returns the program's exit code: 0, or 1 with the reason on err.
int run_analyzer_demonstration(const std::string& executable_dir, std::ostream& out,
                               std::ostream& err);

}  // namespace quelnor::gui
