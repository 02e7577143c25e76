// Judging a calibration reference against its stated value, on DFT results made from known
// impedances: the nominal gain's factor of 2, the calibration's 10 %, the allowance a
// one-reference entry needs for its undetermined series resistance, and the points that
// are not judged (clipped, low signal, an open reference).
#include "instrument/reference_check.h"

#include <gtest/gtest.h>

#include <optional>

#include "instrument/reference_impedance.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

// Whole cycles of the 1024-sample window at a 16 MHz MCLK (976.5625 Hz per cycle), where the
// DFT's image vanishes and a result is its wanted term.
constexpr double mclk_hz = 16e6;
const std::vector<double> frequencies = {8 * 976.5625, 16 * 976.5625, 32 * 976.5625};
constexpr double feedback_ohm = 100e3;
constexpr Combination range4{4, 1};
// A chain whose results are D = M / conj(Z + Zs): half of full scale at 100 kOhm.
constexpr double chain_scale = 0.5 * full_scale_magnitude * 100e3;

enum class Before { nothing, one_reference, two_references };

struct Case {
  const char* why;
  const char* stated;
  double connected_ohm;
  Before before;
  const char* refusal;  // a part of the message; "" when taken
};

// The calibration so far for range 4 pga x1, as the solver leaves it for a chain of series
// resistance zs: with two references exact, with one (R10k) its gain absorbs zs.
CalibrationSet calibration_of(Before before, double zs) {
  CalibrationSet set;
  if (before == Before::nothing) return set;
  CalibrationEntry entry;
  entry.range = range4.range;
  entry.pga = range4.pga;
  entry.frequency_hz = frequencies;
  entry.references = {ReferenceSweep{"R10k", "", NAN, 1, {}, {}}};
  if (before == Before::two_references)
    entry.references.push_back(ReferenceSweep{"R100k", "", NAN, 1, {}, {}});
  for (const double hz : frequencies) {
    CalibrationPoint p;
    p.frequency_hz = hz;
    if (before == Before::two_references) {
      p.gain_factor = 1.0 / chain_scale;
      p.series_real_ohm = zs;
    } else {
      p.gain_factor = (10e3 + zs) / (chain_scale * 10e3);
    }
    entry.points.push_back(p);
  }
  set.entries.push_back(entry);
  return set;
}

class ReferenceJudgement : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceJudgement, RefusesOnlyAReferenceThatReadsAnotherValue) {
  const Case& c = GetParam();
  // The chain's series resistance (range 2's, the largest); a one-reference entry hides it.
  constexpr double zs = 2400.0;
  const CalibrationSet before = calibration_of(c.before, zs);
  TakenSweep taken{range4, {}};
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const double scale = c.before == Before::nothing
                             ? nominal_correction(4, 1, feedback_ohm).scale.real()
                             : chain_scale;
    const double series = c.before == Before::nothing ? 0.0 : zs;
    taken.dft.push_back(std::complex<double>(scale / (c.connected_ohm + series), 0.0));
  }
  const std::string message =
      reference_disagreement({&before, c.stated, frequencies, mclk_hz, feedback_ohm}, {taken});
  if (*c.refusal == '\0') {
    EXPECT_EQ(message, "") << c.why;
  } else {
    EXPECT_NE(message.find(c.refusal), std::string::npos) << c.why << ": " << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceJudgement,
    ::testing::Values(
        Case{"nominal gain, 1.9 times", "R100k", 190e3, Before::nothing, ""},
        Case{"nominal gain, 2.1 times", "R100k", 210e3, Before::nothing,
             "R100k reads about 210 kOhm with the board's nominal gain, more than a factor of 2 "
             "from the 100 kOhm it is stated to be"},
        Case{"nominal gain, 0.45 times", "R100k", 45e3, Before::nothing, "reads about 45 kOhm"},
        Case{"nominal gain, 0.55 times", "R100k", 55e3, Before::nothing, ""},
        // 6.7 times full scale: the reading says nothing of the part.
        Case{"clipped", "R100k", 1e3, Before::nothing, ""},
        // 0.07 % of full scale: lost in the ADC's noise.
        Case{"low signal", "R100k", 10e6, Before::nothing, ""},
        Case{"an open reference", "open", 47e3, Before::nothing, ""},
        Case{"calibrated, 8 % off", "R100k", 108e3, Before::two_references, ""},
        Case{"calibrated, 12 % off", "R100k", 112e3, Before::two_references,
             "reads about 112 kOhm through the calibration so far, more than 10 %"},
        Case{"calibrated, 12 % under", "R100k", 88e3, Before::two_references, "88 kOhm"},
        // Through R10k alone this part reads 17 % low: the series resistance, not a mix-up.
        Case{"one reference, as stated", "R100k", 100e3, Before::one_reference, ""},
        Case{"one reference, another part", "R100k", 70e3, Before::one_reference,
             "through the calibration so far"}));

TEST(ReferenceJudgement, NothingJudgedIsNoRefusal) {
  const CalibrationSet empty;
  EXPECT_EQ(reference_disagreement({&empty, "R100k", frequencies, mclk_hz, feedback_ohm}, {}), "");
  const TakenSweep silent{range4, {0.0, 0.0, 0.0}};
  EXPECT_EQ(reference_disagreement({&empty, "R100k", frequencies, mclk_hz, feedback_ohm}, {silent}),
            "");
}

TEST(ReferenceFromText, ResistancesOpenAndCircuitsAreReferencesAndNothingElseIs) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"10k", "R10k"},           {" 2.2M ", "R2.2M"},
      {"open", "open"},          {"R100k||C22p", "R100k||C22p"},
      {"", std::nullopt},        {"0", std::nullopt},
      {"-5k", std::nullopt},     {"ten", std::nullopt},
      {"R100k||", std::nullopt},
  };
  for (const auto& [typed, expected] : cases)
    EXPECT_EQ(reference_from_text(typed), expected) << typed;
}

}  // namespace
}  // namespace quelnor::instrument
