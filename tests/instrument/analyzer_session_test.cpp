// The analyzer session on the virtual board (virtual clock): the settling rule and segment
// lists every front end uses, calibrations added to and replaced, runs with the
// calibration in force, cancellation, files and faults.
#include "instrument/analyzer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "analysis/spectrum.h"
#include "instrument/plan_fields.h"
#include "instrument/reference_impedance.h"

namespace quelnor::instrument {
namespace {

// One row of the settling table: the cycles asked for, then the chip field value and multiplier
// expected back. For 1023, a multiplier of 2 reaches only 511 × 2 = 1022, so 4 is chosen and the
// field is rounded up to 256, giving 1024.
struct SettlingCase {
  int cycles;
  int chip_cycles;
  int multiplier;
};

class SettlingTest : public ::testing::TestWithParam<SettlingCase> {};

TEST_P(SettlingTest, CyclesAboveTheChipsFieldUseItsMultiplierRoundingUp) {
  SweepSegment s;
  set_settling_cycles(s, GetParam().cycles);
  EXPECT_EQ(s.settling_cycles, GetParam().chip_cycles);
  EXPECT_EQ(s.settling_multiplier, GetParam().multiplier);
  // The effective count is field times multiplier, so rounding up can only overshoot the request,
  // never fall short of it.
  EXPECT_GE(settling_cycles(s), GetParam().cycles);
}

INSTANTIATE_TEST_SUITE_P(Table, SettlingTest,
                         ::testing::Values(SettlingCase{0, 0, 1}, SettlingCase{15, 15, 1},
                                           SettlingCase{511, 511, 1}, SettlingCase{512, 256, 2},
                                           SettlingCase{1022, 511, 2}, SettlingCase{1023, 256, 4},
                                           SettlingCase{2044, 511, 4}));

// Both a negative count and one past max_settling_cycles must throw PlanError rather than be
// clamped.
TEST(Settling, BeyondTheChipsLimitIsRefused) {
  SweepSegment s;
  for (const int cycles : {-1, max_settling_cycles + 1}) {
    EXPECT_THROW(set_settling_cycles(s, cycles), PlanError) << cycles;
  }
}

// segmented_plan takes range and PGA from the settings segment for every span, but keeps each
// span's own limits, spacing and clock, and takes the feedback resistor from its third argument.
TEST(SegmentedPlan, SegmentsKeepTheirOrderAndSpacingAndShareRangeAndGain) {
  SweepSegment settings = default_segment();
  settings.range = 3;
  settings.pga = 5;
  SweepSegment a, b;
  a.start_hz = 1e3;
  a.stop_hz = 10e3;
  a.points = 5;
  a.spacing = Spacing::logarithmic;
  b.start_hz = 20e3;
  b.stop_hz = 30e3;
  b.points = 3;
  b.spacing = Spacing::linear;
  set_clock(b, ClockSource::internal, 1e6);
  const SweepPlan out = segmented_plan(settings, {a, b}, 47e3);
  // Each span keeps its own clock.
  EXPECT_EQ(out.segments[0].clock, ClockSource::external);
  // Span a never called set_clock, yet it is expected on the external clock at its default
  // frequency.
  EXPECT_EQ(out.segments[0].mclk_hz, external_clock_default_hz);
  EXPECT_EQ(out.segments[1].clock, ClockSource::internal);
  // Span b asked for the internal clock at 1e6, and is expected at internal_clock_default_hz.
  EXPECT_EQ(out.segments[1].mclk_hz, internal_clock_default_hz);
  ASSERT_EQ(out.segments.size(), 2u);
  EXPECT_EQ(out.segments[0].spacing, Spacing::logarithmic);
  EXPECT_EQ(out.segments[1].spacing, Spacing::linear);
  EXPECT_EQ(out.segments[1].start_hz, 20e3);
  EXPECT_EQ(out.segments[1].points, 3);
  EXPECT_EQ(out.feedback_resistor_ohm, 47e3);
  for (const SweepSegment& s : out.segments) {
    EXPECT_EQ(s.range, 3);
    EXPECT_EQ(s.pga, 5);
  }
  // An empty span list still yields a plan with one segment.
  EXPECT_EQ(segmented_plan(settings, {}, 47e3).segments.size(), 1u);
}

// The open circuit (the receive path's DC level) and the references that give every
// range/PGA combination two usable references.
const std::vector<std::string> references = {"open", "R15k", "R100k", "R470k", "R2.2M"};

// Starts from default_plan so clock and settling keep their defaults, and only the span, point
// count, spacing and 100 kOhm feedback resistor are set.
SweepPlan log_plan(double start_hz, double stop_hz, int points) {
  SweepPlan plan = default_plan();
  plan.segments.front().start_hz = start_hz;
  plan.segments.front().stop_hz = stop_hz;
  plan.segments.front().points = points;
  plan.segments.front().spacing = Spacing::logarithmic;
  plan.feedback_resistor_ohm = 100e3;
  return plan;
}

// Each test gets a fresh session and an empty calibration; the default plan is 11 logarithmic
// points from 1 kHz to 100 kHz.
class SessionTest : public ::testing::Test {
 protected:
  // Static so a test can open a second, independent session, as the save-and-load test does.
  static std::unique_ptr<AnalyzerSession> open() {
    board::BoardRequest request;
    request.executable_dir = board::program_dir();
    return std::make_unique<AnalyzerSession>(request);
  }

