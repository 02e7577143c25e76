// The shared-series solve of a calibration set.
#include "instrument/calibration_solve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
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
  double sigma = 0.0;   // relative noise of the row's reading (complex, rms)
  double spread = 0.0;  // how far it may be off, the DC level's uncertainty included
  const std::string* reference = nullptr;
};

// Two references of different values among the rows: gain and series resistance separate.
bool separates(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    if (*r.reference != *rows.front().reference) return true;
  }
  return false;
}

// A row as the least squares weighs it: scaled by s = 1 / (|Z| spread), so relative errors
// count alike for a 10 kOhm and a 1 MOhm reference and each row counts by how far it may be
// off; c1 = w s is its coefficient of M, v its noise variance in those units.
struct Weighted {
  double s = 0.0;
  std::complex<double> c1;
  double v = 0.0;
};

Weighted weighted(const Row& row) {
  const double spread = std::max(row.spread, 1e-9);
  const double s = 1.0 / (std::abs(row.z) * spread);
  return {s, row.w * s, (row.sigma / spread) * (row.sigma / spread)};
}

struct Model {
  std::complex<double> m;
  std::complex<double> series;
  CalibrationNoise noise;
  // E|dZs|^2 with every row as far off as its spread allows: how much this frequency's
  // series resistance counts in the line through all of them.
  double series_spread = 0.0;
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
  // Normal equations of the rows (w s, -s) x (M, Zs) = Z s with s = 1 / (|Z| spread): relative
  // errors, each row by how far it may be off (a weak reference at few cycles, moved by the
  // DC level's uncertainty, counts less); and the same sums weighted by each row's noise in
  // those units, for the covariance (N^-1 Q N^-1).
  double a11 = 0.0, a22 = 0.0, q11 = 0.0, q22 = 0.0;
  std::complex<double> a12, r1, r2, q12;
  for (const Row& row : rows) {
    const auto [s, c1, v] = weighted(row);
    const std::complex<double> c2 = -s;
    const std::complex<double> b = row.z * s;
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
  model.series_spread = i22.real();
  return model;
}

// The gain with the series resistance given (from the line through every frequency, with
// its variance): the rows' least squares for M alone, M's noise from the rows and from Zs.
Model with_series(const std::vector<Row>& rows, std::complex<double> series, double variance) {
  double a11 = 0.0, q11 = 0.0;
  std::complex<double> r1, along;
  for (const Row& row : rows) {
    const auto [s, c1, v] = weighted(row);
    a11 += std::norm(c1);
    q11 += v * std::norm(c1);
    r1 += std::conj(c1) * (row.z + series) * s;
    along += std::conj(c1) * s;
  }
  Model model;
  model.m = r1 / a11;
  model.series = series;
  // dM = alpha dZs + the rows' own part.
  const std::complex<double> alpha = along / a11;
  model.noise.mm = q11 / (a11 * a11) + std::norm(alpha) * variance;
  model.noise.ss = variance;
  model.noise.ms = alpha * variance;
  return model;
}

// The series resistance belongs to the range's output stage and changes slowly with
// frequency; solved at each frequency alone it carries the noise of the weakest reference
// there (0.3 % on a 1 MOhm reading moves it by hundreds of ohms, and a 47 kOhm reading by
// as many tenths of a percent). So it is fitted over the frequencies as Zs(f) = s0 + s1 f,
// each frequency weighted by how far it may be off, and the gains re-solved with it. The
// line's variance at each frequency is the noise its estimates carry into it, scaled up by
// the scatter about the line where that exceeds what their spreads allow (a series that is
// not a line, or noise larger than modelled, shows there and in the fit residual).
std::vector<Model> series_on_a_line(const std::vector<std::vector<Row>>& rows_at,
                                    const std::vector<Model>& alone,
                                    const std::vector<double>& hz) {
  const std::size_t count = hz.size();
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  std::complex<double> t0, t1;
  std::vector<double> weight(count), f(count);
  for (std::size_t k = 0; k < count; ++k) {
    f[k] = hz[k] / 1e5;  // scaled: the sums stay well conditioned
    weight[k] = 1.0 / std::max(alone[k].series_spread, 1e-12);  // 0 where not solved for
    s0 += weight[k];
    s1 += weight[k] * f[k];
    s2 += weight[k] * f[k] * f[k];
    t0 += weight[k] * alone[k].series;
    t1 += weight[k] * f[k] * alone[k].series;
  }
  const double det = s0 * s2 - s1 * s1;
  const bool sloped = det > 1e-12 * s0 * s2;
  const std::complex<double> a0 = sloped ? (s2 * t0 - s1 * t1) / det : t0 / s0;
  const std::complex<double> a1 = sloped ? (s0 * t1 - s1 * t0) / det : 0.0;
  double chi2 = 0.0;
  double used = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    if (weight[k] == 0.0) continue;
    chi2 += weight[k] * std::norm(alone[k].series - (a0 + a1 * f[k]));
    used += 1.0;
  }
  const double parameters = sloped ? 2.0 : 1.0;
  const double scale = used > parameters ? std::max(1.0, chi2 / (used - parameters)) : 1.0;
  // The line's value at f_j is sum_k h_k y_k with h_k = w_k (A_k + f_j B_k) / det; its noise
  // variance sum_k h_k^2 var(y_k) is a quadratic in f_j.
  double v0 = 0.0, v1 = 0.0, v2 = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double a = sloped ? (s2 - s1 * f[k]) / det : 1.0 / s0;
    const double b = sloped ? (s0 * f[k] - s1) / det : 0.0;
    if (weight[k] == 0.0) continue;
    const double n = weight[k] * weight[k] * alone[k].noise.ss;
    v0 += n * a * a;
    v1 += 2.0 * n * a * b;
    v2 += n * b * b;
  }
  std::vector<Model> models;
  for (std::size_t j = 0; j < count; ++j) {
    const double variance = (v0 + f[j] * v1 + f[j] * f[j] * v2) * scale;
    models.push_back(with_series(rows_at[j], a0 + a1 * f[j], std::max(0.0, variance)));
  }
  return models;
}

