// The chip's single-bin DFT as the engine must undo it. The chip sums 1024 ADC samples
// x[n] = D + A cos(omega n + phi) against cos(omega n) - j sin(omega n); the result is
//   X = (N/2) a + (1/2) conj(a) K(2 omega) + D K(omega),   a = A e^{j phi},
//   K(theta) = sum_{n<N} e^{-j theta n} = e^{-j theta (N-1)/2} sin(N theta / 2) / sin(theta / 2),
// with N = 1024 and omega = 2 pi code / 2^25 radians per sample (code / 2^15 cycles in the
// window). The second term is the negative-frequency image, about 1 / (2 pi c) of the
// wanted one and zero at whole and half cycles; the third is the DC level's leakage, zero
// at whole cycles only. Both repeat exactly on every measurement, so averaging leaves them.
#pragma once

#include <complex>

namespace quelnor::instrument {

constexpr int dft_window_samples = 1024;

// Phase step of the excitation per ADC sample (the ADC samples at MCLK / 16).
double radians_per_sample(double frequency_hz, double mclk_hz);

// K(theta) above; N at whole turns.
std::complex<double> dft_kernel(double theta);

// The wanted term (N/2) a of a result X, in the same units as X: solves
//   X - dc K(omega) = (N/2) z + (1/2) conj(z) K(2 omega)
// for z, a 2 x 2 real linear system, and returns (N/2) z. dc is the DC level as it reaches
// the result (ADC counts times the chip's scaling of X to its data registers,
// dc_words_per_count), 0 when unknown. Below a fraction of a cycle the image is as large as the
// wanted term and the system has no usable solution: X is returned as it is. Whether wanted_term
// can separate the image at this phase step (about 0.03 cycles and up).
bool image_solvable(double omega);

std::complex<double> wanted_term(std::complex<double> x, double omega, double dc = 0.0);

// How much wanted_term enlarges the noise of X (complex rms over complex rms): with
// k = |K(2 omega)| / N it is sqrt(1 + k^2) / (1 - k^2), 1 at whole and half cycles, about 3
// at a fifth of a cycle; infinite where the image cannot be separated.
double image_noise_gain(double omega);

}  // namespace quelnor::instrument
