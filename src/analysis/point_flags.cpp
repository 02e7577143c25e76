// The flag table and the row selections built on it.
#include "analysis/point_flags.h"

namespace quelnor::analysis {

const std::vector<FlagInfo>& flag_table() {
  // The static table is built once, on first call. Its order fixes the order of names in
  // flag_names, known_flag_names and every count.
  static const std::vector<FlagInfo> table = {
      {point_flag::clipped, "clipped", "the ADC was driven past full scale"},
      {point_flag::low_signal, "low-signal", "the signal is under the usable floor"},
      {point_flag::uncalibrated, "uncalibrated", "no calibration entry for its range and PGA"},
      {point_flag::extrapolated, "extrapolated", "outside the calibrated frequencies"},
      {point_flag::single_reference, "single-reference",
       "its range and PGA were calibrated with one reference: the series resistance is not "
       "determined"},
      {point_flag::uncertain, "uncertain", "its estimated error exceeds the tolerance"},
      {point_flag::partial, "partial", "the run ended before its last point"},
  };
  return table;
}

// Bits without a table entry are ignored, and the names follow table order, not the order of the
// bits. For example, flags 5 (clipped and uncalibrated) give "clipped|uncalibrated".
std::string flag_names(std::uint32_t flags) {
  std::string text;
  for (const FlagInfo& f : flag_table()) {
    if ((flags & f.bit) == 0) continue;
    if (!text.empty()) text += '|';
    text += f.name;
  }
  return text;
}

std::uint32_t flag_bit(std::string_view name) {
  for (const FlagInfo& f : flag_table()) {
    // The match is exact and case-sensitive.
    if (name == f.name) return f.bit;
  }
  return 0;
}

std::string known_flag_names() {
  const std::vector<FlagInfo>& table = flag_table();
  std::string text;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Entries are separated by ", " except for " or " before the last, so the seven names end "...
    // uncertain or partial". A single-entry table would give just the name.
    if (i > 0) text += i + 1 == table.size() ? " or " : ", ";
    text += table[i].name;
  }
  return text;
}

std::uint32_t row_flags(const Spectrum& spectrum, const SpectrumPoint& point) {
  // The run-level partial state is folded into each row's bits, so a row read on its own still
  // tells that its run was cut short.
  return point.flags | (spectrum.partial ? point_flag::partial : 0u);
}

namespace {

// Each row is counted once under every flag it carries, so the counts can add up to more than the
// number of rows.
std::vector<FlagCount> count_rows(const std::vector<SpectrumPoint>& rows, bool partial) {
  std::vector<FlagCount> counts;
  for (const FlagInfo& f : flag_table()) {
    FlagCount c{f, 0};
    for (const SpectrumPoint& p : rows) {
      if (((p.flags | (partial ? point_flag::partial : 0u)) & f.bit) != 0) ++c.rows;
    }
    if (c.rows > 0) counts.push_back(c);
  }
  return counts;
}

}  // namespace

std::vector<FlagCount> count_flags(const Spectrum& spectrum) {
  return count_rows(spectrum.points, spectrum.partial);
}

FlaggedRowsLeftOut without_flagged_rows(const Spectrum& spectrum) {
  FlaggedRowsLeftOut result;
  result.kept.metadata = spectrum.metadata;
  result.kept.warnings = spectrum.warnings;
  result.kept.partial = spectrum.partial;
  std::vector<SpectrumPoint> dropped;
  for (const SpectrumPoint& p : spectrum.points) {
    // A partial run's rows are each as good as their own flags say: only those count here.
    if (p.flags == 0) {
      result.kept.points.push_back(p);
    } else {
      dropped.push_back(p);
    }
  }
  result.rows_left_out = dropped.size();
  // Passing false keeps the counts to the rows' own flags, matching the test that dropped them.
  result.by_flag = count_rows(dropped, false);
  return result;
}

// An empty list gives an empty string.
std::string flag_counts_text(const std::vector<FlagCount>& counts) {
  std::string text;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(counts[i].rows) + " " + counts[i].flag.name;
  }
  return text;
}

std::string left_out_text(const FlaggedRowsLeftOut& result) {
  if (result.rows_left_out == 0) return {};
  // The noun's plural follows the total, so one dropped row reads "1 flagged row left out (1
  // clipped)".
  return std::to_string(result.rows_left_out) + " flagged row" +
         (result.rows_left_out == 1 ? "" : "s") + " left out (" + flag_counts_text(result.by_flag) +
         ")";
}

}  // namespace quelnor::analysis