// Every frequency's model: alone, then, with the series resistance determined and enough
// frequencies for a line to say something, the series on a line through them all.
// A frequency where one reference alone is usable gets its series resistance from the line
// too. Raises std::invalid_argument where no reference is usable at all.
std::vector<Model> fit_models(const std::vector<std::vector<Row>>& rows_at,
                              const std::vector<double>& hz, bool series_determined,
                              const std::string& name) {
  std::vector<Model> alone;
  bool everywhere = true;
  for (std::size_t k = 0; k < rows_at.size(); ++k) {
    if (rows_at[k].empty()) {
      throw std::invalid_argument(name + ": no reference is usable at " + short_number(hz[k]) +
                                  " Hz");
    }
    const bool here = series_determined && separates(rows_at[k]);
    everywhere = everywhere && here;
    alone.push_back(fit_model(rows_at[k], here, name));
    // Out of the line where the series resistance was not solved for.
    if (!here) alone.back().series_spread = std::numeric_limits<double>::infinity();
  }
  if (!series_determined || (everywhere && hz.size() < 3)) return alone;
  return series_on_a_line(rows_at, alone, hz);
}

double rms_residual(const std::vector<Row>& rows, const Model& model) {
  if (rows.size() < 2) return 0.0;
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
  // The same with the DC level's uncertainty at the reference's temperature added: how far
  // the result may be off, for weighting the PGA ratio's fit.
  std::vector<std::vector<double>> spread;
  std::vector<std::vector<bool>> usable;  // [reference][frequency]
};

