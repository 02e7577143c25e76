// The shared-series solve of a calibration set.
#include "instrument/calibration_solve.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

#include "instrument/dc_level.h"
#include "instrument/dft_kernel.h"
#include "instrument/range_choice.h"
#include "instrument/reference_impedance.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;

std::string entry_name(const CalibrationEntry& e) {
  return combination_name({e.range, e.pga});
}

// One reference at one frequency: Z = M f w - Zs, f = 1 for the solved gain, g for the other.
struct Row {
  std::complex<double> z;
  std::complex<double> w;
  double sigma = 0.0;  // relative noise of the row's reading (complex, rms)
};

struct Model {
  std::complex<double> m;
  std::complex<double> series;
  CalibrationNoise noise;
};

// Least squares of Z_i = M w_i - Zs with rows weighted by 1 / |Z_i|, so relative errors
// count alike for a 10 kOhm and a 1 MOhm reference; with one distinct value Zs is 0.
Model fit_model(const std::vector<Row>& rows, bool series_determined, const std::string& name) {
  Model model;
  const double n = static_cast<double>(rows.size());
  if (!series_determined) {
    double variance = 0.0;
    for (const Row& r : rows) {
      model.m += r.z / r.w;
      variance += r.sigma * r.sigma;
    }
    model.m /= n;
    model.noise.mm = std::norm(model.m) * variance / (n * n);
    return model;
  }
  // Normal equations of the rows (w s, -s) x (M, Zs) = Z s, s = 1 / |Z|; and the same sums
  // weighted by each row's noise, for the covariance (N^-1 Q N^-1).
  double a11 = 0.0, a22 = 0.0, q11 = 0.0, q22 = 0.0;
  std::complex<double> a12, r1, r2, q12;
  for (const Row& row : rows) {
    const double s = 1.0 / std::abs(row.z);
    const std::complex<double> c1 = row.w * s;
    const std::complex<double> c2 = -s;
    const std::complex<double> b = row.z * s;
    const double v = row.sigma * row.sigma;
    a11 += std::norm(c1);
    a22 += std::norm(c2);
    a12 += std::conj(c1) * c2;
    q11 += v * std::norm(c1);
    q22 += v * std::norm(c2);
    q12 += v * std::conj(c1) * c2;
    r1 += std::conj(c1) * b;
    r2 += std::conj(c2) * b;
  }
  const double det = a11 * a22 - std::norm(a12);
  if (!(det > 1e-9 * a11 * a22)) {
    throw std::invalid_argument(name +
                                ": the references are too alike to separate the gain from the "
                                "series resistance; use two clearly different values");
  }
  model.m = (a22 * r1 - a12 * r2) / det;
  model.series = (a11 * r2 - std::conj(a12) * r1) / det;
  // N^-1 = [a22, -a12; -conj(a12), a11] / det, Hermitian; the covariance N^-1 Q N^-1.
  const std::complex<double> i11 = a22 / det, i22 = a11 / det, i12 = -a12 / det;
  const std::complex<double> i21 = std::conj(i12);
  const std::complex<double> q21 = std::conj(q12);
  const auto element = [&](std::complex<double> x1, std::complex<double> x2,
                           std::complex<double> y1, std::complex<double> y2) {
    // (row x of N^-1) Q (column y of N^-1)
    return x1 * (q11 * y1 + q12 * y2) + x2 * (q21 * y1 + q22 * y2);
  };
  model.noise.mm = element(i11, i12, i11, i21).real();
  model.noise.ss = element(i21, i22, i12, i22).real();
  model.noise.ms = element(i11, i12, i12, i22);
  return model;
}

double rms_residual(const std::vector<Row>& rows, const Model& model) {
  if (rows.size() <= 2) return 0.0;
  double sum = 0.0;
  for (const Row& r : rows) sum += std::norm((model.m * r.w - model.series - r.z) / r.z);
  return std::sqrt(sum / static_cast<double>(rows.size()));
}

CalibrationPoint point_of(double frequency_hz, const Model& model) {
  CalibrationPoint p;
  p.frequency_hz = frequency_hz;
  p.gain_factor = 1.0 / std::abs(model.m);
  p.system_phase_deg = -std::arg(model.m) * degrees_per_radian;
  p.series_real_ohm = model.series.real();
  p.series_imag_ohm = model.series.imag();
  return p;
}

