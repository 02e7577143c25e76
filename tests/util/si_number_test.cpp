// Numbers with SI prefixes and exponents: the one reader at the start of a text, and its
// whole-text forms for the command line and the window's fields.
#include "util/si_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace quelnor::util {
namespace {

TEST(SiNumber, ReadsTheLongestNumberAtTheStart) {
  struct Case {
    std::string text;
    double value;
    std::size_t length;
  };
  const Case cases[] = {
      {"10k", 10e3, 3},
      {"2.2u", 2.2e-6, 4},
      {"1e-5", 1e-5, 4},
      {"1.5e+3", 1.5e3, 6},
      {"1E3", 1e3, 3},
      {"1e+3+R1", 1e3, 4},  // the exponent's sign belongs to the number, the next '+' not
      {"1e3k", 1e6, 4},     // an exponent and a prefix
      {"1e+R1", 1.0, 1},    // no digit after e: not an exponent
      {"2e", 2.0, 1},
      {"1e-20", 1e-20, 5},
      {"-0", -0.0, 2},
      {"-3.3M", -3.3e6, 5},
      {"1f", 1e-15, 2},     // the smallest prefix
      {"999T", 999e12, 4},  // the largest
      {"1K", 1e3, 2},
      {"5m", 5e-3, 2},  // milli, not mega
      {"5M", 5e6, 2},
      {"4.7n", 4.7e-9, 4},
      {".5", 0.5, 2},
      {"5.", 5.0, 2},
      {"5 k", 5.0, 1},    // no blank before a prefix unless the site allows it
      {"1meg", 1e-3, 2},  // 'm' is the prefix; what follows is the site's business
      {"007", 7.0, 3},
      {"0.000000000000000000000000000001", 1e-30, 32},
      {std::string(300, '9'), 1e300, 300},  // rounds to the nearest double
      {"0." + std::string(5000, '0') + "1e5010", 1e9, 5008},
      {"1e" + std::string(40, '0') + "3", 1e3, 43},
      {"0e99999999999", 0.0, 13},
      {"1e-300f", 1e-315, 7},  // subnormal, still not zero
  };
  for (const Case& c : cases) {
    const SiNumber n = read_si_number(c.text);
    EXPECT_EQ(n.error, SiError::none) << c.text;
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(std::signbit(n.value), std::signbit(c.value)) << c.text;
    EXPECT_EQ(n.length, c.length) << c.text;
  }
}

TEST(SiNumber, RefusesWhatIsNoNumberOrBeyondADouble) {
  struct Case {
    std::string text;
    SiSyntax syntax;
    SiError error;
    std::size_t at;
  };
  const SiSyntax strict{.sign = false, .prefix = true, .digit_after_point = true};
  const Case cases[] = {
      {"", {}, SiError::no_digits, 0},
      {"k", {}, SiError::no_digits, 0},
      {"inf", {}, SiError::no_digits, 0},
      {"nan", {}, SiError::no_digits, 0},
      {"+1", {}, SiError::no_digits, 0},
      {".", {}, SiError::no_digits, 0},
      {"-1", strict, SiError::no_digits, 0},
      {"5.", strict, SiError::no_fraction_digits, 2},
      {"5.k", strict, SiError::no_fraction_digits, 2},
      {"1e309", {}, SiError::too_large, 0},
      {std::string(400, '9'), {}, SiError::too_large, 0},
      {std::string(300, '9') + "G", {}, SiError::too_large, 0},
      {"1e99999999999999999999", {}, SiError::too_large, 0},
      {"1e-400", {}, SiError::too_small, 0},
      {"-1e-330f", {}, SiError::too_small, 0},
  };
  for (const Case& c : cases) {
    const SiNumber n = read_si_number(c.text, c.syntax);
    EXPECT_EQ(n.error, c.error) << c.text;
    EXPECT_EQ(n.error_at, c.at) << c.text;
  }
}

TEST(SiNumber, PrefixesAreSiPowersOfTen) {
  std::string letters;
  for (const SiPrefix& p : si_prefixes()) {
    letters += p.letter;
    const SiNumber n = read_si_number(std::string("1") + p.letter);
    EXPECT_EQ(n.value, std::pow(10.0, p.exponent)) << p.letter;
  }
  EXPECT_EQ(letters, "fpnumkMGT");
  // With prefixes switched off, the letter is left to the caller.
  EXPECT_EQ(read_si_number("0.9k", {.prefix = false}).length, 3u);
}

TEST(SiArgument, PrefixesUnitsAndRefusals) {
  struct Case {
    const char* text;
    double value;  // 0 with ok false: refused
    bool ok;
  };
  const Case cases[] = {
      {"1k", 1e3, true},
      {"2.5M", 2.5e6, true},
      {"22p", 22e-12, true},
      {"470", 470.0, true},
      {"1e3", 1e3, true},
      {"10kHz", 1e4, true},
      {"4.7MOhm", 4.7e6, true},
      {"100hz", 100.0, true},
      {"5m", 5e-3, true},
      {"-3k", -3e3, true},
      {"3u", 3e-6, true},
      {"1G", 1e9, true},
      {"", 0, false},
      {"k", 0, false},
      {"1kk", 0, false},
      {"1x", 0, false},
      {"Hz", 0, false},
      {"inf", 0, false},
      {"nan", 0, false},
      {"1e999", 0, false},
      {"+1", 0, false},
      {" 1k", 0, false},
      {"1 k", 0, false},
      {"1e-5", 1e-5, true},
      {"1.5e+3Hz", 1.5e3, true},
      {"1 Hz", 0, false},
      {"1e-999", 0, false},
      {"1meg", 0, false},
      {"10mhz", 10e-3, true},
  };
  for (const Case& c : cases) {
    const std::optional<double> v = si_argument(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (c.ok && v) {
      EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
  }
  try {
    si_argument_or_throw("1x", "--start");
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()).rfind("--start: '1x' is not a number", 0), 0u) << e.what();
  }
}

TEST(TypedSiValue, TypedValues) {
  const std::pair<const char*, double> good[] = {
      {"12.3k", 12.3e3}, {"100 kHz", 100e3}, {" 4.7 nF ", 4.7e-9}, {"1e4", 1e4},
      {"2.2M", 2.2e6},   {"5 m", 5e-3},      {"5 mOhm", 5e-3},     {"100 Hz", 100.0},
      {"-3u", -3e-6},    {"1 Ohm", 1.0},     {"1.5e+3 Hz", 1.5e3}, {"2 F", 2.0},
      {"3 K", 3e3}};
  for (const auto& [text, value] : good) {
    const auto parsed = typed_si_value(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_DOUBLE_EQ(*parsed, value) << text;
  }
  for (const char* bad : {"", "k", "12..3", "1e999", "12 k3", "nan", "1,5k", "5 k Hz", "inf"}) {
    EXPECT_FALSE(typed_si_value(bad)) << bad;
  }
}

}  // namespace
}  // namespace quelnor::util
