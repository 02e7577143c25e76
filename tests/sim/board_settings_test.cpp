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

std::string refusal(BoardSettings& s, const std::string& name, const std::string& value) {
  try {
    s.set(name, value);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(BoardSettings, DefaultsAreACentredChainAndTheBoardsOscillator) {
  const BoardSettings s;
  EXPECT_EQ(s.listed(), (std::vector<std::string>{"feedback_resistance 100000", "dc_level_x1 0",
                                                  "dc_level_x5 0", "mclk_external 16000000"}));
}

TEST(BoardSettings, EachNameSetsItsOwnValue) {
  struct Case {
    const char* name;
    const char* value;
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
  };
  for (const Case& c : cases) {
    BoardSettings s;
    const BoardSettings before = s;
    s.set(c.name, c.value);
    EXPECT_EQ(s.*c.field, c.expected) << c.name << " " << c.value;
    // Nothing else moved.
    for (double BoardSettings::*other :
         {&BoardSettings::dc_level_x1_counts, &BoardSettings::dc_level_x5_counts,
          &BoardSettings::external_clock_hz, &BoardSettings::feedback_resistance_ohm}) {
      if (other != c.field) {
        EXPECT_EQ(s.*other, before.*other) << c.name;
      }
    }
  }
  BoardSettings s;
  s.set("dc_level_x5", "-7");
  EXPECT_EQ(s.dc_level_counts(false), -7.0);
  EXPECT_EQ(s.dc_level_counts(true), 0.0);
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
      {"dc_level", "0", "unknown board setting \"dc_level\"; the settings are:\n  feedback"},
      {"", "1", "unknown board setting"},
  };
  for (const Case& c : cases) {
    BoardSettings s;
    const std::vector<std::string> before = s.listed();
    const std::string message = refusal(s, c.name, c.value);
    EXPECT_NE(message.find(c.message_part), std::string::npos)
        << c.name << " " << c.value << ": " << message;
    EXPECT_EQ(s.listed(), before) << c.name << " " << c.value;
  }
  BoardSettings s;
  EXPECT_THROW(s.set_dc_level(2, 0.0), std::invalid_argument);
  EXPECT_THROW(s.set_external_clock(HUGE_VAL), std::invalid_argument);
}

TEST(BoardSettings, HelpListsEveryNameWithItsUnit) {
  const std::string help = BoardSettings::help();
  for (const char* part : {"feedback_resistance VALUE: ohms", "dc_level_x1 VALUE: ADC counts",
                           "dc_level_x5 VALUE: ADC counts", "mclk_external VALUE: Hz"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace quelnor::sim
