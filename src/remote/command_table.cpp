// The SCPI command tree: the handlers and the one table that names, documents and
// dispatches them.
#include "remote/command_table.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "remote/data_files.h"
#include "remote/scpi_error.h"
#include "remote/scpi_values.h"
#include "remote/session.h"
#include "util/version.h"

namespace quelnor::remote {

namespace {

using analysis::Spectrum;

// Whole seconds since the system clock's epoch, which C++20 fixes as Unix time. cal_state_query
// passes it so the calibration status can be judged against the current time.
long long unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Uses at(), so asking for a parameter beyond those given throws std::out_of_range instead of
// reading past the list.
const Parameter& arg(const ProgramUnit& u, std::size_t i = 0) {
  return u.parameters.at(i);
}

void check_range(double value, double minimum, double maximum, std::string_view what,
                 std::string_view unit) {
  // Written as a negated "inside" test so that a NaN fails both comparisons and is refused too. A
  // plain "outside" test would let a NaN through.
  if (!(value >= minimum && value <= maximum)) {
    throw ScpiError(scpi_code::data_out_of_range, std::string(what) + " " + number_response(value) +
                                                      " " + std::string(unit) + " is outside " +
                                                      number_response(minimum) + ".." +
                                                      number_response(maximum));
  }
}

// The plan field supplies the limits and default that the MIN|MAX|DEF forms in the table's syntax
// refer to. A bare number is taken in Hz unless a unit suffix is given. The range is checked again
// here, so a value given with a unit, such as 1 GHz, is refused if it falls outside the field's
// limits.
double frequency_arg(const Parameter& p, std::string_view field) {
  const instrument::PlanField& f = instrument::plan_field(field);
  const double hz = number_or_limit(p, "HZ", {f.minimum, f.maximum, f.default_value});
  check_range(hz, f.minimum, f.maximum, "frequency", "Hz");
  return hz;
}

// The range check comes before the whole-number test, which keeps the later cast to int within
// range. The 1e-9 allowance absorbs floating-point noise: 4.0000000001 becomes 4, while 4.5 is
// refused with data_out_of_range.
int whole_arg(const Parameter& p, const NumericLimits& limits, std::string_view what) {
  const double value = number_or_limit(p, "", limits);
  check_range(value, limits.minimum, limits.maximum, what, "");
  const double rounded = std::round(value);
  if (std::abs(rounded - value) > 1e-9) {
    throw ScpiError(scpi_code::data_out_of_range,
                    std::string(what) + " must be a whole number, not " + number_response(value));
  }
  return static_cast<int>(rounded);
}

// A whole-numbered field of the plan within its limits; `lowest` raises the minimum where
// the server needs more (a sweep of at least two points).
int field_arg(const Parameter& p, std::string_view field, std::string_view what,
              double lowest = -1e300) {
  const instrument::PlanField& f = instrument::plan_field(field);
  // With the default lowest of -1e300, std::max keeps the field's own minimum, so only callers
  // that pass a higher floor change it.
  return whole_arg(p, {std::max(lowest, f.minimum), f.maximum, f.default_value}, what);
}

int points_arg(const Parameter& p) {
  // Raises the floor to 2 because a sweep needs at least two points. If the plan field allowed 1,
  // SWE:POIN 1 would still be refused here as out of range.
  return field_arg(p, "points", "points", 2);
}

using instrument::Spacing;

std::string spacing_mnemonic(Spacing spacing) {
  return spacing == Spacing::linear ? "LIN" : "LOG";
}

Spacing spacing_arg(const Parameter& p) {
  // choice_index yields the position of the matched mnemonic in the list, so index 0 is LINear and
  // anything else is LOGarithmic.
  return choice_index(p, {"LINear", "LOGarithmic"}) == 0 ? Spacing::linear : Spacing::logarithmic;
}

using instrument::ClockSource;

std::string clock_mnemonic(ClockSource clock) {
  return clock == ClockSource::internal ? "INT" : "EXT";
}

ClockSource clock_arg(const Parameter& p) {
  // Same scheme as spacing_arg: index 0 means INTernal, and any other match means EXTernal.
  return choice_index(p, {"INTernal", "EXTernal"}) == 0 ? ClockSource::internal
                                                        : ClockSource::external;
}

// "AUTO" as 0, or one of the allowed whole numbers.
int auto_or_choice(const Parameter& p, const std::vector<int>& allowed, int default_value,
                   std::string_view what) {
  // Character parameters are checked against the mnemonics first. AUTO is stored as 0, which
  // auto_or_number reads back as "AUTO". MINimum and MAXimum take the first and last allowed
  // values, so the list must be in ascending order.
  if (p.kind == ParameterKind::character) {
    if (mnemonic_matches(p.text, "AUTO")) return 0;
    if (mnemonic_matches(p.text, "DEFault")) return default_value;
    if (mnemonic_matches(p.text, "MINimum")) return allowed.front();
    if (mnemonic_matches(p.text, "MAXimum")) return allowed.back();
  }
  // The number must equal an allowed value exactly. With allowed {1, 5}, a value of 3 is refused
  // with "gain 3: expected 1, 5, or AUTO", where the 3 is printed by number_response.
  const double value = scaled_number(p, "");
  for (int a : allowed) {
    if (value == a) return a;
  }
  std::string list;
  for (int a : allowed) list += std::to_string(a) + ", ";
  throw ScpiError(
      scpi_code::illegal_parameter_value,
      std::string(what) + " " + number_response(value) + ": expected " + list + "or AUTO");
}

std::string auto_or_number(int value) {
  // 0 is the stored form of AUTO, which is why no allowed list may contain 0 as a real value.
  return value == 0 ? "AUTO" : std::to_string(value);
}

void append_double(std::string& out, double value, ByteOrder order) {
  // Sends the raw IEEE 754 bits of the double. NORMal puts the most significant byte first (shift
  // 56 for the first byte), and SWAPped puts the least significant first. For example, 1.0 is
  // 0x3FF0000000000000 and goes out as 3F F0 00 … 00 in normal order and 00 … 00 F0 3F when
  // swapped.
  auto bits = std::bit_cast<std::uint64_t>(value);
  char bytes[8];
  for (int i = 0; i < 8; ++i) {
    const int shift = order == ByteOrder::normal ? 56 - 8 * i : 8 * i;
    bytes[i] = static_cast<char>((bits >> shift) & 0xff);
  }
  out.append(bytes, 8);
}

// Values as the data format asks: comma-separated numbers, or a definite-length block of
// IEEE 754 doubles.
std::string data_response(Session& s, const std::vector<double>& values) {
  // In ASCII format the values are joined with commas and no trailing separator. The reserve of 24
  // characters per value is only a capacity hint.
  if (s.data_format() == DataFormat::ascii) {
    std::string out;
    out.reserve(values.size() * 24);
    for (double v : values) {
      if (!out.empty()) out += ',';
      out += number_response(v);
    }
    return out;
  }
  std::string payload;
  payload.reserve(values.size() * 8);
  for (double v : values) append_double(payload, v, s.byte_order());
  // Builds a definite-length block: "#", then the number of digits in the length, then the length,
  // then the bytes. For three values the payload is 24 bytes, so the header is "#224".
  const std::string length = std::to_string(payload.size());
  return "#" + std::to_string(length.size()) + length + payload;
}

template <typename Column>
std::string fetch_column(Session& s, Column column) {
  // The column callback may push more than one value per point; impedance and uncertainty push
  // pairs, which is why twice the point count is reserved.
  const Spectrum& spectrum = s.last_spectrum();
  std::vector<double> values;
  values.reserve(spectrum.points.size() * 2);
  for (const analysis::SpectrumPoint& point : spectrum.points) column(point, values);
  return data_response(s, values);
}

board::VirtualBoardControls& require_simulation(Session& s) {
  // A null pointer from virtual_controls means a real board is attached. The simulation commands
  // then fail with an execution error instead of dereferencing it.
  board::VirtualBoardControls* controls = s.analyzer().virtual_controls();
  if (controls == nullptr) {
    throw ScpiError(scpi_code::execution_error,
                    "only the virtual board has a simulated DUT and faults");
  }
  return *controls;
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + string_response(item);
  // An empty list still answers with one empty quoted string, so a query never returns an empty
  // response.
  return out.empty() ? string_response("") : out;
}

// Handlers, in the order of the table.

std::string identify(Session& s, const ProgramUnit&) {
  std::string identity = s.analyzer().identity();
  // The identity is the third field of a comma-separated response. Commas, semicolons and newlines
  // inside it would split the fields or the response message, so each is replaced with a space.
  for (char& c : identity) {
    if (c == ',' || c == ';' || c == '\n') c = ' ';
  }
  return std::string("Quelnor,quelnor-eval,") + identity + "," + util::program_version;
}
std::string reset(Session& s, const ProgramUnit&) {
  s.reset();
  return {};
}
std::string clear_status(Session& s, const ProgramUnit&) {
  s.clear_status();
  return {};
}
std::string operation_complete(Session& s, const ProgramUnit&) {
  s.arm_operation_complete();
  return {};
}
std::string operation_complete_query(Session&, const ProgramUnit&) {
  // Answering only needs to wait until the run ends; the table marks this entry after_run, so by
  // the time this handler runs the answer is always 1.
  return "1";
}
std::string wait(Session&, const ProgramUnit&) {
  return {};
}
std::string event_status_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.read_and_clear_esr());
}
std::string status_byte_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.status_byte());
}
std::string event_enable(Session& s, const ProgramUnit& u) {
  s.event_status_enable() = whole_arg(arg(u), {0, 255, 0}, "enable mask");
  return {};
}
std::string event_enable_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.event_status_enable());
}
std::string service_enable(Session& s, const ProgramUnit& u) {
  // Bit 6 (value 64) is cleared from the stored mask, because per the table that status-byte bit
  // is the service request itself and cannot be one of its own triggers. For example, *SRE 96 is
  // stored as 32.
  s.service_request_enable() = whole_arg(arg(u), {0, 255, 0}, "enable mask") & ~(1 << 6);
  return {};
}
std::string service_enable_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.service_request_enable());
}
std::string self_test_query(Session& s, const ProgramUnit&) {
  const std::string failure = s.analyzer().self_test();
  // An empty failure text means the test passed. On failure the reason goes into the error queue,
  // where SYST:ERR? can read it, and the query itself answers only 1.
  if (failure.empty()) return "0";
  s.push_error(scpi_code::self_test_failed, failure);
  return "1";
}
std::string error_next_query(Session& s, const ProgramUnit&) {
  return s.errors().pop();
}
std::string error_count_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.errors().count());
}
std::string version_query(Session&, const ProgramUnit&) {
  return "1999.0";
}
std::string help_headers_query(Session&, const ProgramUnit&) {
  std::string text;
  for (const CommandSpec& entry : command_table()) text += std::string(entry.header) + "\n";
  const std::string length = std::to_string(text.size());
  // Uses the same definite-length block format as data_response, with the headers in table order
  // and one per line, so newlines in the text cannot end the response early.
  return "#" + std::to_string(length.size()) + length + text;
}
std::string operation_condition_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.operation_condition());
}
std::string start(Session& s, const ProgramUnit& u) {
  // Only the plan is changed here; the new frequency takes effect at the next INITiate or
  // CAL:MEAS.
  s.plan().sweep.start_hz = frequency_arg(arg(u), "start_hz");
  return {};
}
std::string start_query(Session& s, const ProgramUnit&) {
  return number_response(s.plan().sweep.start_hz);
}
std::string stop(Session& s, const ProgramUnit& u) {
  s.plan().sweep.stop_hz = frequency_arg(arg(u), "stop_hz");
  return {};
}
std::string stop_query(Session& s, const ProgramUnit&) {
  return number_response(s.plan().sweep.stop_hz);
}
std::string points(Session& s, const ProgramUnit& u) {
  s.plan().sweep.points = points_arg(arg(u));
  return {};
}
std::string points_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.plan().sweep.points);
}
std::string spacing(Session& s, const ProgramUnit& u) {
  s.plan().sweep.spacing = spacing_arg(arg(u));
  return {};
}
std::string spacing_query(Session& s, const ProgramUnit&) {
  return spacing_mnemonic(s.plan().sweep.spacing);
}
std::string segment_add(Session& s, const ProgramUnit& u) {
  instrument::SweepSegment segment;
  segment.start_hz = frequency_arg(arg(u, 0), "start_hz");
  segment.stop_hz = frequency_arg(arg(u, 1), "stop_hz");
  segment.points = points_arg(arg(u, 2));
  // Parameters 4 and 5 are optional, as the table's limit of 3 to 5 parameters allows. Without the
  // fourth the segment keeps its default spacing. Without the fifth it takes the sweep's current
  // clock at the time of adding, so a later CLOC:SOUR changes it anyway.
  if (u.parameters.size() > 3) segment.spacing = spacing_arg(arg(u, 3));
  segment.clock = u.parameters.size() > 4 ? clock_arg(arg(u, 4)) : s.plan().sweep.clock;
  // A start equal to the stop is allowed and gives a segment at a single frequency; only a start
  // above the stop is refused.
  if (segment.start_hz > segment.stop_hz) {
    throw ScpiError(scpi_code::settings_conflict, "a segment's start is above its stop");
  }
  // Each new segment must start strictly above the previous one's stop, so the list stays in
  // ascending order without overlap. For example, after a segment ending at 900 Hz, one starting
  // at 900 Hz is refused with settings_conflict.
  if (!s.plan().segments.empty() && segment.start_hz <= s.plan().segments.back().stop_hz) {
    throw ScpiError(scpi_code::settings_conflict,
                    "segments go up in frequency: this one must start above the previous stop");
  }
  s.plan().segments.push_back(segment);
  return {};
}
std::string segment_clear(Session& s, const ProgramUnit&) {
  s.plan().segments.clear();
  return {};
}
std::string segment_count_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.plan().segments.size());
}
std::string segment_list_query(Session& s, const ProgramUnit&) {
  std::string out;
  for (const instrument::SweepSegment& seg : s.plan().segments) {
    if (!out.empty()) out += ',';
    out += number_response(seg.start_hz) + "," + number_response(seg.stop_hz) + "," +
           std::to_string(seg.points) + "," + spacing_mnemonic(seg.spacing);
  }
  return out;
}
std::string segment_clock_query(Session& s, const ProgramUnit&) {
  std::string out;
  for (const instrument::SweepSegment& seg : s.plan().segments)
    out += (out.empty() ? "" : ",") + clock_mnemonic(seg.clock);
  return out;
}
std::string settling(Session& s, const ProgramUnit& u) {
  // set_settling_cycles stores the count in the sweep, and settling_query reads it back through
  // settling_cycles rather than from a plain field.
  instrument::set_settling_cycles(s.plan().sweep,
                                  field_arg(arg(u), "settling_cycles", "settling cycles"));
  return {};
}
std::string settling_query(Session& s, const ProgramUnit&) {
  return std::to_string(instrument::settling_cycles(s.plan().sweep));
}
std::string average(Session& s, const ProgramUnit& u) {
  s.plan().sweep.average = field_arg(arg(u), "average", "average count");
  return {};
}
std::string average_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.plan().sweep.average);
}
std::string coherent(Session& s, const ProgramUnit& u) {
  s.plan().coherent = boolean_value(arg(u));
  return {};
}
std::string coherent_query(Session& s, const ProgramUnit&) {
  return s.plan().coherent ? "1" : "0";
}
std::string tolerance(Session& s, const ProgramUnit& u) {
  const instrument::PlanField& f = instrument::plan_field("tolerance");
  const double value = number_or_limit(arg(u), "", {f.minimum, f.maximum, f.default_value});
  // The unit text covers both readings of the one number, percent in |Z| and degrees in phase,
  // because the same tolerance applies to both.
  check_range(value, f.minimum, f.maximum, "tolerance", "(% in |Z|, degrees in phase)");
  s.plan().tolerance = value;
  return {};
}
std::string tolerance_query(Session& s, const ProgramUnit&) {
  return number_response(s.plan().tolerance);
}
std::string gain(Session& s, const ProgramUnit& u) {
  s.plan().sweep.pga = auto_or_choice(
      arg(u), {1, 5}, static_cast<int>(instrument::plan_field("pga").default_value), "gain");
  return {};
}
std::string gain_query(Session& s, const ProgramUnit&) {
  return auto_or_number(s.plan().sweep.pga);
}
std::string range(Session& s, const ProgramUnit& u) {
  s.plan().sweep.range =
      auto_or_choice(arg(u), {1, 2, 3, 4},
                     static_cast<int>(instrument::plan_field("range").default_value), "range");
  return {};
}
std::string range_query(Session& s, const ProgramUnit&) {
  return auto_or_number(s.plan().sweep.range);
}
std::string trigger_count(Session& s, const ProgramUnit& u) {
  s.plan().repeat.passes = field_arg(arg(u), "passes", "trigger count");
  return {};
}
std::string trigger_count_query(Session& s, const ProgramUnit&) {
  return std::to_string(s.plan().repeat.passes);
}
std::string trigger_timer(Session& s, const ProgramUnit& u) {
  const instrument::PlanField& f = instrument::plan_field("interval_s");
  const double seconds = number_or_limit(arg(u), "S", {f.minimum, f.maximum, f.default_value});
  check_range(seconds, f.minimum, f.maximum, "interval", "s");
  s.plan().repeat.interval_s = seconds;
  return {};
}
std::string trigger_timer_query(Session& s, const ProgramUnit&) {
  return number_response(s.plan().repeat.interval_s);
}
std::string feedback(Session& s, const ProgramUnit& u) {
  const instrument::PlanField& f = instrument::plan_field("feedback_resistor_ohm");
  const double ohm = number_or_limit(arg(u), "OHM", {f.minimum, f.maximum, f.default_value});
  check_range(ohm, f.minimum, f.maximum, "feedback resistor", "ohm");
  s.plan().feedback_resistor_ohm = ohm;
  return {};
}
std::string feedback_query(Session& s, const ProgramUnit&) {
  return number_response(s.plan().feedback_resistor_ohm);
}
// The sweep's clock and every segment's: segments on both clocks are added with their own.
std::string clock_source(Session& s, const ProgramUnit& u) {
  const ClockSource clock = clock_arg(arg(u));
  s.plan().sweep.clock = clock;
  // Overwrites the clock of every existing segment as well as the sweep's, so any per-segment
  // clocks set with SEGM:ADD are lost. Segments added later may pick their own clock again.
  for (instrument::SweepSegment& segment : s.plan().segments) segment.clock = clock;
  return {};
}
std::string clock_source_query(Session& s, const ProgramUnit&) {
  return clock_mnemonic(s.plan().sweep.clock);
}
std::string clock_frequency(Session& s, const ProgramUnit& u) {
  const instrument::PlanField& f = instrument::plan_field("mclk_hz");
  const double hz = number_or_limit(arg(u), "HZ", {f.minimum, f.maximum, f.default_value});
  check_range(hz, f.minimum, f.maximum, "external clock", "Hz");
  s.plan().external_mclk_hz = hz;
  return {};
}
std::string clock_frequency_query(Session& s, const ProgramUnit&) {
  return number_response(s.plan().external_mclk_hz);
}
std::string cal_reference(Session& s, const ProgramUnit& u) {
  const std::string reference = text_value(arg(u));
  // An empty reference is refused here; whether the text is a valid circuit expression is left to
  // the calibration.
  if (reference.empty()) throw ScpiError(scpi_code::illegal_parameter_value, "an empty reference");
  s.calibration_reference() = reference;
  return {};
}
std::string cal_reference_query(Session& s, const ProgramUnit&) {
  return string_response(s.calibration_reference());
}
std::string cal_measure(Session& s, const ProgramUnit&) {
  s.start_calibration();
  return {};
}
std::string cal_save(Session& s, const ProgramUnit& u) {
  // data_file turns the operator's name into a path inside the data folder. The folder is created
  // first, including any missing parents, so a first save on a new machine works. If creation
  // fails, the reason from the file system is passed on as a file-name error.
  const std::filesystem::path file = data_file(s.data_dir(), text_value(arg(u)));
  std::error_code ec;
  std::filesystem::create_directories(s.data_dir(), ec);
  if (ec) {
    throw ScpiError(scpi_code::file_name_error,
                    "cannot create the data folder " + s.data_dir().string() + ": " + ec.message());
  }
  s.analyzer().save_calibration(file.string());
  return {};
}
std::string cal_load(Session& s, const ProgramUnit& u) {
  const std::filesystem::path file = data_file(s.data_dir(), text_value(arg(u)));
  // Checks that the file exists as a regular file before loading, so a missing name gives
  // file_name_not_found and not whatever load_calibration would raise.
  if (!std::filesystem::is_regular_file(file)) {
    throw ScpiError(scpi_code::file_name_not_found,
                    "no calibration " + file.filename().string() + " in " + s.data_dir().string());
  }
  s.analyzer().load_calibration(file.string());
  return {};
}
std::string cal_state_query(Session& s, const ProgramUnit&) {
  const instrument::CalibrationStatus state =
      s.analyzer().calibration_status(s.plan().plan(), unix_now());
  std::string warnings;
  for (const std::string& w : state.warnings) warnings += (warnings.empty() ? "" : "; ") + w;
  for (const std::string& w : state.notes) warnings += (warnings.empty() ? "" : "; ") + w;
  return std::string(state.valid ? "1" : "0") + "," + string_response(state.references) + "," +
         string_response(warnings);
}
std::string initiate(Session& s, const ProgramUnit&) {
  s.start_measurement();
  return {};
}
std::string continuous(Session& s, const ProgramUnit& u) {
  s.set_continuous(boolean_value(arg(u)));
  return {};
}
std::string continuous_query(Session& s, const ProgramUnit&) {
  return s.continuous() ? "1" : "0";
}
std::string abort(Session& s, const ProgramUnit&) {
  s.abort();
  return {};
}
std::string fetch_frequency(Session& s, const ProgramUnit&) {
  // fetch_column runs this callback for each point of the last spectrum and passes the values to
  // data_response, so the data format and byte order apply here as in the other FETCh queries.
  return fetch_column(s, [](const analysis::SpectrumPoint& p, std::vector<double>& v) {
    v.push_back(p.frequency_hz);
  });
}
std::string fetch_impedance(Session& s, const ProgramUnit&) {
  return fetch_column(s, [](const analysis::SpectrumPoint& p, std::vector<double>& v) {
    v.push_back(p.impedance_ohm.real());
    v.push_back(p.impedance_ohm.imag());
  });
}
std::string fetch_flags(Session& s, const ProgramUnit&) {
  const Spectrum& spectrum = s.last_spectrum();
  // Captures the same spectrum fetch_column reads, so the partial flag and the points come from
  // one run.
  return fetch_column(s, [&spectrum](const analysis::SpectrumPoint& p, std::vector<double>& v) {
    // A run cut short marks every row it kept (bit 64).
    v.push_back(
        static_cast<double>(p.flags | (spectrum.partial ? analysis::point_flag::partial : 0u)));
  });
}
std::string fetch_uncertainty(Session& s, const ProgramUnit&) {
  return fetch_column(s, [](const analysis::SpectrumPoint& p, std::vector<double>& v) {
    v.push_back(p.u_magnitude_pct);
    v.push_back(p.u_phase_deg);
  });
}
std::string fetch_range(Session& s, const ProgramUnit&) {
  return fetch_column(
      s, [](const analysis::SpectrumPoint& p, std::vector<double>& v) { v.push_back(p.range); });
}
std::string fetch_gain(Session& s, const ProgramUnit&) {
  return fetch_column(
      s, [](const analysis::SpectrumPoint& p, std::vector<double>& v) { v.push_back(p.pga); });
}
std::string fetch_warnings(Session& s, const ProgramUnit&) {
  const Spectrum& spectrum = s.last_spectrum();
  std::vector<std::string> warnings = spectrum.warnings;
  // Put first so that a reader of the warnings sees that the run was cut short before the
  // per-point warnings.
  if (spectrum.partial) warnings.insert(warnings.begin(), "the run ended before its last point");
  return quoted_list(warnings);
}
std::string format(Session& s, const ProgramUnit& u) {
  const std::size_t kind = choice_index(arg(u), {"ASCii", "REAL"});
  // ASCii takes no second parameter. REAL accepts an optional second one that must equal 64, so
  // both FORM REAL and FORM REAL,64 select 64-bit blocks, and FORM REAL,32 is refused.
  if (kind == 0) {
    if (u.parameters.size() > 1) {
      throw ScpiError(scpi_code::parameter_not_allowed, "ASCii takes no length");
    }
    s.data_format() = DataFormat::ascii;
    return {};
  }
  if (u.parameters.size() > 1 && scaled_number(arg(u, 1), "") != 64) {
    throw ScpiError(scpi_code::illegal_parameter_value, "REAL takes 64 bits only");
  }
  s.data_format() = DataFormat::real64;
  return {};
}
std::string format_query(Session& s, const ProgramUnit&) {
  return s.data_format() == DataFormat::ascii ? "ASC" : "REAL,64";
}
std::string border(Session& s, const ProgramUnit& u) {
  // Only affects REAL,64 answers; ASCII answers are text and are sent the same in either byte
  // order.
  s.byte_order() =
      choice_index(arg(u), {"NORMal", "SWAPped"}) == 0 ? ByteOrder::normal : ByteOrder::swapped;
  return {};
}
std::string border_query(Session& s, const ProgramUnit&) {
  return s.byte_order() == ByteOrder::normal ? "NORM" : "SWAP";
}
std::string temperature_query(Session& s, const ProgramUnit&) {
  return number_response(s.analyzer().temperature_c());
}
std::string dut(Session& s, const ProgramUnit& u) {
  require_simulation(s).set_dut(text_value(arg(u)));
  return {};
}
std::string dut_query(Session& s, const ProgramUnit&) {
  return string_response(require_simulation(s).dut());
}
std::string fault(Session& s, const ProgramUnit& u) {
  board::VirtualBoardControls& board = require_simulation(s);
  std::vector<std::string> args;
  // The first parameter is the fault name; the rest become text arguments. A numeric parameter
  // keeps its unit suffix appended, so the board receives the number as typed with its unit.
  for (std::size_t i = 1; i < u.parameters.size(); ++i) {
    const Parameter& p = u.parameters[i];
    args.push_back(p.kind == ParameterKind::numeric ? p.text + p.suffix : p.text);
  }
  board.set_fault(text_value(arg(u)), args);
  return {};
}
std::string fault_query(Session& s, const ProgramUnit&) {
  return quoted_list(require_simulation(s).active_faults());
}
// A setting the board does not have, or a value it cannot take, is refused by the board
// (std::invalid_argument: an illegal parameter value).
std::string board_setting(Session& s, const ProgramUnit& u) {
  // The value is a plain number with no default unit. A value or name the board refuses comes back
  // as std::invalid_argument from set_setting.
  require_simulation(s).set_setting(text_value(arg(u)), scaled_number(arg(u, 1), ""));
  return {};
}
std::string board_setting_query(Session& s, const ProgramUnit& u) {
  return number_response(require_simulation(s).setting(text_value(arg(u))));
}

