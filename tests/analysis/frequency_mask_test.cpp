// Frequency masking: the span kept, single frequencies and spans dropped, and the refusals.
#include "analysis/frequency_mask.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/synthetic_spectrum.h"

namespace quelnor::analysis {
namespace {

// 1, 10, 100, 1k, 10k, 100k Hz.
Spectrum decades() {
  // Six points, one per decade, from a plain 1 kOhm resistor, so only the frequencies matter.
  Spectrum s = testing::synthetic_spectrum("R1k", 1, 1e5, 6);
  // This entry lets each case check that masking copies the metadata unchanged.
  s.metadata.emplace_back("circuit", "R1k");
  return s;
}

std::vector<double> frequencies(const Spectrum& s) {
  std::vector<double> f;
  for (const SpectrumPoint& p : s.points) f.push_back(p.frequency_hz);
  return f;
}

TEST(FrequencyMask, KeepsTheSpanAndDropsTheNamedFrequencies) {
  struct Case {
    FrequencyMask mask;
    std::vector<double> kept;
  };
  // Mask fields in order: lowest and highest frequency kept, single frequencies dropped, and spans
  // dropped. The default mask keeps all six points. 100.05 Hz is 0.05 % from 100 Hz, so it drops
  // 100 Hz. The span from 2 to 5 Hz holds no point and drops nothing.
  const Case cases[] = {
      {{}, {1, 10, 100, 1e3, 1e4, 1e5}},
      {{10, 1e4, {}, {}}, {10, 100, 1e3, 1e4}},  // both ends inclusive
      {{0, 50, {}, {}}, {1, 10}},
      {{0, 1e9, {100.05, 1e5}, {}}, {1, 10, 1e3, 1e4}},  // within 0.1 % of a point
      {{5, 1e9, {10}, {}}, {100, 1e3, 1e4, 1e5}},
      // Spans drop what they hold, their ends included (also a rounding off); they may overlap
      // and add to the rest.
      {{0, 1e9, {}, {{50, 2e3}}}, {1, 10, 1e4, 1e5}},
      {{0, 1e9, {}, {{10, 100}, {50, 1e3}}}, {1, 1e4, 1e5}},
      {{2, 1e9, {1e5}, {{1e3, 1e3}}}, {10, 100, 1e4}},
      {{0, 1e9, {}, {{2, 5}}}, {1, 10, 100, 1e3, 1e4, 1e5}},
  };
  for (const Case& c : cases) {
    // decades() is rebuilt for each case and for the comparison, so no case sees another's result.
    const Spectrum kept = masked_spectrum(decades(), c.mask);
    const std::vector<double> f = frequencies(kept);
    ASSERT_EQ(f.size(), c.kept.size());
    // The tolerance is relative because the generated frequencies are logarithmically spaced and
    // need not be exact decimal values.
    for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f[i], c.kept[i], 1e-9 * c.kept[i]);
    EXPECT_EQ(kept.metadata, decades().metadata);
  }
}

TEST(FrequencyMask, RefusesMasksThatNameNothingOrLeaveNothing) {
  struct Case {
    FrequencyMask mask;
    const char* message;
  };
  // 100.2 Hz is 0.2 % from 100 Hz, outside the 0.1 % window, so it is refused rather than ignored.
  // The range 0 to 1 Hz keeps only 1 Hz, and excluding it leaves nothing. Each message names the
  // limits that were set: the range, the spans, or both.
  const Case cases[] = {
      {{1e3, 10, {}, {}}, "the lowest frequency to fit (1 kHz) lies above the highest (10 Hz)"},
      {{0, 1e9, {100.2}, {}},
       "no point at 100.2 Hz to exclude (a point must lie within 0.1 % of it)"},
      {{2, 5, {}, {}}, "no point of the 6 is left to fit between 2 Hz and 5 Hz"},
      {{0, 1, {1}, {}}, "no point of the 6 is left to fit between 0 Hz and 1 Hz"},
      {{FrequencyMask{}.min_hz, FrequencyMask{}.max_hz, {}, {{0.5, 2e5}}},
       "no point of the 6 is left to fit outside the spans left out"},
      {{10, 1e3, {}, {{5, 500}, {900, 1e4}}},
       "no point of the 6 is left to fit between 10 Hz and 1 kHz, outside the spans left out"},
  };
  for (const Case& c : cases) {
    try {
      masked_spectrum(decades(), c.mask);
      ADD_FAILURE() << "masked: " << c.message;
    } catch (const std::invalid_argument& error) {
      // The full text is compared, so the wording and number format, such as "1 kHz", are checked
      // as well.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quelnor::analysis