// An entry's references: impedances per frequency and w per frequency.
struct EntryData {
  CalibrationEntry* entry = nullptr;
  std::vector<std::vector<std::complex<double>>> z;  // [reference][frequency]
  std::vector<std::vector<std::complex<double>>> w;
  std::vector<std::vector<double>> sigma;  // relative noise of each averaged result
  std::set<std::string> names;
};

EntryData entry_data(CalibrationEntry& e, double dc_counts) {
  const std::string name = entry_name(e);
  if (e.references.empty()) throw std::invalid_argument(name + ": no reference measured");
  EntryData d;
  d.entry = &e;
  for (const ReferenceSweep& ref : e.references) {
    if (ref.dft.size() != e.frequency_hz.size()) {
      throw std::invalid_argument(name + ": reference " + ref.reference + " has " +
                                  std::to_string(ref.dft.size()) + " results for " +
                                  std::to_string(e.frequency_hz.size()) + " frequencies");
    }
    std::vector<std::complex<double>> z = circuit_impedances(ref.reference, e.frequency_hz);
    std::vector<std::complex<double>> w;
    std::vector<double> sigma;
    for (std::size_t k = 0; k < z.size(); ++k) {
      const std::complex<double> wanted =
          wanted_term(ref.dft[k], radians_per_sample(e.frequency_hz[k], e.mclk_hz),
                      dc_counts * dc_words_per_count);
      if (wanted == 0.0 || !std::isfinite(std::abs(z[k])) || std::abs(z[k]) == 0.0) {
        throw std::invalid_argument(name + ": reference " + ref.reference +
                                    " gives no usable signal at " +
                                    short_number(e.frequency_hz[k]) + " Hz");
      }
      w.push_back(1.0 / std::conj(wanted));
      // Per component noise over the magnitude: the complex rms is sqrt(2) of it.
      sigma.push_back(std::numbers::sqrt2 * modelled_noise_words(std::abs(wanted)) /
                      std::abs(wanted) / std::sqrt(static_cast<double>(std::max(1, ref.average))));
    }
    d.z.push_back(std::move(z));
    d.w.push_back(std::move(w));
    d.sigma.push_back(std::move(sigma));
    d.names.insert(ref.reference);
  }
  return d;
}

void add_rows(std::vector<Row>& rows, const EntryData& d, std::size_t k,
              std::complex<double> factor, double factor_sigma = 0.0) {
  for (std::size_t r = 0; r < d.z.size(); ++r)
    rows.push_back({d.z[r][k], factor * d.w[r][k], std::hypot(d.sigma[r][k], factor_sigma)});
}

// The entry's own noise from the noise of the gain solved for: M(x5) = g M(x1).
CalibrationNoise scaled(const CalibrationNoise& n, std::complex<double> g) {
  return {std::norm(g) * n.mm, n.ss, g * n.ms};
}

struct PgaRatio {
  std::vector<std::complex<double>> g;  // per frequency; empty without a pair
  std::vector<double> sigma;            // its relative noise
};

// One range on one clock: its x1 and x5 entries (either may be missing), solved together
// when the PGA ratio is known, else each on its own.
void solve_range(EntryData* x1, EntryData* x5, const PgaRatio* ratio) {
  const bool joint = x1 != nullptr && x5 != nullptr && ratio != nullptr;
  std::vector<EntryData*> present;
  for (EntryData* d : {x1, x5})
    if (d != nullptr) present.push_back(d);
  std::set<std::string> all_names;
  for (const EntryData* d : present) all_names.insert(d->names.begin(), d->names.end());
  for (EntryData* d : present) {
    CalibrationEntry& e = *d->entry;
    e.series_determined = (joint ? all_names.size() : d->names.size()) >= 2;
    e.points.assign(e.frequency_hz.size(), {});
    e.fit_residual.assign(e.frequency_hz.size(), 0.0);
    e.noise.assign(e.frequency_hz.size(), {});
  }
  const std::size_t frequencies = present.front()->entry->frequency_hz.size();
  for (std::size_t k = 0; k < frequencies; ++k) {
    if (joint) {
      // Solved for the x1 gain; the x5 rows' w scaled by g = M(x5) / M(x1).
      const std::complex<double> g = ratio->g[k];
      std::vector<Row> rows;
      add_rows(rows, *x1, k, 1.0);
      add_rows(rows, *x5, k, g, ratio->sigma[k]);
      const Model m1 = fit_model(rows, x1->entry->series_determined, entry_name(*x1->entry));
      const double residual = rms_residual(rows, m1);
      const double hz = x1->entry->frequency_hz[k];
      x1->entry->points[k] = point_of(hz, m1);
      x5->entry->points[k] = point_of(hz, {g * m1.m, m1.series});
      x1->entry->fit_residual[k] = residual;
      x5->entry->fit_residual[k] = residual;
      x1->entry->noise[k] = m1.noise;
      x5->entry->noise[k] = scaled(m1.noise, g);
      continue;
    }
    for (EntryData* d : present) {
      std::vector<Row> rows;
      add_rows(rows, *d, k, 1.0);
      const Model m = fit_model(rows, d->entry->series_determined, entry_name(*d->entry));
      d->entry->points[k] = point_of(d->entry->frequency_hz[k], m);
      d->entry->fit_residual[k] = rms_residual(rows, m);
      d->entry->noise[k] = m.noise;
    }
  }
}

