// The measurement file: metadata lines, the header of single and repeated runs, numbers
// that read back as the same doubles, phase range and flag names.
#include "analysis/measurement_file_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/impedance_file.h"
#include "support/csv_fields.h"
#include "util/version.h"

namespace quelnor::analysis {
namespace {

// Splits on '\n' only, so any '\r' would stay at the end of a line; a final newline adds no empty
// line, which the exact line counts below depend on.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Three rows that stress the writer: a frequency that is not a short decimal, a tiny imaginary
// part, negative real parts, two flag combinations and a row with no flags.
Spectrum sample() {
  Spectrum s;
  // The plan value holds a newline, which the writer must fold so that the key still takes a
  // single "# " line.
  s.metadata = {{"board", "virtual"}, {"plan", "1000-2000 Hz\nlin"}};
  s.warnings = {"no calibration"};
  // The third and fourth values are the range and the pga, as the checks on the last row show (2
  // and 1 in fields 5 and 6).
  s.points.push_back({999.99237060546875,
                      {1.0 / 3.0, -2e-300},
                      4,
                      1,
                      point_flag::clipped | point_flag::extrapolated});
  s.points.push_back({1e5, {-123456.789, -1e-9}, 1, 5, 0});
  // -5 + 0j puts this row's phase on the negative real axis, the edge of the phase range.
  s.points.push_back({2e5, {-5.0, 0.0}, 2, 1, point_flag::low_signal | point_flag::uncalibrated});
  return s;
}

TEST(MeasurementFile, MetadataHeaderAndRowsOfASingleRun) {
  Spectrum s = sample();
  // Partial adds the "# partial: yes" line, giving nine lines: program, two metadata keys, the
  // warning, partial, the header and three rows.
  s.partial = true;
  const std::string text = measurement_file_text(s);
  // Lines end in '\n' alone; a '\r' would stay inside each line from lines_of and break the exact
  // comparisons.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], std::string("# program: quelnor-eval ") + util::program_version);
  EXPECT_EQ(lines[1], "# board: virtual");
  EXPECT_EQ(lines[2], "# plan: 1000-2000 Hz lin");  // one line per key
  EXPECT_EQ(lines[3], "# warning: no calibration");
  EXPECT_EQ(lines[4], "# partial: yes");
  EXPECT_EQ(
      lines[5],
      "frequency_hz,real_ohm,imag_ohm,magnitude_ohm,phase_deg,range,pga,flags,u_magnitude_pct,"
      "u_phase_deg");
  EXPECT_EQ(test::csv_fields(lines[6])[7], "clipped|extrapolated");
  // A row without flags keeps its column as an empty field.
  EXPECT_EQ(test::csv_fields(lines[7])[7], "");
  EXPECT_EQ(test::csv_fields(lines[8])[7], "low-signal|uncalibrated");
  EXPECT_EQ(test::csv_fields(lines[8])[5], "2");
  EXPECT_EQ(test::csv_fields(lines[8])[6], "1");
}

TEST(MeasurementFile, NumbersReadBackToTheSameDoubleAndPhaseLiesInTheHalfOpenRange) {
  const Spectrum s = sample();
  const std::vector<std::string> lines = lines_of(measurement_file_text(s));
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    // Rows are counted from the end, so the index holds however many metadata lines precede the
    // header.
    const std::vector<std::string> f = test::csv_fields(lines[lines.size() - s.points.size() + i]);
    ASSERT_EQ(f.size(), 10u);
    const SpectrumPoint& p = s.points[i];
    // Exact equality after strtod: each number must be written with enough digits to parse back to
    // the identical double, e.g. 999.99237060546875 or 1/3.
    EXPECT_EQ(std::strtod(f[0].c_str(), nullptr), p.frequency_hz);
    EXPECT_EQ(std::strtod(f[1].c_str(), nullptr), p.impedance_ohm.real());
    EXPECT_EQ(std::strtod(f[2].c_str(), nullptr), p.impedance_ohm.imag());
    EXPECT_EQ(std::strtod(f[3].c_str(), nullptr), std::abs(p.impedance_ohm));
    const double phase = std::strtod(f[4].c_str(), nullptr);
    EXPECT_GT(phase, -180.0);
    EXPECT_LE(phase, 180.0);
  }
  // -5 - 0j lies on the negative real axis: +180, never -180.
  EXPECT_EQ(phase_deg({-5.0, -0.0}), 180.0);
  EXPECT_EQ(phase_deg({0.0, -1.0}), -90.0);
  // A decimal with no exact binary form, a subnormal, the most negative finite double and a value
  // with more digits than a double keeps.
  for (const double v : {0.1, 1e-320, -std::numeric_limits<double>::max(), 123456789.123456789}) {
    EXPECT_EQ(std::strtod(exact_number(v).c_str(), nullptr), v);
  }
  // Infinity has a fixed spelling; the overflowing magnitude in the bit-for-bit test below is
  // written this way.
  EXPECT_EQ(exact_number(std::numeric_limits<double>::infinity()), "inf");
}

// Giving the points a pass switches the layout to 13 columns, pass, time and temperature ahead of
// the ten single-run fields.
TEST(MeasurementFile, RepeatedRunsPutPassTimeAndTemperatureFirst) {
  Spectrum s = sample();
  for (SpectrumPoint& p : s.points) {
    p.pass = 2;
    p.time_s = 12.5;
    p.temperature_c = 27.25;
  }
  const std::vector<std::string> lines = lines_of(measurement_file_text(s));
  // Without partial the header follows the program line, the two metadata keys and the warning, so
  // it is lines[4].
  EXPECT_EQ(lines[4],
            "pass,time_s,temperature_c,frequency_hz,real_ohm,imag_ohm,magnitude_ohm,phase_deg,"
            "range,pga,flags,u_magnitude_pct,u_phase_deg");
  const std::vector<std::string> f = test::csv_fields(lines[5]);
  ASSERT_EQ(f.size(), 13u);
  EXPECT_EQ(f[0], "2");
  EXPECT_EQ(f[1], "12.5");
  EXPECT_EQ(f[2], "27.25");
}

// What the writer writes, the reader reads: also a pass without its temperature and an
// impedance whose size lies beyond the double range.
TEST(MeasurementFile, EdgeRowsReadBackBitForBit) {
  constexpr double largest = std::numeric_limits<double>::max();
  Spectrum s;
  // |Z| of -max - max j is sqrt(2) times the largest double, so the magnitude column overflows to
  // infinity while both parts stay finite; the reader must still take the row.
  s.points.push_back({1e3, {-largest, -largest}, 1, 1, 0});
  s.points.push_back({2e3, {largest, 0.5}, 2, 5, point_flag::clipped});
  s.points[0].pass = 1;
  s.points[0].time_s = 0.25;  // temperature left NaN: not read
  s.points[1].pass = 2;
  s.points[1].time_s = 1.25;
  // A negative zero checks that the sign of a zero temperature survives writing and reading,
  // tested with signbit at the end.
  s.points[1].temperature_c = -0.0;
  const Spectrum read = read_impedance_text(measurement_file_text(s));
  ASSERT_EQ(read.points.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    // Compared with ==, so each part must read back as the same double, the largest double
    // included.
    EXPECT_EQ(read.points[k].impedance_ohm, s.points[k].impedance_ohm);
    EXPECT_EQ(read.points[k].flags, s.points[k].flags);
    EXPECT_EQ(read.points[k].pass, s.points[k].pass);
  }
  EXPECT_TRUE(std::isnan(read.points[0].temperature_c));
  EXPECT_TRUE(std::signbit(read.points[1].temperature_c));
}

// The error estimates follow the flags; one not estimated is an empty field. Both read back
// as written, and a file from before the columns reads with no estimate.
TEST(MeasurementFile, ErrorEstimatesFollowTheFlagsAndReadBack) {
  Spectrum s = sample();
  s.points[0].u_magnitude_pct = 0.125;
  s.points[0].u_phase_deg = 1e-7;
  s.points[2].u_magnitude_pct = 250.0;  // the phase's left NaN
  const std::string text = measurement_file_text(s);
  const std::vector<std::string> lines = lines_of(text);
  // The first of the three rows is third from the end.
  const std::vector<std::string> first = test::csv_fields(lines[lines.size() - 3]);
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first[7], "clipped|extrapolated");
  EXPECT_EQ(first[8], "0.125");
  EXPECT_EQ(first[9], "1e-07");
  // The second row has neither estimate, so its line ends in two empty fields.
  EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 2), ",,");
  // A NaN estimate is written as an empty field, never as text, and reads back as NaN in the loop
  // below.
  EXPECT_EQ(text.find("nan"), std::string::npos);
  const Spectrum read = read_impedance_text(text);
  ASSERT_EQ(read.points.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const SpectrumPoint& a = s.points[k];
    const SpectrumPoint& b = read.points[k];
    EXPECT_TRUE(a.u_magnitude_pct == b.u_magnitude_pct ||
                (std::isnan(a.u_magnitude_pct) && std::isnan(b.u_magnitude_pct)));
    EXPECT_TRUE(a.u_phase_deg == b.u_phase_deg ||
                (std::isnan(a.u_phase_deg) && std::isnan(b.u_phase_deg)));
    EXPECT_EQ(b.flags, a.flags);
  }
  // Eight columns with no estimate columns: the row reads with both estimates NaN.
  const Spectrum old = read_impedance_text(
      "frequency_hz,real_ohm,imag_ohm,magnitude_ohm,phase_deg,range,pga,flags\n"
      "1000,1,2,2.2360679774997898,63.43494882292201,1,1,\n");
  ASSERT_EQ(old.points.size(), 1u);
  EXPECT_TRUE(std::isnan(old.points[0].u_magnitude_pct));
  EXPECT_TRUE(std::isnan(old.points[0].u_phase_deg));
}

