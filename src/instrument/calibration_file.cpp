// JSON form of a calibration set (nlohmann-json), with every field checked on load.
#include "instrument/calibration_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "instrument/calibration_solve.h"

namespace quelnor::instrument {
namespace {

using nlohmann::json;

// JSON has no NaN, so an unknown temperature is written as null; Reader::temperature turns null
// back into NaN.
json temperature_json(double c) {
  return std::isfinite(c) ? json(c) : json(nullptr);
}

// The complex results are split into two parallel arrays, one element per frequency; read_sweep
// checks both lengths against the frequency count.
json sweep_json(const ReferenceSweep& r) {
  json real = json::array(), imaginary = json::array();
  for (const std::complex<double> d : r.dft) {
    real.push_back(d.real());
    imaginary.push_back(d.imag());
  }
  json j = {{"reference", r.reference},
            {"taken_at", r.taken_at},
            {"temperature_c", temperature_json(r.temperature_c)},
            {"average", r.average},
            {"dft_real", real},
            {"dft_imag", imaginary}};
  // The key is written only when there are unusable frequencies, so a set without them stays a
  // version 2 file.
  if (!r.unusable.empty()) j["unusable"] = r.unusable;
  return j;
}

// Decides the schema version: true as soon as one reference of one entry has an unusable
// frequency.
bool has_unusable(const CalibrationSet& set) {
  for (const CalibrationEntry& e : set.entries) {
    for (const ReferenceSweep& r : e.references)
      if (!r.unusable.empty()) return true;
  }
  return false;
}

// An open sweep is written as its reference sweep with its own combination, clock, MCLK and
// frequencies in the same object; read_open reads these keys back.
json open_json(const OpenSweep& s) {
  json j = sweep_json(s.sweep);
  j["range"] = s.range;
  j["pga"] = s.pga;
  j["clock"] = clock_name(s.clock);
  j["mclk_hz"] = s.mclk_hz;
  j["frequency_hz"] = s.frequency_hz;
  return j;
}

json entry_json(const CalibrationEntry& e) {
  json references = json::array();
  for (const ReferenceSweep& r : e.references) references.push_back(sweep_json(r));
  json points = json::array();
  // An entry's fit_residual may be shorter than its points; a missing residual is written as 0, so
  // every point carries the key that version 2 and later require.
  for (std::size_t k = 0; k < e.points.size(); ++k) {
    const CalibrationPoint& p = e.points[k];
    points.push_back({{"frequency_hz", p.frequency_hz},
                      {"gain_factor", p.gain_factor},
                      {"system_phase_deg", p.system_phase_deg},
                      {"series_real_ohm", p.series_real_ohm},
                      {"series_imag_ohm", p.series_imag_ohm},
                      {"fit_residual", k < e.fit_residual.size() ? e.fit_residual[k] : 0.0}});
  }
  return {{"range", e.range},
          {"pga", e.pga},
          {"clock", clock_name(e.clock)},
          {"mclk_hz", e.mclk_hz},
          {"frequency_hz", e.frequency_hz},
          {"references", references},
          {"series_determined", e.series_determined},
          {"points", points}};
}

// Field access that names the file and the field's path in every refusal.
class Reader {
 public:
  // `source` is put in front of every refusal, so each error names the file first.
  explicit Reader(std::string source) : source_(std::move(source)) {}

  [[noreturn]] void fail(const std::string& path, const std::string& what) const {
    throw CalibrationFileError(source_ + ": " + path + ": " + what);
  }

  // `path` is the object's dotted location; a missing key is reported with the key appended, for
  // example "entries[2].points[0].gain_factor: is missing".
  const json& field(const json& object, const std::string& path, const char* key) const {
    if (!object.is_object()) fail(path, "is not an object");
    const auto it = object.find(key);
    if (it == object.end()) fail(path + "." + key, "is missing");
    return *it;
  }

