// The 1-port Touchstone file that RF and circuit tools read: '!' comment lines, the option
// line "# <unit> <parameter> <format> R <ohms>", then one "frequency a b" line per point.
// Written as Z-parameters in ohms ("# Hz Z RI R 1") or as S11 against a reference
// impedance; read in any unit, parameter (S, Z, Y) and format (RI, MA, DB).
#pragma once

#include <ostream>
#include <string_view>

#include "analysis/spectrum.h"

namespace quelnor::analysis {

struct TouchstoneOptions {
  enum class Parameter { z, s };
  Parameter parameter = Parameter::z;
  double reference_ohm = 50.0;  // S11's reference impedance (Z is written against 1 ohm)
};

// Metadata and warnings become "!" comment lines; flagged rows are left out, with a comment
// saying how many and why. Points are written by rising frequency (the format requires
// it); a repeated frequency keeps its first point only. Numbers are written so that they
// read back to the same double (17 significant digits at most, never fewer than needed).
// Raises std::invalid_argument for a reference impedance that is not finite and above 0.
void write_touchstone(std::ostream& out, const Spectrum& spectrum,
                      const TouchstoneOptions& options = {});
// The Z form, as the analyzer window's export calls it.
void write_touchstone_z(std::ostream& out, const Spectrum& spectrum);

// A first line that is a '!' comment or a Touchstone option line: how read_impedance_text
// tells the format.
bool looks_like_touchstone(std::string_view first_line);

// Reads a 1-port Touchstone text into impedances. '!' starts a comment anywhere on a line;
// the option line's defaults are GHz, S, MA and R 50, its words in any case and order.
// Raises std::invalid_argument "line N: ..." for a damaged line, a second option line, a
// 2-port file, H or G parameters, or no data.
Spectrum read_touchstone_text(std::string_view text);

}  // namespace quelnor::analysis
