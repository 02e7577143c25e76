// The views as functions of the traces: panes, curves, difference against a reference,
// marker positions.
#include "gui/analyzer/view_curves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelnor::gui::analyzer {
namespace {

analysis::Spectrum trace(std::complex<double> scale) {
  analysis::Spectrum s;
  for (double f : {1e3, 1e4, 1e5}) {
    analysis::SpectrumPoint p;
    p.frequency_hz = f;
    p.impedance_ohm = scale * std::complex<double>(100.0, -1e6 / f);
    s.points.push_back(p);
  }
  return s;
}

TEST(ViewCurves, EachViewHasItsPanesAndAxes) {
  TraceSet traces;
  traces.live() = trace(1.0);
  traces.add("hidden", trace(2.0));
  traces.set_visible(0, false);
  const ViewSettings settings;
  const ViewData bode = view_data(ViewKind::bode, settings, traces);
  ASSERT_EQ(bode.panes.size(), 2u);
  EXPECT_TRUE(bode.panes[0].y_log);
  EXPECT_FALSE(bode.panes[1].y_log);
  ASSERT_EQ(bode.panes[0].curves.size(), 1u);             // the hidden memory is not drawn
  EXPECT_DOUBLE_EQ(bode.panes[1].curves[0].y[1], -45.0);  // 100 - j100 ohm at 10 kHz
  const ViewData nyquist = view_data(ViewKind::nyquist, settings, traces);
  EXPECT_TRUE(nyquist.equal_scale);
  EXPECT_FALSE(nyquist.x_is_frequency);
  EXPECT_EQ(nyquist.panes[0].curves[0].y, (std::vector<double>{1000, 100, 10}));  // -X
  EXPECT_EQ(nyquist.panes[0].curves[0].frequency_hz, (std::vector<double>{1e3, 1e4, 1e5}));
  const ViewData gb = view_data(ViewKind::conductance_susceptance, settings, traces);
  EXPECT_EQ(gb.panes[0].y_label, "G (S)");
}

// Each pane's least auto-scaled span: 1 % of the shown traces' |Z| (|Y| for G and B) for
// quantities in ohms, 1 degree for phases, a percent and a degree for the differences.
TEST(ViewCurves, PanesSpanAtLeastAPercentOfZOrADegree) {
  TraceSet traces;
  traces.live() = trace(1.0);  // |Z| from 100.5 ohm (100 kHz) to 1005 ohm (1 kHz)
  const double z_centre =
      (std::abs(std::complex<double>(100, -1000)) + std::abs(std::complex<double>(100, -10))) / 2;
  const double y_centre = (1 / std::abs(std::complex<double>(100, -1000)) +
                           1 / std::abs(std::complex<double>(100, -10))) /
                          2;
  const struct {
    ViewKind kind;
    std::vector<double> floors;
  } cases[] = {
      {ViewKind::bode, {0.01 * z_centre, 1.0}},
      {ViewKind::resistance_reactance, {0.01 * z_centre, 0.01 * z_centre}},
      {ViewKind::conductance_susceptance, {0.01 * y_centre, 0.01 * y_centre}},
      {ViewKind::nyquist, {0.01 * z_centre}},
  };
  for (const auto& c : cases) {
    const ViewData v = view_data(c.kind, ViewSettings{}, traces);
    ASSERT_EQ(v.panes.size(), c.floors.size());
    for (std::size_t i = 0; i < c.floors.size(); ++i)
      EXPECT_NEAR(v.panes[i].min_half_span, c.floors[i], 1e-9 * c.floors[i])
          << v.panes[i].y_label.toStdString();
  }
  traces.add("reference", trace(2.0));
  traces.set_reference(0);
  ViewSettings settings;
  const ViewData percent = view_data(ViewKind::difference, settings, traces);
  EXPECT_DOUBLE_EQ(percent.panes[0].min_half_span, 1.0);
  EXPECT_DOUBLE_EQ(percent.panes[1].min_half_span, 1.0);
  settings.difference = DifferenceMode::subtract;
  const ViewData ohms = view_data(ViewKind::difference, settings, traces);
  EXPECT_NEAR(ohms.panes[0].min_half_span, 0.02 * z_centre, 1e-9 * z_centre);  // the reference's
  settings.difference = DifferenceMode::divide;
  EXPECT_DOUBLE_EQ(view_data(ViewKind::difference, settings, traces).panes[1].min_half_span, 0.01);
}

// The Bode panes carry error bars from each point's estimate: |Z| times 1 -/+ u, the phase
// -/+ u; a point without an estimate has none, a trace without any has no bars at all.
TEST(ViewCurves, BodeErrorBarsFollowTheEstimates) {
  TraceSet traces;
  traces.live() = trace(1.0);
  traces.live().points[1].u_magnitude_pct = 2.0;
  traces.live().points[1].u_phase_deg = 0.5;
  traces.add("no estimates", trace(2.0));
  const ViewData bode = view_data(ViewKind::bode, ViewSettings{}, traces);
  const PlotCurve& magnitude = bode.panes[0].curves[0];
  const PlotCurve& phase = bode.panes[1].curves[0];
  ASSERT_EQ(magnitude.y_low.size(), 3u);
  ASSERT_EQ(phase.y_high.size(), 3u);
  const double z = std::sqrt(2.0) * 100;  // 100 - j100 ohm at 10 kHz
  EXPECT_DOUBLE_EQ(magnitude.y_low[1], z * 0.98);
  EXPECT_DOUBLE_EQ(magnitude.y_high[1], z * 1.02);
  EXPECT_DOUBLE_EQ(phase.y_low[1], -45.5);
  EXPECT_DOUBLE_EQ(phase.y_high[1], -44.5);
  EXPECT_TRUE(std::isnan(magnitude.y_high[0]) && std::isnan(phase.y_low[2]));
  EXPECT_TRUE(bode.panes[0].curves[1].y_low.empty());
  EXPECT_TRUE(
      view_data(ViewKind::nyquist, ViewSettings{}, traces).panes[0].curves[0].y_low.empty());
}

TEST(ViewCurves, DifferenceAgainstTheReferenceOnly) {
  TraceSet traces;
  traces.live() = trace(1.1);
  traces.add("memory", trace(1.0));
  ViewSettings settings;
  EXPECT_TRUE(view_data(ViewKind::difference, settings, traces)
                  .panes[0]
                  .curves.empty());  // no reference yet
  traces.set_reference(0);
  const ViewData d = view_data(ViewKind::difference, settings, traces);
  ASSERT_EQ(d.panes[0].curves.size(), 1u);  // the reference is not compared with itself
  for (double v : d.panes[0].curves[0].y) EXPECT_NEAR(v, 10.0, 1e-9);
  for (double v : d.panes[1].curves[0].y) EXPECT_NEAR(v, 0.0, 1e-9);
  settings.difference = DifferenceMode::divide;
  const ViewData ratio = view_data(ViewKind::difference, settings, traces);
  for (double v : ratio.panes[0].curves[0].y) EXPECT_NEAR(v, 1.1, 1e-12);
  const auto markers = view_markers(ViewKind::difference, settings, traces,
                                    {{1, 1e4, 1.1 * std::complex<double>(100, -100)}});
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_NEAR(markers[0].value.y(), 1.1, 1e-12);
}

TEST(ViewCurves, MarkersSitOnTheirCurves) {
  TraceSet traces;
  traces.live() = trace(1.0);
  const std::vector<MarkerValue> m = {{3, 1e4, {100, -100}}};
  const auto bode = view_markers(ViewKind::bode, ViewSettings{}, traces, m);
  ASSERT_EQ(bode.size(), 2u);
  EXPECT_EQ(bode[0].marker, 3);
  EXPECT_NEAR(bode[0].value.y(), std::sqrt(2.0) * 100, 1e-9);
  EXPECT_NEAR(bode[1].value.y(), -45.0, 1e-9);
  const auto nyquist = view_markers(ViewKind::nyquist, ViewSettings{}, traces, m);
  ASSERT_EQ(nyquist.size(), 1u);
  EXPECT_EQ(nyquist[0].value, QPointF(100, 100));
}

// Flagged rows are carried point by point into every view that draws measured points, so
// the plot draws them hollow; a trace without flagged rows carries no flags at all.
TEST(ViewCurves, FlaggedRowsAreMarkedInEveryMeasuredView) {
  TraceSet traces;
  traces.live() = trace(1.0);
  traces.live().points[0].flags = analysis::point_flag::clipped;
  traces.live().points[2].flags =
      analysis::point_flag::low_signal | analysis::point_flag::uncertain;
  traces.add("clean", trace(2.0));
  const std::vector<std::uint32_t> expected{
      analysis::point_flag::clipped, 0,
      analysis::point_flag::low_signal | analysis::point_flag::uncertain};
  for (const ViewKind kind : {ViewKind::bode, ViewKind::nyquist, ViewKind::resistance_reactance,
                              ViewKind::conductance_susceptance}) {
    const ViewData v = view_data(kind, ViewSettings{}, traces);
    for (const PlotPane& pane : v.panes) {
      ASSERT_EQ(pane.curves.size(), 2u);
      EXPECT_EQ(pane.curves[0].flags, expected) << pane.y_label.toStdString();
      EXPECT_TRUE(pane.curves[1].flags.empty()) << pane.y_label.toStdString();
    }
  }
}

// The difference view marks a compared row where the trace or the reference is flagged, in
// both panes; against a clean reference a clean trace carries no flags.
TEST(ViewCurves, FlaggedRowsAreMarkedInTheDifferenceView) {
  TraceSet traces;
  traces.live() = trace(1.0);
  traces.live().points[0].flags = analysis::point_flag::clipped;
  traces.add("reference", trace(2.0));
  traces.add("clean", trace(3.0));
  traces.set_reference(0);
  ViewData d = view_data(ViewKind::difference, ViewSettings{}, traces);
  ASSERT_EQ(d.panes[0].curves.size(), 2u);
  const std::vector<std::uint32_t> live_only{analysis::point_flag::clipped, 0, 0};
  for (const PlotPane& pane : d.panes) {
    EXPECT_EQ(pane.curves[0].flags, live_only) << pane.y_label.toStdString();
    EXPECT_TRUE(pane.curves[1].flags.empty()) << pane.y_label.toStdString();
  }
  // A flagged reference point marks every trace compared with it.
  traces.live().points[0].flags = 0;
  analysis::Spectrum flagged_reference = trace(2.0);
  flagged_reference.points[2].flags = analysis::point_flag::low_signal;
  traces.remove(0);
  traces.add("reference", flagged_reference);
  traces.set_reference(1);
  d = view_data(ViewKind::difference, ViewSettings{}, traces);
  const std::vector<std::uint32_t> last{0, 0, analysis::point_flag::low_signal};
  for (const PlotPane& pane : d.panes) {
    ASSERT_EQ(pane.curves.size(), 2u);
    EXPECT_EQ(pane.curves[0].flags, last);
    EXPECT_EQ(pane.curves[1].flags, last);
  }
}

}  // namespace
}  // namespace quelnor::gui::analyzer