// dc_counts: the level solved with; set: where its uncertainty at each reference's
// temperature comes from.
EntryData entry_data(CalibrationEntry& e, double dc_counts, const CalibrationSet& set) {
  const std::string name = entry_name(e);
  if (e.references.empty()) throw std::invalid_argument(name + ": no reference measured");
  EntryData d;
  d.entry = &e;
  std::vector<double> dc_uncertainty;
  for (const ReferenceSweep& ref : e.references)
    dc_uncertainty.push_back(dc_estimate(&set, e.pga, ref.temperature_c).uncertainty_counts);
  for (const ReferenceSweep& ref : e.references) {
    if (ref.dft.size() != e.frequency_hz.size()) {
      throw std::invalid_argument(name + ": reference " + ref.reference + " has " +
                                  std::to_string(ref.dft.size()) + " results for " +
                                  std::to_string(e.frequency_hz.size()) + " frequencies");
    }
    std::vector<std::complex<double>> z = circuit_impedances(ref.reference, e.frequency_hz);
    std::vector<std::complex<double>> w;
    std::vector<double> sigma, spread;
    std::vector<bool> usable;
    for (std::size_t k = 0; k < z.size(); ++k) {
      usable.push_back(ref.usable(k));
      const std::complex<double> wanted =
          wanted_term(ref.dft[k], radians_per_sample(e.frequency_hz[k], e.mclk_hz),
                      dc_counts * dc_words_per_count);
      if (usable.back() &&
          (wanted == 0.0 || !std::isfinite(std::abs(z[k])) || std::abs(z[k]) == 0.0)) {
        throw std::invalid_argument(name + ": reference " + ref.reference +
                                    " gives no usable signal at " +
                                    short_number(e.frequency_hz[k]) + " Hz");
      }
      w.push_back(1.0 / std::conj(wanted));
      // Per component noise over the magnitude (the complex rms is sqrt(2) of it), and the
      // DC level's uncertainty at the reference's temperature through its leakage: at few
      // cycles a weak reference moves by percents per count.
      const double omega = radians_per_sample(e.frequency_hz[k], e.mclk_hz);
      const double noise = std::numbers::sqrt2 * modelled_noise_words(std::abs(wanted)) *
                           image_noise_gain(omega) /
                           std::sqrt(static_cast<double>(std::max(1, ref.average)));
      const double leakage = dc_uncertainty[&ref - e.references.data()] * dc_words_per_count *
                             std::abs(dft_kernel(radians_per_sample(e.frequency_hz[k], e.mclk_hz)));
      sigma.push_back(noise / std::abs(wanted));
      spread.push_back(std::hypot(noise, leakage) / std::abs(wanted));
    }
    d.z.push_back(std::move(z));
    d.w.push_back(std::move(w));
    d.sigma.push_back(std::move(sigma));
    d.spread.push_back(std::move(spread));
    d.usable.push_back(std::move(usable));
  }
  return d;
}

void add_rows(std::vector<Row>& rows, const EntryData& d, std::size_t k,
              std::complex<double> factor, double factor_sigma = 0.0) {
  for (std::size_t r = 0; r < d.z.size(); ++r) {
    if (!d.usable[r][k]) continue;
    rows.push_back({d.z[r][k], factor * d.w[r][k], std::hypot(d.sigma[r][k], factor_sigma),
                    std::hypot(d.spread[r][k], factor_sigma), &d.entry->references[r].reference});
  }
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
  for (EntryData* d : present) {
    CalibrationEntry& e = *d->entry;
    e.points.assign(e.frequency_hz.size(), {});
    e.fit_residual.assign(e.frequency_hz.size(), 0.0);
    e.noise.assign(e.frequency_hz.size(), {});
  }
  const std::vector<double>& hz = present.front()->entry->frequency_hz;
  // The series resistance is determined where two references of different values are
  // usable at one frequency at least; the line carries it to the others.
  const auto determined = [](const std::vector<std::vector<Row>>& rows_at) {
    return std::any_of(rows_at.begin(), rows_at.end(), [](const std::vector<Row>& rows) {
      return !rows.empty() && separates(rows);
    });
  };
  if (joint) {
    // Solved for the x1 gain; the x5 rows' w scaled by g = M(x5) / M(x1).
    std::vector<std::vector<Row>> rows_at(hz.size());
    for (std::size_t k = 0; k < hz.size(); ++k) {
      add_rows(rows_at[k], *x1, k, 1.0);
      add_rows(rows_at[k], *x5, k, ratio->g[k], ratio->sigma[k]);
    }
    x1->entry->series_determined = x5->entry->series_determined = determined(rows_at);
    const std::vector<Model> models =
        fit_models(rows_at, hz, x1->entry->series_determined, entry_name(*x1->entry));
    for (std::size_t k = 0; k < hz.size(); ++k) {
      const Model& m1 = models[k];
      const std::complex<double> g = ratio->g[k];
      const double residual = rms_residual(rows_at[k], m1);
      x1->entry->points[k] = point_of(hz[k], m1);
      x5->entry->points[k] = point_of(hz[k], Model{g * m1.m, m1.series, {}});
      x1->entry->fit_residual[k] = residual;
      x5->entry->fit_residual[k] = residual;
      x1->entry->noise[k] = m1.noise;
      x5->entry->noise[k] = scaled(m1.noise, g);
    }
    return;
  }
  for (EntryData* d : present) {
    std::vector<std::vector<Row>> rows_at(hz.size());
    for (std::size_t k = 0; k < hz.size(); ++k) add_rows(rows_at[k], *d, k, 1.0);
    d->entry->series_determined = determined(rows_at);
    const std::vector<Model> models =
        fit_models(rows_at, hz, d->entry->series_determined, entry_name(*d->entry));
    for (std::size_t k = 0; k < hz.size(); ++k) {
      d->entry->points[k] = point_of(hz[k], models[k]);
      d->entry->fit_residual[k] = rms_residual(rows_at[k], models[k]);
      d->entry->noise[k] = models[k].noise;
    }
  }
}

