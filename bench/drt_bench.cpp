// The distribution of relaxation times of a 100-point spectrum over 100 time constants,
// lambda chosen by cross-validation and given.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analysis/drt.h"
#include "circuit/circuit_expression.h"

namespace {

using namespace quelnor;

// Two arcs, one of them depressed, behind a series resistance; 0.05 % noise.
analysis::Spectrum spectrum() {
  const auto circuit = circuit::CircuitExpression::parse("R50+(R1k||C100n)+(R500||Q(2e-05,0.8))");
  std::mt19937_64 random(5);
  analysis::Spectrum s;
  for (int i = 0; i < 100; ++i) {
    const double f = 0.1 * std::pow(1e7, i / 99.0);  // 0.1 Hz .. 1 MHz
    std::complex<double> z = circuit.impedance(f);
    std::normal_distribution<double> gauss(0.0, 0.0005 * std::abs(z) / std::sqrt(2.0));
    z += std::complex<double>(gauss(random), gauss(random));
    analysis::SpectrumPoint p;
    p.frequency_hz = f;
    p.impedance_ohm = z;
    s.points.push_back(p);
  }
  return s;
}

// 7 decades of data plus 2: 100 time constants at 99 / 9 per decade.
analysis::DrtOptions options(double lambda) {
  analysis::DrtOptions o;
  o.points_per_decade = 99.0 / 9.0;
  o.lambda = lambda;
  return o;
}

void BM_DrtCrossValidated(benchmark::State& state) {
  const analysis::Spectrum s = spectrum();
  for (auto _ : state) {
    const analysis::DrtResult r = analysis::distribution_of_relaxation_times(s, options(0.0));
    if (r.tau_s.size() != 100) state.SkipWithError("grid is not 100 time constants");
    benchmark::DoNotOptimize(r.gamma_ohm.data());
  }
}
BENCHMARK(BM_DrtCrossValidated)->Unit(benchmark::kMillisecond);

void BM_DrtGivenLambda(benchmark::State& state) {
  const analysis::Spectrum s = spectrum();
  for (auto _ : state) {
    const analysis::DrtResult r = analysis::distribution_of_relaxation_times(s, options(1e-3));
    benchmark::DoNotOptimize(r.gamma_ohm.data());
  }
}
BENCHMARK(BM_DrtGivenLambda)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