using enum Sequencing;

// Each entry gives the header pattern, the parameter syntax shown to users, the least and most
// parameter counts, when it runs relative to a running calibration or sweep (immediate, after_run
// or fetch), the handler, a description and an example. Order matters: find_command returns the
// first entry that matches, patterns() is indexed in step with this vector, and SYST:HELP:HEAD?
// lists the headers in this order.
const std::vector<CommandSpec> table = {
    {"*IDN?", "", 0, 0, immediate, identify, "Maker, model, board identity and program version.",
     "*IDN?"},
    {"*RST", "", 0, 0, immediate, reset,
     "Stops any run and restores the default plan, reference, data format and byte order.", "*RST"},
    {"*CLS", "", 0, 0, immediate, clear_status,
     "Empties the error queue and clears the event status register.", "*CLS"},
    {"*OPC", "", 0, 0, immediate, operation_complete,
     "Sets the operation-complete bit of *ESR? once the running calibration or sweep ends.",
     "INIT;*OPC"},
    {"*OPC?", "", 0, 0, after_run, operation_complete_query,
     "Answers 1 once the running calibration or sweep has ended.", "INIT;*OPC?"},
    {"*WAI", "", 0, 0, after_run, wait,
     "Holds the commands after it until the running calibration or sweep has ended.",
     "INIT;*WAI;FETC:IMP?"},
    {"*ESR?", "", 0, 0, immediate, event_status_query,
     "Reads and clears the event status register (1 operation complete, 4 query error, 8 "
     "device error, 16 execution error, 32 command error, 128 power on).",
     "*ESR?"},
    {"*STB?", "", 0, 0, immediate, status_byte_query,
     "The status byte: 4 error queue not empty, 32 an enabled event, 64 a service request.",
     "*STB?"},
    {"*ESE", "<mask 0..255>", 1, 1, immediate, event_enable,
     "Which event status bits set the summary bit 32 of the status byte.", "*ESE 60"},
    {"*ESE?", "", 0, 0, immediate, event_enable_query, "The event status enable mask.", "*ESE?"},
    {"*SRE", "<mask 0..255>", 1, 1, immediate, service_enable,
     "Which status byte bits request service (bit 64).", "*SRE 32"},
    {"*SRE?", "", 0, 0, immediate, service_enable_query, "The service request enable mask.",
     "*SRE?"},
    {"*TST?", "", 0, 0, after_run, self_test_query,
     "Self-test of the board: 0 passed, 1 failed (the reason goes in the error queue).", "*TST?"},
    {"SYSTem:ERRor[:NEXT]?", "", 0, 0, immediate, error_next_query,
     "The oldest error as code and text, removed from the queue; 0,\"No error\" when empty.",
     "SYST:ERR?"},
    {"SYSTem:ERRor:COUNt?", "", 0, 0, immediate, error_count_query,
     "The number of errors in the queue.", "SYST:ERR:COUN?"},
    {"SYSTem:VERSion?", "", 0, 0, immediate, version_query, "The SCPI version the commands follow.",
     "SYST:VERS?"},
    {"SYSTem:HELP:HEADers?", "", 0, 0, immediate, help_headers_query,
     "Every header, one per line, in a definite-length block.", "SYST:HELP:HEAD?"},
    {"STATus:OPERation:CONDition?", "", 0, 0, immediate, operation_condition_query,
     "1 while calibrating, 16 while measuring, 0 when idle.", "STAT:OPER:COND?"},
    {"[SENSe:]FREQuency:STARt", "<frequency>|MIN|MAX|DEF", 1, 1, immediate, start,
     "Start frequency of the sweep (Hz unless a unit is given).", "FREQ:STAR 1kHz"},
    {"[SENSe:]FREQuency:STARt?", "", 0, 0, immediate, start_query, "Start frequency in Hz.",
     "FREQ:STAR?"},
    {"[SENSe:]FREQuency:STOP", "<frequency>|MIN|MAX|DEF", 1, 1, immediate, stop,
     "Stop frequency of the sweep.", "SENS:FREQ:STOP 100 KHZ"},
    {"[SENSe:]FREQuency:STOP?", "", 0, 0, immediate, stop_query, "Stop frequency in Hz.",
     "FREQ:STOP?"},
    {"[SENSe:]SWEep:POINts", "<count>|MIN|MAX|DEF", 1, 1, immediate, points,
     "Number of points from start to stop.", "SWE:POIN 201"},
    {"[SENSe:]SWEep:POINts?", "", 0, 0, immediate, points_query, "Number of points.", "SWE:POIN?"},
    {"[SENSe:]SWEep:SPACing", "LINear|LOGarithmic", 1, 1, immediate, spacing,
     "Equal steps in frequency or in its logarithm.", "SWE:SPAC LOG"},
    {"[SENSe:]SWEep:SPACing?", "", 0, 0, immediate, spacing_query, "LIN or LOG.", "SWE:SPAC?"},
    {"[SENSe:]SWEep:SEGMent:ADD", "<start>,<stop>,<count>[,LINear|LOGarithmic[,INTernal|EXTernal]]",
     3, 5, immediate, segment_add,
     "Appends a segment, on the given clock or else the sweep's; while any segment is "
     "defined the sweep is the segments in order and start, stop, points and spacing are not "
     "used. Segments on different clocks may not overlap in frequency.",
     "SWE:SEGM:ADD 100Hz,900Hz,9,LOG,EXT"},
    {"[SENSe:]SWEep:SEGMent:CLEar", "", 0, 0, immediate, segment_clear,
     "Removes every segment: the sweep is start to stop again.", "SWE:SEGM:CLE"},
    {"[SENSe:]SWEep:SEGMent:COUNt?", "", 0, 0, immediate, segment_count_query,
     "Number of segments.", "SWE:SEGM:COUN?"},
    {"[SENSe:]SWEep:SEGMent:LIST?", "", 0, 0, immediate, segment_list_query,
     "Each segment as start,stop,count,spacing.", "SWE:SEGM:LIST?"},
    {"[SENSe:]SWEep:SEGMent:CLOCk?", "", 0, 0, immediate, segment_clock_query,
     "Each segment's clock, INT or EXT, in order.", "SWE:SEGM:CLOC?"},
    {"[SENSe:]SWEep:SETTling", "<cycles>|MIN|MAX|DEF", 1, 1, immediate, settling,
     "Excitation cycles to wait at each frequency before measuring.", "SWE:SETT 15"},
    {"[SENSe:]SWEep:SETTling?", "", 0, 0, immediate, settling_query, "Settling cycles.",
     "SWE:SETT?"},
    {"[SENSe:]AVERage:COUNt", "<count>|MIN|MAX|DEF", 1, 1, immediate, average,
     "Measurements averaged at each point (1 to 1000); averaging shrinks the noise, not a "
     "systematic error.",
     "AVER:COUN 4"},
    {"[SENSe:]AVERage:COUNt?", "", 0, 0, immediate, average_query, "Measurements per point.",
     "AVER:COUN?"},
    {"[SENSe:]SWEep:COHerent", "ON|OFF|1|0", 1, 1, immediate, coherent,
     "ON moves each point to the nearest frequency with a whole number of cycles in the DFT "
     "window where the move is under half the spacing of the points there (the DC level then "
     "leaks nothing into the result); points that meet are measured once.",
     "SWE:COH ON"},
    {"[SENSe:]SWEep:COHerent?", "", 0, 0, immediate, coherent_query, "1 when coherent, else 0.",
     "SWE:COH?"},
    {"[SENSe:]TOLerance", "<tolerance>|MIN|MAX|DEF", 1, 1, immediate, tolerance,
     "Points whose estimated error exceeds this many percent in |Z| or degrees in phase are "
     "flagged uncertain (flag 32); 0.01 to 100, default 1.",
     "TOL 2"},
    {"[SENSe:]TOLerance?", "", 0, 0, immediate, tolerance_query, "The tolerance.", "TOL?"},
    {"[SENSe:]GAIN", "1|5|AUTO", 1, 1, immediate, gain, "PGA gain, or AUTO to choose it per point.",
     "GAIN AUTO"},
    {"[SENSe:]GAIN?", "", 0, 0, immediate, gain_query, "1, 5 or AUTO.", "GAIN?"},
    {"[SENSe:]FEEDback:RESistance", "<ohms>|MIN|MAX|DEF", 1, 1, immediate, feedback,
     "The feedback resistor fitted on the board (ohm unless a unit is given; MOHM is megohm).",
     "FEED:RES 200 KOHM"},
    {"[SENSe:]FEEDback:RESistance?", "", 0, 0, immediate, feedback_query,
     "Feedback resistor in ohms.", "FEED:RES?"},
    {"[SENSe:]CLOCk:SOURce", "INTernal|EXTernal", 1, 1, immediate, clock_source,
     "The chip's clock for the sweep and every segment: its own 16.776 MHz oscillator or the "
     "board's clock pin (see CLOCk:FREQuency). A calibration holds entries per clock.",
     "CLOC:SOUR INT"},
    {"[SENSe:]CLOCk:SOURce?", "", 0, 0, immediate, clock_source_query, "INT or EXT.", "CLOC:SOUR?"},
    {"[SENSe:]CLOCk:FREQuency", "<frequency>|MIN|MAX|DEF", 1, 1, immediate, clock_frequency,
     "Frequency of the clock on the board's clock pin, for segments on the external clock "
     "(Hz unless a unit is given).",
     "CLOC:FREQ 1 MHZ"},
    {"[SENSe:]CLOCk:FREQuency?", "", 0, 0, immediate, clock_frequency_query,
     "External clock frequency in Hz.", "CLOC:FREQ?"},
    {"SOURce:VOLTage:RANGe", "1|2|3|4|AUTO", 1, 1, immediate, range,
     "Excitation range (1 is the largest output), or AUTO to choose it per point.",
     "SOUR:VOLT:RANG 1"},
    {"SOURce:VOLTage:RANGe?", "", 0, 0, immediate, range_query, "1..4 or AUTO.", "SOUR:VOLT:RANG?"},
    {"CALibration:REFerence", "<circuit string>", 1, 1, immediate, cal_reference,
     "The known impedance on the board for the next calibration, as a circuit expression.",
     "CAL:REF \"R200k\""},
    {"CALibration:REFerence?", "", 0, 0, immediate, cal_reference_query,
     "The calibration reference.", "CAL:REF?"},
    {"CALibration:MEASure", "", 0, 0, immediate, cal_measure,
     "Calibrates over the current plan on the reference (overlapped: use *OPC? or *WAI).",
     "CAL:MEAS;*OPC?"},
    {"CALibration:SAVE", "<name string>", 1, 1, after_run, cal_save,
     "Saves the calibration as a plain name in the data folder.", "CAL:SAVE \"bench-200k\""},
    {"CALibration:LOAD", "<name string>", 1, 1, after_run, cal_load,
     "Loads a calibration saved under that name.", "CAL:LOAD \"bench-200k\""},
    {"CALibration:STATe?", "", 0, 0, after_run, cal_state_query,
     "1 when a calibration covers the plan, else 0; its reference; its warnings.", "CAL:STAT?"},
    {"TRIGger:COUNt", "<passes>|MIN|MAX|DEF", 1, 1, immediate, trigger_count,
     "Passes of the plan each INITiate runs (0: until ABORt); FETCh? reads them all, each "
     "row with its pass.",
     "TRIG:COUN 10"},
    {"TRIGger:COUNt?", "", 0, 0, immediate, trigger_count_query, "Passes per INITiate.",
     "TRIG:COUN?"},
    {"TRIGger:TIMer", "<seconds>|MIN|MAX|DEF", 1, 1, immediate, trigger_timer,
     "Seconds from the start of one pass to the start of the next (0: at once).", "TRIG:TIM 60"},
    {"TRIGger:TIMer?", "", 0, 0, immediate, trigger_timer_query, "Seconds between passes.",
     "TRIG:TIM?"},
    {"INITiate[:IMMediate]", "", 0, 0, immediate, initiate,
     "Starts a sweep over the plan, TRIGger:COUNt passes (overlapped: use *OPC? or *WAI).",
     "INIT;*OPC?"},
    {"INITiate:CONTinuous", "ON|OFF|1|0", 1, 1, immediate, continuous,
     "ON repeats sweeps until OFF or ABORt; FETCh? then reads the last finished one.",
     "INIT:CONT ON"},
    {"INITiate:CONTinuous?", "", 0, 0, immediate, continuous_query, "1 while sweeps repeat.",
     "INIT:CONT?"},
    {"ABORt", "", 0, 0, immediate, abort,
     "Ends the running calibration or sweep between two points and stops repeating; a "
     "sweep keeps the points it measured.",
     "ABOR"},
    {"FETCh:FREQuency?", "", 0, 0, fetch, fetch_frequency,
     "Frequencies of the last sweep in Hz, in the data format.", "FETC:FREQ?"},
    {"FETCh:IMPedance?", "", 0, 0, fetch, fetch_impedance,
     "Impedance of the last sweep as real,imaginary pairs in ohms, in the data format.",
     "FETC:IMP?"},
    {"FETCh:FLAGs?", "", 0, 0, fetch, fetch_flags,
     "Per point, the sum of: 1 clipped, 2 low signal, 4 uncalibrated, 8 outside the "
     "calibrated span, 16 single reference (its range and PGA were calibrated with one "
     "reference: series resistance not determined), 32 uncertain, 64 partial run (the sweep "
     "ended before its last point).",
     "FETC:FLAG?"},
    {"FETCh:UNCertainty?", "", 0, 0, fetch, fetch_uncertainty,
     "Estimated error of each point as u_magnitude_pct,u_phase_deg pairs: one standard "
     "uncertainty of |Z| in percent and of the phase in degrees, in the data format; 9.91E+37 "
     "(not a number) where not estimated.",
     "FETC:UNC?"},
    {"FETCh:RANGe?", "", 0, 0, fetch, fetch_range, "Excitation range used at each point.",
     "FETC:RANG?"},
    {"FETCh:GAIN?", "", 0, 0, fetch, fetch_gain, "PGA gain used at each point.", "FETC:GAIN?"},
    {"FETCh:WARNings?", "", 0, 0, fetch, fetch_warnings,
     "The last sweep's warnings as quoted strings.", "FETC:WARN?"},
    {"FORMat[:DATA]", "ASCii|REAL[,64]", 1, 2, immediate, format,
     "Data answers as comma-separated text or as a definite-length block of 64-bit floats.",
     "FORM REAL,64"},
    {"FORMat[:DATA]?", "", 0, 0, immediate, format_query, "ASC or REAL,64.", "FORM?"},
    {"FORMat:BORDer", "NORMal|SWAPped", 1, 1, immediate, border,
     "Byte order of REAL,64 blocks: NORMal is big-endian, SWAPped little-endian.",
     "FORM:BORD SWAP"},
    {"FORMat:BORDer?", "", 0, 0, immediate, border_query, "NORM or SWAP.", "FORM:BORD?"},
    {"MEASure:TEMPerature?", "", 0, 0, after_run, temperature_query,
     "The chip's die temperature in degrees Celsius.", "MEAS:TEMP?"},
    {"SYSTem:SIMulation:DUT", "<circuit string>", 1, 1, after_run, dut,
     "Virtual board: the impedance under test as a circuit expression.",
     "SYST:SIM:DUT \"R10k||C1n\""},
    {"SYSTem:SIMulation:DUT?", "", 0, 0, after_run, dut_query,
     "Virtual board: the impedance under test.", "SYST:SIM:DUT?"},
    {"SYSTem:SIMulation:FAULt", "<name string>[,<argument>...]", 1, 8, after_run, fault,
     "Virtual board: switches a fault on by name with its arguments; \"off\",\"all\" "
     "clears every fault.",
     "SYST:SIM:FAUL \"zero-data\",3"},
    {"SYSTem:SIMulation:FAULt?", "", 0, 0, after_run, fault_query,
     "Virtual board: the faults switched on.", "SYST:SIM:FAUL?"},
    {"SYSTem:SIMulation:SETTing", "<name string>,<value>", 2, 2, after_run, board_setting,
     "Virtual board: sets one of its settings: \"feedback_ohm\", \"dc_level_x1\" and "
     "\"dc_level_x5\" (the DC level per PGA gain in ADC counts at 25 C), \"dc_drift_per_c\" "
     "(its drift in counts per degree C of the die), \"pga_x5_gain\" (the PGA's actual x5 "
     "gain), \"mclk_external\" (the frequency on the clock pin in Hz).",
     "SYST:SIM:SETT \"mclk_external\",1e6"},
    {"SYSTem:SIMulation:SETTing?", "<name string>", 1, 1, after_run, board_setting_query,
     "Virtual board: the value of one of its settings.", "SYST:SIM:SETT? \"mclk_external\""},
};

