// Model traces from circuit expressions: values at each frequency, the name kept, and a
// malformed expression refused with the parser's position.
#include "analysis/circuit_model.h"

#include <gtest/gtest.h>

#include <numbers>
#include <stdexcept>

namespace quelnor::analysis {
namespace {

TEST(CircuitModel, ImpedanceAtEachFrequencyAndTheNameAsMetadata) {
  const Spectrum s = model_spectrum("R10k||C1n", {1e3, 1e4});
  ASSERT_EQ(s.points.size(), 2u);
  for (const SpectrumPoint& p : s.points) {
    const std::complex<double> jwc(0, 2 * std::numbers::pi * p.frequency_hz * 1e-9);
    const std::complex<double> expected = 1.0 / (1.0 / 10e3 + jwc);
    EXPECT_NEAR(std::abs(p.impedance_ohm - expected), 0.0, 1e-9 * std::abs(expected));
  }
  EXPECT_EQ(s.metadata, (std::vector<std::pair<std::string, std::string>>{{"model", "R10k||C1n"}}));
  EXPECT_NEAR(circuit_impedance("R1k+L1m")(1e3).imag(), 2 * std::numbers::pi, 1e-9);
}

TEST(CircuitModel, AMalformedExpressionIsRefused) {
  try {
    circuit_impedance("R12k||");
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("at position"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace quelnor::analysis
