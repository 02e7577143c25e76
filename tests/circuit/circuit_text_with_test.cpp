// Values written back into circuit texts: each named element's own values, whatever its
// name's neighbours, in a form the grammar reads back to the very same numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/circuit_expression.h"

namespace quelnor::circuit {
namespace {

// Each written text is compared character for character, then parsed back. Every start must equal
// the given double exactly, so the writer must keep full precision: 0.1 + 0.2 comes out as
// "300.00000000000004m", not "300m".
TEST(CircuitTextWith, WrittenValuesParseBackToThemselves) {
  struct Case {
    const char* text;
    std::vector<double> values;
    const char* written;
  };
  // Only named elements take values: unnamed "R200k" and "R5" stay as typed. R10 gets its own
  // value although "R1" is its prefix. Spacing around '=' is kept but dropped inside a CPE's
  // parentheses ("( 1u , 0.5 )" becomes "(2u,1)"). 1e-30, below the smallest prefix, is written in
  // exponent form.
  const Case cases[] = {
      {"R0=100+(R1=1k||Q1=(10u,0.9))",
       {120.0, 2200.0, 4.7e-6, 0.85},
       "R0=120+(R1=2.2k||Q1=(4.7u,0.85))"},
      {"R1=1k+R10=5", {3.3, 7.5e6}, "R1=3.3+R10=7.5M"},  // R1 is a prefix of R10
      {"R0 = 100 + (R1 = 1k || C1 = 100n)",
       {99.5, 1003.0, 9.87e-8},
       "R0 = 99.5 + (R1 = 1.003k || C1 = 98.7n)"},
      {"R200k||C1=1n+W1=500", {2.5e-13, 12.0}, "R200k||C1=250f+W1=12"},
      {"L1=1u+R1=1G", {1.5e-6, 2.75e12}, "L1=1.5u+R1=2.75T"},
      {"C1=1n", {1e-30}, "C1=1e-30"},  // beyond the prefixes
      {"R1=1k", {0.1 + 0.2}, "R1=300.00000000000004m"},
      {"Q1= ( 1u , 0.5 )+R5", {2e-6, 1.0}, "Q1= (2u,1)+R5"},
  };
  for (const Case& c : cases) {
    const auto circuit = CircuitExpression::parse(c.text);
    const std::string text = circuit.text_with(c.values);
    EXPECT_EQ(text, c.written) << c.text;
    const auto back = CircuitExpression::parse(text);
    // ASSERT guards the index below against a parse that found a different count.
    ASSERT_EQ(back.parameters().size(), c.values.size()) << text;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(back.parameters()[i].start, c.values[i]) << c.text << " -> " << text;
    }
  }
}

// Each value must be refused with exactly this message. A start must be finite and above 0 (0,
// -5e3, NaN and infinity all fail), a CPE's n must be above 0 and at most 1, and the number of
// values must equal the number of parameters. The message shows the value in the writer's own
// form, e.g. -5e3 as "-5k".
TEST(CircuitTextWith, ValueThatCannotBeAStartValueIsAnError) {
  struct Case {
    const char* text;
    std::vector<double> values;
    const char* message;
  };
  const Case cases[] = {
      {"R1=1k", {0.0}, "R1 = 0 cannot be a start value: expected a value above 0"},
      {"R1=1k", {-5e3}, "R1 = -5k cannot be a start value: expected a value above 0"},
      {"R1=1k", {NAN}, "R1 = - cannot be a start value: expected a value above 0"},
      {"R1=1k", {INFINITY}, "R1 = inf cannot be a start value: expected a value above 0"},
      {"Q1=(1u,0.5)", {1e-6, 1.5}, "Q1_n = 1.5 is not an exponent from above 0 to 1"},
      {"R1=1k", {1.0, 2.0}, "circuit 'R1=1k' has 1 parameters, not 2"},
  };
  for (const Case& c : cases) {
    const auto circuit = CircuitExpression::parse(c.text);
    try {
      circuit.text_with(c.values);
      // ADD_FAILURE lets the remaining cases still run after one value is wrongly written.
      ADD_FAILURE() << "written: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quelnor::circuit