  // Refuses a non-number and also any value that is not finite after conversion to double.
  double number(const json& value, const std::string& path) const {
    if (!value.is_number()) fail(path, "is not a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) fail(path, "is not a finite number");
    return v;
  }
  double number(const json& object, const std::string& path, const char* key) const {
    return number(field(object, path, key), path + "." + key);
  }

  // The key must be present even when the temperature is unknown; null gives NaN, matching
  // temperature_json.
  double temperature(const json& object, const std::string& path) const {
    const json& value = field(object, path, "temperature_c");
    if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    return number(value, path + ".temperature_c");
  }

  int integer(const json& object, const std::string& path, const char* key) const {
    const json& value = field(object, path, key);
    if (!value.is_number_integer()) fail(path + "." + key, "is not a whole number");
    // Above 2^63 a whole number would wrap to a negative one.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > 1000000u) {
      fail(path + "." + key, "is out of range");
    }
    const auto v = value.get<std::int64_t>();
    // Limiting values to ±1,000,000 keeps the cast to int exact.
    if (v < -1000000 || v > 1000000) fail(path + "." + key, "is out of range");
    return static_cast<int>(v);
  }

  bool boolean(const json& object, const std::string& path, const char* key) const {
    const json& value = field(object, path, key);
    if (!value.is_boolean()) fail(path + "." + key, "is not true or false");
    return value.get<bool>();
  }

  std::string text(const json& object, const std::string& path, const char* key) const {
    const json& value = field(object, path, key);
    if (!value.is_string()) fail(path + "." + key, "is not a text");
    return value.get<std::string>();
  }

  const json& array(const json& object, const std::string& path, const char* key) const {
    const json& value = field(object, path, key);
    if (!value.is_array()) fail(path + "." + key, "is not a list");
    return value;
  }

  // Each element is checked with its index in the path, for example "entries[0].frequency_hz[3]",
  // so the refusal points at the one bad element.
  std::vector<double> numbers(const json& object, const std::string& path, const char* key) const {
    std::vector<double> values;
    const json& list = array(object, path, key);
    for (std::size_t i = 0; i < list.size(); ++i) {
      values.push_back(number(list[i], path + "." + key + "[" + std::to_string(i) + "]"));
    }
    return values;
  }

