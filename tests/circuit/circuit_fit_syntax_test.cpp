// Parameters to fit without a start ("R1=?") and with bounds ("R1=1k[10,1M]"): what the
// grammar reads, what it refuses and where, and that written values keep both.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/circuit_expression.h"

namespace quelnor::circuit {
namespace {

// Upper bound of every parameter written without bounds, except a CPE's n, whose default upper
// bound is 1 in the cases below.
constexpr double inf = std::numeric_limits<double>::infinity();

// One parameter as the test expects it to parse, compared field by field with what parameters()
// returns.
struct Expected {
  // Empty where the text has "?" (a parameter to fit with no start), a number where a start is
  // written.
  std::optional<double> start;
  double lower;
  double upper;
};

// Parameters are listed in the order they appear in the text, nested ones included: in the last
// case that is R0, R1, Q1's Q, Q1's n and W1. Unbounded parameters get [0, inf), a CPE's n gets
// [0, 1].
TEST(CircuitFitSyntax, ReadsUnknownStartsAndBounds) {
  struct Case {
    const char* text;
    std::vector<Expected> parameters;
  };
  // For example "R1=1k[10,1M]" gives start 1e3, lower 10 and upper 1e6, and "R1=10[10,1M]" shows
  // that a start equal to a bound is accepted, so the bounds are inclusive for the start.
  const Case cases[] = {
      {"R1=?", {{std::nullopt, 0, inf}}},
      {"R1=1k", {{1e3, 0, inf}}},
      {"R1=1k[10,1M]", {{1e3, 10, 1e6}}},
      {"R1=?[10,1M]", {{std::nullopt, 10, 1e6}}},
      {"R1 = ? [ 10 , 1M ] + C1=1n", {{std::nullopt, 10, 1e6}, {1e-9, 0, inf}}},
      {"R1=10[10,1M]", {{10, 10, 1e6}}},  // a start on a bound
      {"R1=?[0,1k]", {{std::nullopt, 0, 1e3}}},
      {"Q1=(10u[1n,1m],0.9[0.5,1])", {{10e-6, 1e-9, 1e-3}, {0.9, 0.5, 1}}},
      {"Q1=(?,?)", {{std::nullopt, 0, inf}, {std::nullopt, 0, 1}}},
      {"Q1=(?[1n,1m],0.8)", {{std::nullopt, 1e-9, 1e-3}, {0.8, 0, 1}}},
      {"Q1=(1u,?[0,0.5])", {{1e-6, 0, inf}, {std::nullopt, 0, 0.5}}},
      {"R0=?+(R1=?||Q1=(?,?))+W1=?[1,1k]",
       {{std::nullopt, 0, inf},
        {std::nullopt, 0, inf},
        {std::nullopt, 0, inf},
        {std::nullopt, 0, 1},
        {std::nullopt, 1, 1e3}}},
  };
  for (const Case& c : cases) {
    const auto circuit = CircuitExpression::parse(c.text);
    const auto& p = circuit.parameters();
    // ASSERT ends the test here, because the loop below indexes both vectors by the same i and
    // would read past the shorter one.
    ASSERT_EQ(p.size(), c.parameters.size()) << c.text;
    bool every_start = true;
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(p[i].start, c.parameters[i].start) << c.text << " " << p[i].name;
      // The lower bound is compared within a few ulps, since prefixed values such as "1n" need not
      // come out as the exact literal.
      EXPECT_DOUBLE_EQ(p[i].lower, c.parameters[i].lower) << c.text << " " << p[i].name;
      // The upper bound must match exactly, infinity included.
      EXPECT_EQ(p[i].upper, c.parameters[i].upper) << c.text << " " << p[i].name;
      // True only if every expected parameter has a start: "R1=1k" keeps it true, while "R1=?" or
      // any "?" in "Q1=(?,?)" makes it false.
      every_start = every_start && c.parameters[i].start.has_value();
    }
    EXPECT_EQ(circuit.has_every_start(), every_start) << c.text;
    // Without every value the circuit has none: open, not the part that has values.
    EXPECT_EQ(is_open(circuit.impedance(1e3)), !every_start) << c.text;
  }
}

// Each text must throw std::invalid_argument with exactly this message. Positions count characters
// from 1 and point where the offending token starts, or one past the end when input ran out:
// "R1=1k[10" has 8 characters, so position 9. Spaces are skipped first, so in "R1=1k[10 1M]" the
// position is 10, the '1' of "1M".
TEST(CircuitFitSyntax, RefusesMalformedBoundsWithTheirPosition) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The rules these refuse: the lower bound must be strictly below the upper ("[10,10]" fails),
  // and the start must lie within the bounds. A CPE's n may not have an upper bound above 1. '?'
  // needs a named parameter with '=', and bounds may follow only a named parameter. Order and
  // start errors are reported at the lower bound or the start value, not where the problem is
  // noticed.
  const Case cases[] = {
      {"R1=1k[", "at position 7: expected the lower bound"},
      {"R1=1k[]", "at position 7: expected the lower bound"},
      {"R1=1k[10", "at position 9: expected ',' and the upper bound"},
      {"R1=1k[10 1M]", "at position 10: expected ',' and the upper bound"},
      {"R1=1k[10,", "at position 10: expected the upper bound"},
      {"R1=1k[10,1M", "at position 12: expected ']' after the upper bound"},
      {"R1=1k[10,1M)", "at position 12: expected ']' after the upper bound"},
      {"R1=1k[-1,1M]", "at position 7: expected the lower bound"},
      {"R1=1k[1M,10]", "at position 7: expected a lower bound below the upper one"},
      {"R1=1k[10,10]", "at position 7: expected a lower bound below the upper one"},
      {"R1=5[10,1M]", "at position 4: expected a start value within the bounds"},
      {"R1=2M[10,1M]", "at position 4: expected a start value within the bounds"},
      {"R1=1k[10,1e999]", "at position 10: expected a value small enough to compute with"},
      {"R1=1k[1.,1M]", "at position 9: expected a digit after '.'"},
      {"R1=1k[10,1M]]", "at position 13: expected '+', '||' or the end"},
      {"R1=1k[10,1M][1,2]", "at position 13: expected '+', '||' or the end"},
      {"Q1=(1u,0.9[0.5,2])", "at position 16: expected an upper bound of the CPE's n at most 1"},
      {"Q1=(1u,0.9[0.5k,1])", "at position 15: expected ',' and the upper bound"},
      {"Q1=(1u,0.4[0.5,1])", "at position 8: expected a start value within the bounds"},
      {"Q1=(?[1n,1m])", "at position 13: expected ',' and the CPE's n"},
      {"Q1=?", "at position 4: expected '(' and the CPE's Q and n"},
      {"R1=??", "at position 5: expected '+', '||' or the end"},
      {"R1=?1k", "at position 5: expected '+', '||' or the end"},
      {"R?",
       "at position 2: expected a value after 'R' ('?' is for a named parameter to fit, "
       "e.g. R1=?)"},
      {"Q(?,0.9)",
       "at position 3: expected a value after 'Q' ('?' is for a named parameter to "
       "fit, e.g. Q1=(?,?))"},
      {"R1k[10,1M]",
       "at position 4: expected bounds only on a named parameter to fit, e.g. "
       "R1=1k[10,1M]"},
  };
  for (const Case& c : cases) {
    try {
      CircuitExpression::parse(c.text);
      // ADD_FAILURE records the failure and lets the loop go on, so one accepted text does not
      // hide the others.
      ADD_FAILURE() << "accepted: '" << c.text << "'";
    } catch (const std::invalid_argument& error) {
      // Converted to std::string so the whole message is compared, not a pointer; an exception of
      // any other type is not caught here and fails the whole test.
      EXPECT_EQ(std::string(error.what()), c.message) << "'" << c.text << "'";
    }
  }
}

