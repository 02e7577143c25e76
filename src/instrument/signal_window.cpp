// The receive chain's thresholds and nominal gains.
#include "instrument/signal_window.h"

#include <cmath>

#include "instrument/control_byte.h"

namespace quelnor::instrument {

double signal_fraction(std::complex<double> dft) {
  return std::abs(dft) / full_scale_magnitude;
}

bool register_saturated(std::complex<double> raw_dft) {
  // 2 % below the limit: an average of readings of which some saturated.
  constexpr double limit_words = 32767.0 * 0.98;
  return std::fabs(raw_dft.real()) >= limit_words || std::fabs(raw_dft.imag()) >= limit_words;
}

double modelled_noise_words(double magnitude_words) {
  constexpr double fraction_of_signal = 5e-4;
  // The ADC's own noise, about 3 LSB rms per sample, summed over the window: sqrt(N / 2)
  // times 3 LSB times the scaling to words, about 2 words per component.
  constexpr double floor_words = 2.0;
  return std::hypot(fraction_of_signal * magnitude_words, floor_words);
}

double peak_fraction(std::complex<double> wanted, double dc_counts) {
  return signal_fraction(wanted) + std::fabs(dc_counts) / adc_full_scale_counts;
}

double nominal_gain(int range, int pga) {
  return range_peak_v(range) * pga;
}

}  // namespace quelnor::instrument
