// Engineering-unit texts of readouts and exact texts with SI prefixes. Both take their
// decimal digits from std::to_chars, which rounds the binary value exactly, and then place
// the point and the prefix by moving it over the digits.
#include "util/engineering_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "util/si_number.h"

namespace quelnor::util {
namespace {

// The written prefixes cover powers of ten from -15 (f) to 14 (999 T).
constexpr int lowest_group = -5;
constexpr int highest_group = 4;

std::string with_unit(std::string number, std::string_view prefix, std::string_view unit) {
  if (!prefix.empty() || !unit.empty()) number += ' ';
  number += prefix;
  number += unit;
  return number;
}

// A positive finite value's decimal digits "d.ddd" as digits "dddd" and the power of ten of
// the first: `precision` digits after the point, or the shortest exact ones when negative.
struct Digits {
  std::string digits;
  int exponent = 0;
};
Digits decimal_digits(double magnitude, int precision) {
  char buffer[64];
  const auto [end, error] = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                          std::chars_format::scientific)
                                          : std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                          std::chars_format::scientific, precision);
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  Digits d;
  for (const char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  const std::string_view exponent = text.substr(e + 1);
  std::from_chars(exponent.data() + (exponent[0] == '+' ? 1 : 0), exponent.data() + exponent.size(),
                  d.exponent);
  return d;
}

// The digits with the point after `integer_digits` of them (zeros appended when needed);
// trailing fraction zeros and a bare point dropped unless kept.
std::string placed(const std::string& digits, int integer_digits, bool keep_zeros) {
  std::string integer = digits.substr(0, std::min<std::size_t>(digits.size(), integer_digits));
  integer.append(static_cast<std::size_t>(integer_digits) - integer.size(), '0');
  std::string fraction =
      digits.size() > static_cast<std::size_t>(integer_digits) ? digits.substr(integer_digits) : "";
  if (!keep_zeros) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  }
  return fraction.empty() ? integer : integer + "." + fraction;
}

int group_of(int exponent) {
  return exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
}

// "ddd.dd" and its prefix letter, or "d.dde-18" beyond the prefixes.
std::pair<std::string, std::string> prefixed(const Digits& d, bool keep_zeros) {
  const int group = group_of(d.exponent);
  if (group < lowest_group || group > highest_group) {
    return {placed(d.digits, 1, keep_zeros) + "e" + std::to_string(d.exponent), ""};
  }
  std::string prefix;
  for (const SiPrefix& p : si_prefixes()) {
    if (p.exponent == 3 * group) prefix = std::string(1, p.letter);
  }
  return {placed(d.digits, d.exponent - 3 * group + 1, keep_zeros), prefix};
}

// Fixed notation with `decimals` decimals, trailing zeros and a bare point removed.
std::string trimmed_fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace

std::string engineering_text(double value, std::string_view unit, int significant_digits,
                             TrailingZeros zeros) {
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return with_unit(value > 0 ? "inf" : "-inf", "", unit);
  if (value == 0.0) return with_unit("0", "", unit);
  significant_digits = std::clamp(significant_digits, 1, 15);
  // Rounded to the significant digits first, so 999.96 becomes 1 k and not 1000.
  const Digits d = decimal_digits(std::abs(value), significant_digits - 1);
  auto [number, prefix] = prefixed(d, zeros == TrailingZeros::kept);
  return with_unit((value < 0 ? "-" : "") + number, prefix, unit);
}

std::string exact_si_text(double value, bool with_prefix) {
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) return "0";
  const std::string sign = value < 0 ? "-" : "";
  if (!with_prefix) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value));
    return sign + std::string(buffer, end);
  }
  const auto [number, prefix] = prefixed(decimal_digits(std::abs(value), -1), false);
  return sign + number + prefix;
}

std::string percent_text(double fraction) {
  if (std::isnan(fraction)) return "-";
  char text[32];
  const double percent = fraction * 100.0;
  // Two significant digits, but never an exponent for a large deviation.
  std::snprintf(text, sizeof text, std::fabs(percent) >= 100.0 ? "%.0f %%" : "%.2g %%", percent);
  return text;
}

std::string phase_text(double phase_deg) {
  if (std::isnan(phase_deg)) return "-";
  return trimmed_fixed(phase_deg, 1) + " deg";
}

}  // namespace quelnor::util
