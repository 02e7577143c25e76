// Estimating a reading's error.
#include "instrument/reading_error.h"

#include <cmath>
#include <numbers>

#include "instrument/calibration_solve.h"
#include "instrument/dft_kernel.h"
#include "instrument/reference_check.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;
// The DC level is moved by this much to see how a reading follows it; readings are close to
// linear in it, so the result scales to the level's uncertainty.
constexpr double dc_shift_counts = 10.0;
// Sum of squares of the real parts (|Z|) and imaginary parts (phase) of relative deviations.
struct Budget {
  double magnitude = 0.0;
  double phase = 0.0;
  void add(std::complex<double> relative) {
    magnitude += relative.real() * relative.real();
    phase += relative.imag() * relative.imag();
  }
  void add_both(double relative) {
    magnitude += relative * relative;
    phase += relative * relative;
  }
};

std::complex<double> impedance(const RawReading& r, const CalibrationEntry& entry, double dc_counts,
                               bool curved = false) {
  const double omega = radians_per_sample(r.frequency_hz, r.mclk_hz);
  const std::complex<double> wanted = wanted_term(r.dft, omega, dc_counts * dc_words_per_count);
  return corrected_impedance(wanted, curved ? curved_correction_at(entry, r.frequency_hz)
                                            : correction_at(entry, r.frequency_hz));
}

// The entry's point at or just below the frequency.
std::size_t point_index(const CalibrationEntry& entry, double frequency_hz) {
  std::size_t k = 0;
  while (k + 1 < entry.points.size() && entry.points[k + 1].frequency_hz <= frequency_hz) ++k;
  return k;
}

}  // namespace

ReadingErrorModel::ReadingErrorModel(const CalibrationSet* set) {
  if (set == nullptr || set->entries.empty()) return;
  solved_ = *set;
  shifted_ = *set;
  try {
    solve_calibration(solved_);
    solve_calibration(shifted_, dc_shift_counts);
    solvable_ = true;
  } catch (const std::invalid_argument&) {
    // A set that solved once solves again; should it not, the DC part is left out below
    // and the reading is called uncertain.
  }
}

ReadingError ReadingErrorModel::estimate(const RawReading& r, const CalibrationEntry* entry) const {
  ReadingError error;
  if (entry == nullptr || entry->points.empty()) return error;
  const double omega = radians_per_sample(r.frequency_hz, r.mclk_hz);
  const std::complex<double> z = impedance(r, *entry, r.dc.counts);
  const std::complex<double> wanted = wanted_term(r.dft, omega, r.dc.counts * dc_words_per_count);
  if (!image_solvable(omega) || !solvable_ || wanted == 0.0 || !std::isfinite(std::abs(z)) ||
      std::abs(z) == 0.0) {
    error.magnitude_pct = error.phase_deg = std::numeric_limits<double>::infinity();
    return error;
  }
  Budget budget;

  // Noise of the averaged reading (per component, over its magnitude).
  const double modelled = modelled_noise_words(std::abs(wanted));
  const double per_reading =
      std::isfinite(r.scatter_words) ? std::max(modelled, r.scatter_words) : modelled;
  budget.add_both(per_reading * image_noise_gain(omega) /
                  std::sqrt(static_cast<double>(std::max(1, r.average))) / std::abs(wanted));

  const CalibrationEntry* base = solved_.find(entry->range, entry->pga, entry->clock);
  const CalibrationEntry* moved = shifted_.find(entry->range, entry->pga, entry->clock);

  // Noise of the references behind the calibration, carried through its solve to this
  // reading (largest where the reading lies far outside the references' values).
  if (base != nullptr && !base->noise.empty()) {
    const CalibrationNoise& n = base->noise[point_index(*base, r.frequency_hz)];
    const std::complex<double> w = 1.0 / std::conj(wanted);
    const double variance = std::norm(w) * n.mm + n.ss - 2.0 * (w * n.ms).real();
    // Circular complex noise: half its power in each of |Z| and the phase.
    budget.add_both(std::sqrt(std::max(0.0, variance) / 2.0) / std::abs(z));
  }

  // The DC level: the calibration and the reading re-solved with it moved.
  if (base != nullptr && moved != nullptr && moved->points.size() == base->points.size()) {
    const std::complex<double> z_base = impedance(r, *base, r.dc.counts);
    const std::complex<double> z_moved = impedance(r, *moved, r.dc.counts + dc_shift_counts);
    budget.add((z_moved / z_base - 1.0) * (r.dc.uncertainty_counts / dc_shift_counts));
  }

  // Interpolation between calibrated frequencies.
  budget.add(impedance(r, *entry, r.dc.counts, true) / z - 1.0);

  // What the calibration model leaves unexplained in its references.
  if (!entry->fit_residual.empty()) {
    const std::size_t k = point_index(*entry, r.frequency_hz);
    double residual = entry->fit_residual[k];
    if (k + 1 < entry->fit_residual.size())
      residual = std::max(residual, entry->fit_residual[k + 1]);
    budget.add_both(residual);
  }

  // A series resistance not determined: the reading stands for Z + Zs (Z / Zr - 1) for a
  // Zs up to the largest range's, Zr the one reference (read through the calibration at
  // its nearest frequency).
  const Correction c = correction_at(*entry, r.frequency_hz);
  if (c.single_reference && !entry->references.empty()) {
    const std::size_t k = point_index(*entry, r.frequency_hz);
    // Its one reference unusable here (the other gain's stood in): nothing to bound it by.
    if (!entry->references.front().usable(k)) {
      error.magnitude_pct = error.phase_deg = std::numeric_limits<double>::infinity();
      return error;
    }
    const double hz = entry->frequency_hz[k];
    const std::complex<double> zr = corrected_impedance(
        wanted_term(entry->references.front().dft[k], radians_per_sample(hz, entry->mclk_hz),
                    r.dc.counts * dc_words_per_count),
        correction_of(entry->points[k]));
    if (std::isfinite(std::abs(zr)) && std::abs(zr) > 0.0)
      budget.add(largest_series_resistance_ohm * (1.0 / zr - 1.0 / z) / 2.0);
  }

  error.magnitude_pct = 100.0 * std::sqrt(budget.magnitude);
  error.phase_deg = degrees_per_radian * std::sqrt(budget.phase);
  return error;
}

}  // namespace quelnor::instrument
