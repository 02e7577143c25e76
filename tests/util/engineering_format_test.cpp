// Engineering-unit texts of readouts.
#include "util/engineering_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "util/si_number.h"

namespace quelnor::util {
namespace {

// digits counts significant digits. For example, 12345 with 3 digits rounds to 12.3 and takes the
// k prefix. The value 999.96 rounds to 1000, so the text moves up to 1 kOhm.
TEST(EngineeringFormat, Table) {
  struct Case {
    double value;
    const char* unit;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {4.7e-9, "F", 3, "4.7 nF"},
      {12345, "Ohm", 3, "12.3 kOhm"},
      {-152.87, "Ohm", 3, "-153 Ohm"},
      {999.96, "Ohm", 3, "1 kOhm"},  // rounding carries into the next prefix
      {999.4, "Ohm", 3, "999 Ohm"},
      {0.5, "Ohm", 3, "500 mOhm"},
      {1.0411e-6, "F", 3, "1.04 uF"},
      {100e3, "Hz", 4, "100 kHz"},
      {31622.776, "Hz", 4, "31.62 kHz"},
      {2.5e9, "Hz", 2, "2.5 GHz"},
      {1e-18, "F", 3, "1e-18 F"},        // below the smallest prefix
      {1.5e15, "Ohm", 3, "1.5e15 Ohm"},  // above the largest
      {9.7e-24, "F", 3, "9.7e-24 F"},
      {-2.5e-300, "", 2, "-2.5e-300"},
      {5e-324, "F", 3, "4.94e-324 F"},  // the smallest double
      {1.7976931348623157e308, "Ohm", 4, "1.798e308 Ohm"},
      {1e-15, "F", 3, "1 fF"},  // each end of the prefixes
      {999.4e12, "Ohm", 4, "999.4 TOhm"},
      {999.96e12, "Ohm", 4, "1e15 Ohm"},  // rounding carries beyond the prefixes
      {0.99996e-15, "F", 4, "1 fF"},      // and back into them
      {999.96e3, "Hz", 4, "1 MHz"},
      {999.94e3, "Hz", 5, "999.94 kHz"},
      {-999.96e-9, "F", 4, "-1 uF"},
      {1e-3, "H", 3, "1 mH"},
      {123456789, "Ohm", 15, "123.456789 MOhm"},
      {0.0, "Ohm", 3, "0 Ohm"},
      {-0.0, "Ohm", 3, "0 Ohm"},
      {std::nan(""), "F", 3, "-"},
      {INFINITY, "", 3, "inf"},
      {-INFINITY, "Ohm", 3, "-inf Ohm"},
      {15.287, "", 3, "15.3"},
  };
  // The value is streamed in the message so a failing case can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(engineering_text(c.value, c.unit, c.digits), c.text) << c.value;
  }
}

// Results whose digits state their precision keep trailing zeros.
TEST(EngineeringFormat, KeptZerosStateThePrecision) {
  // With kept zeros, 999.96 at 4 digits becomes 1.000 rather than 1, so all four digits stay
  // visible.
  EXPECT_EQ(engineering_text(1002.3, "Ohm", 5, TrailingZeros::kept), "1.0023 kOhm");
  EXPECT_EQ(engineering_text(999.96, "Hz", 4, TrailingZeros::kept), "1.000 kHz");
  EXPECT_EQ(engineering_text(100e3, "Hz", 4, TrailingZeros::kept), "100.0 kHz");
  EXPECT_EQ(engineering_text(-1e3, "Ohm", 3, TrailingZeros::kept), "-1.00 kOhm");
  // Zero is printed bare even when trailing zeros are kept.
  EXPECT_EQ(engineering_text(0.0, "H", 4, TrailingZeros::kept), "0 H");
  EXPECT_EQ(engineering_text(999.96e3, "Hz", 4, TrailingZeros::kept), "1.000 MHz");
  // The exponent form, used outside the prefix range, keeps its zeros too.
  EXPECT_EQ(engineering_text(1e-18, "F", 3, TrailingZeros::kept), "1.00e-18 F");
}

// Exact texts read back to the very same double through the one reader, over the whole
// range of doubles and at each end of the prefixes.
TEST(EngineeringFormat, ExactTextsReadBackToTheSameNumber) {
  struct Case {
    double value;
    bool with_prefix;
    const char* text;
  };
  // exact_si_text writes as many digits as the double needs, as 0.1 + 0.2 shows. Without a prefix
  // it falls back to an exponent such as 1e-05.
  const Case cases[] = {
      {4.7e-9, true, "4.7n"},   {12500.0, true, "12.5k"},
      {100.0, true, "100"},     {0.9, false, "0.9"},
      {1e-20, true, "1e-20"},   {2.75e12, true, "2.75T"},
      {1e15, true, "1e15"},     {1e-15, true, "1f"},
      {-3.3e-3, true, "-3.3m"}, {0.1 + 0.2, true, "300.00000000000004m"},
      {-0.0, true, "0"},        {1e-5, false, "1e-05"},
      {NAN, true, "-"},         {-INFINITY, true, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exact_si_text(c.value, c.with_prefix), c.text) << c.value;
  }
  // Starting from the smallest subnormal, the value is multiplied by 13 each round until it
  // overflows to infinity. This walks the whole range of doubles, in both signs and with scaled
  // variants.
  double value = 4.9e-324;
  while (std::isfinite(value)) {
    for (const double v : {value, -value, value * 1.2345678901234567, value * 7.77}) {
      // The scaled variants can overflow near the top of the range, so those are skipped.
      if (!std::isfinite(v)) continue;
      for (const bool with_prefix : {true, false}) {
        const std::string text = exact_si_text(v, with_prefix);
        const SiNumber back = read_si_number(text);
        ASSERT_EQ(back.error, SiError::none) << text;
        // The reader must consume the entire text, not just a leading number.
        EXPECT_EQ(back.length, text.size()) << text;
        // The comparison is exact equality, not approximate, because the text must read back to
        // the very same double.
        EXPECT_EQ(back.value, v) << text;
      }
    }
    value *= 13.0;
  }
}

TEST(EngineeringFormat, PercentagesKeepTwoDigits) {
  // The argument is a fraction that is shown times 100 with two significant digits, so 0.0031
  // becomes 0.31 %. A trailing zero is dropped, which is why 0.005 gives 0.5 %.
  EXPECT_EQ(percent_text(0.0031), "0.31 %");
  EXPECT_EQ(percent_text(0.22), "22 %");
  EXPECT_EQ(percent_text(0.005), "0.5 %");
  EXPECT_EQ(percent_text(1.5), "150 %");
  EXPECT_EQ(percent_text(-12.3), "-1230 %");
  EXPECT_EQ(percent_text(std::nan("")), "-");
}

TEST(EngineeringFormat, Phase) {
  // Phase rounds to tenths of a degree: -86.2574 gives -86.3, and 0.01 gives 0.
  EXPECT_EQ(phase_text(-86.2574), "-86.3 deg");
  EXPECT_EQ(phase_text(0.01), "0 deg");
  EXPECT_EQ(phase_text(std::nan("")), "-");
}

}  // namespace
}  // namespace quelnor::util