// Written values replace the numbers and the "?" alone: the bounds stay as typed, a missing
// value is written "?", and a value outside its bounds cannot be written.
TEST(CircuitFitSyntax, WrittenValuesKeepBoundsAndUnknowns) {
  // One case: a parse, then text_with with one value per parameter in order.
  struct Case {
    const char* text;
    // std::nullopt asks for that parameter to be written as "?".
    std::vector<std::optional<double>> values;
    const char* written;  // nullptr: refused with message
    const char* message;
  };
  // For example "R1=?[10,1M]+C1=1n" with {2.2e3, nullopt} becomes "R1=2.2k[10,1M]+C1=?". Spacing
  // around the bounds is kept as typed ("R1=1k [10, 1M]" gives "R1=? [10, 1M]"). Refusals quote
  // the bounds as typed and name a CPE's exponent as Q1_n.
  const Case cases[] = {
      {"R1=?[10,1M]+C1=1n", {2.2e3, std::nullopt}, "R1=2.2k[10,1M]+C1=?", nullptr},
      {"R1=1k [10, 1M]", {std::nullopt}, "R1=? [10, 1M]", nullptr},
      {"Q1=(10u[1n,1m],0.9[0.5,1])", {2e-6, 0.75}, "Q1=(2u[1n,1m],0.75[0.5,1])", nullptr},
      {"Q1=(?,?)", {4.7e-9, std::nullopt}, "Q1=(4.7n,?)", nullptr},
      {"R1=?[10,1M]", {5.0}, nullptr, "R1 = 5 lies outside its bounds [10,1M]"},
      {"Q1=(?,?[0.5,1])", {1e-6, 0.25}, nullptr, "Q1_n = 0.25 lies outside its bounds [0.5,1]"},
  };
  for (const Case& c : cases) {
    const auto circuit = CircuitExpression::parse(c.text);
    if (c.written == nullptr) {
      try {
        circuit.text_with(c.values);
        ADD_FAILURE() << "wrote " << c.text;
      } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), c.message) << c.text;
      }
      // Nothing was written, so there is no text to parse back.
      continue;
    }
    const std::string text = circuit.text_with(c.values);
    EXPECT_EQ(text, c.written) << c.text;
    // Round trip: the written text must parse to the given starts, nullopt for "?". Its bounds
    // must equal the original's exactly, so typed bounds survive the rewrite.
    const auto back = CircuitExpression::parse(text);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(back.parameters()[i].start, c.values[i]) << text;
      EXPECT_EQ(back.parameters()[i].lower, circuit.parameters()[i].lower) << text;
      EXPECT_EQ(back.parameters()[i].upper, circuit.parameters()[i].upper) << text;
    }
  }
}

}  // namespace
}  // namespace quelnor::circuit
