// Data the board's chip produces for an impedance: calibration of the default resistor,
// proportionality to the admittance, phase convention, ranges, gain, clipping and noise.
#include "sim/signal_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/board_fixture.h"
#include "sim/chip_model.h"
#include "sim/normal_noise.h"

namespace quelnor::sim::testing {
namespace {

constexpr std::uint32_t code_30khz = 0x0F5C28;  // at MCLK 16 MHz
constexpr double window_gain_factor = 5.13427021632825E-10;
// A code step of 2^15 adds one whole cycle of the excitation to the 1024-sample window.
constexpr std::uint32_t whole_cycle_code_step = 32768;

// Impedance phase as the software computes it: the data angle minus a resistor's.
double corrected_phase(double angle_deg, double resistor_angle_deg) {
  double p = angle_deg - resistor_angle_deg;
  if (p > 180.0) p -= 360.0;
  if (p < -180.0) p += 360.0;
  return p;
}

using Measurement = BoardFixture;

TEST_F(Measurement, DefaultResistorReadsAsTwoHundredKilohmWithTheWindowsGainFactor) {
  const DataPoint point = measure();
  EXPECT_NEAR(point.magnitude(), 9739.0, 9739.0 * 0.01);
  EXPECT_NEAR(1.0 / (window_gain_factor * point.magnitude()), 200e3, 200e3 * 0.01);
}

TEST_F(Measurement, MagnitudeFollowsTheAdmittanceOfAResistor) {
  const double reference = measure().magnitude();
  for (const auto& [expression, ratio] :
       std::vector<std::pair<std::string, double>>{{"R100k", 2.0},
                                                   {"R400k", 0.5},
                                                   {"R1M", 0.2},
                                                   {"R100k+R100k", 1.0},
                                                   {"R400k||R400k", 1.0}}) {
    board.set_dut(expression);
    EXPECT_NEAR(measure().magnitude() / reference, ratio, ratio * 0.005) << expression;
  }
}

TEST_F(Measurement, CorrectedPhaseIsTheImpedancesOwnPhase) {
  struct Case {
    const char* expression;
    int cycles;  // in the DFT window: a whole number, where the image term vanishes
    double phase_deg;
  };
  // 10, 30 and 80 cycles at MCLK 16 MHz: 9765.625, 29296.875 and 78125 Hz.
  // R||C: -atan(2 pi f R C); L: +90; C: -90.
  const Case cases[] = {
      {"C15p", 30, -90.0},         {"C100p", 10, -90.0},      {"L1", 30, 90.0},
      {"R200k||C15p", 30, -28.91}, {"R50k+L100m", 80, 44.47}, {"(R200k||C15p)+R200k", 30, -13.47},
  };
  for (const Case& c : cases) {
    const auto code = static_cast<std::uint32_t>(c.cycles) * whole_cycle_code_step;
    board.set_dut("R200k");
    const double resistor_angle = measure(code).angle_deg();
    board.set_dut(c.expression);
    const double angle = measure(code).angle_deg();
    EXPECT_NEAR(corrected_phase(angle, resistor_angle), c.phase_deg, 0.5) << c.expression;
  }
}

TEST_F(Measurement, SystemPhaseStaysInsideTheChartAndGainRollsOffGently) {
  std::vector<double> magnitudes;
  // 1, 10, 51 and 102 whole cycles (about 1, 10, 50 and 100 kHz): neither the image nor the
  // DC level reaches the bin, so what changes is the amplifiers' roll-off alone.
  for (const std::uint32_t cycles : {1u, 10u, 51u, 102u}) {
    const DataPoint point = measure(cycles * whole_cycle_code_step);
    const double frequency_hz = cycles * 16e6 / 16384.0;
    EXPECT_GT(point.angle_deg(), 100.0) << frequency_hz;
    EXPECT_LT(point.angle_deg(), 200.0) << frequency_hz;
    magnitudes.push_back(point.magnitude());
  }
  const double drop = 1.0 - magnitudes.back() / magnitudes.front();
  EXPECT_GT(drop, 0.005);
  EXPECT_LT(drop, 0.05);
}

TEST_F(Measurement, RangesAndGainScaleTheExcitation) {
  struct Case {
    int control_bits;  // range bits 2..1, PGA bit 0 (1 = x1)
    double ratio;      // against range 1, x1; the output resistances load a little
  };
  const Case cases[] = {
      {0x07, 0.5 * 200200 / 202400},                        // range 2, 1 V p-p, 2.4 kOhm
      {0x05, 0.2 * 200200 / 201000},                        // range 3, 0.4 V p-p, 1 kOhm
      {0x03, 0.1 * 200200 / 200600},                        // range 4, 0.2 V p-p, 600 Ohm
      {0x02, 0.1 * default_pga_x5_gain * 200200 / 200600},  // range 4 with gain x5 (4.97)
  };
  // 30 whole cycles (29.3 kHz): the DC level, about -410 counts, would leak several
  // percent of range 4's small wave into the bin anywhere else.
  const std::uint32_t code = 30 * whole_cycle_code_step;
  const double reference = measure(code, 0x01).magnitude();
  for (const Case& c : cases) {
    EXPECT_NEAR(measure(code, c.control_bits).magnitude() / reference, c.ratio, c.ratio * 0.005)
        << std::hex << "control bits 0x" << c.control_bits;
  }
}

TEST_F(Measurement, ExternalClockBitChangesTheSynthesisedFrequency) {
  board.set_dut("C10p");
  start_sweep(code_30khz, 0, 1, 15, 0x01, true);
  const double external = wait_and_read_point().magnitude();
  start_sweep(code_30khz, 0, 1, 15, 0x01, false);
  const double internal = wait_and_read_point().magnitude();
  EXPECT_NEAR(internal / external, 16.776 / 16.0, 0.005);
}

TEST_F(Measurement, OverdrivenAdcSaturatesInsteadOfGrowing) {
  std::vector<double> magnitudes;
  for (const char* expression : {"R10k", "R1k", "R100", "R0"}) {
    board.set_dut(expression);
    const DataPoint point = measure();
    EXPECT_TRUE(std::isfinite(point.magnitude())) << expression;
    magnitudes.push_back(point.magnitude());
  }
  board.set_dut("R200k");
  const double linear_10k = 20.0 * measure().magnitude();
  EXPECT_LT(magnitudes[0], 0.5 * linear_10k) << "10 kOhm already clips";
  for (std::size_t i = 1; i < magnitudes.size(); ++i) {
    EXPECT_NEAR(magnitudes[i] / magnitudes[0], 1.0, 0.02) << "stops growing";
  }
  // Gain x5 on the default resistor overdrives the ADC too.
  const double gain_x1 = measure(code_30khz, 0x01).magnitude();
  EXPECT_LT(measure(code_30khz, 0x00).magnitude(), 0.8 * 5.0 * gain_x1);
}

TEST_F(Measurement, MagnitudeFollowsTheFeedbackResistor) {
  EXPECT_EQ(board.feedback_resistance(), 100e3);
  const double at_100k = measure().magnitude();
  board.set_feedback_resistance(50e3);
  EXPECT_NEAR(measure().magnitude() / at_100k, 0.5, 0.002);
  for (double refused : {0.0, -1e3, std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(board.set_feedback_resistance(refused), std::invalid_argument) << refused;
  }
  EXPECT_EQ(board.feedback_resistance(), 50e3);
}

// Where the window holds whole cycles the DC level leaks nothing either (elsewhere an open
// reads its leakage: BoardDcLevelFollowsThePgaGainTheChipSelects).
TEST_F(Measurement, OpenCircuitGivesNoSignal) {
  board.set_dut("C0");
  const DataPoint point = measure(30 * whole_cycle_code_step);
  EXPECT_EQ(point.real, 0.0);
  EXPECT_EQ(point.imaginary, 0.0);
}

using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr int n_samples = 1024;

// K(theta) = sum over n < N of e^{-j theta n}, in closed form.
cd kernel(double theta) {
  const double s = std::sin(theta / 2.0);
  if (std::fabs(s) < 1e-15) return n_samples;  // a whole number of turns per sample
  return std::polar(std::sin(n_samples * theta / 2.0) / s, -theta * (n_samples - 1) / 2.0);
}

// The single-bin DFT of x[n] = D + A cos(omega n + phi), in data-register counts: the
// wanted term, the negative-frequency image and the DC leakage.
cd closed_form_words(double amplitude, double phase, double dc, double omega) {
  const cd a = std::polar(amplitude, phase);
  return (n_samples / 2.0 * a + std::conj(a) / 2.0 * kernel(2.0 * omega) + dc * kernel(omega)) *
         dft_output_scale;
}

double omega_of_cycles(double cycles) {
  return radians_per_sample(static_cast<std::uint64_t>(std::llround(cycles * 32768.0)));
}

cd sampled(double amplitude, double phase, double dc, double cycles) {
  Sampling sampling;
  sampling.radians_per_sample = omega_of_cycles(cycles);
  sampling.dc_level_counts = dc;
  return sampled_dft_result({amplitude, phase}, sampling, nullptr);
}

TEST(SampledDft, MatchesTheClosedFormWithinOneCount) {
  struct Case {
    double amplitude, phase, dc, cycles;
  };
  const Case cases[] = {
      {1500, 2.6, 0, 30.72},  {1500, 2.6, -410, 30.72}, {300, -1.0, -410, 1.3},
      {300, 0.4, 300, 4.77},  {40, 1.9, -410, 0.6},     {1000, -2.9, -410, 100.37},
      {1200, 0.0, -410, 3.0}, {1200, 0.0, -410, 2.5},   {800, 1.2, 120, 0.25},
      {2000, -0.3, 0, 512.9}, {5, 0.7, -410, 7.1},      {1600, 2.2, -410, 1.0},
  };
  for (const Case& c : cases) {
    const cd expected = closed_form_words(c.amplitude, c.phase, c.dc, omega_of_cycles(c.cycles));
    const cd got = sampled(c.amplitude, c.phase, c.dc, c.cycles);
    EXPECT_LT(std::abs(got.real() - expected.real()), 1.0)
        << "A " << c.amplitude << " D " << c.dc << " cycles " << c.cycles;
    EXPECT_LT(std::abs(got.imag() - expected.imag()), 1.0)
        << "A " << c.amplitude << " D " << c.dc << " cycles " << c.cycles;
  }
}

TEST(SampledDft, ImageVanishesAtWholeAndHalfCyclesAndIsAboutOneOverTwoPiCOtherwise) {
  const double amplitude = 1000.0, phase = 2.6;
  const cd wanted = std::polar(amplitude * n_samples / 2.0 * dft_output_scale, phase);
  // Cycle counts prime to the window's 1024 samples: with noise off, a wave that repeats
  // within the window repeats its quantisation error too, and that adds up to a few counts.
  for (const double cycles : {1.0, 3.0, 41.0, 0.5, 2.5, 10.5}) {
    EXPECT_LT(std::abs(sampled(amplitude, phase, 0.0, cycles) - wanted), 1.0) << cycles;
  }
  // A quarter cycle off a half: the image's size is |sin 2 pi c| / (2 pi c) of the wanted.
  for (const double cycles : {1.25, 3.75, 20.25}) {
    const double image = std::abs(sampled(amplitude, phase, 0.0, cycles) - wanted);
    EXPECT_NEAR(image / std::abs(wanted), 1.0 / (2.0 * pi * cycles), 0.02 / cycles) << cycles;
  }
}

TEST(SampledDft, DcLeaksOnlyWhereTheWindowHoldsNoWholeNumberOfCycles) {
  const double dc = -410.0;
  for (const double cycles : {1.0, 4.0, 37.0}) {
    EXPECT_LT(std::abs(sampled(0.0, 0.0, dc, cycles)), 1e-6) << cycles;
  }
  // At half cycles |K(omega)| = 1 / sin(pi c / N), about N / (pi c).
  for (const double cycles : {0.5, 2.5, 10.5}) {
    const double leak = std::abs(sampled(0.0, 0.0, dc, cycles));
    EXPECT_NEAR(leak, std::fabs(dc) / std::sin(pi * cycles / n_samples) * dft_output_scale, 1e-6)
        << cycles;
    EXPECT_GT(leak, std::fabs(dc) * n_samples / (pi * cycles) * dft_output_scale * 0.999);
  }
}

TEST(SampledDft, DcLevelMakesTheAdcClipOnOneSideFirst) {
  // The fundamental of A cos(t) cut off at -m (cos beta = m / A): A - A (beta - sin beta
  // cos beta) / pi. 37 whole cycles: neither image nor DC reaches the bin.
  const auto one_side_cut = [](double amplitude, double room) {
    const double beta = std::acos(room / amplitude);
    return amplitude - amplitude * (beta - std::sin(beta) * std::cos(beta)) / pi;
  };
  struct Case {
    double amplitude, dc;
    double room;  // from the DC level to the ADC's end the wave runs into
  };
  const Case cases[] = {
      {1500, -1000, 2048 - 1000},  // troughs cut at -2048
      {1500, 1000, 2047 - 1000},   // crests cut at +2047
      {2000, -410, 2048 - 410},    // the size the DC level costs a nearly full-scale wave
  };
  const double phase = 0.9;
  for (const Case& c : cases) {
    const cd got = sampled(c.amplitude, phase, c.dc, 37.0);
    const double expected = one_side_cut(c.amplitude, c.room) * n_samples / 2.0 * dft_output_scale;
    EXPECT_NEAR(std::abs(got) / expected, 1.0, 0.002) << "D " << c.dc;
    EXPECT_NEAR(std::remainder(std::arg(got) - phase, 2.0 * pi), 0.0, 0.003) << "D " << c.dc;
    // The same wave centred fits the ADC unclipped.
    const cd centred = sampled(c.amplitude, phase, 0.0, 37.0);
    EXPECT_NEAR(std::abs(centred) / (c.amplitude * n_samples / 2.0 * dft_output_scale), 1.0, 1e-3)
        << "D " << c.dc;
  }
}

TEST(SampledDft, NoisePerSampleLeavesTheDftNoiseOfItsRmsOverTheWindow) {
  NormalNoise noise(3);
  Sampling sampling;
  sampling.radians_per_sample = omega_of_cycles(12.34);
  sampling.noise_lsb_rms = 3.0;
  const cd quiet =
      sampled_dft_result({700.0, 1.0}, {sampling.radians_per_sample, 0.0, 0.0}, nullptr);
  double sum_sq = 0.0;
  constexpr int repeats = 400;
  for (int i = 0; i < repeats; ++i) {
    const cd d = sampled_dft_result({700.0, 1.0}, sampling, &noise) - quiet;
    sum_sq += d.real() * d.real();
  }
  const double rms = std::sqrt(sum_sq / repeats);
  EXPECT_NEAR(rms / (3.0 * dft_noise_counts_per_lsb()), 1.0, 0.15);
}

TEST_F(Measurement, BoardDcLevelFollowsThePgaGainTheChipSelects) {
  board.set_dut("open");
  board.set_dc_drift(0.0);  // the level as set, whatever the die's temperature
  board.set_dc_level(1, -410.0);
  board.set_dc_level(5, 0.0);
  EXPECT_EQ(board.dc_level(1), -410.0);
  EXPECT_EQ(board.dc_level(5), 0.0);
  const std::uint32_t half_cycles_code = 5 * 32768 / 2;  // 2.5 cycles
  const cd leak = closed_form_words(0.0, 0.0, -410.0, radians_per_sample(half_cycles_code));
  const DataPoint x1 = measure(half_cycles_code, 0x01);
  EXPECT_NEAR(x1.real, leak.real(), 1.0);
  EXPECT_NEAR(x1.imaginary, leak.imag(), 1.0);
  EXPECT_GT(x1.magnitude(), 1000.0) << "an open circuit reads the DC level's leakage";
  const DataPoint x5 = measure(half_cycles_code, 0x00);
  EXPECT_EQ(x5.magnitude(), 0.0);
  // A whole number of cycles hides it.
  EXPECT_LT(measure(3 * 32768, 0x01).magnitude(), 1.0);
}

// The level the chip's samples ride on: the one set for the gain at 25 C, moved by the
// drift for the die's temperature now (the model's own 25 to 30 C cycle).
double dc_level_now(const BoardSession& b, int pga_gain) {
  return b.board.dc_level(pga_gain) +
         b.board.dc_drift() * (ChipModel::die_temperature_c(b.clock.elapsed()) - 25.0);
}

// Words against D(T) + A cos(omega n + phi), D(T) at the die's temperature when the point
// was measured and A with the board's x5 gain: within one count at either gain, at 1.28,
// 4.58 and 30.5 cycles where the leakage is large, at a cool and a warm die, with a drift
// large enough (5 counts per degree) that a model ignoring it misses by tens of counts.
TEST_F(Measurement, BoardWordsFollowTheDcLevelAtTheDiesTemperatureAndTheX5Gain) {
  board.set_dut("R1M");  // 136 counts at x1, 5 times that at x5: no clipping either way
  board.set_setting("dc_drift_per_c", "5");
  board.set_setting("pga_x5_gain", "5.3");
  MeasurementConditions conditions;
  conditions.dut_ohm = 1e6;
  conditions.pga_x5_gain = 5.3;
  // A quarter and three quarters of the die's 20-minute cycle: 30 and 25 C.
  for (const double at_s : {300.0, 900.0}) {
    clock.advance(at_s - clock.elapsed());
    for (const int control_bits : {0x01, 0x00}) {
      const bool x1 = control_bits == 0x01;
      conditions.pga_x1 = x1;
      for (const std::uint32_t code : {42000u, 150000u, 1000003u}) {
        conditions.frequency_hz = code * 16e6 / 536870912.0;
        const AdcWave wave = adc_wave(conditions);
        const DataPoint point = measure(code, control_bits);
        const double dc = dc_level_now(*this, x1 ? 1 : 5);
        const cd expected =
            closed_form_words(wave.amplitude_counts, wave.phase_rad, dc, radians_per_sample(code));
        EXPECT_NEAR(point.real, expected.real(), 1.0) << code << " x1 " << x1 << " at " << at_s;
        EXPECT_NEAR(point.imaginary, expected.imag(), 1.0)
            << code << " x1 " << x1 << " at " << at_s;
        const cd at_25c = closed_form_words(wave.amplitude_counts, wave.phase_rad,
                                            board.dc_level(x1 ? 1 : 5), radians_per_sample(code));
        if (at_s == 300.0 && code == 42000u) {
          EXPECT_GT(std::abs(cd(point.real, point.imaginary) - at_25c), 20.0) << "x1 " << x1;
        }
      }
    }
  }
  // At whole cycles no DC reaches the bin: the words' ratio is the x5 gain itself.
  board.set_setting("pga_x5_gain", "4.97");
  const std::uint32_t whole = 30 * whole_cycle_code_step;
  const double ratio = measure(whole, 0x00).magnitude() / measure(whole, 0x01).magnitude();
  EXPECT_NEAR(ratio, 4.97, 0.01);
}

std::vector<DataPoint> noisy_points(std::uint64_t seed, const char* expression, int count,
                                    VirtualBoardOptions options = {}) {
  options.noise_seed = seed;
  BoardSession session(options);
  EXPECT_TRUE(session.open());
  session.board.set_dut(expression);
  std::vector<DataPoint> points;
  for (int i = 0; i < count; ++i) points.push_back(session.measure());
  return points;
}

TEST(NoisyMeasurement, NoiseIsAboutAHalfThousandthOfTheSignal) {
  const std::vector<DataPoint> points = noisy_points(1, "R200k", 300);
  double mean = 0.0;
  for (const DataPoint& p : points) mean += p.magnitude();
  mean /= static_cast<double>(points.size());
  double variance = 0.0;
  for (const DataPoint& p : points) variance += (p.magnitude() - mean) * (p.magnitude() - mean);
  const double relative_rms = std::sqrt(variance / static_cast<double>(points.size())) / mean;
  EXPECT_GT(relative_rms, 0.0002);
  EXPECT_LT(relative_rms, 0.001);
}

// Rms about the mean of the real parts, in data-register counts.
double real_part_rms(const std::vector<DataPoint>& points) {
  double mean = 0.0;
  for (const DataPoint& p : points) mean += p.real;
  mean /= static_cast<double>(points.size());
  double variance = 0.0;
  for (const DataPoint& p : points) variance += (p.real - mean) * (p.real - mean);
  return std::sqrt(variance / static_cast<double>(points.size()));
}

TEST(NoisyMeasurement, AdcFloorAddsTheSameAbsoluteNoiseToSmallAndLargeSignals) {
  VirtualBoardOptions options;
  options.noise_rms_fraction = 0.0;
  options.adc_noise_lsb_rms = 3.0;
  // 3 LSB per sample over a 1024-sample DFT: 3 x sqrt(512) x 0.027942 = 1.90 counts.
  const double expected = 3.0 * dft_noise_counts_per_lsb();
  EXPECT_NEAR(expected, 1.897, 0.01);
  for (const char* dut : {"R1k+C0", "R200k", "R20M"}) {
    const double rms = real_part_rms(noisy_points(5, dut, 400, options));
    EXPECT_GT(rms, 0.85 * expected) << dut;
    EXPECT_LT(rms, 1.15 * expected) << dut;
  }
}

TEST(NoisyMeasurement, SameSeedRepeatsTheSameDataAndAnotherSeedDoesNot) {
  const std::vector<DataPoint> first = noisy_points(7, "R200k", 5);
  const std::vector<DataPoint> again = noisy_points(7, "R200k", 5);
  const std::vector<DataPoint> other = noisy_points(8, "R200k", 5);
  int differing = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].real, again[i].real);
    EXPECT_EQ(first[i].imaginary, again[i].imaginary);
    if (first[i].real != other[i].real || first[i].imaginary != other[i].imaginary) ++differing;
  }
  EXPECT_GT(differing, 0);
}

TEST(NoisyMeasurement, OpenCircuitReadsTinyButNotAlwaysZeroData) {
  // A centred chain: what an open reads here is the noise floor alone, not the DC level's
  // leakage (about 94 counts at this frequency, BoardDcLevelFollowsThePgaGainTheChipSelects).
  VirtualBoardOptions centred;
  centred.dc_level_x1_counts = 0.0;
  const std::vector<DataPoint> points = noisy_points(3, "R1k+C0", 20, centred);
  bool any_nonzero = false;
  for (const DataPoint& p : points) {
    EXPECT_LT(p.magnitude(), 10.0);
    any_nonzero = any_nonzero || p.magnitude() > 0.0;
  }
  EXPECT_TRUE(any_nonzero);
}

}  // namespace
}  // namespace quelnor::sim::testing
