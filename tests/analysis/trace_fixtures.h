// Small traces for the analysis tests: components sampled at chosen frequencies.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::analysis::test {

// Impedance of R, L and C in series at frequency f. A c of zero or below drops the capacitor term
// rather than dividing by zero, so series_rlc(0, L, 0, f) is a pure inductor.
inline std::complex<double> series_rlc(double r, double l, double c, double f) {
  const double w = 2 * std::numbers::pi * f;
  return {r, w * l - (c > 0 ? 1 / (w * c) : 0.0)};
}

template <typename Impedance>
std::vector<SpectrumPoint> sampled(const std::vector<double>& frequencies, Impedance z) {
  std::vector<SpectrumPoint> points;
  for (double f : frequencies) {
    SpectrumPoint p;
    p.frequency_hz = f;
    p.impedance_ohm = z(f);
    points.push_back(p);
  }
  return points;
}

// Gives count frequencies spaced evenly in log from start to stop, both ends included. count must
// be at least 2, because count - 1 is the divisor.
inline std::vector<double> log_frequencies(double start, double stop, int count) {
  std::vector<double> f;
  for (int i = 0; i < count; ++i)
    f.push_back(start * std::pow(stop / start, i / double(count - 1)));
  return f;
}

// Pure reactance -1/(2πfC); 1 nF at 1 kHz gives about -159155 ohm.
inline std::complex<double> capacitor(double c, double f) {
  return {0, -1 / (2 * std::numbers::pi * f * c)};
}

}  // namespace quelnor::analysis::test