// One level of a header. optional is true when the level was written inside brackets, such as
// SENSe in "[SENSe:]FREQuency:STARt".
struct PatternNode {
  std::string name;
  bool optional;
};

// A header split into levels; query is true when the header ended with '?', which is removed
// before the split.
struct Pattern {
  std::vector<PatternNode> nodes;
  bool query;
};

// Splits a header at ':' and at brackets. An opening '[' marks the next name as optional, while
// ':' and ']' are skipped. For example, "SYSTem:ERRor[:NEXT]?" gives query true and the nodes
// SYSTem, ERRor and NEXT, with only NEXT optional.
Pattern parse_pattern(std::string_view header) {
  Pattern pattern{{}, false};
  if (!header.empty() && header.back() == '?') {
    pattern.query = true;
    header.remove_suffix(1);
  }
  bool optional = false;
  std::size_t i = 0;
  while (i < header.size()) {
    const char c = header[i];
    if (c == '[') {
      optional = true;
      ++i;
    } else if (c == ':' || c == ']') {
      ++i;
    } else {
      std::size_t end = i;
      while (end < header.size() && header[end] != ':' && header[end] != '[' && header[end] != ']')
        ++end;
      pattern.nodes.push_back({std::string(header.substr(i, end - i)), optional});
      // Resets the flag so that only the single name right after '[' counts as optional.
      optional = false;
      i = end;
    }
  }
  return pattern;
}

