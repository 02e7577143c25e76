// A trace against a reference of other frequencies.
#include "analysis/trace_difference.h"

#include <gtest/gtest.h>

#include "analysis/point_flags.h"
#include "analysis/trace_fixtures.h"

namespace quelnor::analysis {
namespace {

TEST(TraceDifference, InterpolatesTheReferenceAtTheDataFrequencies) {
  const auto reference =
      test::sampled({1e3, 1e4, 1e5}, [](double f) { return test::capacitor(1e-9, f); });
  // 10 % larger capacitance: |Z| 1/1.1 of the reference, same phase.
  const auto data = test::sampled({500.0, 2e3, 3.3e4, 1e5, 2e5},
                                  [](double f) { return test::capacitor(1.1e-9, f); });
  const auto rows = trace_difference(data, reference);
  ASSERT_EQ(rows.size(), 3u);  // 500 Hz and 200 kHz lie outside the reference
  EXPECT_EQ(rows[0].frequency_hz, 2e3);
  EXPECT_EQ(rows[2].frequency_hz, 1e5);
  for (const DifferencePoint& row : rows) {
    EXPECT_NEAR(row.magnitude_change_percent, 100 * (1 / 1.1 - 1), 1e-9) << row.frequency_hz;
    EXPECT_NEAR(row.phase_change_deg, 0.0, 1e-9);
    EXPECT_NEAR(row.ratio.real(), 1 / 1.1, 1e-12);
    EXPECT_NEAR(row.ratio.imag(), 0.0, 1e-12);
    const auto expected =
        test::capacitor(1.1e-9, row.frequency_hz) - test::capacitor(1e-9, row.frequency_hz);
    EXPECT_NEAR(row.difference_ohm.imag(), expected.imag(), 1e-9 * std::abs(expected.imag()));
  }
}

TEST(TraceDifference, PhaseChangeIsWrapped) {
  const auto reference = test::sampled({1e3, 1e4}, [](double) { return std::polar(1.0, 3.0); });
  const auto data = test::sampled({1e3}, [](double) { return std::polar(2.0, -3.0); });
  const auto rows = trace_difference(data, reference);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(rows[0].phase_change_deg, (2 * std::numbers::pi - 6.0) * 180 / std::numbers::pi,
              1e-9);
  EXPECT_NEAR(rows[0].magnitude_change_percent, 100.0, 1e-9);
}

// A compared row carries its own point's flags and those of the reference points it was
// read from: the one at the same frequency, or the two around it, never one farther away.
TEST(TraceDifference, RowsCarryTheFlagsOfWhatTheyCompare) {
  auto reference = test::sampled({1e3, 1e4, 1e5, 1e6}, [](double) { return 100.0; });
  reference[0].flags = point_flag::clipped;     // read by the rows at 1 and 3 kHz
  reference[2].flags = point_flag::low_signal;  // by 30 kHz to 300 kHz
  auto data = test::sampled({1e3, 3e3, 3e4, 1e5, 3e5}, [](double) { return 100.0; });
  data[1].flags = point_flag::uncertain;
  const auto rows = trace_difference(data, reference);
  ASSERT_EQ(rows.size(), 5u);
  const std::uint32_t expected[] = {
      point_flag::clipped, point_flag::uncertain | point_flag::clipped, point_flag::low_signal,
      point_flag::low_signal, point_flag::low_signal};
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].flags, expected[i]) << rows[i].frequency_hz;
}

}  // namespace
}  // namespace quelnor::analysis
