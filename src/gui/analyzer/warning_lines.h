// Warnings as the window lists them: the engine says some once per range/PGA combination
// ("the plan goes outside the calibrated frequencies of range 1 pga x1: ..."), which would
// fill the panel with eight lines that differ in one name. Those become one line naming the
// combinations once; a sentence said twice is listed once.
#pragma once

#include <string>
#include <vector>

namespace quelnor::gui::analyzer {

// In the order each first appears. A group of sentences alike but for the one combination
// each names reads "... every range/PGA combination ..." when it names all of them, else
// "... each of 3 range/PGA combinations (range 1 pga x1, range 1 pga x5, range 2 pga x1) ...";
// at the start of a sentence with a capital.
std::vector<std::string> distinct_warnings(const std::vector<std::string>& sentences);

}  // namespace quelnor::gui::analyzer
