// The global fit: its time on a 7-parameter circuit over 66 points, and its success rate
// from poor starts or none on the test's circuits over 20 noise seeds each (counters
// "reached" and "converged", as fractions of the fits).
#include <benchmark/benchmark.h>

#include "analysis/circuit_fit.h"
#include "analysis/fit_search_cases.h"
#include "analysis/synthetic_spectrum.h"

namespace {

using namespace quelnor;
using namespace quelnor::analysis::testing;

// A battery's spectrum: lead inductance, electrolyte, a surface film and charge transfer
// with diffusion.
constexpr const char* battery_truth = "L1u+R10+(R20||C10u)+((R50+W30)||C1m)";
constexpr const char* battery_model = "L0=1u+R0=10+(R1=20||C1=10u)+((R2=50+W1=30)||C2=1m)";

void BM_GlobalFit7Parameters66Points(benchmark::State& state) {
  std::mt19937_64 random(1);
  const analysis::Spectrum data =
      synthetic_spectrum(battery_truth, 0.01, 1e5, 66, board_noise_fraction, &random);
  const auto model = circuit::CircuitExpression::parse(battery_model);
  analysis::FitOptions options;
  options.settings = spoiled_settings(model, SpoiledStart::none);
  analysis::FitResult fit;
  for (auto _ : state) {
    fit = analysis::fit_circuit(model, data, options);
    benchmark::DoNotOptimize(fit.chi_square);
  }
  state.counters["starts_at_best"] = fit.starts_at_best;
  state.counters["reached"] =
      fit.chi_square <= 1.01 * reference_chi_square(model, data) ? 1.0 : 0.0;
}
BENCHMARK(BM_GlobalFit7Parameters66Points)->Unit(benchmark::kMillisecond);

void BM_LocalFit7Parameters66Points(benchmark::State& state) {
  std::mt19937_64 random(1);
  const analysis::Spectrum data =
      synthetic_spectrum(battery_truth, 0.01, 1e5, 66, board_noise_fraction, &random);
  const auto model = circuit::CircuitExpression::parse(battery_model);
  analysis::FitOptions options;
  options.starts = 1;
  for (auto _ : state) {
    const analysis::FitResult fit = analysis::fit_circuit(model, data, options);
    benchmark::DoNotOptimize(fit.chi_square);
  }
}
BENCHMARK(BM_LocalFit7Parameters66Points)->Unit(benchmark::kMillisecond);

// Each case over 20 seeds and the three spoiled starts: the fraction that reached the
// optimum of a local fit from the truth (chi-square within 1 %), and that also converged.
void BM_FitSearchSuccess(benchmark::State& state) {
  const FitSearchCase& c = fit_search_cases()[static_cast<std::size_t>(state.range(0))];
  const auto model = circuit::CircuitExpression::parse(c.model);
  constexpr int seeds = 20;
  int fits = 0, reached = 0, converged = 0;
  for (auto _ : state) {
    fits = reached = converged = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
      const analysis::Spectrum data = fit_search_data(c, 1000 + seed);
      const double reference = reference_chi_square(model, data);
      for (const SpoiledStart spoil : spoiled_starts) {
        analysis::FitOptions options;
        options.settings = spoiled_settings(model, spoil);
        const analysis::FitResult fit = analysis::fit_circuit(model, data, options);
        ++fits;
        if (fit.chi_square <= 1.01 * reference) {
          ++reached;
          if (fit.converged) ++converged;
        }
      }
    }
  }
  state.SetLabel(c.truth);
  state.counters["reached"] = static_cast<double>(reached) / fits;
  state.counters["converged"] = static_cast<double>(converged) / fits;
}
BENCHMARK(BM_FitSearchSuccess)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