  static void set_dut(AnalyzerSession& on, const std::string& dut) {
    on.virtual_controls()->set_dut(dut);
  }

  // Each reference is connected under the same name it is stated as, so no take is refused as a
  // mismatch. All five go into one set because the plan never changes.
  void calibrate_all(AnalyzerSession& on) {
    for (const std::string& r : references) {
      set_dut(on, r);
      on.calibrate(plan, r, idle);
    }
  }

  // Turns a failure string into std::runtime_error, so tests can EXPECT_THROW on board faults; a
  // cancelled run has no failure and comes back partial.
  analysis::Spectrum measure(const SweepPlan& p, const RunControl& control) {
    Measurement m = instrument->measure(p, control);
    if (!m.failure.empty()) throw std::runtime_error(m.failure);
    return m.spectrum;
  }

  // The second argument is the time, in seconds since the epoch, that the calibration's age is
  // judged against; see the week test below.
  CalibrationStatus status(const SweepPlan& p) { return instrument->calibration_status(p, 0); }

  std::unique_ptr<AnalyzerSession> instrument = open();
  SweepPlan plan = log_plan(1e3, 100e3, 11);
  RunControl idle;
};

// Z = R − j/(2πfC). At 1 kHz the capacitor gives 1/(2π·1e3·1e-9) ≈ 159 kOhm, so Z ≈ 47k − j159k.
std::complex<double> series_r47k_c1n(double frequency_hz) {
  return {47e3, -1.0 / (2.0 * std::numbers::pi * frequency_hz * 1e-9)};
}

TEST_F(SessionTest, MeasuresTheDutWithinTheEnginesAccuracyOnceCalibrated) {
  calibrate_all(*instrument);
  const CalibrationStatus state = status(plan);
  EXPECT_TRUE(state.valid);
  EXPECT_EQ(state.references, "open, R15k, R100k, R470k, R2.2M");
  EXPECT_TRUE(state.warnings.empty());
  // rfind(prefix, 0) == 0 is a starts-with test; at least one note must begin "kept range".
  EXPECT_TRUE(std::any_of(state.notes.begin(), state.notes.end(),
                          [](const std::string& w) { return w.rfind("kept range", 0) == 0; }));
  EXPECT_FALSE(state.saved);

  set_dut(*instrument, "R47k+C1n");
  EXPECT_EQ(instrument->virtual_controls()->dut(), "R47k+C1n");
  const analysis::Spectrum spectrum = measure(plan, idle);
  ASSERT_EQ(spectrum.points.size(), 11u);
  EXPECT_FALSE(spectrum.partial);
  for (const analysis::SpectrumPoint& p : spectrum.points) {
    const std::complex<double> truth = series_r47k_c1n(p.frequency_hz);
    // The bound is on the complex difference, so magnitude and phase error together must stay
    // under 2 % of |Z|.
    EXPECT_LT(std::abs(p.impedance_ohm - truth), 0.02 * std::abs(truth)) << p.frequency_hz;
    EXPECT_EQ(p.flags, 0u) << p.frequency_hz;
  }
}

// A plan on both clocks: the internal oscillator from 1 kHz to 100 kHz and the board's clock
// pin at 1 MHz from 100 Hz to 900 Hz (a whole cycle or two in the DFT window, where the
// image is largest). Each clock is calibrated by its own take into the one set; the virtual
// board gets the external clock the plan states, as a generator on its clock pin.
TEST_F(SessionTest, SegmentsOnBothClocksMeasureWithTheirOwnClocksCalibration) {
  SweepPlan internal = log_plan(1e3, 100e3, 11);
  set_clock(internal.segments.front(), ClockSource::internal, 1e6);
  SweepPlan external = log_plan(100.0, 900.0, 9);
  set_clock(external.segments.front(), ClockSource::external, 1e6);
  SweepPlan both = external;
  // External segment first, then internal: 9 rows from 100 to 900 Hz, then 11 from 1 kHz, 20 rows
  // in all.
  both.segments.push_back(internal.segments.front());

  for (const std::string& r : references) {
    set_dut(*instrument, r);
    // Even the first take into the empty session is not reported as starting a new set.
    EXPECT_FALSE(instrument->calibrate(internal, r, idle).started_new) << r;
  }
  // Until the external clock has its entries, its rows are uncalibrated and said to be.
  set_dut(*instrument, "R220k");
  const analysis::Spectrum half = measure(both, idle);
  ASSERT_EQ(half.points.size(), 20u);
  for (const analysis::SpectrumPoint& p : half.points) {
    // 950 Hz falls between the external segment's top of 900 Hz and the internal one's start of 1
    // kHz.
    const bool on_external = p.frequency_hz < 950.0;
    EXPECT_EQ((p.flags & analysis::point_flag::uncalibrated) != 0, on_external) << p.frequency_hz;
  }
  EXPECT_TRUE(std::any_of(half.warnings.begin(), half.warnings.end(), [](const std::string& w) {
    // The only external segment is the first one, so the warning names segment 1.
    return w.find("segment 1 uses the external clock") != std::string::npos;
  }));

  // A take on the other clock adds to the set instead of starting a new one.
  for (const std::string& r : references) {
    set_dut(*instrument, r);
    const CalibrationReport report = instrument->calibrate(external, r, idle);
    EXPECT_FALSE(report.started_new) << r << ": " << report.why_new;
  }
  const CalibrationStatus state = status(both);
  EXPECT_TRUE(state.valid);
  EXPECT_TRUE(state.warnings.empty()) << state.warnings.front();

  for (const char* dut : {"R10k", "R220k", "R1M"}) {
    set_dut(*instrument, dut);
    const analysis::Spectrum spectrum = measure(both, idle);
    ASSERT_EQ(spectrum.points.size(), 20u);
    // All three DUTs are pure resistors, so the real part at 1 kHz is the truth at every
    // frequency.
    const double truth_ohm = circuit_impedance(dut, 1e3).real();
    for (const analysis::SpectrumPoint& p : spectrum.points) {
      EXPECT_EQ(p.flags, 0u) << dut << " at " << p.frequency_hz;
      EXPECT_NEAR(std::abs(p.impedance_ohm) / truth_ohm, 1.0, 0.005)
          << dut << " at " << p.frequency_hz;
      EXPECT_NEAR(std::arg(p.impedance_ohm) * 180.0 / std::numbers::pi, 0.0, 0.5)
          << dut << " at " << p.frequency_hz;
    }
  }

  // The external clock at another frequency is another board: its take starts a new set.
  SweepPlan faster = external;
  set_clock(faster.segments.front(), ClockSource::external, 2e6);
  set_dut(*instrument, "R100k");
  const CalibrationReport report = instrument->calibrate(faster, "R100k", idle);
  EXPECT_TRUE(report.started_new);
  EXPECT_NE(report.why_new.find("taken with the external clock at"), std::string::npos)
      << report.why_new;
  // The session hands the plan's external clock frequency to the virtual board's mclk_external
  // setting.
  EXPECT_EQ(instrument->virtual_controls()->setting("mclk_external"), 2e6);
}

TEST_F(SessionTest, WithoutACalibrationRowsAreFlaggedAndTheStateSaysSo) {
  EXPECT_FALSE(status(plan).valid);
  EXPECT_EQ(status(plan).references, "");
  set_dut(*instrument, "R100k");
  const analysis::Spectrum spectrum = measure(plan, idle);
  ASSERT_FALSE(spectrum.points.empty());
  // Rows are still measured without a calibration, and each one carries the uncalibrated flag.
  for (const analysis::SpectrumPoint& p : spectrum.points)
    EXPECT_NE(p.flags & analysis::point_flag::uncalibrated, 0u);
}

TEST_F(SessionTest, APlanBeyondTheCalibrationInvalidatesItAndStartsANewOne) {
  set_dut(*instrument, "R100k");
  instrument->calibrate(plan, "R100k", idle);
  SweepPlan other = plan;
  other.segments.front().points = 7;
  // Inside the calibrated span the engine interpolates.
  EXPECT_TRUE(status(other).valid);
  // Starting at 100 Hz goes below the calibrated span, so those rows would need extrapolation.
  other.segments.front().start_hz = 100.0;
  const CalibrationStatus stale = status(other);
  EXPECT_FALSE(stale.valid);
  ASSERT_FALSE(stale.warnings.empty());
  EXPECT_NE(stale.warnings.front().find("extrapolated"), std::string::npos);

  set_dut(*instrument, "R470k");
  const CalibrationReport report = instrument->calibrate(other, "R470k", idle);
  EXPECT_TRUE(report.started_new);
  EXPECT_NE(report.why_new.find("other frequencies"), std::string::npos) << report.why_new;
  // The new set holds only R470k; the R100k take belonged to the set it replaced.
  EXPECT_EQ(status(other).references, "R470k");

  // The same frequencies, resistor, clock and settling add to it; another resistor or
  // settling starts a new one.
  set_dut(*instrument, "R47k");
  // Same frequencies, resistor, clock and settling, so R47k is added beside R470k.
  EXPECT_FALSE(instrument->calibrate(other, "R47k", idle).started_new);
  EXPECT_EQ(status(other).references, "R470k, R47k");
  SweepPlan slower = other;
  set_settling_cycles(slower.segments.front(), 100);
  EXPECT_TRUE(instrument->calibrate(slower, "R47k", idle).started_new);
  // Built from slower so its settling matches the set just started, leaving the resistor as the
  // only difference.
  SweepPlan other_resistor = slower;
  other_resistor.feedback_resistor_ohm = 47e3;
  const CalibrationReport resistor = instrument->calibrate(other_resistor, "R47k", idle);
  EXPECT_TRUE(resistor.started_new);
  EXPECT_NE(resistor.why_new.find("feedback resistor"), std::string::npos) << resistor.why_new;
}

// A reference that does not read its stated value, judged through the calibration so far
// or, for the first reference, with the nominal gain.
struct ReferenceCase {
  const char* why;
  double feedback_ohm;
  const char* first;      // calibrated first, connected as itself; "" for none
  const char* connected;  // the virtual board's impedance under test
  const char* stated;
  bool force;
  const char* refusal;  // a part of the message; "" when the reference is taken
  double reads_ohm;     // the value the message names, within 5 %
};

class ReferenceCheckTest : public SessionTest,
                           public ::testing::WithParamInterface<ReferenceCase> {};

// The value after "reads about " in a message, e.g. "48 kOhm" -> 48000.
double value_named(const std::string& message) {
  const std::size_t at = message.find("reads about ");
  if (at == std::string::npos) return 0.0;
  char* end = nullptr;
  const double mantissa = std::strtod(message.c_str() + at + 12, &end);
  const std::string unit(end, std::min<std::size_t>(5, std::strlen(end)));
  if (unit.rfind(" kOhm", 0) == 0) return mantissa * 1e3;
  if (unit.rfind(" MOhm", 0) == 0) return mantissa * 1e6;
  return unit.rfind(" Ohm", 0) == 0 ? mantissa : 0.0;
}

TEST_P(ReferenceCheckTest, ARefusedReferenceNamesWhatItReadsAndAddsNothing) {
  const ReferenceCase& c = GetParam();
  plan.feedback_resistor_ohm = c.feedback_ohm;
  // An empty first means the reference is judged against the board's nominal gain, with nothing
  // calibrated before it.
  if (*c.first != '\0') {
    set_dut(*instrument, c.first);
    ASSERT_TRUE(instrument->calibrate(plan, c.first, idle).changed()) << c.why;
  }
  // A copy taken before the take, so a refusal can be shown to leave every entry as it was.
  const CalibrationSet before = instrument->calibration();
  set_dut(*instrument, c.connected);
  RunControl control;
  control.force_reference = c.force;
  std::string refused;
  try {
    // If calibrate throws, this expectation is skipped and only the message is kept.
    EXPECT_TRUE(instrument->calibrate(plan, c.stated, control).changed()) << c.why;
  } catch (const ReferenceMismatch& e) {
    refused = e.what();
  }
  // Accepted case: there must be no exception, and the stated name must appear in the references.
  if (*c.refusal == '\0') {
    EXPECT_EQ(refused, "") << c.why;
    EXPECT_NE(status(plan).references.find(c.stated), std::string::npos) << c.why;
    return;
  }
  EXPECT_NE(refused.find(c.refusal), std::string::npos) << c.why << ": " << refused;
  EXPECT_NEAR(value_named(refused) / c.reads_ohm, 1.0, 0.05) << c.why << ": " << refused;
  EXPECT_NE(refused.find("nothing was added"), std::string::npos) << refused;
  const CalibrationSet after = instrument->calibration();
  // Adding nothing is checked as the same number of entries with the same number of references in
  // each.
  ASSERT_EQ(after.entries.size(), before.entries.size()) << c.why;
  for (std::size_t k = 0; k < after.entries.size(); ++k)
    EXPECT_EQ(after.entries[k].references.size(), before.entries[k].references.size()) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceCheckTest,
    ::testing::Values(
        ReferenceCase{"a first reference of another value", 100e3, "", "R47k", "R100k", false,
                      "with the board's nominal gain, more than a factor of 2 from the 100 kOhm",
                      47e3},
        ReferenceCase{"the first reference as stated", 100e3, "", "R100k", "R100k", false, "", 0},
        ReferenceCase{"clipped combinations do not count", 100e3, "", "R10k", "R10k", false, "", 0},
        ReferenceCase{"forced", 100e3, "", "R47k", "R100k", true, "", 0},
        ReferenceCase{"the part calibrated before, stated as another", 100e3, "R47k", "R47k",
                      "R100k", false, "through the calibration so far, more than 10 %", 47e3},
        ReferenceCase{"forced against the calibration", 100e3, "R47k", "R47k", "R100k", true, "",
                      0},
        // Through a one-reference entry a reading far from that reference is off by the
        // range's output resistance (2.4 kOhm on range 2): not a mix-up.
        ReferenceCase{"a second reference ten times the first", 10e3, "R2k", "R20k", "R20k", false,
                      "", 0},
        ReferenceCase{"the first part again, stated as ten times it", 10e3, "R2k", "R2k", "R20k",
                      false, "through the calibration so far", 2e3}));

// The open circuit taken with a part still connected would put a DC level of thousands of
// counts into every later reading: refused, nothing added, unless forced.
TEST_F(SessionTest, AnOpenCircuitWithAPartConnectedIsRefusedUnlessForced) {
  // R200k is connected while the take is stated as "open".
  set_dut(*instrument, "R200k");
  std::string refused;
  try {
    instrument->calibrate(plan, "open", idle);
  } catch (const ReferenceMismatch& e) {
    refused = e.what();
  }
  EXPECT_NE(refused.find("check that nothing is connected"), std::string::npos) << refused;
  EXPECT_NE(refused.find("nothing was added"), std::string::npos) << refused;
  // The refused take left no DC level at all.
  EXPECT_TRUE(instrument->calibration().dc_levels.empty());
  RunControl force;
  force.force_reference = true;
  // Forcing makes the same mismatched take go in.
  EXPECT_TRUE(instrument->calibrate(plan, "open", force).changed());
  EXPECT_FALSE(instrument->calibration().dc_levels.empty());
  set_dut(*instrument, "open");
  // A genuine open taken afterwards is still accepted and changes the set.
  EXPECT_TRUE(instrument->calibrate(plan, "open", idle).changed());
}

TEST_F(SessionTest, ACancelledRunIsPartialAndACancelledCalibrationChangesNothing) {
  set_dut(*instrument, "R100k");
  instrument->calibrate(plan, "R100k", idle);
  // Set to true before the call, so both runs see the cancellation from the start.
  const std::atomic<bool> stop{true};
  RunControl cancelled;
  cancelled.cancel = &stop;
  set_dut(*instrument, "R470k");
  EXPECT_TRUE(instrument->calibrate(plan, "R470k", cancelled).cancelled);
  // The cancelled R470k take left the set holding only R100k.
  EXPECT_EQ(status(plan).references, "R100k");

  // The helper does not throw here: a cancelled run has no failure, only a partial spectrum.
  const analysis::Spectrum spectrum = measure(plan, cancelled);
  EXPECT_TRUE(spectrum.partial);
  EXPECT_LT(spectrum.points.size(), 11u);
}

TEST_F(SessionTest, ACalibrationSavedIsLoadedByAnotherServer) {
  // Saving with no calibration in force throws rather than writing a file.
  EXPECT_THROW(instrument->save_calibration("never.json"), std::runtime_error);
  calibrate_all(*instrument);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "quelnor-engine-instrument-test";
  std::filesystem::create_directories(dir);
  instrument->save_calibration((dir / "bench.json").string());

  EXPECT_TRUE(status(plan).saved);
  std::unique_ptr<AnalyzerSession> other = open();
  { std::ofstream(dir / "damaged.json") << "{\"format\":"; }
  EXPECT_ANY_THROW(other->load_calibration((dir / "damaged.json").string()));
  // The failed load leaves the second session with no valid calibration.
  EXPECT_FALSE(other->calibration_status(plan, 0).valid);
  other->load_calibration((dir / "bench.json").string());
  EXPECT_TRUE(other->calibration_status(plan, 0).valid);
  set_dut(*other, "R47k+C1n");
  // Called on other directly, because the measure helper always uses the fixture's own session.
  const analysis::Spectrum spectrum = other->measure(plan, idle).spectrum;
  ASSERT_FALSE(spectrum.points.empty());
  const std::complex<double> truth = series_r47k_c1n(spectrum.points[0].frequency_hz);
  EXPECT_LT(std::abs(spectrum.points[0].impedance_ohm - truth), 0.02 * std::abs(truth));
  std::filesystem::remove_all(dir);
}

TEST_F(SessionTest, RefusalsAndBoardFailuresComeAsTheirExceptions) {
  board::VirtualBoardControls& board = *instrument->virtual_controls();
  // An unparsable reference name is refused before any board work.
  EXPECT_THROW(instrument->calibrate(plan, "R1x0", idle), std::invalid_argument);
  EXPECT_THROW(board.set_dut("R+"), std::invalid_argument);
  // The highest frequency is the chip's rated 100 kHz, on every front end.
  SweepPlan too_high = plan;
  // The stop frequency is just over 100 kHz.
  too_high.segments.front().stop_hz = 100.001e3;
  EXPECT_THROW(instrument->measure(too_high, idle), PlanError);
  EXPECT_THROW(board.set_fault("no-such-fault", {}), std::invalid_argument);

  // The fault needs no argument, and the run then fails as a whole, which the helper turns into
  // runtime_error.
  board.set_fault("data-never-valid", {});
  EXPECT_EQ(board.active_faults(), std::vector<std::string>{"data-never-valid"});
  EXPECT_THROW(measure(plan, idle), std::runtime_error);
  // "off" with "all" clears every fault; after standby a full 11-point run succeeds again.
  board.set_fault("off", {"all"});
  instrument->standby();
  EXPECT_EQ(measure(plan, idle).points.size(), 11u);
}

TEST_F(SessionTest, TheBoardIdentifiesItselfAndPassesItsSelfTest) {
  EXPECT_EQ(instrument->identity(), "virtual");
  EXPECT_EQ(instrument->description(), "virtual board");
  EXPECT_NE(instrument->virtual_controls(), nullptr);
  EXPECT_EQ(instrument->self_test(), "");
  const double celsius = instrument->temperature_c();
  // The reading only has to fall inside -40 °C to 125 °C.
  EXPECT_GT(celsius, -40.0);
  EXPECT_LT(celsius, 125.0);
  EXPECT_EQ(default_plan().feedback_resistor_ohm, 100e3);
}

TEST_F(SessionTest, RepeatedRunsKeepTheirIntervalOnTheBoardsClock) {
  set_dut(*instrument, "R100k");
  RunControl repeated;
  repeated.passes = 3;
  repeated.interval_s = 60.0;
  const analysis::Spectrum spectrum = measure(plan, repeated);
  // Three passes of 11 points each give 33 rows, numbered from pass 1.
  ASSERT_EQ(spectrum.points.size(), 33u);
  EXPECT_EQ(spectrum.points.front().pass, 1);
  EXPECT_EQ(spectrum.points.back().pass, 3);
  // Each pass starts a minute after the one before it.
  EXPECT_NEAR(spectrum.points[22].time_s - spectrum.points[0].time_s, 120.0, 1.0);
  RunControl bad = repeated;
  bad.interval_s = -1.0;
  // A negative interval is refused as a plan error.
  EXPECT_THROW(instrument->measure(plan, bad), PlanError);
}

TEST_F(SessionTest, TheCalibrationIsTooOldAfterAWeek) {
  set_dut(*instrument, "R100k");
  instrument->calibrate(plan, "R100k", idle);
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  EXPECT_TRUE(instrument->calibration_status(plan, now).valid);
  // 8 × 86400 s is eight days on from now, past the week allowed, so exactly one warning says "8
  // days old".
  const CalibrationStatus later = instrument->calibration_status(plan, now + 8 * 86400);
  EXPECT_FALSE(later.valid);
  ASSERT_EQ(later.warnings.size(), 1u);
  EXPECT_NE(later.warnings.front().find("8 days old"), std::string::npos) << later.warnings[0];
  instrument->discard_calibration();
  // Once discarded, the calibration is no longer present at all, not just invalid.
  EXPECT_FALSE(status(plan).present);
}

}  // namespace
}  // namespace quelnor::instrument
