// Opens the analyzer window on an engine source and runs until it is closed.
#pragma once

#include <functional>
#include <memory>

#include "gui/analyzer/analyzer_window.h"

class QWidget;

namespace quelnor::gui::analyzer {

// Needs a QApplication; returns its exit code. `beside`, when given, is a window of its own
// (the virtual board's panel) shown to the right of the analyzer; it is deleted before the
// board is handed to the classic window.
int run_analyzer(std::unique_ptr<EngineSource> source, ClassicWindowSwitch classic,
                 std::unique_ptr<QWidget> beside = nullptr);

}  // namespace quelnor::gui::analyzer