 private:
  std::string source_;
};

// At the top level, `path` is "document", and the refusal names the bare key "clock" rather than
// "document.clock".
ClockSource read_clock(const Reader& r, const json& j, const std::string& path) {
  const std::string clock = r.text(j, path, "clock");
  if (clock != "external" && clock != "internal") {
    r.fail(path == "document" ? "clock" : path + ".clock", "must be external or internal");
  }
  return clock == "external" ? ClockSource::external : ClockSource::internal;
}

// Written as !(hz > 0.0), so zero and negative clock frequencies are refused.
double read_mclk(const Reader& r, const json& j, const std::string& path) {
  const double hz = r.number(j, path, "mclk_hz");
  if (!(hz > 0.0)) r.fail(path == "document" ? "mclk_hz" : path + ".mclk_hz", "must be above 0");
  return hz;
}

// `frequencies` is the count of the entry or open sweep that holds the sweep; both DFT lists must
// have exactly that many results.
ReferenceSweep read_sweep(const Reader& r, const json& j, const std::string& path,
                          std::size_t frequencies) {
  ReferenceSweep s;
  s.reference = r.text(j, path, "reference");
  s.taken_at = r.text(j, path, "taken_at");
  s.temperature_c = r.temperature(j, path);
  s.average = r.integer(j, path, "average");
  const std::vector<double> real = r.numbers(j, path, "dft_real");
  const std::vector<double> imaginary = r.numbers(j, path, "dft_imag");
  if (real.size() != frequencies || imaginary.size() != frequencies) {
    r.fail(path, "has not one result per frequency");
  }
  for (std::size_t k = 0; k < real.size(); ++k) s.dft.emplace_back(real[k], imaginary[k]);
  // The key is optional. Indices must be unsigned, below the frequency count and strictly
  // increasing: with 5 frequencies, [1, 3] passes, while [3, 3] or [5] fails. The `i > 0` test
  // keeps back() from being called on an empty list.
  if (j.contains("unusable")) {
    const json& list = r.array(j, path, "unusable");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string at = path + ".unusable[" + std::to_string(i) + "]";
      if (!list[i].is_number_unsigned() || list[i].get<std::uint64_t>() >= frequencies ||
          (i > 0 && list[i].get<std::uint64_t>() <= s.unusable.back()))
        r.fail(at, "is not a frequency's index above the one before");
      s.unusable.push_back(list[i].get<std::size_t>());
    }
    // Marking every frequency unusable is refused, so a loaded sweep always keeps at least one
    // result.
    if (s.unusable.size() == frequencies) r.fail(path + ".unusable", "leaves no result");
  }
  return s;
}

// Frequencies must be positive and strictly increasing, for example [1000, 1000] fails at index 1.
// So front() and back() are the lowest and highest frequency, as the coverage's middle frequency
// assumes.
std::vector<double> read_frequencies(const Reader& r, const json& j, const std::string& path) {
  std::vector<double> hz = r.numbers(j, path, "frequency_hz");
  if (hz.empty()) r.fail(path + ".frequency_hz", "is empty");
  for (std::size_t k = 0; k < hz.size(); ++k) {
    if (hz[k] <= 0.0 || (k > 0 && hz[k] <= hz[k - 1])) {
      r.fail(path + ".frequency_hz[" + std::to_string(k) + "]", "is not above the one before");
    }
  }
  return hz;
}

// Only ranges 1 to 4 and PGA gains 1 or 5 are accepted, the combinations the solve walks through.
void read_combination(const Reader& r, const json& j, const std::string& path, int& range,
                      int& pga) {
  range = r.integer(j, path, "range");
  if (range < 1 || range > 4) r.fail(path + ".range", "must be 1 to 4");
  pga = r.integer(j, path, "pga");
  if (pga != 1 && pga != 5) r.fail(path + ".pga", "must be 1 or 5");
}

OpenSweep read_open(const Reader& r, const json& j, const std::string& path) {
  OpenSweep s;
  read_combination(r, j, path, s.range, s.pga);
  s.clock = read_clock(r, j, path);
  s.mclk_hz = read_mclk(r, j, path);
  s.frequency_hz = read_frequencies(r, j, path);
  // The frequencies are read first because the sweep's result lengths are checked against them.
  s.sweep = read_sweep(r, j, path, s.frequency_hz.size());
  return s;
}

// An entry without its own clock (files written before sets held several clocks) is on the
// document's.
CalibrationEntry read_entry(const Reader& r, const json& j, const std::string& path,
                            ClockSource document_clock, double document_mclk_hz, int version) {
  CalibrationEntry e;
  // A non-object entry falls back to the document clock here and is then refused by
  // read_combination as not an object.
  e.clock = j.is_object() && j.contains("clock") ? read_clock(r, j, path) : document_clock;
  e.mclk_hz = j.is_object() && j.contains("mclk_hz") ? read_mclk(r, j, path) : document_mclk_hz;
  read_combination(r, j, path, e.range, e.pga);
  e.frequency_hz = read_frequencies(r, j, path);
  const json& references = r.array(j, path, "references");
  // An entry needs at least one reference; the solve refuses an entry without one.
  if (references.empty()) r.fail(path + ".references", "is empty");
  for (std::size_t i = 0; i < references.size(); ++i) {
    e.references.push_back(read_sweep(
        r, references[i], path + ".references[" + std::to_string(i) + "]", e.frequency_hz.size()));
  }
  const json& points = r.array(j, path, "points");
  // There is one point per frequency, and each point's frequency must equal the entry's exactly;
  // both come from the same written numbers.
  if (points.size() != e.frequency_hz.size())
    r.fail(path + ".points", "has not one point per frequency");
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::string pp = path + ".points[" + std::to_string(k) + "]";
    CalibrationPoint p;
    p.frequency_hz = r.number(points[k], pp, "frequency_hz");
    if (p.frequency_hz != e.frequency_hz[k])
      r.fail(pp + ".frequency_hz", "differs from the entry's frequency");
    p.gain_factor = r.number(points[k], pp, "gain_factor");
    // The gain factor is stored as 1/|M|, so only a positive value can be one.
    if (!(p.gain_factor > 0.0)) r.fail(pp + ".gain_factor", "must be above 0");
    p.system_phase_deg = r.number(points[k], pp, "system_phase_deg");
    p.series_real_ohm = r.number(points[k], pp, "series_real_ohm");
    p.series_imag_ohm = r.number(points[k], pp, "series_imag_ohm");
    e.points.push_back(p);
    // A version 1 point has no residual, and its entry has no series_determined flag. Both keep
    // their defaults until calibration_from_json solves the set again.
    if (version >= 2) {
      const double residual = r.number(points[k], pp, "fit_residual");
      if (!(residual >= 0.0)) r.fail(pp + ".fit_residual", "must be 0 or more");
      e.fit_residual.push_back(residual);
    }
  }
  if (version >= 2) e.series_determined = r.boolean(j, path, "series_determined");
  return e;
}

}  // namespace

