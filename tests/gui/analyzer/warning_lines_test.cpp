// The window's warning lines: one per distinct sentence, a per-combination warning once.
#include "gui/analyzer/warning_lines.h"

#include <gtest/gtest.h>

namespace quelnor::gui::analyzer {
namespace {

// Each name gets its own "outside the calibrated frequencies" sentence, in the given order, worded
// as distinct_warnings expects so it can group them.
std::vector<std::string> outside(std::initializer_list<const char*> names) {
  std::vector<std::string> s;
  for (const char* name : names)
    s.push_back(std::string("The plan goes outside the calibrated frequencies of ") + name +
                ": those rows are extrapolated.");
  return s;
}

TEST(WarningLines, OneLinePerDistinctWarning) {
  using Lines = std::vector<std::string>;
  std::vector<std::string> every;
  // Every pairing of four ranges with two PGAs gives eight sentences, and all eight together
  // collapse into the single "every range/PGA combination" line.
  for (const char* pga : {"1", "5"}) {
    for (const char* range : {"1", "2", "3", "4"}) {
      const std::string name = std::string("range ") + range + " pga x" + pga;
      every.push_back(outside({name.c_str()}).front());
    }
  }
  const std::string old = "The calibration is 40 days old: take a new one.";
  const std::string single_1 =
      "Range 1 pga x1 was calibrated with one reference: its rows are flagged.";
  const std::string single_2 =
      "Range 2 pga x1 was calibrated with one reference: its rows are flagged.";
  // Each case pairs the input sentences with the exact lines expected, compared whole, so both
  // count and order matter.
  const struct {
    std::vector<std::string> in;
    Lines out;
  } cases[] = {
      {{}, {}},
      {{old, old}, {old}},
      {outside({"range 3 pga x5"}), outside({"range 3 pga x5"})},
      {every,
       {"The plan goes outside the calibrated frequencies of every range/PGA combination: those "
        "rows are extrapolated."}},
      {[&] {
         // The grouped line takes the place of its first member, ahead of the old-calibration
         // line. The repeated range 1 pga x1 counts once, so 3 combinations are listed, in
         // first-seen order.
         auto s = outside({"range 1 pga x1", "range 1 pga x5"});
         s.insert(s.begin() + 1, old);
         s.push_back(outside({"range 1 pga x1"}).front());  // said twice
         s.push_back(outside({"range 2 pga x1"}).front());
         return s;
       }(),
       {"The plan goes outside the calibrated frequencies of each of 3 range/PGA combinations "
        "(range 1 pga x1, range 1 pga x5, range 2 pga x1): those rows are extrapolated.",
        old}},
      // A name at the start of the sentence: the group's words start with a capital.
      {{single_1, single_2},
       {"Each of 2 range/PGA combinations (range 1 pga x1, range 2 pga x1) was calibrated with "
        "one reference: its rows are flagged."}},
      // A sentence naming two combinations stays as it is.
      {{"Range 1 pga x1 and range 2 pga x1 disagree."},
       {"Range 1 pga x1 and range 2 pga x1 disagree."}},
  };
  // A bare sentence passes through unchanged, and an exact repeat (old, old) is dropped.
  for (const auto& c : cases) EXPECT_EQ(distinct_warnings(c.in), c.out);
}

}  // namespace
}  // namespace quelnor::gui::analyzer
