// The flag table: every flag's name is written and read back as its bit, alone and together;
// the server's per-row bits include a run cut short; the rows fitting and validation keep.
#include "analysis/point_flags.h"

#include <gtest/gtest.h>

#include "analysis/impedance_file.h"
#include "analysis/measurement_file_writer.h"

namespace quelnor::analysis {
namespace {

// Each table entry must map both ways: flag_bit turns the name into its bit and flag_names turns
// that bit back into the same single name. Each flag gets its own row at a doubling frequency (1
// kHz, 2 kHz, 4 kHz, ...), so the rows stay distinct and rising.
TEST(PointFlags, EveryFlagReadsBackFromTheMeasurementFile) {
  Spectrum s;
  std::uint32_t all = 0;
  double hz = 1e3;
  for (const FlagInfo& f : flag_table()) {
    EXPECT_EQ(flag_bit(f.name), f.bit) << f.name;
    EXPECT_EQ(flag_names(f.bit), f.name);
    s.points.push_back({hz, {100.0, -1.0}, 1, 1, f.bit});
    hz *= 2.0;
    all |= f.bit;
  }
  // A last row carries every bit at once, so the writer and reader must keep a combined flags word
  // as well as single bits.
  s.points.push_back({hz, {100.0, -1.0}, 1, 1, all});
  // The OR of all table bits must be exactly 0x7F, the seven bits 1 through 64; a flag outside
  // that range would change it.
  EXPECT_EQ(all, 0x7Fu) << "bits 1 to 64, each once";
  // Names of a combined value are joined by a vertical bar.
  EXPECT_EQ(flag_names(point_flag::clipped | point_flag::single_reference),
            "clipped|single-reference");
  // Name lookup is case-sensitive: a capitalised name gives 0, no flag.
  EXPECT_EQ(flag_bit("Clipped"), 0u);
  // Writing with measurement_file_text and reading back with read_impedance_text must leave each
  // row's flags word unchanged.
  const Spectrum read = read_impedance_text(measurement_file_text(s));
  ASSERT_EQ(read.points.size(), s.points.size());
  for (std::size_t i = 0; i < s.points.size(); ++i)
    EXPECT_EQ(read.points[i].flags, s.points[i].flags) << i;
}

TEST(PointFlags, RowFlagsAddThePartialRun) {
  Spectrum s;
  s.points.push_back({1e3, {1.0, 0.0}, 1, 1, point_flag::uncalibrated});
  // A spectrum that is not partial gives back only the point's own bits.
  EXPECT_EQ(row_flags(s, s.points[0]), point_flag::uncalibrated);
  s.partial = true;
  // Once the spectrum is partial, the partial bit is added to the row's own bits.
  EXPECT_EQ(row_flags(s, s.points[0]), point_flag::uncalibrated | point_flag::partial);
}

TEST(PointFlags, FlaggedRowsAreLeftOutAndCounted) {
  Spectrum s;
  s.metadata = {{"board", "virtual"}};
  s.partial = true;
  // Rows 1, 2 and 4 are flagged and rows 0 and 3 (1 kHz and 4 kHz) are clean. Row 2 holds two
  // bits, so rows_left_out counts 3 rows while the text counts kinds: 2 clipped, 1 extrapolated, 1
  // single-reference.
  const std::uint32_t flags[] = {0, point_flag::clipped,
                                 point_flag::clipped | point_flag::extrapolated, 0,
                                 point_flag::single_reference};
  for (std::size_t i = 0; i < std::size(flags); ++i)
    s.points.push_back({1e3 * double(i + 1), {1.0, 0.0}, 1, 1, flags[i]});
  const FlaggedRowsLeftOut r = without_flagged_rows(s);
  ASSERT_EQ(r.kept.points.size(), 2u);
  EXPECT_EQ(r.kept.points[1].frequency_hz, 4e3);
  EXPECT_EQ(r.kept.metadata, s.metadata);
  EXPECT_TRUE(r.kept.partial) << "a cut-short run's clean rows are kept, and it stays partial";
  EXPECT_EQ(r.rows_left_out, 3u);
  EXPECT_EQ(left_out_text(r),
            "3 flagged rows left out (2 clipped, 1 extrapolated, 1 single-reference)");
  // When nothing is left out, the text is empty.
  EXPECT_EQ(left_out_text(without_flagged_rows(r.kept)), "");
}

}  // namespace
}  // namespace quelnor::analysis