// The PGA ratio g = M(x5) / M(x1) per frequency: for a reference seen at both gains of a
// range, M(x1) w(x1) = Z + Zs = M(x5) w(x5), so g = w(x1) / w(x5) whatever Zs is. Averaged
// over every such pair, its noise with it; empty when there is none.
PgaRatio pga_ratio(const std::vector<EntryData>& group) {
  PgaRatio ratio;
  std::vector<double> variance;
  int pairs = 0;
  for (const EntryData& a : group) {
    if (a.entry->pga != 1) continue;
    for (const EntryData& b : group) {
      if (b.entry->pga != 5 || b.entry->range != a.entry->range) continue;
      for (std::size_t i = 0; i < a.entry->references.size(); ++i) {
        for (std::size_t j = 0; j < b.entry->references.size(); ++j) {
          if (a.entry->references[i].reference != b.entry->references[j].reference) continue;
          if (ratio.g.empty()) {
            ratio.g.assign(a.w[i].size(), 0.0);
            variance.assign(a.w[i].size(), 0.0);
          }
          for (std::size_t k = 0; k < ratio.g.size(); ++k) {
            ratio.g[k] += a.w[i][k] / b.w[j][k];
            variance[k] += a.sigma[i][k] * a.sigma[i][k] + b.sigma[j][k] * b.sigma[j][k];
          }
          ++pairs;
        }
      }
    }
  }
  for (std::size_t k = 0; k < ratio.g.size(); ++k) {
    ratio.g[k] /= static_cast<double>(pairs);
    ratio.sigma.push_back(std::sqrt(variance[k]) / pairs);
  }
  return ratio;
}

}  // namespace

void solve_calibration(CalibrationSet& set, double dc_shift_counts) {
  set.dc_levels = fit_dc_levels(set.open_sweeps);
  const auto dc_of = [&](int pga) {
    const DcLevel* level = set.dc_level(pga);
    return (level != nullptr ? level->counts : 0.0) + dc_shift_counts;
  };
  // Entries on one clock at one MCLK over the same frequencies are solved together; any
  // other entry (a file edited by hand) on its own.
  std::vector<bool> done(set.entries.size(), false);
  for (std::size_t i = 0; i < set.entries.size(); ++i) {
    if (done[i]) continue;
    const CalibrationEntry& first = set.entries[i];
    std::vector<EntryData> group;
    for (std::size_t j = i; j < set.entries.size(); ++j) {
      CalibrationEntry& e = set.entries[j];
      if (done[j] || e.clock != first.clock || !same_value(e.mclk_hz, first.mclk_hz) ||
          e.frequency_hz != first.frequency_hz)
        continue;
      done[j] = true;
      group.push_back(entry_data(e, dc_of(e.pga)));
    }
    const PgaRatio ratio = pga_ratio(group);
    for (int range = 1; range <= 4; ++range) {
      EntryData* x1 = nullptr;
      EntryData* x5 = nullptr;
      for (EntryData& d : group) {
        if (d.entry->range != range) continue;
        (d.entry->pga == 1 ? x1 : x5) = &d;
      }
      if (x1 == nullptr && x5 == nullptr) continue;
      solve_range(x1, x5, ratio.g.empty() ? nullptr : &ratio);
    }
  }
}

}  // namespace quelnor::instrument