// Entries, open sweeps and DC levels are written in the set's order; the reader keeps that order.
std::string calibration_to_json(const CalibrationSet& set) {
  json entries = json::array();
  for (const CalibrationEntry& e : set.entries) entries.push_back(entry_json(e));
  json open_sweeps = json::array();
  for (const OpenSweep& o : set.open_sweeps) open_sweeps.push_back(open_json(o));
  // Derived from the open sweeps (loading fits them again); written for people and other
  // programs reading the file.
  json dc_levels = json::array();
  for (const DcLevel& d : set.dc_levels) {
    dc_levels.push_back({{"pga", d.pga},
                         {"counts", d.counts},
                         {"uncertainty_counts", d.uncertainty_counts},
                         {"temperature_c", temperature_json(d.temperature_c)}});
  }
  // The document's clock is the first entry's, for programs that read one clock per file.
  const CalibrationEntry first_entry = set.entries.empty() ? CalibrationEntry{} : set.entries[0];
  const json document = {{"format", calibration_format_name},
                         {"schema_version", has_unusable(set) ? 3 : 2},
                         {"feedback_resistance_ohm", set.feedback_resistance_ohm},
                         {"clock", clock_name(first_entry.clock)},
                         {"mclk_hz", first_entry.mclk_hz},
                         {"settling_cycles", set.settling_cycles},
                         {"settling_multiplier", set.settling_multiplier},
                         {"board", set.board},
                         {"taken_at", set.taken_at},
                         {"temperature_c", temperature_json(set.temperature_c)},
                         {"entries", entries},
                         {"open_sweeps", open_sweeps},
                         {"dc_levels", dc_levels}};
  // Indented by one space, with a final newline.
  return document.dump(1) + "\n";
}

