// Reading numbers with SI prefixes and exponents. The digits, the exponent and the prefix's
// power of ten are put together as one decimal text for std::from_chars, so "4.7n" is read
// exactly as "4.7e-9" and independently of the locale the window may have set.
#include "util/si_number.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace quelnor::util {
namespace {

// The prefixes written, then 'K', which is only read.
constexpr std::array<SiPrefix, 10> prefix_table = {{{'f', -15},
                                                    {'p', -12},
                                                    {'n', -9},
                                                    {'u', -6},
                                                    {'m', -3},
                                                    {'k', 3},
                                                    {'M', 6},
                                                    {'G', 9},
                                                    {'T', 12},
                                                    {'K', 3}}};

// Exponents beyond any double's reach saturate here, so digits cannot overflow an int.
constexpr int exponent_limit = 100000;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Linear search, case-sensitive so 'm' and 'M' stay milli and mega; the pointer refers into the
// static table and stays valid.
const SiPrefix* prefix_of(char c) {
  for (const SiPrefix& p : prefix_table) {
    if (p.letter == c) return &p;
  }
  return nullptr;
}

// Each char is cast to unsigned char first, because std::tolower on a negative char value is
// undefined.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Only the first 9 entries: the trailing 'K' is read but never offered to writers.
std::span<const SiPrefix> si_prefixes() {
  return {prefix_table.data(), 9};
}

// Collects the mantissa digits without the point, counting those before it, then adds the exponent
// and the prefix's power and hands one "d.ddde±N" text to from_chars: "4.7n" gives digits "47",
// one integer digit, exponent -9, decade 1-0-1-9 = -9, text "4.7e-9".
SiNumber read_si_number(std::string_view text, const SiSyntax& syntax) {
  SiNumber result;
  std::size_t pos = 0;
  const bool negative = syntax.sign && !text.empty() && text[0] == '-';
  if (negative) ++pos;
  std::string digits;  // the mantissa's digits without the point
  std::size_t integer_digits = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    digits += text[pos++];
    ++integer_digits;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t before = digits.size();
    while (pos < text.size() && is_digit(text[pos])) digits += text[pos++];
    // error_at points just past the point, where the missing digit belongs.
    if (digits.size() == before && syntax.digit_after_point) {
      result.error = SiError::no_fraction_digits;
      result.error_at = pos;
      return result;
    }
  }
  // Covers "", "-", "." and "-.", all with length 0 and error_at 0.
  if (digits.empty()) {
    result.error = SiError::no_digits;
    return result;
  }
  int exponent = 0;
  // Without digits after the 'e' and its sign, pos stays on the 'e', so "2e" reads 2 with length
  // 1.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t at = pos + 1;
    const bool exponent_negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at < text.size() && is_digit(text[at])) {
      while (at < text.size() && is_digit(text[at])) {
        // The saturation keeps exponent * 10 + 9 inside int for any run of digits.
        exponent = std::min(exponent_limit, exponent * 10 + (text[at] - '0'));
        ++at;
      }
      if (exponent_negative) exponent = -exponent;
      pos = at;
    }
  }
  // The prefix follows any exponent, so "1e3k" reads 1e6. Blanks count only when a prefix follows;
  // otherwise pos is not moved past them.
  if (syntax.prefix) {
    std::size_t at = pos;
    if (syntax.blank_before_prefix) {
      while (at < text.size() && text[at] == ' ') ++at;
    }
    if (at < text.size()) {
      if (const SiPrefix* p = prefix_of(text[at])) {
        exponent += p->exponent;
        result.prefix = p->letter;
        pos = at + 1;
      }
    }
  }
  result.length = pos;

  // All-zero digits ("000", "-0.0") give a signed zero directly; the decade needs a nonzero digit.
  const std::size_t first_nonzero = digits.find_first_not_of('0');
  if (first_nonzero == std::string::npos) {
    result.value = negative ? -0.0 : 0.0;
    return result;
  }
  // The digits as d.ddd, and the power of ten of that leading digit.
  const long long decade =
      static_cast<long long>(integer_digits) - static_cast<long long>(first_nonzero) - 1 + exponent;
  // "0.05k" gives digits "005", first_nonzero 2, decade 1-2-1+3 = 1, text "5.e1", read as 50.
  std::string decimal = digits.substr(first_nonzero, 1) + "." + digits.substr(first_nonzero + 1) +
                        "e" + std::to_string(decade);
  double value = 0.0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  // Nonzero digits that read as out of range, infinite or zero are refused; the decade's sign
  // tells overflow from underflow.
  if (error != std::errc() || !std::isfinite(value) || value == 0.0) {
    result.error = decade > 0 ? SiError::too_large : SiError::too_small;
    result.value = 0.0;
    return result;
  }
  result.value = negative ? -value : value;
  return result;
}

// Default syntax: no blanks, so "10 k" leaves " k" and is refused, while "10kHz" reads 10000.
std::optional<double> si_argument(std::string_view text) {
  const SiNumber n = read_si_number(text);
  if (n.error != SiError::none) return std::nullopt;
  const std::string_view unit = text.substr(n.length);
  if (unit.empty() || equal_ignoring_case(unit, "hz") || equal_ignoring_case(unit, "ohm")) {
    return n.value;
  }
  return std::nullopt;
}

double si_argument_or_throw(const std::string& text, const std::string& what) {
  const std::optional<double> value = si_argument(text);
  if (!value) {
    throw std::invalid_argument(
        what + ": '" + text +
        "' is not a number (SI prefixes f p n u m k M G T allowed, e.g. 2.5k or 1e-5)");
  }
  return *value;
}

// Only spaces are trimmed, not tabs.
std::optional<double> typed_si_value(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const SiNumber n =
      read_si_number(text, {.sign = true, .prefix = true, .blank_before_prefix = true});
  if (n.error != SiError::none) return std::nullopt;
  std::string_view unit = text.substr(n.length);
  // Blanks may separate a bare number from its unit ("100 Hz"), not a prefix from its unit.
  if (n.prefix == '\0') {
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  }
  // After a prefix the unit must follow directly: "4.7n F" leaves " F" and is refused, as are
  // digits such as "12.3k5".
  for (const char c : unit) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return n.value;
}

}  // namespace quelnor::util
