// Start values read from a spectrum: on noise-free data of the usual circuits, each
// estimate lies near the value that made the data, and given starts are kept.
#include "circuit/start_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "circuit/circuit_expression.h"

namespace quelnor::circuit {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Data {
  std::vector<double> frequencies_hz;
  std::vector<std::complex<double>> impedances_ohm;
};

// 60 log-spaced points of the fixed circuit truth, from the highest frequency down (the
// estimator must not rely on the order).
Data data_of(const std::string& truth, double low_hz, double high_hz) {
  const auto circuit = CircuitExpression::parse(truth);
  Data d;
  for (int i = 59; i >= 0; --i) {
    const double f = low_hz * std::pow(high_hz / low_hz, i / 59.0);
    d.frequencies_hz.push_back(f);
    d.impedances_ohm.push_back(circuit.impedance(f));
  }
  return d;
}

TEST(StartValues, EstimatesLieNearTheValuesThatMadeTheData) {
  struct Case {
    const char* truth;
    const char* unknown;
    double low_hz;
    double high_hz;
    std::vector<double> values;  // of the unknown circuit's parameters
    double factor;               // each estimate within this factor of its value
  };
  const Case cases[] = {
      {"R20+(R2k||C20u)", "R0=?+(R1=?||C1=?)", 1, 1e5, {20, 2e3, 20e-6}, 1.1},
      {"R20+(R2k||Q(20u,0.85))", "R0=?+(R1=?||Q1=(?,?))", 1, 1e5, {20, 2e3, 20e-6, 0.85}, 2},
      {"R10+((R200+W150)||C20u)", "R0=?+((R1=?+W1=?)||C1=?)", 0.1, 1e5, {10, 200, 150, 20e-6}, 2},
      {"R5+(R100||C1u)+(R1k||C100u)",
       "R0=?+(R1=?||C1=?)+(R2=?||C2=?)",
       0.01,
       1e6,
       {5, 100, 1e-6, 1e3, 100e-6},
       1.3},
      {"R50+L1m+(R500||C100n)", "R0=?+L1=?+(R1=?||C1=?)", 10, 1e6, {50, 1e-3, 500, 100e-9}, 1.3},
      {"R1G||C1p", "R1=?||C1=?", 1, 1e5, {1e9, 1e-12}, 1.1},
      // Elements in the outer chain read the tails: a blocking capacitor, a CPE, a Warburg.
      {"R100+C10u", "R0=?+C1=?", 1, 1e4, {100, 10e-6}, 1.1},
      {"R100+Q(10u,0.8)", "R0=?+Q1=(?,?)", 1, 1e4, {100, 10e-6, 0.8}, 1.1},
      {"R100+W1k", "R0=?+W1=?", 0.1, 1e4, {100, 1e3}, 1.1},
  };
  for (const Case& c : cases) {
    const Data d = data_of(c.truth, c.low_hz, c.high_hz);
    const auto circuit = CircuitExpression::parse(c.unknown);
    const std::vector<double> starts =
        start_values_from_data(circuit, {}, d.frequencies_hz, d.impedances_ohm);
    ASSERT_EQ(starts.size(), c.values.size()) << c.unknown;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const double ratio = starts[i] / c.values[i];
      EXPECT_TRUE(ratio <= c.factor && ratio >= 1.0 / c.factor)
          << c.unknown << " " << circuit.parameters()[i].name << " = " << starts[i] << " for "
          << c.values[i];
    }
  }
}

TEST(StartValues, KeepsGivenStartsAndLeavesWhatTheDataCannotShow) {
  const Data d = data_of("R20+(R2k||C20u)", 1, 1e5);
  const auto circuit = CircuitExpression::parse("R0=?+(R1=?||C1=?)");
  // A given R1 sets the capacitance that puts the arc where the data have it.
  const auto given =
      start_values_from_data(circuit, {nan, 4e3, nan}, d.frequencies_hz, d.impedances_ohm);
  EXPECT_EQ(given[1], 4e3);
  EXPECT_NEAR(given[2], 10e-6, 1e-6);
  // Without finite points, or with an element whose place says nothing: NaN.
  const auto none = start_values_from_data(circuit, {}, {}, {});
  for (const double v : none) EXPECT_TRUE(std::isnan(v));
  const auto inductive = start_values_from_data(CircuitExpression::parse("R0=?+L1=?"), {},
                                                d.frequencies_hz, d.impedances_ohm);
  EXPECT_NEAR(inductive[0], 20, 1);
  EXPECT_TRUE(std::isnan(inductive[1])) << inductive[1];  // the data are not inductive
}

}  // namespace
}  // namespace quelnor::circuit
