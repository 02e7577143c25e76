// Every row of the element table: its letter parses as a fixed and as a named element, its
// parameters are listed with their units, and its derivatives match differences of its
// impedance. A new row is covered here by being in the table; its formula gets a case of
// its own in circuit_expression_test.cpp.
#include "circuit/circuit_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "circuit/circuit_expression.h"

namespace quelnor::circuit {
namespace {

// A typical value for each parameter: 0.8 for an exponent, 2.5 of the unit otherwise.
std::vector<double> typical_values(const Element& e) {
  std::vector<double> values;
  for (const ElementParameter& p : e.parameters) values.push_back(p.is_exponent ? 0.8 : 2.5);
  return values;
}

std::string written(const Element& e, const std::vector<double>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::to_string(values[i]);
  }
  return values.size() > 1 ? "(" + text + ")" : text;
}

TEST(CircuitElements, EveryRowParsesListsItsParametersAndEvaluates) {
  ASSERT_FALSE(circuit_elements().empty());
  for (const Element& e : circuit_elements()) {
    const std::string letter(e.letter);
    EXPECT_EQ(element_at(letter + "1"), &e) << letter;
    const std::vector<double> values = typical_values(e);
    const auto fixed = CircuitExpression::parse(letter + written(e, values));
    EXPECT_TRUE(fixed.parameters().empty()) << letter;
    // An element without values (open) has nothing to name: "openx=" is no element.
    const auto named =
        e.parameters.empty() ? fixed : CircuitExpression::parse(letter + "x=" + written(e, values));
    ASSERT_EQ(named.parameters().size(), e.parameters.size()) << letter;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const Parameter& p = named.parameters()[i];
      EXPECT_EQ(p.name, letter + "x" + std::string(e.parameters[i].name_suffix));
      EXPECT_EQ(p.unit, e.parameters[i].unit);
      EXPECT_EQ(p.is_exponent, e.parameters[i].is_exponent);
      EXPECT_DOUBLE_EQ(p.start.value(), values[i]);
    }
    const std::vector<double> frequencies = {0.5, 1e3, 2e5};
    const AngularFrequencies omegas(frequencies);
    std::vector<std::complex<double>> batch(omegas.size());
    e.impedances(omegas, values, batch);
    for (std::size_t k = 0; k < omegas.size(); ++k) {
      const double f = frequencies[k];
      const std::complex<double> z = e.impedance(omegas.omega[k], values);
      // Only an element without values may be open at every frequency.
      EXPECT_EQ(is_open(z), e.parameters.empty()) << letter;
      EXPECT_EQ(fixed.impedance(f), z) << letter;
      EXPECT_EQ(named.impedance(f), z) << letter;
      // The whole-spectrum form gives the same numbers.
      EXPECT_EQ(batch[k], z) << letter << " at " << f << " Hz";
    }
    // Its example for the help texts is a named element that parses.
    const std::string example(e.fit_example);
    EXPECT_EQ(example.rfind(letter, 0), 0u) << example;
    EXPECT_EQ(CircuitExpression::parse(example).parameters().size(), e.parameters.size())
        << example;
  }
}

TEST(CircuitElements, EveryRowsGradientMatchesDifferences) {
  for (const Element& e : circuit_elements()) {
    const std::vector<double> values = typical_values(e);
    const std::vector<double> frequencies = {3.0 / (2 * M_PI), 4e3 / (2 * M_PI), 7e5 / (2 * M_PI)};
    const AngularFrequencies omegas(frequencies);
    std::vector<std::complex<double>> batch_z(omegas.size());
    std::vector<std::complex<double>> batch_gradient(values.size() * omegas.size());
    e.impedances(omegas, values, batch_z);
    e.gradients(omegas, values, batch_z, batch_gradient);
    for (std::size_t k = 0; k < omegas.size(); ++k) {
      const double omega = omegas.omega[k];
      const std::complex<double> z = e.impedance(omega, values);
      std::vector<std::complex<double>> gradient(values.size());
      e.gradient(omega, values, z, gradient);
      for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(batch_gradient[i * omegas.size() + k], gradient[i])
            << e.letter << " d/d" << e.parameters[i].symbol << " at " << omega << " rad/s";
      }
      for (std::size_t i = 0; i < values.size(); ++i) {
        const double h = values[i] * 1e-6;
        std::vector<double> up = values;
        std::vector<double> down = values;
        up[i] += h;
        down[i] -= h;
        const auto difference = (e.impedance(omega, up) - e.impedance(omega, down)) / (2.0 * h);
        EXPECT_LT(std::abs(gradient[i] - difference), 1e-6 * std::abs(difference) + 1e-9)
            << e.letter << " d/d" << e.parameters[i].symbol << " at " << omega << " rad/s";
      }
    }
  }
}

TEST(CircuitElements, HelpTextsNameEveryElement) {
  const std::string letters = element_letters();
  const std::string summary = element_summary();
  const std::string examples = fit_examples();
  const auto elements = circuit_elements();
  for (const Element& e : elements) {
    EXPECT_NE(letters.find(e.letter), std::string::npos) << e.letter;
    EXPECT_NE(summary.find(std::string(e.letter) + " (" + std::string(e.name) + ")"),
              std::string::npos)
        << e.letter;
    // The fit's examples show what a fit can vary: every element with values, no other.
    EXPECT_EQ(examples.find(e.fit_example) != std::string::npos, !e.parameters.empty()) << e.letter;
  }
  // Listed as people write lists: "R, C or W".
  EXPECT_EQ(letters.rfind(" or " + std::string(elements.back().letter)),
            letters.size() - 4 - elements.back().letter.size());
  EXPECT_EQ(letters.rfind(", "),
            letters.find(" or ") - elements[elements.size() - 2].letter.size() - 2);
  EXPECT_EQ(summary.rfind(" and "), summary.find(" and "));
  EXPECT_EQ(element_at("X1"), nullptr);
  EXPECT_EQ(element_at(""), nullptr);
}

}  // namespace
}  // namespace quelnor::circuit