CalibrationSet calibration_from_json(const std::string& text, const std::string& source) {
  const Reader r(source);
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {  // a syntax error or a number beyond the double range
    throw CalibrationFileError(source + ": not a JSON document (" + e.what() + ")");
  }
  // The format name is checked before anything else, so any other JSON document gets this one
  // error rather than a missing-field error.
  if (!j.is_object() || !j.contains("format") || j["format"] != calibration_format_name) {
    throw CalibrationFileError(source + ": not a quelnor-eval calibration file");
  }
  const int version = r.integer(j, "document", "schema_version");
  if (version < 1 || version > calibration_schema_version) {
    throw CalibrationFileError(source + ": schema version " + std::to_string(version) +
                               " is not one this program reads (it reads 1 to " +
                               std::to_string(calibration_schema_version) + ")");
  }
  CalibrationSet set;
  set.feedback_resistance_ohm = r.number(j, "document", "feedback_resistance_ohm");
  // Written as !(x > 0.0), so zero and negative values are refused.
  if (!(set.feedback_resistance_ohm > 0.0)) r.fail("feedback_resistance_ohm", "must be above 0");
  const ClockSource document_clock = read_clock(r, j, "document");
  const double document_mclk_hz = read_mclk(r, j, "document");
  set.settling_cycles = r.integer(j, "document", "settling_cycles");
  set.settling_multiplier = r.integer(j, "document", "settling_multiplier");
  set.board = r.text(j, "document", "board");
  set.taken_at = r.text(j, "document", "taken_at");
  set.temperature_c = r.temperature(j, "document");
  const json& entries = r.array(j, "document", "entries");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    CalibrationEntry e = read_entry(r, entries[i], "entries[" + std::to_string(i) + "]",
                                    document_clock, document_mclk_hz, version);
    // set.find sees only the entries already pushed, so the second of two entries with the same
    // range, PGA and clock is refused under its own index.
    if (set.find(e.range, e.pga, e.clock) != nullptr) {
      r.fail("entries[" + std::to_string(i) + "]", "repeats range " + std::to_string(e.range) +
                                                       " pga " + std::to_string(e.pga) +
                                                       " on the " + clock_name(e.clock) + " clock");
    }
    set.entries.push_back(std::move(e));
  }
  // From version 2 on, open sweeps and DC levels are read as written, and the set is returned
  // without solving again.
  if (version >= 2) {
    const json& opens = r.array(j, "document", "open_sweeps");
    for (std::size_t i = 0; i < opens.size(); ++i)
      set.open_sweeps.push_back(read_open(r, opens[i], "open_sweeps[" + std::to_string(i) + "]"));
    const json& levels = r.array(j, "document", "dc_levels");
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::string path = "dc_levels[" + std::to_string(i) + "]";
      DcLevel level;
      level.pga = r.integer(levels[i], path, "pga");
      // The dc_level lookup covers the levels already read, so a second level for the same PGA is
      // refused.
      if ((level.pga != 1 && level.pga != 5) || set.dc_level(level.pga) != nullptr)
        r.fail(path + ".pga", "must be 1 or 5, once each");
      level.counts = r.number(levels[i], path, "counts");
      level.uncertainty_counts = r.number(levels[i], path, "uncertainty_counts");
      if (!(level.uncertainty_counts >= 0.0))
        r.fail(path + ".uncertainty_counts", "must be 0 or more");
      level.temperature_c = r.temperature(levels[i], path);
      set.dc_levels.push_back(level);
    }
    return set;
  }
  // A version 1 file was solved with the old model, each combination alone and the DC level
  // taken as 0: it is solved again from its raw results with the series resistance shared
  // across gains. It has no open circuit, so its DC level stays unknown and its readings at
  // few cycles come out uncertain until one is added.
  try {
    // Solving refits the DC levels from the open sweeps, none in version 1, and recomputes every
    // entry's points, residuals and series_determined flag. An std::invalid_argument from it
    // becomes a CalibrationFileError naming the file.
    solve_calibration(set);
  } catch (const std::invalid_argument& e) {
    throw CalibrationFileError(source + ": its references do not solve (" + e.what() + ")");
  }
  return set;
}

void save_calibration(const CalibrationSet& set, const std::string& path) {
  const std::string temporary = path + ".part";
  {
    // The stream sits in its own block, so the file is closed before the rename below.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw CalibrationFileError(path + ": cannot be written");
    out << calibration_to_json(set);
    // Flushing before the check catches a write error still held in the buffer.
    out.flush();
    if (!out) {
      std::error_code ignored;
      // The remove's own error is ignored; the write failure is the one reported.
      std::filesystem::remove(temporary, ignored);
      throw CalibrationFileError(path + ": writing failed");
    }
  }
  std::error_code error;
  // The rename replaces any existing file at `path` with the complete temporary file.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw CalibrationFileError(path + ": cannot be replaced (" + error.message() + ")");
  }
}

CalibrationSet load_calibration(const std::string& path) {
  // 64 << 20 is 67,108,864 bytes, so larger files are refused before being read.
  constexpr std::uintmax_t largest_bytes = 64u << 20;
  std::error_code error;
  // A missing path or a directory is reported as "no such file".
  if (!std::filesystem::is_regular_file(path, error)) {
    throw CalibrationFileError(path + ": no such file");
  }
  if (std::filesystem::file_size(path, error) > largest_bytes) {
    throw CalibrationFileError(path + ": too large for a calibration file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CalibrationFileError(path + ": cannot be read");
  std::ostringstream text;
  // The whole file is read into memory, which the size limit above bounds, and then parsed and
  // checked in one pass.
  text << in.rdbuf();
  return calibration_from_json(text.str(), path);
}

}  // namespace quelnor::instrument
