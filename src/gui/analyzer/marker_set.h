// The analyzer's markers: up to eight, each a 1-based label at a frequency, one of them
// selected; read on a trace by interpolation, placed by searches. No toolkit.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/marker_search.h"
#include "analysis/spectrum.h"

namespace quelnor::gui::analyzer {

struct MarkerRow {
  int marker = 0;  // 1-based label
  double frequency_hz = 0.0;
  std::optional<std::complex<double>> impedance_ohm;  // empty outside the trace
  // The estimated error there: the larger of the two neighbouring points' (NaN where
  // neither has one, or outside the trace).
  double u_magnitude_pct = std::numeric_limits<double>::quiet_NaN();
  double u_phase_deg = std::numeric_limits<double>::quiet_NaN();
  // The flags of the point it sits on, or of both neighbours it is read between
  // (analysis::point_flag bits); 0 outside the trace.
  std::uint32_t flags = 0;
};

class MarkerSet {
 public:
  static constexpr int max_markers = 8;

  // The new marker's label, or 0 for a frequency that is not positive and finite; with
  // eight markers the selected one moves there instead.
  int add(double frequency_hz);
  // Moves a marker (and selects it), kept within the trace's span when there is one.
  void move(int marker, double frequency_hz, const analysis::Spectrum* trace);
  void remove(int marker);
  void clear();
  void select(int marker) { active_ = marker; }
  int active() const { return active_; }
  bool empty() const { return markers_.empty(); }

  // Each marker read on the trace (no values without one).
  std::vector<MarkerRow> rows(const analysis::Spectrum* trace) const;
  std::vector<double> frequencies() const;
  // Moves the selected marker (or places one) at what the search finds on the trace;
  // false when it finds nothing. Flagged points are passed over (a clipped reading is no
  // minimum of |Z|) unless `include_flagged`.
  bool search(analysis::MarkerSearch kind, const analysis::Spectrum* trace,
              bool include_flagged = false);

 private:
  struct Marker {
    int label;
    double frequency_hz;
  };
  std::vector<Marker> markers_;
  int active_ = 0;
};

}  // namespace quelnor::gui::analyzer
