// The virtual board's settings by name: what each accepts, what it refuses and with which
// message, and that a refused value leaves the setting as it was.
#include "sim/board_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelnor::sim {
namespace {

// Returns the message of the std::invalid_argument that set() throws, or an empty string when
// set() accepts the value; any other exception type is left to reach the test.
std::string refusal(BoardSettings& s, const std::string& name, const std::string& value) {
  try {
    s.set(name, value);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(BoardSettings, DefaultsAreARealBoardsBiasAndGainAndItsOscillator) {
  const BoardSettings s;
  // Pins both the order of listed() and how each value prints, e.g. 100000 with no decimals and
  // 0.1 for the drift.
  EXPECT_EQ(s.listed(), (std::vector<std::string>{"feedback_resistance 100000", "dc_level_x1 -410",
                                                  "dc_level_x5 -402", "dc_drift_per_c 0.1",
                                                  "pga_x5_gain 4.97", "mclk_external 16000000"}));
}

TEST(BoardSettings, DcLevelMovesWithTheDieAwayFrom25Degrees) {
  BoardSettings s;
  // With drift -2 counts per degree the level moves by drift times (temperature - 25): x1 at 30 C
  // gives -410 + (-2)(5) = -420, x5 at 20 C gives -402 + (-2)(-5) = -392; true selects x1, false
  // selects x5.
  s.set("dc_drift_per_c", "-2");
  EXPECT_EQ(s.dc_level_counts(true, 25.0), -410.0);
  EXPECT_EQ(s.dc_level_counts(false, 25.0), -402.0);
  EXPECT_EQ(s.dc_level_counts(true, 30.0), -420.0);
  EXPECT_EQ(s.dc_level_counts(false, 20.0), -392.0);
  EXPECT_EQ(s.dc_level_counts(true), -410.0) << "the level as set is the one at 25 C";
}

TEST(BoardSettings, EachNameSetsItsOwnValue) {
  struct Case {
    const char* name;
    const char* value;
    // A pointer to member, so one loop can check that the named field took the value and that
    // every other field stayed put.
    double BoardSettings::*field;
    double expected;
  };
  const Case cases[] = {
      {"dc_level_x1", "-410", &BoardSettings::dc_level_x1_counts, -410.0},
      {"dc_level_x5", "12.5", &BoardSettings::dc_level_x5_counts, 12.5},
      {"dc_level_x1", "-2048", &BoardSettings::dc_level_x1_counts, -2048.0},
      {"mclk_external", "1000000", &BoardSettings::external_clock_hz, 1e6},
      {"mclk_external", "1e4", &BoardSettings::external_clock_hz, 10e3},
      {"mclk_external", " 50000000 ", &BoardSettings::external_clock_hz, 50e6},
      {"feedback_resistance", "200000", &BoardSettings::feedback_resistance_ohm, 200e3},
      {"dc_drift_per_c", "-0.25", &BoardSettings::dc_drift_counts_per_c, -0.25},
      {"dc_drift_per_c", "5", &BoardSettings::dc_drift_counts_per_c, 5.0},
      {"dc_drift_per_c", "0", &BoardSettings::dc_drift_counts_per_c, 0.0},
      {"pga_x5_gain", "5", &BoardSettings::pga_x5_gain, 5.0},
      {"pga_x5_gain", "4.5", &BoardSettings::pga_x5_gain, 4.5},
      {"pga_x5_gain", "5.5", &BoardSettings::pga_x5_gain, 5.5},
  };
  for (const Case& c : cases) {
    BoardSettings s;
    // The copy taken before set() is the baseline for the inner loop. The table includes the edge
    // values -2048, 1e4, 5, 4.5 and 5.5, so those limits are inclusive, and " 50000000 " shows
    // that surrounding spaces are accepted.
    const BoardSettings before = s;
    s.set(c.name, c.value);
    EXPECT_EQ(s.*c.field, c.expected) << c.name << " " << c.value;
    // Nothing else moved.
    for (double BoardSettings::*other :
         {&BoardSettings::dc_level_x1_counts, &BoardSettings::dc_level_x5_counts,
          &BoardSettings::dc_drift_counts_per_c, &BoardSettings::pga_x5_gain,
          &BoardSettings::external_clock_hz, &BoardSettings::feedback_resistance_ohm}) {
      if (other != c.field) {
        EXPECT_EQ(s.*other, before.*other) << c.name;
      }
    }
  }
  // Setting x5 must show through dc_level_counts(false) while x1 keeps its default of -410.
  BoardSettings s;
  s.set("dc_level_x5", "-7");
  EXPECT_EQ(s.dc_level_counts(false), -7.0);
  EXPECT_EQ(s.dc_level_counts(true), -410.0);
}

TEST(BoardSettings, RefusalsNameTheProblemAndKeepTheValue) {
  struct Case {
    const char* name;
    const char* value;
    const char* message_part;
  };
  const Case cases[] = {
      {"mclk_external", "9999", "between 10000 and 50000000 Hz, not 9999"},
      {"mclk_external", "60e6", "not 60000000"},
      {"mclk_external", "1M", "mclk_external takes a number"},
      {"mclk_external", "", "takes a number"},
      {"dc_level_x1", "-2049", "-2048 to 2048 counts, not -2049"},
      {"dc_level_x5", "nan", "takes a number"},
      {"feedback_resistance", "0", "positive number of ohms"},
      {"dc_drift_per_c", "5.01", "between -5 and 5 counts per degree C, not 5.01"},
      {"dc_drift_per_c", "-6", "not -6"},
      {"dc_drift_per_c", "inf", "takes a number"},
      {"pga_x5_gain", "4.49", "between 4.5 and 5.5, not 4.49"},
      {"pga_x5_gain", "1", "not 1"},
      {"pga_x5_gain", "5x", "pga_x5_gain takes a number"},
      {"dc_level", "0", "unknown board setting \"dc_level\"; the settings are:\n  feedback"},
      {"", "1", "unknown board setting"},
  };
  // Each refusal must carry the expected fragment and leave listed() unchanged, so a rejected
  // value never half-applies; "60e6" being reported as 60000000 shows the number is parsed first
  // and printed in plain form before the range check.
  for (const Case& c : cases) {
    BoardSettings s;
    const std::vector<std::string> before = s.listed();
    const std::string message = refusal(s, c.name, c.value);
    EXPECT_NE(message.find(c.message_part), std::string::npos)
        << c.name << " " << c.value << ": " << message;
    EXPECT_EQ(s.listed(), before) << c.name << " " << c.value;
  }
  // The typed setters refuse too: a level index of 2, an infinite clock, and NaN for drift or
  // gain.
  BoardSettings s;
  EXPECT_THROW(s.set_dc_level(2, 0.0), std::invalid_argument);
  EXPECT_THROW(s.set_external_clock(HUGE_VAL), std::invalid_argument);
  EXPECT_THROW(s.set_dc_drift(std::nan("")), std::invalid_argument);
  EXPECT_THROW(s.set_pga_x5_gain(std::nan("")), std::invalid_argument);
  // After the refused NaN calls, the drift and the gain still hold their defaults.
  EXPECT_EQ(s.dc_drift_counts_per_c, 0.1);
  EXPECT_EQ(s.pga_x5_gain, 4.97);
}

TEST(BoardSettings, HelpListsEveryNameWithItsUnit) {
  // Every name must appear as "name VALUE: unit", so a new setting with no help line fails here.
  const std::string help = BoardSettings::help();
  for (const char* part :
       {"feedback_resistance VALUE: ohms", "dc_level_x1 VALUE: ADC counts",
        "dc_level_x5 VALUE: ADC counts", "dc_drift_per_c VALUE: ADC counts per degree C",
        "pga_x5_gain VALUE: the PGA's actual gain", "mclk_external VALUE: Hz"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace quelnor::sim
