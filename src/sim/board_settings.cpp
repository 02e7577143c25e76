// Checking and naming the virtual board's settings.
#include "sim/board_settings.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "util/numbers.h"
#include "util/run_time_error.h"

namespace quelnor::sim {
namespace {

// A DC level can sit anywhere the ADC can still read, the ends included.
constexpr double largest_dc_level_counts = 2048.0;

// number() renders a value the way util::number_text does, for range text, errors and listings.
std::string number(double v) {
  return util::number_text(v);
}

// Each row holds a setting's name, the unit and range text used in errors and help, a validating
// setter and a getter for listed().
struct NamedSetting {
  const char* name;
  std::string unit_and_range;
  std::function<void(BoardSettings&, double)> set;
  std::function<double(const BoardSettings&)> get;
};

// The statics are built on the first call. The range texts come from the same constants the
// setters check, so help and errors quote the limits actually enforced. The table's order is the
// order of listed() and help().
const std::vector<NamedSetting>& named_settings() {
  static const std::string dc_range =
      number(-largest_dc_level_counts) + " to " + number(largest_dc_level_counts);
  static const std::string drift_range =
      number(-largest_dc_drift_counts_per_c) + " to " + number(largest_dc_drift_counts_per_c);
  static const std::string gain_range =
      number(lowest_pga_x5_gain) + " to " + number(highest_pga_x5_gain);
  static const std::string clock_range =
      number(lowest_external_clock_hz) + " to " + number(highest_external_clock_hz);
  static const std::vector<NamedSetting> table = {
      {"feedback_resistance", "ohms, above 0",
       [](BoardSettings& s, double v) { s.set_feedback_resistance(v); },
       [](const BoardSettings& s) { return s.feedback_resistance_ohm; }},
      {"dc_level_x1", "ADC counts at PGA x1, " + dc_range + " (0 = centred)",
       [](BoardSettings& s, double v) { s.set_dc_level(1, v); },
       [](const BoardSettings& s) { return s.dc_level_x1_counts; }},
      {"dc_level_x5", "ADC counts at PGA x5, " + dc_range + " (0 = centred)",
       [](BoardSettings& s, double v) { s.set_dc_level(5, v); },
       [](const BoardSettings& s) { return s.dc_level_x5_counts; }},
      {"dc_drift_per_c",
       "ADC counts per degree C the DC levels move with the die's temperature, " + drift_range +
           " (the levels are at 25 C)",
       [](BoardSettings& s, double v) { s.set_dc_drift(v); },
       [](const BoardSettings& s) { return s.dc_drift_counts_per_c; }},
      {"pga_x5_gain", "the PGA's actual gain at its x5 setting, " + gain_range,
       [](BoardSettings& s, double v) { s.set_pga_x5_gain(v); },
       [](const BoardSettings& s) { return s.pga_x5_gain; }},
      {"mclk_external", "Hz on the clock pin, " + clock_range + " (used when the chip selects it)",
       [](BoardSettings& s, double v) { s.set_external_clock(v); },
       [](const BoardSettings& s) { return s.external_clock_hz; }},
  };
  return table;
}

}  // namespace

void BoardSettings::set_feedback_resistance(double ohm) {
  // The check is written as !(ohm > 0.0) so that NaN fails too, and isfinite refuses infinity.
  // Thus 0, -1, NaN and infinity all throw.
  if (!(ohm > 0.0) || !std::isfinite(ohm)) {
    throw std::invalid_argument("the feedback resistor must be a positive number of ohms");
  }
  feedback_resistance_ohm = ohm;
}

void BoardSettings::set_dc_level(int pga_gain, double counts) {
  if (pga_gain != 1 && pga_gain != 5) {
    throw std::invalid_argument("the PGA gain is 1 or 5, not " + std::to_string(pga_gain));
  }
  // The negated <= test refuses NaN while accepting both ends. For example, -2048 is kept and
  // 2048.5 is refused.
  if (!(std::fabs(counts) <= largest_dc_level_counts)) {
    throw std::invalid_argument("the DC level must lie within the ADC's range, " +
                                number(-largest_dc_level_counts) + " to " +
                                number(largest_dc_level_counts) + " counts, not " + number(counts));
  }
  (pga_gain == 1 ? dc_level_x1_counts : dc_level_x5_counts) = counts;
}

void BoardSettings::set_dc_drift(double counts_per_c) {
  // The same pattern refuses NaN. For example, 5 is accepted and 5.01 refused.
  if (!(std::fabs(counts_per_c) <= largest_dc_drift_counts_per_c)) {
    throw std::invalid_argument("the DC level's drift must lie between " +
                                number(-largest_dc_drift_counts_per_c) + " and " +
                                number(largest_dc_drift_counts_per_c) +
                                " counts per degree C, not " + number(counts_per_c));
  }
  dc_drift_counts_per_c = counts_per_c;
}

void BoardSettings::set_pga_x5_gain(double gain) {
  // The bounds are inclusive, 4.5 to 5.5, and NaN fails both comparisons.
  if (!(gain >= lowest_pga_x5_gain && gain <= highest_pga_x5_gain)) {
    throw std::invalid_argument("the PGA's x5 gain must lie between " + number(lowest_pga_x5_gain) +
                                " and " + number(highest_pga_x5_gain) + ", not " + number(gain));
  }
  pga_x5_gain = gain;
}

void BoardSettings::set_external_clock(double hz) {
  // The bounds are inclusive, 10 kHz to 50 MHz, and NaN is refused.
  if (!(hz >= lowest_external_clock_hz && hz <= highest_external_clock_hz)) {
    throw std::invalid_argument("the external clock must lie between " +
                                number(lowest_external_clock_hz) + " and " +
                                number(highest_external_clock_hz) + " Hz, not " + number(hz));
  }
  external_clock_hz = hz;
}

// The search is linear, and the first row whose name matches is applied. A non-number fails at
// parsing and an out-of-range number fails in the row's setter, each as std::invalid_argument. An
// unknown name throws with the full help text appended.
void BoardSettings::set(const std::string& name, const std::string& value) {
  for (const NamedSetting& s : named_settings()) {
    if (name != s.name) continue;
    double v = 0.0;
    try {
      v = util::strict_number(value);
    } catch (const util::RunTimeError&) {
      throw std::invalid_argument(name + " takes a number (" + s.unit_and_range + "), not \"" +
                                  value + "\"");
    }
    s.set(*this, v);
    return;
  }
  throw std::invalid_argument("unknown board setting \"" + name + "\"; the settings are:\n" +
                              help());
}

// Each line is the name and the current value formatted by number(), in table order.
std::vector<std::string> BoardSettings::listed() const {
  std::vector<std::string> lines;
  for (const NamedSetting& s : named_settings()) {
    lines.push_back(std::string(s.name) + " " + number(s.get(*this)));
  }
  return lines;
}

// help() gives one line per setting, indented by two spaces and joined with line feeds, with no
// line feed at the end.
std::string BoardSettings::help() {
  std::string text;
  for (const NamedSetting& s : named_settings()) {
    if (!text.empty()) text += '\n';
    text += std::string("  ") + s.name + " VALUE: " + s.unit_and_range;
  }
  return text;
}

}  // namespace quelnor::sim
