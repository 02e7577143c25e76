// How low the classic workflow can start a sweep before the DC level's leakage spoils it,
// per clock on the chip's clock pin, against the limits measured on real boards. The
// board: 200 kOhm feedback resistor, R200k both as the calibration circuit and under test,
// gain x1, range 1, its default DC level (-410 counts at x1). A mid-point calibration, then
// 100 steps of 5 Hz; a start frequency is good when every row reads 200 kOhm within 5 %.
//
// Why there is a limit at all: the point's window holds c = f x 16384 / MCLK cycles, and
// the DC level leaks about (2 |D| / A) |sin pi c| / (pi c) of the wanted term into the bin
// (A = 1364 counts here, so 2 |D| / A = 0.6), the negative-frequency image about
// |sin 2 pi c| / (2 pi c) more; the calibration takes them away at the mid point only. Both
// fall under 5 % from about 4.5 to 5 cycles up, so the limit scales with the clock, and
// the closed form of the words puts it at 4917, 1224, 610, 302, 71, 26, 13 and 7 Hz for the
// clocks below: each within a factor of 2.5 of the real boards'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "converter/sweep_programming.h"
#include "measure/frequency_sweep.h"
#include "measure/mid_point_calibration.h"
#include "support/board_session.h"
#include "util/numbers.h"

namespace quelnor::measure {
namespace {

constexpr double tolerance = 0.05;
constexpr double table_factor = 2.5;  // how far the board may sit from the real boards' limit
constexpr double resistor_ohm = 200e3;

// The E24 series: 24 start frequencies per decade, fine enough that the grid's own step
// (at most 15 %) stays small against the factor the rows are held to.
std::vector<double> e24_grid_from_high_to_low(double highest_hz, double lowest_hz) {
  constexpr double e24[] = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                            3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};
  std::vector<double> grid;
  for (double decade = 1.0; decade <= 1e5; decade *= 10.0) {
    for (const double m : e24) {
      // Rounded so the box gets 2.2 (not 2.2000000000000002) and so does the check.
      const double f = std::round(m * decade * 10.0) / 10.0;
      if (f >= lowest_hz && f <= highest_hz) grid.push_back(f);
    }
  }
  std::sort(grid.rbegin(), grid.rend());
  return grid;
}

// The virtual board with the clock on its clock pin, and the classic session over it.
struct LowFrequencyBoard {
  explicit LowFrequencyBoard(double mclk_hz) : b(options(mclk_hz)) {
    b.s.plot_sweep_results = [](bool) {};
    b.s.form.Text7.text = util::number_text(mclk_hz);
  }

  static sim::VirtualBoardOptions options(double mclk_hz) {
    sim::VirtualBoardOptions o;
    o.feedback_resistance_ohm = resistor_ohm;
    o.external_clock_hz = mclk_hz;
    // A point takes 16384 clock periods and the software polls for it: at 25 kHz that is
    // 0.66 s, 660 polls of 1 ms. Slower requests on slow clocks poll less often; no reading
    // depends on when the poll comes, only the run time of the test does.
    o.request_latency_s = std::max(0.001, 16384.0 / mclk_hz / 20.0);
    return o;
  }

  // The worst relative error of |Z| over the sweep starting at start_hz.
  double worst_error(double start_hz) {
    b.s.form.Text1.text = util::number_text(start_hz);
    b.s.form.Text2.text = "5";
    b.s.form.Text3.text = "100";
    converter::program_sweep_registers(b.s);
    mid_point_gain_factor(b.s);
    EXPECT_EQ(b.dialogs.boxes.back().text, "The mid-point gain factor has been calculated.")
        << start_hz;
    frequency_sweep(b.s);
    EXPECT_EQ(b.dialogs.boxes.back().text, " sweep complete:   Press ok  ") << start_hz;
    EXPECT_EQ(b.s.data.plot_point_count, 101) << start_hz;
    double worst = 0.0;
    for (int i = 0; i < b.s.data.plot_point_count; ++i) {
      worst = std::max(worst, std::fabs(b.s.data.sweep_table.impedance[i] / resistor_ohm - 1.0));
    }
    return worst;
  }

  test::BoardSession b;
};

TEST(LowFrequencyLimit, FollowsTheRealBoardsTablePerClock) {
  struct Row {
    double mclk_hz;
    double real_boards_lowest_hz;
  };
  const Row table[] = {
      {16e6, 5000}, {4e6, 1000}, {2e6, 300}, {1e6, 200},
      {250e3, 100}, {100e3, 30}, {50e3, 20}, {25e3, 10},
  };
  for (const Row& row : table) {
    LowFrequencyBoard board(row.mclk_hz);
    // From the first grid frequency at or above the factor's top end downwards: the limit
    // is the last start frequency before the first that fails. Below the factor's bottom
    // end the row has missed anyway, so the search stops there.
    const double top_hz = row.real_boards_lowest_hz * table_factor;
    const double bottom_hz = row.real_boards_lowest_hz / table_factor;
    std::vector<double> grid = e24_grid_from_high_to_low(top_hz * 1.2, bottom_hz / 1.2);
    while (grid.size() > 1 && grid[1] >= top_hz) grid.erase(grid.begin());
    std::optional<double> lowest_good_hz;
    std::string trail;
    for (const double start_hz : grid) {
      const double error = board.worst_error(start_hz);
      trail += " " + util::number_text(start_hz) + (error <= tolerance ? "+" : "-");
      if (error > tolerance) break;
      lowest_good_hz = start_hz;
    }
    const std::string where = "MCLK " + util::number_text(row.mclk_hz) + " Hz:" + trail;
    if (!lowest_good_hz) {
      ADD_FAILURE() << where << ": fails at and above " << top_hz << " Hz";
      continue;
    }
    EXPECT_LE(*lowest_good_hz, top_hz) << where;
    EXPECT_GE(*lowest_good_hz, bottom_hz) << where;
    std::cout << where << " -> " << *lowest_good_hz << " Hz (real boards "
              << row.real_boards_lowest_hz << " Hz)\n";
  }
}

}  // namespace
}  // namespace quelnor::measure
