// The analogue path of one measurement: excitation range, output resistance, impedance
// under test, transimpedance amplifier, PGA, the 12-bit ADC (which clips when overdriven)
// and the single-bin DFT over 1024 samples, with the gentle roll-off of the amplifiers.
#pragma once

#include <complex>
#include <cstdint>

namespace quelnor::sim {

class NormalNoise;

// Range field of the control register (bits 2..1 as a number 0..3).
struct ExcitationRange {
  double amplitude_vpp;
  double output_resistance_ohm;
};
ExcitationRange excitation_range(int range_field);

// The board's transimpedance (feedback) resistor unless the board is told otherwise.
constexpr double default_feedback_resistance_ohm = 100e3;
// The PGA's x5 setting as real chips have it: a little under nominal, like its resistors.
constexpr double default_pga_x5_gain = 4.97;
constexpr double adc_full_scale_v = 1.5;          // peak input of the ADC, either polarity
constexpr double adc_full_scale_counts = 2048.0;  // 12-bit two's complement
constexpr int dft_samples = 1024;
// The ADC samples at MCLK / 16; the synthesiser steps its phase by code / 2^25 of a turn
// per ADC sample, so a point holds code / 2^15 cycles of the excitation whatever the clock.
constexpr double adc_clock_divider = 16.0;
constexpr double amplifier_pole_hz = 500e3;  // one pole of the receive amplifiers
constexpr double system_phase_offset_deg = 150.0;
// Chip's scaling of the DFT accumulator to the 16-bit data registers: a 200 kOhm resistor
// on range 1, gain x1, at 30 kHz reads a magnitude of about 9738.
constexpr double dft_output_scale = 0.027942;
// Data-register counts per component (real or imaginary), rms, that one LSB rms of
// white noise per ADC sample leaves after the DFT: sqrt(N / 2) x the output scale.
double dft_noise_counts_per_lsb();

struct MeasurementConditions {
  double frequency_hz = 0.0;
  std::complex<double> dut_ohm;  // may be infinite (open circuit)
  int range_field = 0;
  bool pga_x1 = true;
  double feedback_resistance_ohm = default_feedback_resistance_ohm;
  double pga_x5_gain = default_pga_x5_gain;  // the gain when pga_x1 is false
};

// The response at the ADC input as the ADC sees it at sample n: amplitude x cos(omega n +
// phase), in ADC counts (2048 = the ADC's peak input), before any DC level, noise or
// clipping. The phase at the first sample is the system phase less the angle of the
// impedance in series with the output resistance; it is the same on every repeat.
struct AdcWave {
  double amplitude_counts = 0.0;
  double phase_rad = 0.0;
};
AdcWave adc_wave(const MeasurementConditions& conditions);

// Phase step of the excitation per ADC sample for a 24-bit frequency code: 2 pi code / 2^25.
double radians_per_sample(std::uint64_t code);

struct Sampling {
  double radians_per_sample = 0.0;
  double dc_level_counts = 0.0;  // the receive path's bias, added to every sample
  double noise_lsb_rms = 0.0;    // white noise per sample, before quantising
};

// The chip's DFT of one point as the data registers would hold it before rounding: 1024
// samples of dc + wave + noise, each quantised to the ADC's 12 bits and clipped to its
// range, summed against cos(omega n) - j sin(omega n) and scaled to the 16-bit words.
// noise may be null when noise_lsb_rms is 0.
std::complex<double> sampled_dft_result(const AdcWave& wave, const Sampling& sampling,
                                        NormalNoise* noise);

// The part of the angle that comes from the chain itself at that frequency, in degrees.
double system_phase_deg(double frequency_hz);

}  // namespace quelnor::sim
