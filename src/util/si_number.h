// Reading numbers with SI prefixes and exponents, as operators type them: "10k", "2.2u",
// "1e-5", "1.5e+3", "4.7 nF". One reader for the circuit grammar, the command line and the
// window's fields.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelnor::util {

// One SI prefix: the letter and the power of ten it stands for. 'm' is milli and 'M' mega;
// 'u' is micro ('µ' is not read). The list holds the prefixes written, f to T; 'K' is read
// as kilo too.
struct SiPrefix {
  char letter;
  int exponent;
};
std::span<const SiPrefix> si_prefixes();

// What a number may look like at a reading site.
struct SiSyntax {
  bool sign = true;                  // a leading '-'; '+' is never read
  bool prefix = true;                // an SI prefix right after the number
  bool blank_before_prefix = false;  // "5 k": blanks between the number and the prefix
  bool digit_after_point = false;    // "5." refused rather than read as 5
};

enum class SiError {
  none,
  no_digits,           // nothing that starts a number: at 0
  no_fraction_digits,  // "5." where a digit must follow the point: at the point's end
  too_large,           // beyond the double range: at 0
  too_small,           // not zero, but below the smallest double: at 0
};

// The longest number at the start of text: [-] digits [. digits] [e|E [+|-] digits] [prefix].
// An 'e' belongs to the number only when digits follow it (with an optional sign), so in
// "1e+3+R1" the number is "1e+3". The value is exact to the decimal digits: "4.7n" reads as
// the double nearest 4.7e-9. `length` is how many characters the number took.
struct SiNumber {
  double value = 0.0;
  std::size_t length = 0;
  char prefix = '\0';  // the prefix letter read, if any
  SiError error = SiError::none;
  std::size_t error_at = 0;  // where the error lies, from the start of text
};
SiNumber read_si_number(std::string_view text, const SiSyntax& syntax = {});

// A command-line argument: the whole text a number with an optional prefix and an optional
// unit "Hz" or "Ohm" (any case) after it ("10kHz", "4.7MOhm", "1e3"); no blanks, no '+'.
std::optional<double> si_argument(std::string_view text);
// As above; a refusal raises std::invalid_argument "WHAT: 'TEXT' is not a number ...".
double si_argument_or_throw(const std::string& text, const std::string& what);

// A value typed into a window field: blanks around it, optional blanks before the prefix,
// and any unit letters after it, which are ignored ("12.3k", " 4.7 nF ", "100 kHz").
std::optional<double> typed_si_value(std::string_view text);

}  // namespace quelnor::util