// The PGA ratio g = M(x5) / M(x1): for a reference seen at both gains of a range,
// M(x1) w(x1) = Z + Zs = M(x5) w(x5), so g = w(x1) / w(x5) whatever Zs is. The PGA's two
// gains differ by a constant and, far below its poles, a term growing with frequency, so
// g = g0 + g1 f is fitted over every pair and frequency, each weighted by its variance: the
// well-measured points (strong signals, many cycles) then fix g also where a pair alone
// would be noisy or moved by the DC level. Empty when no reference was seen at both gains.
PgaRatio pga_ratio(const std::vector<EntryData>& group) {
  // Weighted least squares of r = g0 + g1 f: the 2 x 2 normal equations (real weights).
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  std::complex<double> t0, t1;
  const std::vector<double>* hz = nullptr;
  for (const EntryData& a : group) {
    if (a.entry->pga != 1) continue;
    for (const EntryData& b : group) {
      if (b.entry->pga != 5 || b.entry->range != a.entry->range) continue;
      for (std::size_t i = 0; i < a.entry->references.size(); ++i) {
        for (std::size_t j = 0; j < b.entry->references.size(); ++j) {
          if (a.entry->references[i].reference != b.entry->references[j].reference) continue;
          hz = &a.entry->frequency_hz;
          for (std::size_t k = 0; k < hz->size(); ++k) {
            if (!a.usable[i][k] || !b.usable[j][k]) continue;
            const double f = (*hz)[k] / 1e5;  // scaled: the sums stay well conditioned
            const double variance =
                a.spread[i][k] * a.spread[i][k] + b.spread[j][k] * b.spread[j][k];
            const double weight = 1.0 / std::max(variance, 1e-16);
            const std::complex<double> r = a.w[i][k] / b.w[j][k];
            s0 += weight;
            s1 += weight * f;
            s2 += weight * f * f;
            t0 += weight * r;
            t1 += weight * f * r;
          }
        }
      }
    }
  }
  PgaRatio ratio;
  if (hz == nullptr) return ratio;
  const double det = s0 * s2 - s1 * s1;
  // One frequency (or all alike): a constant ratio.
  const bool sloped = det > 1e-12 * s0 * s2;
  const std::complex<double> g0 = sloped ? (s2 * t0 - s1 * t1) / det : t0 / s0;
  const std::complex<double> g1 = sloped ? (s0 * t1 - s1 * t0) / det : 0.0;
  for (const double f_hz : *hz) {
    const double f = f_hz / 1e5;
    ratio.g.push_back(g0 + g1 * f);
    // The fit's standard error at f, relative (g is about 5).
    const double variance = sloped ? (s2 - 2.0 * s1 * f + s0 * f * f) / det : 1.0 / s0;
    ratio.sigma.push_back(std::sqrt(std::max(0.0, variance)) / std::abs(g0));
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
      group.push_back(entry_data(e, dc_of(e.pga), set));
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

CalibrationSet solved_again(const CalibrationSet& set) {
  CalibrationSet solved = set;
  try {
    solve_calibration(solved);
  } catch (const std::invalid_argument&) {
    return set;
  }
  if (solved.dc_levels.size() < set.dc_levels.size()) return set;
  return solved;
}

}  // namespace quelnor::instrument
