// The flags a spectrum row can carry: one table of bit, name and meaning, from which files,
// the server and the command line's summaries are driven; and which rows a user can trust.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::analysis {

struct FlagInfo {
  std::uint32_t bit = 0;
  const char* name = "";     // as written in files: "clipped", "single-reference", ...
  const char* meaning = "";  // what it says about the row, in words
};

// Every flag, in bit order.
const std::vector<FlagInfo>& flag_table();

// "clipped|low-signal|..." for the set flags, in bit order; empty when none.
std::string flag_names(std::uint32_t flags);
// The bit of a flag name; 0 when the name is unknown.
std::uint32_t flag_bit(std::string_view name);
// "clipped, low-signal, ... or partial": the known names, for messages.
std::string known_flag_names();

// Flags that make a row's value wrong whatever the calibration (the ADC clipped, or the
// signal drowned in its noise). A run none of whose rows is free of them has nothing to use.
constexpr std::uint32_t unusable_flags = point_flag::clipped | point_flag::low_signal;

// The flags of a row as it leaves its spectrum: its own, plus partial when the run was cut
// short.
std::uint32_t row_flags(const Spectrum& spectrum, const SpectrumPoint& point);

// How many rows carry each flag, in bit order, flags no row carries left out.
struct FlagCount {
  FlagInfo flag;
  std::size_t rows = 0;
};
std::vector<FlagCount> count_flags(const Spectrum& spectrum);

// The spectrum without its flagged rows (any flag), metadata and warnings kept; `left_out`
// counts what was dropped per flag. For fitting and validation, where one clipped point
// pulls the whole result.
struct FlaggedRowsLeftOut {
  Spectrum kept;
  std::size_t rows_left_out = 0;
  std::vector<FlagCount> by_flag;
};
FlaggedRowsLeftOut without_flagged_rows(const Spectrum& spectrum);

// "19 clipped, 2 extrapolated".
std::string flag_counts_text(const std::vector<FlagCount>& counts);

// "19 flagged rows left out (19 clipped, 2 extrapolated)", or empty when none were.
std::string left_out_text(const FlaggedRowsLeftOut& result);

}  // namespace quelnor::analysis
