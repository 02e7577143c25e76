// Marker labels, moves and readouts.
#include "gui/analyzer/marker_set.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "analysis/trace_interpolation.h"

namespace quelnor::gui::analyzer {

// The test !(frequency_hz > 0) turns away zero, negatives and NaN, because every comparison with
// NaN is false; isfinite then turns away infinity. When the set is full, the selected marker moves
// to the new frequency and its label is returned. No trace is passed, so that frequency is not
// clamped.
int MarkerSet::add(double frequency_hz) {
  if (!(frequency_hz > 0) || !std::isfinite(frequency_hz)) return 0;
  if (static_cast<int>(markers_.size()) >= max_markers) {
    move(active_, frequency_hz, nullptr);
    return active_;
  }
  // The lowest free label is taken. With labels 1, 2 and 4 in use, the new marker gets 3.
  int label = 1;
  while (std::any_of(markers_.begin(), markers_.end(),
                     [label](const Marker& m) { return m.label == label; }))
    ++label;
  markers_.push_back({label, frequency_hz});
  // Sorting by label keeps rows() and frequencies() in label order, whatever order markers were
  // added or removed in.
  std::sort(markers_.begin(), markers_.end(),
            [](const Marker& a, const Marker& b) { return a.label < b.label; });
  active_ = label;
  return label;
}

void MarkerSet::move(int marker, double frequency_hz, const analysis::Spectrum* trace) {
  // A dragged marker stays on the trace it reads.
  if (trace != nullptr && !trace->points.empty()) {
    // std::clamp requires the first point's frequency to be no higher than the last. Without a
    // trace, as add() passes, the frequency is stored as given.
    frequency_hz = std::clamp(frequency_hz, trace->points.front().frequency_hz,
                              trace->points.back().frequency_hz);
  }
  // An unknown label matches nothing, so neither the frequency nor the selection changes.
  for (Marker& m : markers_) {
    if (m.label == marker) {
      m.frequency_hz = frequency_hz;
      active_ = marker;
    }
  }
}

void MarkerSet::remove(int marker) {
  std::erase_if(markers_, [marker](const Marker& m) { return m.label == marker; });
  // Removing the selected marker selects the highest remaining label, because markers_ is sorted.
  // Removing any other marker keeps the selection.
  if (active_ == marker) active_ = markers_.empty() ? 0 : markers_.back().label;
}

void MarkerSet::clear() {
  markers_.clear();
  active_ = 0;
}

std::vector<MarkerRow> MarkerSet::rows(const analysis::Spectrum* trace) const {
  std::vector<MarkerRow> rows;
  for (const Marker& m : markers_) {
    MarkerRow row{m.label, m.frequency_hz, std::nullopt};
    if (trace) row.impedance_ohm = analysis::interpolate_impedance(trace->points, m.frequency_hz);
    if (row.impedance_ohm) {
      // Between two points the error is taken as the larger of theirs; fmax skips NaN.
      const auto& points = trace->points;
      // above is the first point at or above the marker. An exact hit reads that one point twice;
      // otherwise below is its lower neighbour. With points at 100, 200 and 300 Hz, a marker at
      // 250 Hz gives above 2 and below 1.
      const std::size_t above = analysis::first_point_at_or_above(points, m.frequency_hz);
      const std::size_t below =
          above < points.size() && points[above].frequency_hz == m.frequency_hz ? above : above - 1;
      for (const std::size_t i : {below, above}) {
        // The fields start as NaN, and fmax returns the other argument when one is NaN. So the
        // first real value a neighbour has wins over the start, and the larger wins after that.
        row.u_magnitude_pct = std::fmax(row.u_magnitude_pct, points[i].u_magnitude_pct);
        row.u_phase_deg = std::fmax(row.u_phase_deg, points[i].u_phase_deg);
        row.flags |= points[i].flags;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<double> MarkerSet::frequencies() const {
  std::vector<double> out;
  for (const Marker& m : markers_) out.push_back(m.frequency_hz);
  return out;
}

bool MarkerSet::search(analysis::MarkerSearch kind, const analysis::Spectrum* trace,
                       bool include_flagged) {
  // Without a trace nothing is placed and false tells the caller so.
  if (!trace) return false;
  std::vector<analysis::SpectrumPoint> trusted;
  // trusted is filled only when flagged points are excluded. Otherwise the search reads the
  // trace's own points without a copy.
  if (!include_flagged) {
    std::copy_if(trace->points.begin(), trace->points.end(), std::back_inserter(trusted),
                 [](const analysis::SpectrumPoint& p) { return p.flags == 0; });
  }
  const auto f = analysis::search_frequency(include_flagged ? trace->points : trusted, kind);
  if (!f) return false;
  // A search places a new marker when there are none or none is selected. Otherwise the selected
  // marker moves there, clamped to the trace.
  if (markers_.empty() || active_ == 0) {
    add(*f);
  } else {
    move(active_, *f, trace);
  }
  return true;
}

}  // namespace quelnor::gui::analyzer
