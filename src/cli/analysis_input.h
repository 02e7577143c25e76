// The data file that fit and kk analyse: read, with flagged rows left out unless asked, and
// the rows left out said on standard error.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "analysis/spectrum.h"

namespace quelnor::cli {

struct AnalysisInput {
  analysis::Spectrum spectrum;  // the rows to analyse
  std::size_t rows_left_out = 0;
};

// Reads the file (analysis::read_impedance_file). Without `keep_flagged`, rows carrying any
// flag are left out and "PREFIX: note: N flagged rows left out (...); --keep-flagged keeps
// them" goes to err. Raises std::invalid_argument when no row is left.
AnalysisInput read_analysis_input(const std::string& path, bool keep_flagged, std::ostream& err,
                                  const std::string& prefix);

}  // namespace quelnor::cli