// The averaging per segment and the calibration's date read back as written; a file from
// before them (one number, the calibration's age) still reads, its metadata as it was.
TEST(MeasurementFile, MetadataOfNewAndOlderFilesReadsBackAsWritten) {
  Spectrum s = sample();
  s.metadata = {{"average", "4 (segment 1), 1 (segment 2)"},
                {"calibration", "1 kHz to 100 kHz, 51 log points; taken 2026-12-10T14:41:23Z"},
                {"calibration_taken_at", "2026-12-10T14:41:23Z"}};
  const std::string text = measurement_file_text(s);
  // The surrounding newlines make sure the average value stands as a whole line of its own,
  // unchanged.
  EXPECT_NE(text.find("\n# average: 4 (segment 1), 1 (segment 2)\n"), std::string::npos) << text;
  // The reader puts the program key first, from the line the writer adds, then the keys in the
  // order they were written.
  EXPECT_EQ(read_impedance_text(text).metadata,
            (std::vector<std::pair<std::string, std::string>>{
                {"program", std::string("quelnor-eval ") + util::program_version},
                s.metadata[0],
                s.metadata[1],
                s.metadata[2]}));
  // An older file: a short version, a bare number for average, a calibration text with no separate
  // taken-at key, and a header of only three columns still yields its point.
  const Spectrum old = read_impedance_text(
      "# program: quelnor-eval 0.9\n# average: 4\n# calibration: 1 kHz to 100 kHz; taken 3 min "
      "ago at 25.0 C\nfrequency_hz,real_ohm,imag_ohm\n1000,1,2\n");
  ASSERT_EQ(old.points.size(), 1u);
  EXPECT_EQ(old.metadata, (std::vector<std::pair<std::string, std::string>>{
                              {"program", "quelnor-eval 0.9"},
                              {"average", "4"},
                              {"calibration", "1 kHz to 100 kHz; taken 3 min ago at 25.0 C"}}));
}

}  // namespace
}  // namespace quelnor::analysis
