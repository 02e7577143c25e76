// Numbers in engineering units for readouts ("4.7 nF", "12.3 kOhm", "-152 Ohm"), and the
// shortest text with an SI prefix that reads back to the same number ("4.7n", "12.5k").
#pragma once

#include <string>
#include <string_view>

namespace quelnor::util {

// `significant_digits` digits, an SI prefix from f to T chosen so the mantissa lies in
// [1, 1000) ('u' for micro, as the circuit grammar writes it); beyond those prefixes,
// scientific notation ("1.5e15 Ohm", "9.7e-18 F"). The value is rounded to its digits before
// the prefix is chosen, so 999.96 with 4 digits is "1 k". Trailing zeros are dropped for
// readouts ("1 kOhm"); results whose digits state their precision keep them ("1.000 kOhm").
// NaN reads "-", infinity "inf" or "-inf", zero of either sign "0 UNIT".
enum class TrailingZeros { dropped, kept };
std::string engineering_text(double value, std::string_view unit, int significant_digits = 3,
                             TrailingZeros zeros = TrailingZeros::dropped);

// The shortest text that every reader of util/si_number.h reads back to exactly `value`:
// an SI prefix from f to T ("4.7n", "12.5k", "100"), scientific notation beyond them
// ("1e-20"), or without a prefix when `with_prefix` is false ("0.9"). NaN reads "-",
// infinity "inf" or "-inf"; neither reads back as a number.
std::string exact_si_text(double value, bool with_prefix = true);

// A fraction as a percentage to two significant digits: 0.0031 is "0.31 %", 0.22 "22 %";
// NaN reads "-".
std::string percent_text(double fraction);

// The phase as "-45.2 deg" (one decimal) for readouts; NaN reads "-".
std::string phase_text(double phase_deg);

}  // namespace quelnor::util
