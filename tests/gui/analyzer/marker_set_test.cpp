// Marker rows carry the trace's estimated error: at a point its own, between two points the
// larger of theirs, none outside the trace.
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

}  // namespace
}  // namespace quelnor::gui::analyzer
