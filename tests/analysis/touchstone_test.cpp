// The Touchstone 1-port writer byte for byte, its Z and S11 forms read back exactly, and
// the reader's units, parameters, formats, comments and refusals.
#include "analysis/touchstone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "analysis/impedance_file.h"

namespace quelnor::analysis {
namespace {

// Sets only frequency and impedance; the other fields keep their defaults, so flags stay zero
// unless a test sets them.
SpectrumPoint point(double f, double re, double im) {
  SpectrumPoint p;
  p.frequency_hz = f;
  p.impedance_ohm = {re, im};
  return p;
}

TEST(Touchstone, OptionLineCommentsAndRisingFrequencies) {
  Spectrum s;
  s.metadata = {{"dut", "R10k||C1n"}, {"note", "two\nlines"}};
  // Metadata and warnings become "!" comment lines ahead of the option line, and a newline inside
  // a value becomes a space, as the note "two lines" shows.
  s.warnings = {"clipped at 100 kHz"};
  // A later segment repeating 2 kHz and out of order: the file needs rising frequencies.
  s.points = {point(1000, 9999.5, -0.1), point(2000, 0.1, -1e-300), point(1500, 1.0 / 3, 2),
              point(2000, 7, 7)};
  // The expected text has rows in rising frequency. Of the two 2 kHz rows only the first listed
  // (0.1, -1e-300) is kept. Numbers are printed in their shortest exact form, so 1/3 is
  // 0.3333333333333333.
  std::ostringstream out;
  write_touchstone_z(out, s);
  EXPECT_EQ(out.str(),
            "! 1-port Z-parameters in ohms\n"
            "! dut: R10k||C1n\n"
            "! note: two lines\n"
            "! warning: clipped at 100 kHz\n"
            "# Hz Z RI R 1\n"
            "1000 9999.5 -0.1\n"
            "1500 0.3333333333333333 2\n"
            "2000 0.1 -1e-300\n");
}

TEST(Touchstone, PartialRunIsSaid) {
  Spectrum s;
  // Even with no points, a partial spectrum gets its own comment line before the option line.
  s.partial = true;
  std::ostringstream out;
  write_touchstone_z(out, s);
  EXPECT_EQ(out.str(),
            "! 1-port Z-parameters in ohms\n! partial: the run ended before its last point\n# Hz Z "
            "RI R 1\n");
}

TEST(Touchstone, FlaggedRowsAreLeftOutAndCounted) {
  Spectrum s;
  s.points = {point(1000, 1, 2), point(2000, 3, 4), point(3000, 5, 6)};
  s.points[1].flags = point_flag::clipped;
  std::ostringstream out;
  // Each S11 row is (Z - 75)/(Z + 75). For Z = 1 + 2j that is (-74 + 2j)/(76 + 2j) = (-5620 +
  // 300j)/5780, about -0.97232 + 0.05190j. The clipped 2 kHz row is skipped and counted in a
  // comment line.
  write_touchstone(out, s, {TouchstoneOptions::Parameter::s, 75});
  EXPECT_EQ(out.str(),
            "! 1-port S-parameters (S11) against 75 ohm\n"
            "! 1 flagged row left out (1 clipped)\n"
            "# Hz S RI R 75\n"
            "1000 -0.9723183391003459 0.05190311418685121\n"
            "3000 -0.8645121193287756 0.13983840894965816\n");
}

// What the analyzer writes, it reads back: Z and S11 (against 50 ohm, and 1 kohm), at 100
// ohm and at 10 Mohm, where S11 against 50 ohm is 1 - 1e-5 and every digit counts.
TEST(Touchstone, ZAndS11RoundTripAt100OhmAnd10Megohm) {
  // At 10 Mohm, S11 against 50 ohm is within 1e-5 of 1, the hardest case for turning it back into
  // Z.
  for (const double ohm : {100.0, 10e6}) {
    Spectrum s;
    s.metadata = {{"dut", "R"}};
    for (int i = 0; i < 5; ++i) {
      const double hz = 1000.0 * std::pow(10.0, i * 0.5);
      // A little reactance, as a real part has: a resistor with 2 pF across it.
      const std::complex<double> y(1.0 / ohm, 2.0 * M_PI * hz * 2e-12);
      s.points.push_back(point(hz, (1.0 / y).real(), (1.0 / y).imag()));
    }
    const TouchstoneOptions forms[] = {{TouchstoneOptions::Parameter::z, 50},
                                       {TouchstoneOptions::Parameter::s, 50},
                                       {TouchstoneOptions::Parameter::s, 1000}};
    for (const TouchstoneOptions& form : forms) {
      std::ostringstream out;
      write_touchstone(out, s, form);
      // The reader turns whichever parameter the option line names back into impedance.
      const Spectrum read = read_impedance_text(out.str());
      ASSERT_EQ(read.points.size(), s.points.size()) << out.str();
      for (std::size_t i = 0; i < s.points.size(); ++i) {
        EXPECT_EQ(read.points[i].frequency_hz, s.points[i].frequency_hz);
        // The error is scaled by the nominal resistance. The Z form must come back bit-exact
        // (below 1e-300 means zero), while the S11 forms must come within 1e-9.
        const double error =
            std::abs(read.points[i].impedance_ohm - s.points[i].impedance_ohm) / ohm;
        // Z is exact; S11 loses what (1 + S) / (1 - S) cancels: near 1e-5 from 1, 1e-11.
        EXPECT_LT(error, form.parameter == TouchstoneOptions::Parameter::z ? 1e-300 : 1e-9)
            << ohm << " ohm, " << out.str();
      }
    }
  }
}

TEST(Touchstone, ReaderTakesUnitsParametersAndFormats) {
  // The same Z = 30 - 40j is written as Z, as S11 against 50 ohm and 100 ohm, and as admittance
  // normalised to 50 ohm. Every case must read back to that Z at 2 kHz.
  const std::complex<double> z(30.0, -40.0);  // |Z| 50, 100 Ohm reference where stated
  const std::complex<double> s11_50 = (z - 50.0) / (z + 50.0);
  const std::complex<double> s11_100 = (z - 100.0) / (z + 100.0);
  const auto deg = [](std::complex<double> v) { return std::arg(v) * 180.0 / M_PI; };
  struct Case {
    const char* what;
    std::string text;
    double hz;
  };
  char ma[160], db[160], ri[160];
  // Magnitude and angle in degrees, printed with %.17g for full precision. The lower-case "s ma"
  // has no R field, so the reader must accept either case and fall back to 50 ohm.
  std::snprintf(ma, sizeof ma, "# kHz s ma\n2 %.17g %.17g\n", std::abs(s11_50), deg(s11_50));
  // Decibels are 20·log10|S| with the angle in degrees. 0.002 MHz is 2 kHz, and "! trailing"
  // checks a comment after the data on the same line.
  std::snprintf(db, sizeof db, "# MHz S DB R 100\n0.002 %.17g %.17g ! trailing\n",
                20 * std::log10(std::abs(s11_100)), deg(s11_100));
  // The normalised admittance against 50 ohm is 50/Z.
  std::snprintf(ri, sizeof ri, "!comment\n# Hz Y RI R 50\n2000 %.17g %.17g\n", (50.0 / z).real(),
                (50.0 / z).imag());
  const Case cases[] = {
      {"Z in ohms, Hz", "! a comment\n# Hz Z RI R 1\n\n2000 30 -40\n", 2000},
      {"Z normalised to 50, GHz default unit", "#Z RI R 50\n0.000002 0.6 -0.8\n", 2000},
      {"S magnitude and angle, the default reference", ma, 2000},
      {"S in dB against 100 ohm", db, 2000},
      {"Y normalised", ri, 2000},
  };
  for (const Case& c : cases) {
    const Spectrum read = read_impedance_text(c.text);
    ASSERT_EQ(read.points.size(), 1u) << c.what;
    EXPECT_NEAR(read.points[0].frequency_hz, c.hz, 1e-9) << c.what;
    EXPECT_NEAR(std::abs(read.points[0].impedance_ohm - z), 0.0, 1e-9) << c.what;
  }
}

// Each refusal is an invalid_argument whose message starts with the 1-based number of the
// offending line. Running out of data names the line one past the file's last.
TEST(Touchstone, ReaderRefusalsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"# Hz Z RI R 1\n1000 1 2 3 4\n",
       "line 2: expected 3 numbers (frequency and one 1-port parameter), found 5: is it a "
       "2-port file?"},
      {"# Hz H RI\n", "line 1: H and G parameters describe 2-port networks, not an impedance"},
      {"! x\n# Hz Z RI R 0\n", "line 2: expected a reference impedance above 0 after R, not '0'"},
      {"! x\n1000 1 2\n", "line 2: data before the option line (# Hz Z RI R 1)"},
      {"# Hz Z RI R 1\n# Hz Z RI R 1\n", "line 2: a second option line"},
      {"! x\n# Hz Z RI R 1\n-5 1 2\n", "line 3: expected a frequency above 0, not '-5'"},
      {"! x\n# Hz Z RI R 1\n1e3 1 ohm\n", "line 3: expected a number, not 'ohm'"},
      {"! only\n# Hz Z RI R 1\n", "line 3: expected Touchstone data, found the end of the file"},
  };
  for (const auto& [text, message] : cases) {
    try {
      read_impedance_text(text);
      // Reaching here means the text was accepted, which counts as a failure.
      ADD_FAILURE() << "read: " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace quelnor::analysis
