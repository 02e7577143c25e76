// The element table: each element's formulas for its impedance and derivatives.
#include "circuit/circuit_elements.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace quelnor::circuit {
namespace {

using Complex = std::complex<double>;

const Complex open_circuit{std::numeric_limits<double>::infinity(), 0.0};

// The batch form of an element whose value at one frequency costs little: its formula at
// each frequency in turn.
template <Complex (*impedance)(double, std::span<const double>)>
void at_each(const AngularFrequencies& omegas, std::span<const double> v, std::span<Complex> out) {
  for (std::size_t k = 0; k < omegas.size(); ++k) out[k] = impedance(omegas.omega[k], v);
}

// The same for the derivatives: the formula at each frequency, the values of one
// frequency gathered into their rows.
template <void (*gradient)(double, std::span<const double>, Complex, std::span<Complex>)>
void gradient_at_each(const AngularFrequencies& omegas, std::span<const double> v,
                      std::span<const Complex> z, std::span<Complex> out) {
  const std::size_t n = omegas.size();
  std::array<Complex, 4> at_point;  // no element has more values
  for (std::size_t k = 0; k < n; ++k) {
    gradient(omegas.omega[k], v, z[k], std::span(at_point).first(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) out[i * n + k] = at_point[i];
  }
}

Complex resistor(double, std::span<const double> v) {
  return {v[0], 0.0};
}
void resistor_gradient(double, std::span<const double>, Complex, std::span<Complex> out) {
  out[0] = 1.0;
}

Complex capacitor(double omega, std::span<const double> v) {
  const double susceptance = omega * v[0];
  if (susceptance == 0.0) return open_circuit;
  return {0.0, -1.0 / susceptance};
}
// Z is inversely proportional to C.
void capacitor_gradient(double, std::span<const double> v, Complex z, std::span<Complex> out) {
  out[0] = -z / v[0];
}

Complex inductor(double omega, std::span<const double> v) {
  return {0.0, omega * v[0]};
}
void inductor_gradient(double omega, std::span<const double>, Complex, std::span<Complex> out) {
  out[0] = Complex(0.0, omega);
}

// 1 / (Q (j w)^n) = w^-n / Q at an angle of -n x 90 degrees; w^n as exp(n ln w), so that
// the whole-spectrum form below, with ln w worked out beforehand, gives the same numbers.
Complex cpe_of(double log_omega, std::span<const double> v, Complex direction) {
  const double admittance_size = v[0] * std::exp(v[1] * log_omega);
  if (admittance_size == 0.0) return open_circuit;
  return direction * (1.0 / admittance_size);
}
Complex cpe_direction(std::span<const double> v) {
  return std::polar(1.0, -v[1] * std::numbers::pi / 2.0);
}
Complex cpe(double omega, std::span<const double> v) {
  return cpe_of(std::log(omega), v, cpe_direction(v));
}
// d/dn of (j w)^-n = -ln(j w) (j w)^-n, ln(j w) = ln w + j pi/2.
void cpe_gradient_of(double log_omega, std::span<const double> v, Complex z,
                     std::span<Complex> out) {
  out[0] = -z / v[0];
  out[1] = -z * Complex(log_omega, std::numbers::pi / 2.0);
}
void cpe_gradient(double omega, std::span<const double> v, Complex z, std::span<Complex> out) {
  cpe_gradient_of(std::log(omega), v, z, out);
}
// Over a spectrum: one angle (a sine and cosine) for all frequencies, ln w given.
void cpe_at_each(const AngularFrequencies& omegas, std::span<const double> v,
                 std::span<Complex> out) {
  const Complex direction = cpe_direction(v);
  for (std::size_t k = 0; k < omegas.size(); ++k) {
    out[k] = cpe_of(omegas.log_omega[k], v, direction);
  }
}
void cpe_gradient_at_each(const AngularFrequencies& omegas, std::span<const double> v,
                          std::span<const Complex> z, std::span<Complex> out) {
  const std::size_t n = omegas.size();
  for (std::size_t k = 0; k < n; ++k) {
    Complex at_point[2];
    cpe_gradient_of(omegas.log_omega[k], v, z[k], at_point);
    out[k] = at_point[0];
    out[n + k] = at_point[1];
  }
}

// A / sqrt(j w) = A / sqrt(w) at -45 degrees.
Complex warburg(double omega, std::span<const double> v) {
  if (omega == 0.0) return open_circuit;
  return v[0] / std::sqrt(omega) * Complex(std::numbers::sqrt2 / 2, -std::numbers::sqrt2 / 2);
}
void warburg_gradient(double, std::span<const double> v, Complex z, std::span<Complex> out) {
  out[0] = z / v[0];
}

// No current flows whatever the frequency: the connection left open (no impedance under
// test) or a broken lead.
Complex open_element(double, std::span<const double>) {
  return open_circuit;
}
void no_gradient(double, std::span<const double>, Complex, std::span<Complex>) {}

const std::vector<Element>& table() {
  static const std::vector<Element> elements = {
      {"R",
       "resistor",
       "resistor",
       {{"R", "", "Ohm"}},
       "R1=1k",
       resistor,
       resistor_gradient,
       at_each<resistor>,
       gradient_at_each<resistor_gradient>},
      {"C",
       "capacitor",
       "capacitor",
       {{"C", "", "F"}},
       "C1=1n",
       capacitor,
       capacitor_gradient,
       at_each<capacitor>,
       gradient_at_each<capacitor_gradient>},
      {"L",
       "inductor",
       "inductor",
       {{"L", "", "H"}},
       "L1=1m",
       inductor,
       inductor_gradient,
       at_each<inductor>,
       gradient_at_each<inductor_gradient>},
      {"Q",
       "constant-phase element",
       "CPE",
       {{"Q", "", "S s^n"}, {"n", "_n", "", true}},
       "Q1=(10u,0.9)",
       cpe,
       cpe_gradient,
       cpe_at_each,
       cpe_gradient_at_each},
      {"W",
       "Warburg element",
       "Warburg element",
       {{"W", "", "Ohm s^-1/2"}},
       "W1=500",
       warburg,
       warburg_gradient,
       at_each<warburg>,
       gradient_at_each<warburg_gradient>},
      {"open",
       "open circuit",
       "open circuit",
       {},
       "open",
       open_element,
       no_gradient,
       at_each<open_element>,
       gradient_at_each<no_gradient>},
  };
  return elements;
}

// "a, b, c" with `last` before the final item.
std::string listed(const std::vector<std::string>& items, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? std::string(last) : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

AngularFrequencies::AngularFrequencies(std::span<const double> frequencies_hz) {
  for (const double f : frequencies_hz) {
    omega.push_back(2.0 * std::numbers::pi * std::fabs(f));
    log_omega.push_back(std::log(omega.back()));
  }
}

std::span<const Element> circuit_elements() {
  return table();
}

const Element* element_at(std::string_view text) {
  const Element* found = nullptr;
  for (const Element& e : table()) {
    if (text.starts_with(e.letter) && (!found || e.letter.size() > found->letter.size())) {
      found = &e;
    }
  }
  return found;
}

std::string element_letters() {
  std::vector<std::string> items;
  for (const Element& e : table()) items.emplace_back(e.letter);
  return listed(items, " or ");
}

std::string element_summary() {
  std::vector<std::string> items;
  for (const Element& e : table()) {
    items.push_back(std::string(e.letter) + " (" + std::string(e.name) + ")");
  }
  return listed(items, " and ");
}

std::string fit_examples() {
  std::vector<std::string> items;
  for (const Element& e : table()) {
    if (!e.parameters.empty()) items.emplace_back(e.fit_example);  // nothing to fit otherwise
  }
  return listed(items, ", ");
}

}  // namespace quelnor::circuit
