// The colours of the traces drawn together: the live trace's blue, a neutral grey for the
// previous run kept after a failed one, and for memories (stored runs, opened files,
// models, fits) a palette of hues far from the live blue and from each other.
#pragma once

#include <QColor>
#include <vector>

namespace quelnor::gui::analyzer {

QColor live_trace_colour();
QColor previous_run_colour();

// Eight hues at least 25 degrees apart around the colour wheel and at least 40 degrees
// from the live blue, dark enough to read on white, the most distinct first.
const std::vector<QColor>& memory_palette();

// The colour for a new memory: the first of the palette that no colour in `in_use` has;
// when all are taken, the one the fewest share.
QColor memory_colour(const std::vector<QColor>& in_use);

}  // namespace quelnor::gui::analyzer
