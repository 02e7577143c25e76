// The live trace across runs: what a failed, a stopped and a finished run leave in view.
#include "gui/analyzer/trace_set.h"

#include <gtest/gtest.h>

namespace quelnor::gui::analyzer {
namespace {

analysis::Spectrum points(int count, bool partial = false) {
  analysis::Spectrum s;
  for (int i = 0; i < count; ++i) {
    analysis::SpectrumPoint p;
    p.frequency_hz = 1e3 * (i + 1);
    s.points.push_back(p);
  }
  s.partial = partial;
  return s;
}

TEST(TraceSet, AFailedRunKeepsTheTraceBeforeIt) {
  const struct {
    const char* what;
    int measured;  // points the run delivered before it ended
    bool failed;
    std::size_t live_points;
    QString live_name;
    std::size_t previous_shown;  // 0: none
  } cases[] = {
      {"finished", 7, false, 7, "Live", 0},
      {"stopped", 3, false, 3, "Live", 0},
      {"failed after some points", 3, true, 3, "Live", 5},
      {"failed before any", 0, true, 5, "Live (previous run)", 0},
  };
  for (const auto& c : cases) {
    TraceSet traces;
    traces.live() = points(5);
    traces.begin_run();
    EXPECT_TRUE(traces.live().points.empty()) << c.what;
    traces.live() = points(c.measured, c.measured < 7);
    traces.end_run(c.failed);
    EXPECT_EQ(traces.live().points.size(), c.live_points) << c.what;
    EXPECT_EQ(traces.live_name(), c.live_name) << c.what;
    EXPECT_EQ(traces.marker_trace_name(), c.live_name) << c.what;
    EXPECT_EQ(traces.previous_run() ? traces.previous_run()->points.size() : 0u, c.previous_shown)
        << c.what;
    EXPECT_EQ(traces.keeps_previous_run(), c.failed) << c.what;
    EXPECT_EQ(traces.live().partial, c.measured > 0 && c.measured < 7) << c.what;
    // The next run shows only itself.
    traces.begin_run();
    EXPECT_EQ(traces.previous_run(), nullptr) << c.what;
    EXPECT_EQ(traces.live_name(), "Live") << c.what;
  }
}

// A cut-short trace does not replace a whole one as the previous run; a calibration's
// failure (no measurement begun) leaves the live trace as it is.
TEST(TraceSet, ThePreviousRunIsTheLastWholeOne) {
  TraceSet traces;
  traces.live() = points(5);
  traces.begin_run();
  traces.live() = points(2, true);
  traces.end_run(true);
  traces.begin_run();
  traces.end_run(true);
  EXPECT_EQ(traces.live().points.size(), 5u);
  traces.end_run(true);  // nothing running: no change
  EXPECT_EQ(traces.live().points.size(), 5u);
  EXPECT_FALSE(traces.live().partial);
}

}  // namespace
}  // namespace quelnor::gui::analyzer
