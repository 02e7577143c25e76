// The virtual board's own settings, beside the impedance under test: the feedback resistor,
// the DC level the receive path rides on at each PGA gain and its drift with the die's
// temperature, the PGA's actual x5 gain, and the frequency of the clock fed to the chip's
// clock pin. Each by name too, for operator scripts ("board NAME VALUE").
#pragma once

#include <string>
#include <vector>

#include "sim/signal_chain.h"

namespace quelnor::sim {

constexpr double internal_clock_hz = 16.776e6;  // the chip's own oscillator
// Limits of a clock on the clock pin: the board's oscillator or a generator in its place.
constexpr double lowest_external_clock_hz = 10e3;
constexpr double highest_external_clock_hz = 50e6;
// The die temperature at which the DC levels are given.
constexpr double dc_level_reference_c = 25.0;
// Limits of the DC level's drift, counts per degree C, and of the PGA's x5 gain: wide
// enough for any part, narrow enough that a typo is refused.
constexpr double largest_dc_drift_counts_per_c = 5.0;
constexpr double lowest_pga_x5_gain = 4.5;
constexpr double highest_pga_x5_gain = 5.5;

struct BoardSettings {
  double feedback_resistance_ohm = default_feedback_resistance_ohm;
  // The receive amplifiers' bias as the ADC sees it, in ADC counts (2048 = 1.5 V), at PGA
  // gain x1 and x5 and a die at 25 degrees C; added to every sample. 0 is a perfectly
  // centred chain; real chips sit about 0.3 V low, a few counts apart between the gains.
  double dc_level_x1_counts = -410.0;
  double dc_level_x5_counts = -402.0;
  // How the DC level moves with the die's temperature, counts per degree C: a few counts
  // over tens of degrees.
  double dc_drift_counts_per_c = 0.1;
  double pga_x5_gain = default_pga_x5_gain;
  double external_clock_hz = 16e6;  // the board's oscillator

  // The level at 25 degrees C for that gain.
  double dc_level_counts(bool pga_x1) const {
    return pga_x1 ? dc_level_x1_counts : dc_level_x5_counts;
  }
  // The level the ADC sees for that gain with the die at die_c degrees C.
  double dc_level_counts(bool pga_x1, double die_c) const {
    return dc_level_counts(pga_x1) + dc_drift_counts_per_c * (die_c - dc_level_reference_c);
  }

  // Each raises std::invalid_argument naming the setting and its range when the value is
  // outside it; the setting then stays as it was.
  void set_feedback_resistance(double ohm);
  void set_dc_level(int pga_gain, double counts);  // pga_gain 1 or 5
  void set_dc_drift(double counts_per_c);
  void set_pga_x5_gain(double gain);
  void set_external_clock(double hz);

  // By name as in help(); value is a plain number ("1000000", "1e6", "-410").
  void set(const std::string& name, const std::string& value);
  // "NAME VALUE" per setting, as set() takes them.
  std::vector<std::string> listed() const;
  static std::string help();
};

}  // namespace quelnor::sim
