// Solving a calibration entry from its references, and applying it at any frequency.
#include "instrument/calibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "instrument/calibration_solve.h"
#include "instrument/control_byte.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;

// Folds an angle into (-180, 180] by whole turns, however many it takes: 190 gives -170, -180
// gives 180, 540 gives 180.
double wrapped_deg(double deg) {
  while (deg > 180.0) deg -= 360.0;
  while (deg <= -180.0) deg += 360.0;
  return deg;
}

}  // namespace

// Linear scan in entry order; if two entries share range, gain and clock, the first wins. nullptr
// when none matches.
const CalibrationEntry* CalibrationSet::find(int range, int pga, ClockSource clock) const {
  for (const CalibrationEntry& e : entries) {
    if (e.range == range && e.pga == pga && e.clock == clock) return &e;
  }
  return nullptr;
}

CalibrationEntry* CalibrationSet::find(int range, int pga, ClockSource clock) {
  for (CalibrationEntry& e : entries) {
    if (e.range == range && e.pga == pga && e.clock == clock) return &e;
  }
  return nullptr;
}

// nullptr when no open circuit was solved at that gain, so callers must check before using the
// level.
const DcLevel* CalibrationSet::dc_level(int pga) const {
  for (const DcLevel& level : dc_levels) {
    if (level.pga == pga) return &level;
  }
  return nullptr;
}

// The pointers point into entries and stay valid only while that vector is not resized or
// reassigned.
std::vector<const CalibrationEntry*> CalibrationSet::on_clock(ClockSource clock) const {
  std::vector<const CalibrationEntry*> found;
  for (const CalibrationEntry& e : entries) {
    if (e.clock == clock) found.push_back(&e);
  }
  return found;
}

// Runs the whole-set solver on a one-entry copy, so no other gain's series resistance is shared;
// mclk_hz overrides the entry's own on the copy only. Only the derived fields are copied back;
// references and frequencies stay as they were.
void solve_entry(CalibrationEntry& entry, double mclk_hz, double dc_counts) {
  CalibrationSet alone;
  alone.entries.push_back(entry);
  alone.entries.front().mclk_hz = mclk_hz;
  solve_calibration(alone, dc_counts);
  entry.points = std::move(alone.entries.front().points);
  entry.series_determined = alone.entries.front().series_determined;
  entry.fit_residual = std::move(alone.entries.front().fit_residual);
  entry.noise = std::move(alone.entries.front().noise);
}

// M has magnitude 1 / gain_factor and angle -system_phase_deg in radians: gain_factor 2e-9 and
// phase 30 give |M| = 5e8 at -0.5236 rad.
Correction correction_of(const CalibrationPoint& p) {
  Correction c;
  c.scale = std::polar(1.0 / p.gain_factor, -p.system_phase_deg / degrees_per_radian);
  c.series_ohm = {p.series_real_ohm, p.series_imag_ohm};
  return c;
}

namespace {

// Needs points ascending by frequency, which lower_bound below relies on. A single point, or a
// frequency at or beyond either end, returns that end's model, flagged extrapolated unless the
// frequency equals it exactly.
Correction interpolated_correction(const CalibrationEntry& entry, double frequency_hz) {
  const std::vector<CalibrationPoint>& p = entry.points;
  if (p.empty()) throw std::invalid_argument("calibration entry without points");
  if (frequency_hz <= p.front().frequency_hz || p.size() == 1) {
    Correction c = correction_of(p.front());
    c.extrapolated = frequency_hz != p.front().frequency_hz;
    return c;
  }
  if (frequency_hz >= p.back().frequency_hz) {
    Correction c = correction_of(p.back());
    c.extrapolated = frequency_hz != p.back().frequency_hz;
    return c;
  }
  // Here the frequency lies strictly between the ends, so above is never the first point and above
  // - 1 is valid.
  const auto above =
      std::lower_bound(p.begin(), p.end(), frequency_hz,
                       [](const CalibrationPoint& q, double hz) { return q.frequency_hz < hz; });
  if (above->frequency_hz == frequency_hz) return correction_of(*above);
  const CalibrationPoint& lo = *(above - 1);
  const CalibrationPoint& hi = *above;
  // Linear in log frequency: the chain's roll-off and phase change smoothly per decade.
  const double t =
      std::log(frequency_hz / lo.frequency_hz) / std::log(hi.frequency_hz / lo.frequency_hz);
  CalibrationPoint mid;
  mid.frequency_hz = frequency_hz;
  mid.gain_factor = lo.gain_factor + t * (hi.gain_factor - lo.gain_factor);
  // The step is wrapped so 170 to -170 degrees counts as +20, not -340; halfway this gives 180.
  mid.system_phase_deg =
      lo.system_phase_deg + t * wrapped_deg(hi.system_phase_deg - lo.system_phase_deg);
  mid.series_real_ohm = lo.series_real_ohm + t * (hi.series_real_ohm - lo.series_real_ohm);
  mid.series_imag_ohm = lo.series_imag_ohm + t * (hi.series_imag_ohm - lo.series_imag_ohm);
  return correction_of(mid);
}

}  // namespace

