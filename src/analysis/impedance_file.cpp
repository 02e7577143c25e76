// Line-by-line reader of the three impedance text formats, with every refusal naming its
// line.
#include "analysis/impedance_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "analysis/point_flags.h"
#include "analysis/touchstone.h"

namespace quelnor::analysis {
namespace {

// The first 50 characters are this header without its trailing comma, and read_impedance_text
// accepts either form.
constexpr const char* classic_header = "Frequency,Impedance,Phase,Real,Imaginary,Magnitude,";
// Far beyond any sweep; keeps a wrong file from being read into memory whole.
constexpr std::uintmax_t largest_file_bytes = 256u << 20;

// Chosen once, from the first line that is neither blank nor a '#' comment, and kept for every
// later row.
enum class Format { measurement, classic, plain };

// Trailing '\r' is removed so CRLF files read like LF files; a leading '\r' is left in place.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Always returns at least one field: an empty line gives one empty field, and "a,,b" gives three
// fields with an empty middle one.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    // On the last field end is npos, and substr clamps the length to the rest of the line.
    const std::size_t end = line.find(separator, start);
    fields.push_back(trim(line.substr(start, end - start)));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Runs of blanks and tabs count as one separator, so no field is ever empty and leading or
// trailing blanks add nothing.
std::vector<std::string_view> split_blanks(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A finite decimal number ("1e3", "-0.5", "+2"), or nothing.
bool parse_number(std::string_view text, double& value) {
  // std::from_chars does not accept a leading '+', so it is stripped by hand; "+" alone then fails
  // as empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be consumed, so "1.5x" is refused; the finiteness check refuses "inf" and
  // "nan", which from_chars would otherwise parse.
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Carries the line number so every refusal from a row's fields names the line it came from.
class LineReader {
 public:
  explicit LineReader(int line) : line_(line) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("line " + std::to_string(line_) + ": " + what);
  }

  double number(std::string_view field, const char* column) const {
    double value = 0.0;
    if (!parse_number(field, value)) {
      fail("expected a number for " + std::string(column) + ", not '" + std::string(field) + "'");
    }
    return value;
  }

  double frequency(std::string_view field) const {
    const double f = number(field, "the frequency");
    // Zero and negative frequencies are refused.
    if (f <= 0.0) fail("expected a frequency above 0 Hz, not '" + std::string(field) + "'");
    return f;
  }

  int whole(std::string_view field, const char* column, int low, int high) const {
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars for int accepts no '+' and no fraction, so "+3" and "3.0" are refused; values
    // outside low..high are refused too.
    if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
        value < low || value > high) {
      fail("expected " + std::string(column) + " from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + std::string(field) + "'");
    }
    return value;
  }

  std::uint32_t flags(std::string_view field) const {
    std::uint32_t bits = 0;
    // An empty field means no flags.
    if (field.empty()) return bits;
    for (std::string_view name : split(field, '|')) {
      const std::uint32_t bit = flag_bit(name);
      // A zero bit from flag_bit marks a name it does not know; repeated known names just OR the
      // same bit again.
      if (bit == 0) {
        fail("unknown flag '" + std::string(name) + "' (expected " + known_flag_names() + ")");
      }
      bits |= bit;
    }
    return bits;
  }

  void expect_fields(const std::vector<std::string_view>& fields, std::size_t count) const {
    if (fields.size() != count) {
      fail("expected " + std::to_string(count) + " fields, found " + std::to_string(fields.size()));
    }
  }

 private:
  int line_;
};

// A number that may also be "inf", "-inf" or "nan": the measurement file writes a point
// without signal (infinite impedance) as it is.
double any_number(const LineReader& r, std::string_view field, const char* column) {
  // Only these exact lowercase spellings are accepted; anything else must be a finite number.
  if (field == "inf") return std::numeric_limits<double>::infinity();
  if (field == "-inf") return -std::numeric_limits<double>::infinity();
  if (field == "nan") return std::numeric_limits<double>::quiet_NaN();
  return r.number(field, column);
}

// An error estimate: 0 or more, or empty (or "nan") where it was not estimated.
double estimate(const LineReader& r, std::string_view field, const char* column) {
  // An empty field or "nan" means not estimated and reads as NaN; a negative estimate is refused.
  if (field.empty() || field == "nan") return std::numeric_limits<double>::quiet_NaN();
  const double value = r.number(field, column);
  if (value < 0.0)
    r.fail("expected " + std::string(column) + " of 0 or more, not '" + std::string(field) + "'");
  return value;
}

// Where each column of the measurement file's header lies; npos when absent. Columns may
// come in any order and unknown ones are skipped.
struct MeasurementColumns {
  static constexpr std::size_t absent = std::string_view::npos;
  // The number of header fields; every data row must have exactly this many.
  std::size_t count = 0;
  std::size_t pass = absent, time = absent, temperature = absent, frequency = absent, real = absent,
              imag = absent, magnitude = absent, phase = absent, range = absent, pga = absent,
              flags = absent, u_magnitude = absent, u_phase = absent;
};

// The header's columns when it names frequency_hz, real_ohm and imag_ohm; nothing otherwise.
std::optional<MeasurementColumns> measurement_columns(std::string_view line) {
  MeasurementColumns c;
  const std::vector<std::string_view> names = split(line, ',');
  c.count = names.size();
  // Maps each known header name to the member that records its column index.
  const std::pair<const char*, std::size_t MeasurementColumns::*> known[] = {
      {"pass", &MeasurementColumns::pass},
      {"time_s", &MeasurementColumns::time},
      {"temperature_c", &MeasurementColumns::temperature},
      {"frequency_hz", &MeasurementColumns::frequency},
      {"real_ohm", &MeasurementColumns::real},
      {"imag_ohm", &MeasurementColumns::imag},
      {"magnitude_ohm", &MeasurementColumns::magnitude},
      {"phase_deg", &MeasurementColumns::phase},
      {"range", &MeasurementColumns::range},
      {"pga", &MeasurementColumns::pga},
      {"flags", &MeasurementColumns::flags},
      {"u_magnitude_pct", &MeasurementColumns::u_magnitude},
      {"u_phase_deg", &MeasurementColumns::u_phase}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (const auto& [name, member] : known) {
      // When a name appears twice, its last column wins.
      if (names[i] == name) c.*member = i;
    }
  }
  if (c.frequency == MeasurementColumns::absent || c.real == MeasurementColumns::absent ||
      c.imag == MeasurementColumns::absent) {
    return std::nullopt;
  }
  return c;
}

SpectrumPoint measurement_row(const LineReader& r, std::string_view line,
                              const MeasurementColumns& c) {
  const std::vector<std::string_view> f = split(line, ',');
  // Each row must have as many fields as the header, even where trailing columns are unknown.
  r.expect_fields(f, c.count);
  constexpr std::size_t absent = MeasurementColumns::absent;
  SpectrumPoint point;
  if (c.pass != absent) point.pass = r.whole(f[c.pass], "a pass", 0, 1000000000);
  if (c.time != absent) point.time_s = r.number(f[c.time], "the time");
  // An empty temperature leaves the point's default in place instead of failing.
  if (c.temperature != absent && !f[c.temperature].empty())
    point.temperature_c = any_number(r, f[c.temperature], "the temperature");
  point.frequency_hz = r.frequency(f[c.frequency]);
  point.impedance_ohm = {any_number(r, f[c.real], "the real part"),
                         any_number(r, f[c.imag], "the imaginary part")};
  // Magnitude and phase are only checked to be numbers; Z is taken from the real and imaginary
  // columns.
  if (c.magnitude != absent) any_number(r, f[c.magnitude], "the magnitude");
  if (c.phase != absent) any_number(r, f[c.phase], "the phase");
  if (c.range != absent) point.range = r.whole(f[c.range], "a range", 0, 4);
  if (c.pga != absent) point.pga = r.whole(f[c.pga], "a PGA gain", 0, 5);
  if (c.flags != absent) point.flags = r.flags(f[c.flags]);
  if (c.u_magnitude != absent)
    point.u_magnitude_pct = estimate(r, f[c.u_magnitude], "the error estimate of |Z|");
  if (c.u_phase != absent)
    point.u_phase_deg = estimate(r, f[c.u_phase], "the error estimate of the phase");
  return point;
}

SpectrumPoint classic_row(const LineReader& r, std::string_view line) {
  std::vector<std::string_view> f = split(line, ',');
  // Each row ends with a comma, as the header does.
  if (f.size() == 7 && f.back().empty()) f.pop_back();
  r.expect_fields(f, 6);
  SpectrumPoint point;
  point.frequency_hz = r.frequency(f[0]);
  const double magnitude_ohm = r.number(f[1], "the impedance");
  const double phase_deg = r.number(f[2], "the phase");
  // The three remaining columns are only checked to be numbers and are otherwise unused.
  for (std::size_t i = 3; i < 6; ++i) r.number(f[i], "a raw count");
  // Degrees are converted to radians: 100 ohm at -90 degrees gives Z of about 0 - 100j.
  point.impedance_ohm = std::polar(magnitude_ohm, phase_deg * std::numbers::pi / 180.0);
  return point;
}

std::vector<std::string_view> plain_fields(std::string_view line) {
  std::vector<std::string_view> f;
  // A comma anywhere wins over a semicolon, and a semicolon wins over blanks.
  if (line.find(',') != std::string_view::npos) {
    f = split(line, ',');
  } else if (line.find(';') != std::string_view::npos) {
    f = split(line, ';');
  } else {
    f = split_blanks(line);
  }
  // Only a trailing comma or semicolon can leave this empty fourth field, because split_blanks
  // never returns empty fields.
  if (f.size() == 4 && f.back().empty()) f.pop_back();  // a trailing separator
  return f;
}

// A header of words: no field reads as a number.
bool is_plain_header(std::string_view line) {
  for (std::string_view field : plain_fields(line)) {
    double value = 0.0;
    if (parse_number(field, value)) return false;
  }
  return true;
}

SpectrumPoint plain_row(const LineReader& r, std::string_view line) {
  const std::vector<std::string_view> f = plain_fields(line);
  r.expect_fields(f, 3);
  SpectrumPoint point;
  point.frequency_hz = r.frequency(f[0]);
  point.impedance_ohm = {r.number(f[1], "the real part"), r.number(f[2], "the imaginary part")};
  return point;
}

// "# key: value" as metadata, "# warning: ..." as a warning, "# partial: yes" as a run cut
// short; other comments are just comments.
void add_metadata(std::string_view comment, Spectrum& spectrum) {
  // Drops the leading '#' before looking for the key.
  comment = trim(comment.substr(1));
  const std::size_t colon = comment.find(':');
  // A comment with no colon, or with the colon first, has no key and is ignored.
  if (colon == std::string_view::npos || colon == 0) return;
  const std::string key(trim(comment.substr(0, colon)));
  const std::string value(trim(comment.substr(colon + 1)));
  if (key == "warning") {
    spectrum.warnings.push_back(value);
  } else if (key == "partial") {
    // Any value other than exactly "yes" sets partial to false.
    spectrum.partial = value == "yes";
  } else {
    // Repeated keys are all kept, in file order.
    spectrum.metadata.emplace_back(key, value);
  }
}

// The first line that is not blank.
std::string_view first_line(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    if (!line.empty()) return line;
    start = end + 1;
  }
  return {};
}

}  // namespace

Spectrum read_impedance_text(std::string_view text) {
  // Touchstone is recognised before anything else and read by its own reader.
  if (looks_like_touchstone(first_line(text))) return read_touchstone_text(text);
  Spectrum spectrum;
  std::optional<Format> format;
  MeasurementColumns columns;
  // Counts every line, blank and comment lines included, so the numbers in errors match the file's
  // own line numbers.
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    // Moves past the newline; a last line without one ends the loop at text.size().
    start = end + 1;
    ++line_number;
    if (line.empty()) continue;
    if (line.front() == '#') {
      // Comments are collected whatever the format is, and dropped afterwards unless the file is a
      // measurement file.
      add_metadata(line, spectrum);
      continue;
    }
    const LineReader reader(line_number);
    if (!format) {
      if (const std::optional<MeasurementColumns> named = measurement_columns(line)) {
        format = Format::measurement;
        columns = *named;
      } else if (line == classic_header || line == std::string_view(classic_header, 50)) {
        format = Format::classic;
      } else {
        format = Format::plain;
        // A first line that holds any number is not a header and falls through to be read as the
        // first data row.
        if (is_plain_header(line)) continue;
      }
      // Measurement and classic header lines carry no data and are never read as rows.
      if (*format != Format::plain) continue;
    }
    switch (*format) {
      case Format::measurement:
        spectrum.points.push_back(measurement_row(reader, line, columns));
        break;
      case Format::classic:
        spectrum.points.push_back(classic_row(reader, line));
        break;
      case Format::plain:
        spectrum.points.push_back(plain_row(reader, line));
        break;
    }
  }
  if (spectrum.points.empty()) {
    // Points one line past the last line, where the data was expected.
    throw std::invalid_argument("line " + std::to_string(line_number + 1) +
                                ": expected impedance data, found the end of the file");
  }
  if (format != Format::measurement) {
    // Comments in the other formats are only comments, not metadata.
    Spectrum points_only;
    points_only.points = std::move(spectrum.points);
    spectrum = std::move(points_only);
  }
  return spectrum;
}

Spectrum read_impedance_file(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload does not throw, so a path that does not exist and a path to a
  // directory both get the same message.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw std::invalid_argument("cannot read '" + path.string() + "': no such file");
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (error || size > largest_file_bytes) {
    throw std::invalid_argument("cannot read '" + path.string() +
                                "': " + (error ? error.message() : "larger than 256 MiB"));
  }
  // Binary mode keeps '\r', which trim then removes at each line end.
  std::ifstream stream(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // Reading to the end sets eof along with failbit, so only a failure without eof counts as a read
  // error.
  if (!stream && !stream.eof()) {
    throw std::invalid_argument("cannot read '" + path.string() + "'");
  }
  try {
    return read_impedance_text(text);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(path.string() + ": " + e.what());
  }
}

}  // namespace quelnor::analysis
