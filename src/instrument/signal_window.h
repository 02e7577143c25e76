// What the engine knows of the receive chain, to judge a DFT result it sees only as a
// magnitude: the magnitude of a full-scale sine at the ADC, the clipping and low-signal
// thresholds, and the nominal gain of each range/PGA combination.
#pragma once

#include <complex>

namespace quelnor::instrument {

// A sine of full-scale amplitude (2048 counts) at the 12-bit ADC, through the chip's
// 1024-point single-bin DFT and its scaling to the 16-bit data registers, reads this
// magnitude. Anything at or above it has driven the ADC into clipping, since a clipped
// sine's fundamental only grows past the full-scale amplitude.
constexpr double full_scale_magnitude = 2048.0 * 512.0 * 0.027942;
// One ADC count of DC level in every sample, as it reaches a result: the chip's scaling of
// its accumulator to the data registers (words per count and sample).
constexpr double dc_words_per_count = full_scale_magnitude / (2048.0 * 512.0);
constexpr double adc_full_scale_counts = 2048.0;

// Fractions of full scale. At or above clip_fraction the ADC is taken to have clipped (a
// margin below 1 for the chip's gain tolerance). Below low_signal_fraction (20 LSB of
// amplitude) the ADC's own noise of a few LSB per sample is no longer small against the
// signal, so the row is flagged. Auto-ranging aims at or below target_fraction, leaving room
// for the series resistance and noise it cannot predict exactly.
constexpr double clip_fraction = 0.95;
constexpr double low_signal_fraction = 0.01;
constexpr double target_fraction = 0.8;
// A calibration keeps a combination only where the reference's signal lies in this window.
constexpr double calibration_low_fraction = 0.05;
constexpr double calibration_high_fraction = 0.9;

// The chain's noise as the engine models it, per component of one result in words: a
// fraction of the signal (the chain's own) and a floor (a couple of ADC counts rms per
// sample through the DFT, and the rounding to whole words).
double modelled_noise_words(double magnitude_words);

// Fraction of full scale of one DFT result.
double signal_fraction(std::complex<double> dft);

// A raw result at (or, averaged, near) the limit of the chip's 16-bit data registers: the
// sum saturated and the result is wrong. At few cycles the DC level's leakage, up to
// 1024 |D| counts, adds to the wave's 512 A, so this happens below the ADC's own clipping.
bool register_saturated(std::complex<double> raw_dft);
// The peak the ADC sees as a fraction of its range: the wave's amplitude (from the wanted
// term) plus the DC level it rides on, in counts.
double peak_fraction(std::complex<double> wanted, double dc_counts);

// Nominal transfer of a combination relative to the others: peak excitation x PGA gain.
double nominal_gain(int range, int pga);

}  // namespace quelnor::instrument