// Backtracking match of the typed levels from t against the pattern nodes from n. It first tries
// to consume both the typed level and the node; if that fails, an optional node is skipped without
// consuming input. For example, FREQ:STAR against [SENSe:]FREQuency:STARt: if SENSe refuses FREQ,
// it is skipped, and FREQ and STAR then match the next two nodes.
bool matches(const std::vector<std::string>& typed, std::size_t t,
             const std::vector<PatternNode>& nodes, std::size_t n) {
  // All nodes used up counts as a match only when every typed level has been consumed too; extra
  // levels fail.
  if (n == nodes.size()) return t == typed.size();
  if (t < typed.size() && mnemonic_matches(typed[t], nodes[n].name) &&
      matches(typed, t + 1, nodes, n + 1)) {
    return true;
  }
  return nodes[n].optional && matches(typed, t, nodes, n + 1);
}

const std::vector<Pattern>& patterns() {
  // Parsed once on the first call; the language makes that initialisation happen exactly once,
  // even with concurrent callers. Entry i here is the pattern of table[i].
  static const std::vector<Pattern> parsed = [] {
    std::vector<Pattern> out;
    for (const CommandSpec& entry : table) out.push_back(parse_pattern(entry.header));
    return out;
  }();
  return parsed;
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  return table;
}

const CommandSpec* find_command(const std::vector<std::string>& nodes, bool query) {
  const std::vector<Pattern>& all = patterns();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The query flag must agree, so FREQ:STAR and FREQ:STAR? reach different handlers. Returns
    // null when no entry matches, and the caller handles that case.
    if (all[i].query == query && matches(nodes, 0, all[i].nodes, 0)) return &table[i];
  }
  return nullptr;
}

}  // namespace quelnor::remote
