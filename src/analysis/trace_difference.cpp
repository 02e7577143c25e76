// Trace against reference.
#include "analysis/trace_difference.h"

#include <cmath>
#include <numbers>

#include "analysis/trace_interpolation.h"

namespace quelnor::analysis {

// Data points outside the reference's span get no row, because interpolate_impedance gives nullopt
// there instead of extrapolating. This also keeps `above` below a valid index into reference.
std::vector<DifferencePoint> trace_difference(const std::vector<SpectrumPoint>& data,
                                              const std::vector<SpectrumPoint>& reference) {
  std::vector<DifferencePoint> rows;
  rows.reserve(data.size());
  for (const SpectrumPoint& p : data) {
    const auto z_ref = interpolate_impedance(reference, p.frequency_hz);
    if (!z_ref) continue;
    DifferencePoint row;
    row.frequency_hz = p.frequency_hz;
    // At an exact reference frequency, only that point's flags are added. Between two points both
    // neighbours' flags are ORed in: data at 1.5 kHz against reference points at 1 and 2 kHz takes
    // both.
    const std::size_t above = first_point_at_or_above(reference, p.frequency_hz);
    row.flags = p.flags | reference[above].flags;
    if (above > 0 && reference[above].frequency_hz != p.frequency_hz)
      row.flags |= reference[above - 1].flags;
    const double ref_magnitude = std::abs(*z_ref);
    row.magnitude_change_percent =
        100.0 * (std::abs(p.impedance_ohm) - ref_magnitude) / ref_magnitude;
    // The step is wrapped into -180..180 degrees: data at 170° against a reference at -170° gives
    // 340°, which wraps to -20°.
    double step = std::arg(p.impedance_ohm) - std::arg(*z_ref);
    if (step > std::numbers::pi) step -= 2.0 * std::numbers::pi;
    if (step < -std::numbers::pi) step += 2.0 * std::numbers::pi;
    row.phase_change_deg = step * 180.0 / std::numbers::pi;
    row.difference_ohm = p.impedance_ohm - *z_ref;
    row.ratio = p.impedance_ohm / *z_ref;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quelnor::analysis
