// Panes and curves of each view.
#include "gui/analyzer/view_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "analysis/impedance_quantities.h"
#include "analysis/trace_difference.h"
#include "analysis/trace_interpolation.h"
#include "gui/analyzer/trace_colours.h"

namespace quelnor::gui::analyzer {
namespace {

// One trace as drawn. `spectrum` points into the TraceSet without owning it, so a Shown is valid
// only while that set is unchanged.
struct Shown {
  QString name;
  QColor color;
  Qt::PenStyle style;
  const analysis::Spectrum* spectrum;
  bool is_reference;
};

// Order: the live trace when it has points, then the previous run (grey, dashed) while a failed
// run keeps it in view, then the visible memories in set order. Model memories are dashed, and the
// reference's name gets " (ref)". A hidden memory is left out even when it is the reference.
std::vector<Shown> shown_traces(const TraceSet& traces) {
  std::vector<Shown> shown;
  if (!traces.live().points.empty())
    shown.push_back(
        {traces.live_name(), live_trace_colour(), Qt::SolidLine, &traces.live(), false});
  if (const analysis::Spectrum* previous = traces.previous_run())
    shown.push_back({"Previous run", previous_run_colour(), Qt::DashLine, previous, false});
  for (std::size_t i = 0; i < traces.memories().size(); ++i) {
    const Trace& t = traces.memories()[i];
    if (!t.visible) continue;
    shown.push_back({t.name + (traces.reference() == i ? " (ref)" : ""), t.color,
                     t.model.isEmpty() ? Qt::SolidLine : Qt::DashLine, &t.spectrum,
                     traces.reference() == i});
  }
  return shown;
}

// One plotted quantity of a point; plain functions, so a 100,000-point curve is built
// without computing every derived quantity of every point.
using Quantity = double (*)(double frequency_hz, std::complex<double> z);

// A point's error bar in a pane's quantity, lower and upper end; NaN where not estimated.
using Bar = std::pair<double, double> (*)(const analysis::SpectrumPoint& p);

PlotCurve curve_of(const Shown& s, const Quantity& x, const Quantity& y, bool keep_frequency,
                   Bar bar = nullptr) {
  // Frequencies are kept only when asked, as in Nyquist, where x is not the frequency. Flags are
  // copied only when some point has any, so a clean trace carries an empty flags vector.
  PlotCurve c;
  c.name = s.name;
  c.color = s.color;
  c.style = s.style;
  const auto& points = s.spectrum->points;
  c.x.reserve(points.size());
  c.y.reserve(points.size());
  for (const analysis::SpectrumPoint& p : points) {
    c.x.push_back(x(p.frequency_hz, p.impedance_ohm));
    c.y.push_back(y(p.frequency_hz, p.impedance_ohm));
    if (keep_frequency) c.frequency_hz.push_back(p.frequency_hz);
  }
  // A point's own flags, as the Fit tab judges rows: a cut-short run's readings are each as
  // good as their own flags say.
  const auto flagged = [](const analysis::SpectrumPoint& p) { return p.flags != 0; };
  if (std::any_of(points.begin(), points.end(), flagged)) {
    c.flags.reserve(points.size());
    for (const analysis::SpectrumPoint& p : points) c.flags.push_back(p.flags);
  }
  if (bar == nullptr) return c;
  bool any = false;
  for (const analysis::SpectrumPoint& p : points) {
    const auto [low, high] = bar(p);
    c.y_low.push_back(low);
    c.y_high.push_back(high);
    // Only the upper end is tested, because a NaN uncertainty makes both ends NaN.
    any = any || std::isfinite(high);
  }
  // When no point has a finite bar, both vectors are emptied so the curve carries no error bars at
  // all.
  if (!any) {
    c.y_low.clear();
    c.y_high.clear();
  }
  return c;
}

double frequency(double f, std::complex<double>) {
  return f;
}
double magnitude(double, std::complex<double> z) {
  return std::abs(z);
}
double phase_deg(double, std::complex<double> z) {
  // std::arg lies in (-pi, pi], so the phase lies in (-180, 180] degrees.
  return std::arg(z) * 180.0 / std::numbers::pi;
}
double resistance(double, std::complex<double> z) {
  return z.real();
}
double reactance(double, std::complex<double> z) {
  return z.imag();
}
double minus_reactance(double, std::complex<double> z) {
  // Nyquist plots -X upward, so capacitive points (X < 0) lie above the axis.
  return -z.imag();
}
// G and B as impedance_quantities defines them (NaN for a short circuit).
double conductance(double f, std::complex<double> z) {
  return analysis::impedance_quantities(f, z).conductance_s;
}
double susceptance(double f, std::complex<double> z) {
  return analysis::impedance_quantities(f, z).susceptance_s;
}

// The least an auto-scaled axis spans around its data: 1 % of the data's |Z| (or |Y|) for
// quantities in ohms (siemens), 1 degree for phases. A flat trace then shows its noise as
// the small wiggle it is (a 47 kOhm resistor read to 0.05 %) rather than filling the axis.
constexpr double min_relative_half_span = 0.01;
constexpr double min_phase_half_span_deg = 1.0;

// The middle of the shown points' range of `q`'s magnitude; 0 when there is none.
double centre_magnitude(const std::vector<Shown>& shown, Quantity q) {
  // `low` starts at infinity and `high` at 0, so when no value is finite, high < low and the
  // result is 0. Values 100 and 300 give 200, and ohm_floor is then 2 Ohm.
  double low = std::numeric_limits<double>::infinity(), high = 0.0;
  for (const Shown& s : shown) {
    for (const analysis::SpectrumPoint& p : s.spectrum->points) {
      const double v = std::abs(q(p.frequency_hz, p.impedance_ohm));
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  return high >= low ? (low + high) / 2 : 0.0;
}

double admittance(double, std::complex<double> z) {
  // A zero impedance gives infinity here, and centre_magnitude skips it as non-finite.
  return 1.0 / std::abs(z);
}

double ohm_floor(const std::vector<Shown>& shown) {
  return min_relative_half_span * centre_magnitude(shown, magnitude);
}
double siemens_floor(const std::vector<Shown>& shown) {
  return min_relative_half_span * centre_magnitude(shown, admittance);
}
double degree_floor(const std::vector<Shown>&) {
  return min_phase_half_span_deg;
}

// |Z| within its estimated error in percent, the phase within its error in degrees.
std::pair<double, double> magnitude_bar(const analysis::SpectrumPoint& p) {
  // A 47 kOhm point with u_magnitude_pct 0.05 gives the bar 46976.5 to 47023.5 Ohm. A NaN
  // uncertainty gives NaN at both ends.
  const double z = std::abs(p.impedance_ohm);
  const double u = p.u_magnitude_pct / 100.0;
  return {z * (1.0 - u), z * (1.0 + u)};
}
std::pair<double, double> phase_bar(const analysis::SpectrumPoint& p) {
  const double phase = phase_deg(p.frequency_hz, p.impedance_ohm);
  return {phase - p.u_phase_deg, phase + p.u_phase_deg};
}

// `value` is the y quantity against frequency. `bar` and `floor` are optional, and with no floor
// the pane's least half span is 0.
struct PaneSpec {
  QString label;
  bool log;
  Quantity value;
  Bar bar = nullptr;
  double (*floor)(const std::vector<Shown>&) = nullptr;  // the pane's min_half_span
};

std::vector<PaneSpec> pane_specs(ViewKind kind, const ViewSettings& s) {
  // The G/B view follows the same log setting as R. Nyquist and difference return no specs because
  // view_data builds them apart, and view_markers uses this same list so that marker pane indices
  // match the panes.
  switch (kind) {
    case ViewKind::bode:
      return {{"|Z| (Ohm)", s.log_magnitude, magnitude, magnitude_bar, ohm_floor},
              {"Phase (deg)", false, phase_deg, phase_bar, degree_floor}};
    case ViewKind::resistance_reactance:
      return {{"R (Ohm)", s.log_resistance, resistance, nullptr, ohm_floor},
              {"X (Ohm)", false, reactance, nullptr, ohm_floor}};
    case ViewKind::conductance_susceptance:
      return {{"G (S)", s.log_resistance, conductance, nullptr, siemens_floor},
              {"B (S)", false, susceptance, nullptr, siemens_floor}};
    case ViewKind::nyquist:
    case ViewKind::difference:
      break;
  }
  return {};
}

// The two values of the difference view for one compared point.
std::pair<double, double> difference_values(DifferenceMode mode,
                                            const analysis::DifferencePoint& d) {
  switch (mode) {
    case DifferenceMode::percent_and_phase:
      return {d.magnitude_change_percent, d.phase_change_deg};
    case DifferenceMode::subtract:
      return {d.difference_ohm.real(), d.difference_ohm.imag()};
    case DifferenceMode::divide:
      return {d.ratio.real(), d.ratio.imag()};
  }
  return {};
}

// The least half span of the difference panes: a percent (of |Z|) and a degree, 1 % of the
// reference's |Z| for differences in ohms, 0.01 for ratios.
std::pair<double, double> difference_floors(DifferenceMode mode, const Trace& reference) {
  switch (mode) {
    case DifferenceMode::percent_and_phase:
      return {100.0 * min_relative_half_span, min_phase_half_span_deg};
    case DifferenceMode::subtract: {
      // The reference is wrapped as a one-trace list to reuse ohm_floor: |Z| spanning 50 to 150
      // Ohm gives a 1 Ohm floor in both panes.
      const double floor =
          ohm_floor({{reference.name, reference.color, Qt::SolidLine, &reference.spectrum, true}});
      return {floor, floor};
    }
    case DifferenceMode::divide:
      return {min_relative_half_span, min_relative_half_span};
  }
  return {};
}

std::pair<QString, QString> difference_labels(DifferenceMode mode) {
  switch (mode) {
    case DifferenceMode::percent_and_phase:
      return {"|Z| change (%)", "Phase change (deg)"};
    case DifferenceMode::subtract:
      return {"Re(data - ref) (Ohm)", "Im(data - ref) (Ohm)"};
    case DifferenceMode::divide:
      return {"Re(data / ref)", "Im(data / ref)"};
  }
  return {};
}

}  // namespace

ViewData view_data(ViewKind kind, const ViewSettings& settings, const TraceSet& traces) {
  ViewData v;
  v.x_label = "Frequency (Hz)";
  v.x_log = settings.log_frequency;
  const std::vector<Shown> shown = shown_traces(traces);
  // Nyquist plots R against -X in one equal-scale pane, with each curve's frequencies kept for
  // reading points back.
  if (kind == ViewKind::nyquist) {
    v.x_label = "R (Ohm)";
    v.x_log = false;
    v.x_is_frequency = false;
    v.equal_scale = true;
    PlotPane pane{"-X (Ohm)", false, {}, ohm_floor(shown)};
    for (const Shown& s : shown) {
      pane.curves.push_back(curve_of(s, resistance, minus_reactance, true));
    }
    v.panes.push_back(std::move(pane));
    return v;
  }
  if (kind == ViewKind::difference) {
    const auto [top_label, bottom_label] = difference_labels(settings.difference);
    PlotPane top{top_label, false, {}};
    PlotPane bottom{bottom_label, false, {}};
    // With no reference, both panes are returned empty.
    if (const Trace* reference = traces.reference_trace()) {
      std::tie(top.min_half_span, bottom.min_half_span) =
          difference_floors(settings.difference, *reference);
      for (const Shown& s : shown) {
        // The reference is not compared with itself.
        if (s.is_reference) continue;
        PlotCurve a;
        a.name = s.name + " vs " + reference->name;
        a.color = s.color;
        a.style = s.style;
        // b is copied from a before any points are added, so the two panes share the label, colour
        // and pen.
        PlotCurve b = a;
        const auto rows =
            analysis::trace_difference(s.spectrum->points, reference->spectrum.points);
        for (const auto& d : rows) {
          const auto [first, second] = difference_values(settings.difference, d);
          a.x.push_back(d.frequency_hz);
          a.y.push_back(first);
          b.x.push_back(d.frequency_hz);
          b.y.push_back(second);
        }
        // Open circles where the trace or the reference it is compared with is flagged.
        if (std::any_of(rows.begin(), rows.end(), [](const auto& d) { return d.flags != 0; })) {
          for (const auto& d : rows) a.flags.push_back(d.flags);
          b.flags = a.flags;
        }
        top.curves.push_back(std::move(a));
        bottom.curves.push_back(std::move(b));
      }
    }
    v.panes = {std::move(top), std::move(bottom)};
    return v;
  }
  for (const PaneSpec& entry : pane_specs(kind, settings)) {
    // A spec with no floor gives a least half span of 0.
    PlotPane pane{entry.label, entry.log, {}, entry.floor ? entry.floor(shown) : 0.0};
    for (const Shown& s : shown)
      pane.curves.push_back(curve_of(s, frequency, entry.value, false, entry.bar));
    v.panes.push_back(std::move(pane));
  }
  return v;
}

// Gives each marker one point per pane, tagged with the pane index. Nyquist gives one point at (R,
// -X), and the Bode, R/X and G/B views one point per pane spec.
std::vector<PlotMarkerPoint> view_markers(ViewKind kind, const ViewSettings& settings,
                                          const TraceSet& traces,
                                          const std::vector<MarkerValue>& markers) {
  std::vector<PlotMarkerPoint> points;
  for (const MarkerValue& m : markers) {
    if (kind == ViewKind::nyquist) {
      points.push_back({m.marker, 0, QPointF(m.impedance_ohm.real(), -m.impedance_ohm.imag())});
      continue;
    }
    if (kind == ViewKind::difference) {
      const Trace* reference = traces.reference_trace();
      // The reference is interpolated at the marker's frequency. A marker is dropped when there is
      // no reference or no interpolated value.
      const auto z_ref =
          reference ? analysis::interpolate_impedance(reference->spectrum.points, m.frequency_hz)
                    : std::nullopt;
      if (!z_ref) continue;
      analysis::SpectrumPoint p;
      p.frequency_hz = m.frequency_hz;
      p.impedance_ohm = m.impedance_ohm;
      analysis::SpectrumPoint r = p;
      r.impedance_ohm = *z_ref;
      // A one-point comparison through trace_difference puts the marker on the same values the
      // difference curves show.
      const auto d = analysis::trace_difference({p}, {r});
      if (d.empty()) continue;
      const auto [first, second] = difference_values(settings.difference, d.front());
      points.push_back({m.marker, 0, QPointF(m.frequency_hz, first)});
      points.push_back({m.marker, 1, QPointF(m.frequency_hz, second)});
      continue;
    }
    const std::vector<PaneSpec> entries = pane_specs(kind, settings);
    for (std::size_t pane = 0; pane < entries.size(); ++pane) {
      points.push_back(
          {m.marker, static_cast<int>(pane),
           QPointF(m.frequency_hz, entries[pane].value(m.frequency_hz, m.impedance_ohm))});
    }
  }
  return points;
}

}  // namespace quelnor::gui::analyzer
