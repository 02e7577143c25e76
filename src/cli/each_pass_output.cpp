// Rows of the pass-by-pass fit for spreadsheets and scripts.
#include "cli/each_pass_output.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace quelnor::cli {
namespace {

// Round-trip precision; a number that is not finite is an empty field.
std::string csv_number(double value) {
  // A value that is not finite (NaN or an infinity) becomes an empty field so the column stays
  // numeric, e.g. an undetermined standard error gives two commas with nothing between them.
  if (!std::isfinite(value)) return "";
  char text[32];
  // %.10g keeps ten significant digits and drops trailing zeros, so 1234.5 prints "1234.5" and
  // 0.000012345 prints "1.2345e-05"; 32 bytes hold the longest such form.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The JSON counterpart of csv_number: a value that is not finite becomes null, because JSON has no
// NaN or infinity.
nlohmann::json json_number(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// The header names the parameter columns from the first row only, while each row writes its own
// parameters in order, so the columns line up only when every row has the same parameters in the
// same order.
void print_csv(const std::vector<analysis::PassFit>& rows, std::ostream& out) {
  out << "pass,time_s,temperature_c";
  // With no rows, only the fixed columns are printed and no data line follows.
  if (!rows.empty()) {
    for (const analysis::FittedParameter& p : rows.front().fit.parameters) {
      // Each parameter takes two columns, its value and "<name>_stderr", e.g. "R1,R1_stderr".
      out << ',' << p.name << ',' << p.name << "_stderr";
    }
  }
  out << ",reduced_chi_square,converged,searched\n";
  for (const analysis::PassFit& row : rows) {
    // The pass number is written as it is; a missing time or temperature (NaN) comes out as an
    // empty field.
    out << row.pass << ',' << csv_number(row.time_s) << ',' << csv_number(row.temperature_c);
    for (const analysis::FittedParameter& p : row.fit.parameters) {
      out << ',' << csv_number(p.value) << ',' << csv_number(p.standard_error);
    }
    // Booleans are written as 1 or 0 so a spreadsheet can sum or filter them.
    out << ',' << csv_number(row.fit.reduced_chi_square) << ',' << (row.fit.converged ? 1 : 0)
        << ',' << (row.searched ? 1 : 0) << '\n';
  }
}

void print_json(const std::vector<analysis::PassFit>& rows, std::ostream& out) {
  nlohmann::json passes = nlohmann::json::array();
  for (const analysis::PassFit& row : rows) {
    nlohmann::json parameters = nlohmann::json::array();
    for (const analysis::FittedParameter& p : row.fit.parameters) {
      // Here the value is stored directly, while the standard error goes through json_number.
      parameters.push_back({{"name", p.name},
                            {"value", p.value},
                            {"stderr", json_number(p.standard_error)},
                            {"unit", p.unit}});
    }
    passes.push_back({{"pass", row.pass},
                      {"time_s", row.time_s},
                      {"temperature_c", json_number(row.temperature_c)},
                      {"parameters", parameters},
                      {"reduced_chi_square", json_number(row.fit.reduced_chi_square)},
                      {"converged", row.fit.converged},
                      {"searched", row.searched},
                      {"warnings", row.fit.warnings}});
  }
  // Two-space indentation; the array sits under "passes", so no rows give {"passes": []}.
  out << nlohmann::json{{"passes", passes}}.dump(2) << '\n';
}

}  // namespace

// The json flag alone selects the format; both forms write only to out.
void print_pass_fits(const std::vector<analysis::PassFit>& rows, bool json, std::ostream& out) {
  if (json) {
    print_json(rows, out);
  } else {
    print_csv(rows, out);
  }
}

}  // namespace quelnor::cli