// binary_search needs unusable sorted ascending, as the field's rule states.
bool ReferenceSweep::usable(std::size_t k) const {
  return !std::binary_search(unusable.begin(), unusable.end(), k);
}

Correction correction_at(const CalibrationEntry& entry, double frequency_hz) {
  Correction c = interpolated_correction(entry, frequency_hz);
  // Two references of its own always determine it; one only through the other gain's.
  c.single_reference = entry.references.size() < 2 && !entry.series_determined;
  return c;
}

Correction curved_correction_at(const CalibrationEntry& entry, double frequency_hz) {
  const std::vector<CalibrationPoint>& p = entry.points;
  if (p.size() < 3 || !(frequency_hz > p.front().frequency_hz) ||
      !(frequency_hz < p.back().frequency_hz))
    return correction_at(entry, frequency_hz);
  const auto above =
      std::lower_bound(p.begin(), p.end(), frequency_hz,
                       [](const CalibrationPoint& q, double hz) { return q.frequency_hz < hz; });
  if (above->frequency_hz == frequency_hz) return correction_at(entry, frequency_hz);
  // The window starts one point below the enclosing pair, so the frequency sits near the middle of
  // the three; at the low end it starts at index 0.
  std::size_t first = static_cast<std::size_t>(above - p.begin()) - 1;
  if (first > 0) --first;
  if (first + 2 >= p.size()) first = p.size() - 3;
  const CalibrationPoint* q[3] = {&p[first], &p[first + 1], &p[first + 2]};
  const double x = std::log(frequency_hz);
  double xs[3], weight[3];
  for (int i = 0; i < 3; ++i) xs[i] = std::log(q[i]->frequency_hz);
  // Lagrange weights in log frequency; they sum to 1, so a quantity that is constant across the
  // three points stays constant.
  for (int i = 0; i < 3; ++i) {
    weight[i] = 1.0;
    for (int j = 0; j < 3; ++j) {
      if (j != i) weight[i] *= (x - xs[j]) / (xs[i] - xs[j]);
    }
  }
  CalibrationPoint curved;
  curved.frequency_hz = frequency_hz;
  // The fields of curved start at zero and collect each point's weighted value.
  for (int i = 0; i < 3; ++i) {
    curved.gain_factor += weight[i] * q[i]->gain_factor;
    // Phases relative to the middle point's, so a wrap between them does not count.
    curved.system_phase_deg +=
        weight[i] * wrapped_deg(q[i]->system_phase_deg - q[1]->system_phase_deg);
    curved.series_real_ohm += weight[i] * q[i]->series_real_ohm;
    curved.series_imag_ohm += weight[i] * q[i]->series_imag_ohm;
  }
  // Adds back the middle point's phase that the relative phases above left out.
  curved.system_phase_deg += q[1]->system_phase_deg;
  Correction c = correction_of(curved);
  c.single_reference = entry.references.size() < 2 && !entry.series_determined;
  return c;
}

// With scale 1e6 and dft 1000 this gives 1000 Ohm minus Zs.
std::complex<double> corrected_impedance(std::complex<double> dft, const Correction& c) {
  if (dft == 0.0) {
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, 0.0};
  }
  return c.scale / std::conj(dft) - c.series_ohm;
}

// Carries no series offset and no phase, and is never flagged as extrapolated or single-reference.
Correction nominal_correction(int range, int pga, double feedback_resistance_ohm) {
  // |D| = peak excitation x Rfb x PGA / |Z| as a fraction of the ADC's 1.5 V peak, times the
  // full-scale magnitude.
  constexpr double adc_peak_v = 1.5;
  Correction c;
  c.scale = range_peak_v(range) * pga * feedback_resistance_ohm / adc_peak_v * full_scale_magnitude;
  return c;
}

}  // namespace quelnor::instrument
