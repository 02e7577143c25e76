// Reading fit's and kk's data with the flagged rows left out.
#include "cli/analysis_input.h"

#include <stdexcept>

#include "analysis/impedance_file.h"
#include "analysis/point_flags.h"

namespace quelnor::cli {

// The spectrum is read whole first. With keep_flagged it goes back exactly as read, with a zero
// count and no note.
AnalysisInput read_analysis_input(const std::string& path, bool keep_flagged, std::ostream& err,
                                  const std::string& prefix) {
  analysis::Spectrum spectrum = analysis::read_impedance_file(path);
  if (keep_flagged) return {std::move(spectrum), 0};
  // The total is taken before selection because the error below reports how many rows the file
  // held, not how many survived.
  const std::size_t total = spectrum.points.size();
  analysis::FlaggedRowsLeftOut selection = analysis::without_flagged_rows(spectrum);
  // An empty selection is raised as an error rather than returned, so callers never analyse zero
  // points.
  if (selection.kept.points.empty()) {
    throw std::invalid_argument("every one of the " + std::to_string(total) + " rows of " + path +
                                " is flagged (" + analysis::flag_counts_text(selection.by_flag) +
                                "): --keep-flagged uses them anyway");
  }
  if (selection.rows_left_out > 0) {
    err << prefix << ": note: " << analysis::left_out_text(selection)
        << "; --keep-flagged keeps them\n";
  }
  return {std::move(selection.kept), selection.rows_left_out};
}

}  // namespace quelnor::cli
