// The reference the Take dialog proposes, from coverages written out by hand: the open circuit
// first, then the combination for the highest impedances that is missing, a value that
// determines it where one can, decade values before the others, and plain words when
// nothing is left or nothing can reach.
#include "instrument/reference_proposal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelnor::instrument {
namespace {

// A combination's coverage: "r1x5 1M" is range 1 x5 with one reference of 1 MOhm; two
// values determine it; "r2x1 -" has none.
struct Row {
  int range;
  int pga;
  std::vector<double> reference_ohm;
  bool determined = false;
};

CalibrationCoverage coverage_of(const std::vector<Row>& rows, double feedback_ohm = 100e3,
                                bool open = true) {
  CalibrationCoverage c;
  c.feedback_resistor_ohm = feedback_ohm;
  c.open_circuit = open;
  for (const Row& r : rows) {
    CombinationCoverage& row = c.combinations.emplace_back();
    row.combination = {r.range, r.pga};
    row.reference_ohm = r.reference_ohm;
    row.coverage = r.reference_ohm.empty() ? Coverage::missing
                   : r.determined          ? Coverage::determined
                                           : Coverage::single_reference;
  }
  return c;
}

// All eight combinations, each with the references given for it (none where not named).
std::vector<Row> all_with(const std::vector<Row>& named) {
  std::vector<Row> rows;
  for (const int pga : {1, 5}) {
    for (int range = 1; range <= 4; ++range) {
      Row row{range, pga, {}};
      for (const Row& n : named) {
        if (n.range == range && n.pga == pga) row = n;
      }
      rows.push_back(row);
    }
  }
  return rows;
}

TEST(ReferenceProposal, NextReferenceFromTheCoverage) {
  struct Case {
    const char* name;
    CalibrationCoverage coverage;
    std::string reference;
    std::string reason;
  };
  const double k = 1e3, M = 1e6;
  const std::vector<Case> cases = {
      {"nothing yet: the open circuit first", coverage_of(all_with({}), 100e3, false), "open",
       "measures the DC level low frequencies need (nothing connected)"},
      {"open only: the highest impedances (range 1 x5) first, a decade value",
       coverage_of(all_with({})), "1M", "adds range 1 x5 (its first reference)"},
      // 1M kept where its signal was usable; of the missing, range 2 x1 and range 4 x5 have
      // the same gain and range 2 the larger excitation. 100k and 220k both determine it
      // through the PGA ratio range 1 gives; the decade value wins.
      {"after 1M: the missing combination with the largest gain",
       coverage_of(all_with({{1, 5, {M}}, {2, 5, {M}}, {1, 1, {M}}, {3, 5, {M}}})), "100k",
       "determines range 2 x1 and 3 more combinations"},
      // 1M is what it has: the next value up that still reaches it; range 1 x1 comes along
      // through the PGA ratio.
      {"single references left: a value other than the one it has",
       coverage_of(all_with({{1, 5, {M}},
                             {1, 1, {M}},
                             {2, 5, {M, 100 * k}, true},
                             {2, 1, {100 * k, 10 * k}, true},
                             {3, 5, {M, 100 * k}, true},
                             {3, 1, {100 * k, 10 * k}, true},
                             {4, 5, {100 * k, 10 * k}, true},
                             {4, 1, {100 * k, 10 * k}, true}})),
       "2.2M", "determines range 1 x5 and 1 more combination"},
      {"missing before single-reference, whatever the gain",
       coverage_of(all_with({{1, 5, {M}},
                             {1, 1, {M}},
                             {2, 5, {M, 100 * k}, true},
                             {2, 1, {100 * k, 10 * k}, true},
                             {3, 5, {M, 100 * k}, true},
                             {3, 1, {100 * k, 10 * k}, true},
                             {4, 5, {100 * k, 10 * k}, true}})),
       "10k", "determines range 4 x1"},
      {"no decade value in the window: the E3 value nearest its middle",
       coverage_of({{3, 1, {}}, {3, 5, {}}}), "220k", "adds range 3 x5 (its first reference)"},
      {"everything determined: nothing to propose",
       coverage_of({{4, 1, {10 * k, 100 * k}, true}, {4, 5, {100 * k, M}, true}}), "",
       "every range/PGA combination the plan allows is determined"},
      // 0.1 V through 100 Ohm gives at most 7 % of full scale before the range's own 600 Ohm.
      {"no value reaches: said so", coverage_of({{4, 1, {}}}, 100.0), "",
       "no common resistor value gives a usable signal on range 4 x1 with a 100 Ohm feedback "
       "resistor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReferenceProposal p = propose_reference(c.coverage);
    EXPECT_EQ(p.reference, c.reference);
    EXPECT_EQ(p.reason, c.reason);
  }
}

}  // namespace
}  // namespace quelnor::instrument
