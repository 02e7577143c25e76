// Fitting the DC level from open-circuit sweeps, and what the engine takes it to be.
#include "instrument/dc_level.h"

#include <cmath>

#include "instrument/dft_kernel.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

// The results' rounding to whole register counts: the least scatter a fit can claim.
constexpr double rounding_rms_words = 0.2887;  // 1 / sqrt(12)
// A temperature distance that is NaN or infinite counts as this many degrees, which gives a drift
// allowance of 0.2 * 10 = 2 counts.
constexpr double unknown_temperature_distance_c = 10.0;

// The DC leakage of one count of D into a result at the sweep's point k, in words.
std::complex<double> leakage_per_count(const OpenSweep& s, std::size_t k) {
  // K(omega) at the point's phase step, scaled to data words. A level of D counts therefore
  // predicts a result of D times this value.
  return dft_kernel(radians_per_sample(s.frequency_hz[k], s.mclk_hz)) * dc_words_per_count;
}

}  // namespace

// For PGA 1 and for PGA 5 separately, minimises the sum of |X - D L|^2 over every point of every
// sweep at that gain: D = sum Re(conj(L) X) / sum |L|^2. Each sweep is read only up to the shorter
// of its frequency and result vectors.
std::vector<DcLevel> fit_dc_levels(const std::vector<OpenSweep>& sweeps) {
  std::vector<DcLevel> levels;
  for (const int pga : {1, 5}) {
    double kk = 0.0, kx = 0.0, temperature_sum = 0.0;
    int points = 0, sweeps_of_gain = 0;
    for (const OpenSweep& s : sweeps) {
      if (s.pga != pga) continue;
      ++sweeps_of_gain;
      temperature_sum += s.sweep.temperature_c;
      for (std::size_t k = 0; k < s.frequency_hz.size() && k < s.sweep.dft.size(); ++k) {
        const std::complex<double> lk = leakage_per_count(s, k);
        kk += std::norm(lk);
        kx += (std::conj(lk) * s.sweep.dft[k]).real();
        ++points;
      }
    }
    // No level is fitted for a gain with no sweeps, or where the leakage is zero at every point
    // (whole cycles); the negated test also rejects a NaN sum.
    if (sweeps_of_gain == 0 || !(kk > 0.0)) continue;
    DcLevel level;
    level.pga = pga;
    level.counts = kx / kk;
    double residual = 0.0;
    for (const OpenSweep& s : sweeps) {
      if (s.pga != pga) continue;
      for (std::size_t k = 0; k < s.frequency_hz.size() && k < s.sweep.dft.size(); ++k)
        residual += std::norm(s.sweep.dft[k] - level.counts * leakage_per_count(s, k));
    }
    // Two components per point, one parameter.
    const double scatter = std::max(rounding_rms_words * rounding_rms_words,
                                    points > 1 ? residual / (2.0 * points - 1.0) : residual);
    // The usual least-squares slope error. With the rounding floor of 0.0833 and kk = 1e4, it is
    // sqrt(8.3e-6), about 0.0029 counts.
    level.uncertainty_counts = std::sqrt(scatter / kk);
    // A plain mean over the gain's sweeps, not weighted by their point counts.
    level.temperature_c = temperature_sum / sweeps_of_gain;
    levels.push_back(level);
  }
  return levels;
}

// Subtracts the fitted leakage from each point and keeps the point with the largest
// signal_fraction. An empty sweep returns fraction 0 at 0 Hz.
OpenResidual open_residual(const OpenSweep& sweep, double dc_counts) {
  OpenResidual worst;
  for (std::size_t k = 0; k < sweep.frequency_hz.size() && k < sweep.sweep.dft.size(); ++k) {
    const double fraction =
        signal_fraction(sweep.sweep.dft[k] - dc_counts * leakage_per_count(sweep, k));
    if (fraction > worst.fraction) worst = {fraction, sweep.frequency_hz[k]};
  }
  return worst;
}

DcEstimate dc_estimate(const CalibrationSet* set, int pga, double temperature_c) {
  DcEstimate estimate;
  const DcLevel* level = set == nullptr ? nullptr : set->dc_level(pga);
  if (level == nullptr) return estimate;
  double distance_c = std::fabs(temperature_c - level->temperature_c);
  if (!std::isfinite(distance_c)) distance_c = unknown_temperature_distance_c;
  const double drift = dc_drift_allowance_counts_per_c * distance_c;
  estimate.counts = level->counts;
  // The fit and drift uncertainties add in quadrature: a fit uncertainty of 0.5 and 5 degrees away
  // (drift 1.0) give sqrt(0.25 + 1), about 1.12 counts.
  estimate.uncertainty_counts = std::hypot(level->uncertainty_counts, drift);
  estimate.measured = true;
  return estimate;
}

double headroom_dc_counts(const DcEstimate& dc) {
  // When D is unmeasured, the typical 410 counts is used whatever dc.counts holds.
  return dc.measured ? std::fabs(dc.counts) + dc.uncertainty_counts : typical_dc_level_counts;
}

}  // namespace quelnor::instrument
