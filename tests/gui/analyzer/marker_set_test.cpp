// Marker rows carry the trace's estimated error and flags: at a point its own, between two
// points both neighbours' (the larger error), none outside the trace; searches and flags.
#include "gui/analyzer/marker_set.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelnor::gui::analyzer {
namespace {

TEST(MarkerSet, RowsCarryTheLargerNeighbouringEstimate) {
  analysis::Spectrum trace;
  const double u[][2] = {{1.0, 0.2}, {3.0, NAN}, {NAN, NAN}};
  for (int i = 0; i < 3; ++i) {
    analysis::SpectrumPoint p;
    p.frequency_hz = 1e3 * std::pow(10.0, i);
    p.impedance_ohm = {1e3, -1e3};
    p.u_magnitude_pct = u[i][0];
    p.u_phase_deg = u[i][1];
    trace.points.push_back(p);
  }
  MarkerSet markers;
  markers.add(1e3);   // on the first point
  markers.add(3e3);   // between the first two
  markers.add(30e3);  // between the second and a point without an estimate
  markers.add(1e6);   // outside the trace
  const std::vector<MarkerRow> rows = markers.rows(&trace);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].u_magnitude_pct, 1.0);
  EXPECT_EQ(rows[0].u_phase_deg, 0.2);
  EXPECT_EQ(rows[1].u_magnitude_pct, 3.0);
  EXPECT_EQ(rows[1].u_phase_deg, 0.2);
  EXPECT_EQ(rows[2].u_magnitude_pct, 3.0);
  EXPECT_TRUE(std::isnan(rows[2].u_phase_deg));
  EXPECT_FALSE(rows[3].impedance_ohm.has_value());
  EXPECT_TRUE(std::isnan(rows[3].u_magnitude_pct));
}

// A marker names the flags of the points it reads: its own point's, or both neighbours'.
TEST(MarkerSet, RowsCarryTheFlagsOfThePointsRead) {
  analysis::Spectrum trace;
  const std::uint32_t flags[] = {0, analysis::point_flag::clipped,
                                 analysis::point_flag::extrapolated};
  for (int i = 0; i < 3; ++i) {
    analysis::SpectrumPoint p;
    p.frequency_hz = 1e3 * std::pow(10.0, i);
    p.impedance_ohm = {1e3, -1e3};
    p.flags = flags[i];
    trace.points.push_back(p);
  }
  MarkerSet markers;
  for (const double f : {1e3, 2e3, 1e4, 3e4, 1e6}) markers.add(f);
  const std::vector<MarkerRow> rows = markers.rows(&trace);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].flags, 0u);                             // on a clean point
  EXPECT_EQ(rows[1].flags, analysis::point_flag::clipped);  // read from a clipped neighbour
  EXPECT_EQ(rows[2].flags, analysis::point_flag::clipped);  // on the clipped point alone
  EXPECT_EQ(rows[3].flags, analysis::point_flag::clipped | analysis::point_flag::extrapolated);
  EXPECT_EQ(rows[4].flags, 0u);  // outside the trace
}

// Searches pass over flagged points unless told not to: a clipped reading is the deepest
// minimum here, a clean one the next; every search kind, and a trace all flagged finds none.
TEST(MarkerSet, SearchesSkipFlaggedPointsUnlessIncluded) {
  analysis::Spectrum trace;
  // |Z| and phase per point; the clipped point at 10 kHz is the lowest of both.
  const double magnitude[] = {500, 300, 100, 200, 400};
  const double phase_deg[] = {-20, -30, -80, -50, -10};
  for (int i = 0; i < 5; ++i) {
    analysis::SpectrumPoint p;
    p.frequency_hz = 1e3 * (i + 8);
    p.impedance_ohm = std::polar(magnitude[i], phase_deg[i] * M_PI / 180.0);
    p.flags = i == 2 ? analysis::point_flag::clipped : 0u;
    trace.points.push_back(p);
  }
  struct Case {
    analysis::MarkerSearch kind;
    bool include_flagged;
    double expected_hz;
  };
  const Case cases[] = {
      {analysis::MarkerSearch::min_magnitude, false, 11e3},
      {analysis::MarkerSearch::min_magnitude, true, 10e3},
      {analysis::MarkerSearch::min_phase, false, 11e3},
      {analysis::MarkerSearch::min_phase, true, 10e3},
      {analysis::MarkerSearch::max_magnitude, false, 8e3},
  };
  for (const Case& c : cases) {
    MarkerSet markers;
    ASSERT_TRUE(markers.search(c.kind, &trace, c.include_flagged));
    EXPECT_EQ(markers.frequencies(), std::vector<double>{c.expected_hz})
        << static_cast<int>(c.kind) << " include flagged " << c.include_flagged;
  }
  for (auto& p : trace.points) p.flags = analysis::point_flag::low_signal;
  MarkerSet markers;
  EXPECT_FALSE(markers.search(analysis::MarkerSearch::min_magnitude, &trace));
  EXPECT_TRUE(markers.search(analysis::MarkerSearch::min_magnitude, &trace, true));
}

}  // namespace
}  // namespace quelnor::gui::analyzer
