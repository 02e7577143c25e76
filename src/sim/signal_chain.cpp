// Signal-chain model of the converter's transmit and receive path, and the sampled DFT.
#include "sim/signal_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "circuit/circuit_expression.h"
#include "sim/normal_noise.h"

namespace quelnor::sim {
namespace {

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;
constexpr double phase_code_scale = 33554432.0;  // 2^25
// The ADC's codes: 12-bit two's complement.
constexpr double lowest_adc_code = -2048.0;
constexpr double highest_adc_code = 2047.0;

double quantised(double counts) {
  return std::clamp(std::nearbyint(counts), lowest_adc_code, highest_adc_code);
}

}  // namespace

ExcitationRange excitation_range(int range_field) {
  switch (range_field & 0x3) {
    case 0:
      return {2.0, 200.0};  // range 1
    case 3:
      return {1.0, 2400.0};  // range 2
    case 2:
      return {0.4, 1000.0};  // range 3
    default:
      return {0.2, 600.0};  // range 4
  }
}

double dft_noise_counts_per_lsb() {
  return std::sqrt(dft_samples / 2.0) * dft_output_scale;
}

double system_phase_deg(double frequency_hz) {
  // The receive pole lags the signal; the DFT's sign convention turns that into a lead.
  return system_phase_offset_deg +
         std::atan(std::fabs(frequency_hz) / amplifier_pole_hz) * degrees_per_radian;
}

double radians_per_sample(std::uint64_t code) {
  return 2.0 * std::numbers::pi * static_cast<double>(code) / phase_code_scale;
}

AdcWave adc_wave(const MeasurementConditions& conditions) {
  const ExcitationRange range = excitation_range(conditions.range_field);
  const std::complex<double> loop_ohm = conditions.dut_ohm + range.output_resistance_ohm;
  if (circuit::is_open(loop_ohm)) return {};

  const double pga_gain = conditions.pga_x1 ? 1.0 : conditions.pga_x5_gain;
  const std::complex<double> pole{1.0, std::fabs(conditions.frequency_hz) / amplifier_pole_hz};
  // Phasor at the ADC input, volts peak.
  const std::complex<double> adc_input_v =
      range.amplitude_vpp / 2.0 * conditions.feedback_resistance_ohm / loop_ohm * pga_gain / pole;
  AdcWave wave;
  wave.amplitude_counts = std::abs(adc_input_v) / adc_full_scale_v * adc_full_scale_counts;
  if (!std::isfinite(wave.amplitude_counts)) return {};
  wave.phase_rad = system_phase_offset_deg / degrees_per_radian - std::arg(adc_input_v);
  return wave;
}

std::complex<double> sampled_dft_result(const AdcWave& wave, const Sampling& sampling,
                                        NormalNoise* noise) {
  // The excitation as a phasor a = A e^{j phase}: sample n is Re(a e^{j omega n}). One
  // rotating phasor e^{j omega n} serves both the wave and the DFT's kernel, so a point
  // costs two multiplications per sample instead of a sine and a cosine.
  const std::complex<double> a = std::polar(wave.amplitude_counts, wave.phase_rad);
  const std::complex<double> step = std::polar(1.0, sampling.radians_per_sample);
  const bool noisy = noise != nullptr && sampling.noise_lsb_rms > 0.0;
  double turn_re = 1.0, turn_im = 0.0;
  double sum_re = 0.0, sum_im = 0.0;
  for (int n = 0; n < dft_samples; ++n) {
    double x = sampling.dc_level_counts + a.real() * turn_re - a.imag() * turn_im;
    if (noisy) x += sampling.noise_lsb_rms * noise->next();
    const double code = quantised(x);
    sum_re += code * turn_re;
    sum_im -= code * turn_im;
    const double next_re = turn_re * step.real() - turn_im * step.imag();
    turn_im = turn_re * step.imag() + turn_im * step.real();
    turn_re = next_re;
  }
  return {sum_re * dft_output_scale, sum_im * dft_output_scale};
}

}  // namespace quelnor::sim
