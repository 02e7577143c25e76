// The virtual board's own settings, beside the impedance under test: the feedback resistor,
// the DC level the receive path rides on at each PGA gain, and the frequency of the clock
// fed to the chip's clock pin. Each by name too, for operator scripts ("board NAME VALUE").
#pragma once

#include <string>
#include <vector>

namespace quelnor::sim {

constexpr double internal_clock_hz = 16.776e6;  // the chip's own oscillator
// Limits of a clock on the clock pin: the board's oscillator or a generator in its place.
constexpr double lowest_external_clock_hz = 10e3;
constexpr double highest_external_clock_hz = 50e6;

struct BoardSettings {
  double feedback_resistance_ohm = 100e3;
  // The receive amplifiers' bias as the ADC sees it, in ADC counts (2048 = 1.5 V), at PGA
  // gain x1 and x5; added to every sample. 0 is a perfectly centred chain.
  double dc_level_x1_counts = 0.0;
  double dc_level_x5_counts = 0.0;
  double external_clock_hz = 16e6;  // the board's oscillator

  double dc_level_counts(bool pga_x1) const {
    return pga_x1 ? dc_level_x1_counts : dc_level_x5_counts;
  }

  // Each raises std::invalid_argument naming the setting and its range when the value is
  // outside it; the setting then stays as it was.
  void set_feedback_resistance(double ohm);
  void set_dc_level(int pga_gain, double counts);  // pga_gain 1 or 5
  void set_external_clock(double hz);

  // By name as in setting_help(); value is a plain number ("1000000", "1e6", "-410").
  void set(const std::string& name, const std::string& value);
  // "NAME VALUE" per setting, as set() takes them.
  std::vector<std::string> listed() const;
  static std::string help();
};

}  // namespace quelnor::sim
