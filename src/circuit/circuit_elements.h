// The circuit elements, one row each: the letter, the parameters with their units, the
// impedance and its derivative with respect to each parameter. The parser, the evaluation,
// the start values written back into a text and the help texts are all driven by this table.
#pragma once

#include <complex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelnor::circuit {

// One number of an element. An element with one parameter is written "R1k"; with several,
// in parentheses: "Q(10u,0.9)".
struct ElementParameter {
  std::string_view symbol;       // as error texts name it: "the CPE's n"
  std::string_view name_suffix;  // added to a named element's name: "Q1" and "Q1_n"
  std::string_view unit;         // "Ohm", "F", ...; "" for an exponent
  bool is_exponent = false;      // in (0, 1], written without an SI prefix; else >= 0
};

// The angular frequencies of a spectrum (rad/s) with their natural logarithms: what the
// elements' formulas need of each frequency, worked out once for a spectrum that a fit
// evaluates many times.
struct AngularFrequencies {
  std::vector<double> omega;
  std::vector<double> log_omega;  // -infinity at 0 rad/s

  AngularFrequencies() = default;
  // From frequencies in Hz; a negative one counts as its size.
  explicit AngularFrequencies(std::span<const double> frequencies_hz);
  std::size_t size() const { return omega.size(); }
};

struct Element {
  using Complex = std::complex<double>;
  std::string_view letter;      // what starts the element in a text
  std::string_view name;        // for help texts: "constant-phase element"
  std::string_view short_name;  // for error texts: "the CPE's n"
  std::vector<ElementParameter> parameters;
  std::string_view fit_example;  // a named element with a typical start value: "Q1=(10u,0.9)"
  // The impedance in ohms at angular frequency omega (rad/s, >= 0) with the element's
  // parameter values in the order above; infinite where no current flows (see is_open()).
  Complex (*impedance)(double omega, std::span<const double> values);
  // d Z / d value for each parameter into `out`, given the finite impedance z.
  void (*gradient)(double omega, std::span<const double> values, Complex z, std::span<Complex> out);
  // The impedance at each of `omegas` into `out` (as many), the same as impedance() at
  // each: a fit evaluates a whole spectrum at once, so what depends on the values alone (a
  // CPE's angle) is worked out once for all frequencies.
  void (*impedances)(const AngularFrequencies& omegas, std::span<const double> values,
                     std::span<Complex> out);
  // gradient() at each of `omegas` with the impedances z there, into `out`: the derivative
  // with respect to value i at omegas.omega[k] in out[i * omegas.size() + k]. Entries where
  // z is open are left to the caller.
  void (*gradients)(const AngularFrequencies& omegas, std::span<const double> values,
                    std::span<const Complex> z, std::span<Complex> out);
};

// Every element, in the order help texts list them.
std::span<const Element> circuit_elements();

// The element whose letter starts `text`, or nullptr.
const Element* element_at(std::string_view text);

// Help texts from the table: "R, C, L, Q or W"; "R (resistor), C (capacitor), ... and W
// (Warburg element)"; "R1=1k, C1=1n, ...".
std::string element_letters();
std::string element_summary();
std::string fit_examples();

}  // namespace quelnor::circuit
