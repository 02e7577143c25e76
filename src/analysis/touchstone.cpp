// Touchstone 1-port writer and reader.
#include "analysis/touchstone.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/file_text.h"
#include "analysis/point_flags.h"

namespace quelnor::analysis {
namespace {

using Complex = std::complex<double>;

// The reflection coefficient of z against the reference. For example, 150 ohm against 50 ohm gives
// 100 / 200 = 0.5.
Complex s11_of(Complex z, double reference_ohm) {
  if (std::isinf(std::abs(z))) return 1.0;  // an open circuit reflects everything
  return (z - reference_ohm) / (z + reference_ohm);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Words are split on spaces, tabs and CR, so CRLF line ends leave no stray '\r'. Runs of
// separators never produce an empty word.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool number_of(std::string_view text, double& value) {
  // std::from_chars rejects a leading '+', so it is stripped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::string word = lower(text);
  if (word == "inf" || word == "-inf" || word == "nan") {
    value = word == "nan" ? std::nan("") : (word == "inf" ? 1.0 : -1.0) * INFINITY;
    return true;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be consumed, so a word such as "1.5x" is rejected rather than read as 1.5.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

struct OptionLine {
  // These are the Touchstone 1 defaults (GHz, S, MA, R 50), which hold for any word the option
  // line leaves out.
  double hz_per_unit = 1e9;
  char parameter = 's';
  std::string format = "ma";
  double reference_ohm = 50.0;
};

// The option line's words; false when a word is not one of its vocabulary.
bool parse_option_line(std::string_view line, OptionLine& o, std::string* problem) {
  // The '#' is dropped before splitting. A later word of the same kind overrides an earlier one.
  const std::vector<std::string_view> w = words(line.substr(1));
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::string word = lower(w[i]);
    if (word == "hz" || word == "khz" || word == "mhz" || word == "ghz") {
      o.hz_per_unit = word == "hz" ? 1.0 : word == "khz" ? 1e3 : word == "mhz" ? 1e6 : 1e9;
    } else if (word == "s" || word == "z" || word == "y") {
      o.parameter = word[0];
    } else if (word == "h" || word == "g") {
      if (problem) *problem = "H and G parameters describe 2-port networks, not an impedance";
      return false;
    } else if (word == "ri" || word == "ma" || word == "db") {
      o.format = word;
    } else if (word == "r" && i + 1 < w.size()) {
      double ohm = 0.0;
      if (!number_of(w[i + 1], ohm) || !(ohm > 0.0) || !std::isfinite(ohm)) {
        if (problem)
          *problem =
              "expected a reference impedance above 0 after R, not '" + std::string(w[i + 1]) + "'";
        return false;
      }
      o.reference_ohm = ohm;
      ++i;
    } else {
      if (problem) *problem = "unknown word '" + std::string(w[i]) + "' in the option line";
      return false;
    }
  }
  return true;
}

// For MA and DB, b is an angle in degrees. For example, DB with a = -6.02 gives a magnitude of
// about 0.5.
Complex value_of(const OptionLine& o, double a, double b) {
  const double radians = b * std::numbers::pi / 180.0;
  if (o.format == "ri") return {a, b};
  if (o.format == "ma") return std::polar(a, radians);
  return std::polar(std::pow(10.0, a / 20.0), radians);  // db
}

Complex impedance_of(const OptionLine& o, Complex v) {
  const double r = o.reference_ohm;
  switch (o.parameter) {
    case 'z':
      return v * r;  // normalised to R
    case 'y':
      return r / v;  // admittance normalised to 1/R
    default:
      // An exact reflection of 1 would divide by zero and is read as an open circuit instead,
      // mirroring s11_of.
      if (v == 1.0) return {INFINITY, 0.0};
      // For example, v = 0.5 against 50 ohm gives 50 * 1.5 / 0.5 = 150 ohm, the inverse of s11_of.
      return r * (1.0 + v) / (1.0 - v);
  }
}

}  // namespace

void write_touchstone(std::ostream& out, const Spectrum& spectrum,
                      const TouchstoneOptions& options) {
  const bool s = options.parameter == TouchstoneOptions::Parameter::s;
  // The reference impedance is checked only for S output; Z output does not use it.
  if (s && !(options.reference_ohm > 0.0 && std::isfinite(options.reference_ohm))) {
    throw std::invalid_argument("the reference impedance must be above 0 ohm");
  }
  out << (s ? "! 1-port S-parameters (S11) against " + round_trip_text(options.reference_ohm) +
                  " ohm\n"
            : std::string("! 1-port Z-parameters in ohms\n"));
  for (const auto& [key, value] : spectrum.metadata)
    out << "! " << single_line(key) << ": " << single_line(value) << '\n';
  for (const std::string& warning : spectrum.warnings)
    out << "! warning: " << single_line(warning) << '\n';
  if (spectrum.partial) out << "! partial: the run ended before its last point\n";
  // Flagged rows are not written as data. The comment line records how many were left out and
  // which flags they carried.
  const FlaggedRowsLeftOut selection = without_flagged_rows(spectrum);
  if (selection.rows_left_out > 0) out << "! " << left_out_text(selection) << '\n';
  // Data is always written in Hz and RI. For Z, "R 1" normalises to 1 ohm, so the values are plain
  // ohms.
  out << (s ? "# Hz S RI R " + round_trip_text(options.reference_ohm) + "\n"
            : std::string("# Hz Z RI R 1\n"));
  std::vector<const SpectrumPoint*> rows;
  rows.reserve(selection.kept.points.size());
  for (const SpectrumPoint& p : selection.kept.points) rows.push_back(&p);
  // The stable sort keeps file order among equal frequencies, so the first-read row at a frequency
  // is the one written.
  std::stable_sort(rows.begin(), rows.end(), [](const SpectrumPoint* a, const SpectrumPoint* b) {
    return a->frequency_hz < b->frequency_hz;
  });
  const SpectrumPoint* previous = nullptr;
  for (const SpectrumPoint* p : rows) {
    // Only the first row at a repeated frequency is written.
    if (previous && previous->frequency_hz == p->frequency_hz) continue;
    const Complex v = s ? s11_of(p->impedance_ohm, options.reference_ohm) : p->impedance_ohm;
    out << round_trip_text(p->frequency_hz) << ' ' << round_trip_text(v.real()) << ' '
        << round_trip_text(v.imag()) << '\n';
    previous = p;
  }
}

void write_touchstone_z(std::ostream& out, const Spectrum& spectrum) {
  write_touchstone(out, spectrum, {});
}

bool looks_like_touchstone(std::string_view first_line) {
  // A leading '!' comment line is taken as Touchstone without further checks.
  if (!first_line.empty() && first_line.front() == '!') return true;
  if (first_line.empty() || first_line.front() != '#') return false;
  // Its first word is one of the option line's; a damaged rest is then the reader's to name.
  const std::vector<std::string_view> w = words(first_line.substr(1));
  if (w.empty()) return false;
  // The vocabulary also holds "h" and "g", so such a file is accepted here and the reader can
  // reject it with its own message.
  static constexpr std::string_view vocabulary[] = {"hz", "khz", "mhz", "ghz", "s",  "z", "y",
                                                    "h",  "g",   "ri",  "ma",  "db", "r"};
  const std::string first = lower(w.front());
  return std::find(std::begin(vocabulary), std::end(vocabulary), first) != std::end(vocabulary);
}

Spectrum read_touchstone_text(std::string_view text) {
  Spectrum spectrum;
  OptionLine options;
  bool option_seen = false;
  int line_number = 0;
  std::size_t start = 0;
  const auto fail = [&](const std::string& what) {
    throw std::invalid_argument("line " + std::to_string(line_number) + ": " + what);
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // The final line is read even without a trailing newline.
    start = end + 1;
    ++line_number;
    // Everything from the first '!' on is treated as a comment, so trailing comments on data lines
    // are dropped as well.
    if (const std::size_t bang = line.find('!'); bang != std::string_view::npos)
      line = line.substr(0, bang);
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    if (w.front().front() == '#') {
      if (option_seen) fail("a second option line");
      std::string problem;
      // The line is cut at '#' because leading blanks before it are allowed. The first word starts
      // with '#', so find always succeeds.
      if (!parse_option_line(line.substr(line.find('#')), options, &problem)) fail(problem);
      option_seen = true;
      continue;
    }
    if (w.front().front() == '[') fail("Touchstone 2 keywords are not read; save as version 1");
    // A 1-port data line has exactly three words, and more words usually mean a multi-port file.
    if (w.size() != 3) {
      fail("expected 3 numbers (frequency and one 1-port parameter), found " +
           std::to_string(w.size()) + (w.size() > 3 ? ": is it a 2-port file?" : ""));
    }
    double f = 0.0, a = 0.0, b = 0.0;
    if (!number_of(w[0], f) || !std::isfinite(f) || !(f > 0.0))
      fail("expected a frequency above 0, not '" + std::string(w[0]) + "'");
    if (!number_of(w[1], a)) fail("expected a number, not '" + std::string(w[1]) + "'");
    if (!number_of(w[2], b)) fail("expected a number, not '" + std::string(w[2]) + "'");
    // The numbers are checked before the option line, so a malformed number is reported even when
    // the option line is also missing.
    if (!option_seen) fail("data before the option line (# Hz Z RI R 1)");
    SpectrumPoint point;
    // The frequency is scaled from the option line's unit to Hz, for example 1.5 in MHz becomes
    // 1.5e6 Hz.
    point.frequency_hz = f * options.hz_per_unit;
    point.impedance_ohm = impedance_of(options, value_of(options, a, b));
    spectrum.points.push_back(point);
  }
  if (spectrum.points.empty()) {
    // line_number + 1 names the position just past the last line read.
    throw std::invalid_argument("line " + std::to_string(line_number + 1) +
                                ": expected Touchstone data, found the end of the file");
  }
  return spectrum;
}

}  // namespace quelnor::analysis
