// Advice for uncertain rows: what would help, and the worst estimate among them when any
// was made.
#include "instrument/flag_advice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/point_flags.h"

namespace quelnor::instrument {
namespace {

// Builds a row with a fixed impedance, frequency, range 1 and pga 1, so only its flags and its two
// error estimates differ from case to case.
analysis::SpectrumPoint row(std::uint32_t flags, double u_magnitude_pct, double u_phase_deg) {
  analysis::SpectrumPoint p;
  p.frequency_hz = 1e3;
  p.impedance_ohm = {10e3, -2e3};
  p.range = 1;
  p.pga = 1;
  p.flags = flags;
  p.u_magnitude_pct = u_magnitude_pct;
  p.u_phase_deg = u_phase_deg;
  return p;
}

analysis::Spectrum spectrum(std::vector<analysis::SpectrumPoint> points) {
  analysis::Spectrum s;
  s.points = std::move(points);
  return s;
}

TEST(FlagAdvice, UncertainRowsNameTheWorstEstimateAndWhatHelps) {
  constexpr auto uncertain = analysis::point_flag::uncertain;
  constexpr auto single = analysis::point_flag::single_reference;
  // This is the shared tail of the advice. The last case shows it returns as soon as one uncertain
  // row lacks the single-reference flag.
  const std::string helps =
      "add an open-circuit reference to the calibration (calibrate --append --reference open), "
      "average more (--average) or widen --tolerance";
  // Each case pairs a spectrum with the one uncertain-rows line expected for it, word for word.
  struct Case {
    const char* what;
    analysis::Spectrum spectrum;
    std::string line;
  };
  // In the first case the row with no flags (50 %, 40 deg) stays out of both the count and the
  // maximum, and the NAN phase is passed over. A spectrum with only NAN estimates drops the
  // largest-error clause entirely.
  const Case cases[] = {
      {"the largest of each, from different rows; a quiet row does not count",
       spectrum({row(uncertain, 3.0, 0.5), row(uncertain, 1.5, NAN), row(0, 50.0, 40.0)}),
       "2 of 3 rows uncertain (its estimated error exceeds the tolerance): the largest "
       "estimated error is 3 % in |Z| and 0.5 deg in phase; " +
           helps},
      {"no estimate made", spectrum({row(uncertain, NAN, NAN)}),
       "1 of 1 rows uncertain (its estimated error exceeds the tolerance): " + helps},
      // An open circuit or averaging would not help there; the single-reference line above
      // it says which reference would.
      {"every one single-reference", spectrum({row(uncertain | single, 13.0, 0.1)}),
       "1 of 1 rows uncertain (its estimated error exceeds the tolerance): the largest "
       "estimated error is 13 % in |Z| and 0.1 deg in phase; on these rows it is mostly the "
       "series resistance a single-reference combination leaves undetermined: add the "
       "reference of another value above"},
      {"some single-reference",
       spectrum({row(uncertain | single, 2.0, 0.1), row(uncertain, 2.0, 0.1)}),
       "2 of 2 rows uncertain (its estimated error exceeds the tolerance): the largest "
       "estimated error is 2 % in |Z| and 0.1 deg in phase; " +
           helps},
  };
  for (const Case& c : cases) {
    // Tags any failure below with the case's description.
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = flag_advice(c.spectrum, 100e3);
    std::vector<std::string> uncertain_lines;
    // Only the line counting uncertain rows is checked, so other advice lines do not affect the
    // test.
    for (const std::string& line : lines)
      if (line.find("rows uncertain") != std::string::npos) uncertain_lines.push_back(line);
    // Asserting first keeps the index on the next line in range.
    ASSERT_EQ(uncertain_lines.size(), 1u);
    EXPECT_EQ(uncertain_lines[0], c.line);
  }
}

}  // namespace
}  // namespace quelnor::instrument
