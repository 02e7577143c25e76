// The circuits the global search must solve from poor starts or none, shared by the
// test (3 noise seeds) and the Release benchmark (20 seeds, success rate).
#pragma once

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/circuit_fit.h"
#include "analysis/synthetic_spectrum.h"

namespace quelnor::analysis::testing {

struct FitSearchCase {
  const char* truth;    // fixed values: generates the data
  const char* model;    // the same circuit, every parameter named and started at its truth
  const char* unknown;  // the same circuit with every parameter "?": starts from the data
  double low_hz;        // over the decades where the circuit shows its features
  double high_hz;
};

inline const std::vector<FitSearchCase>& fit_search_cases() {
  static const std::vector<FitSearchCase> cases = {
      {"R20+(R2k||Q(20u,0.85))", "R0=20+(R1=2k||Q1=(20u,0.85))", "R0=?+(R1=?||Q1=(?,?))", 1, 1e5},
      {"R10+((R200+W150)||C20u)", "R0=10+((R1=200+W1=150)||C1=20u)", "R0=?+((R1=?+W1=?)||C1=?)",
       0.1, 1e5},
      {"R5+(R100||C1u)+(R1k||C100u)", "R0=5+(R1=100||C1=1u)+(R2=1k||C2=100u)",
       "R0=?+(R1=?||C1=?)+(R2=?||C2=?)", 0.01, 1e6},
      {"R50+L1m+(R500||C100n)", "R0=50+L1=1m+(R1=500||C1=100n)", "R0=?+L1=?+(R1=?||C1=?)", 10, 1e6},
      {"R1G||C1p", "R1=1G||C1=1p", "R1=?||C1=?", 1, 1e5},
  };
  return cases;
}

constexpr int fit_search_points = 60;
constexpr double fit_search_noise = 0.005;  // of |Z|, complex Gaussian

// How the starts are spoiled: every value 10 times too large (exponents at 1), 10 times
// too small (exponents at 0.5), or no start at all.
enum class SpoiledStart { ten_times_larger, ten_times_smaller, none };
constexpr SpoiledStart spoiled_starts[] = {SpoiledStart::ten_times_larger,
                                           SpoiledStart::ten_times_smaller, SpoiledStart::none};

inline const char* spoiled_name(SpoiledStart s) {
  switch (s) {
    case SpoiledStart::ten_times_larger:
      return "x10";
    case SpoiledStart::ten_times_smaller:
      return "/10";
    default:
      return "?";
  }
}

inline std::vector<ParameterSetting> spoiled_settings(const circuit::CircuitExpression& model,
                                                      SpoiledStart spoil) {
  std::vector<ParameterSetting> settings;
  for (const circuit::Parameter& p : model.parameters()) {
    ParameterSetting s;
    if (p.is_exponent) s.upper = 1.0;
    if (spoil == SpoiledStart::ten_times_larger) {
      s.start = p.is_exponent ? 1.0 : *p.start * 10.0;
    } else if (spoil == SpoiledStart::ten_times_smaller) {
      s.start = p.is_exponent ? 0.5 : *p.start / 10.0;
    }
    settings.push_back(s);
  }
  return settings;
}

inline Spectrum fit_search_data(const FitSearchCase& c, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  return synthetic_spectrum(c.truth, c.low_hz, c.high_hz, fit_search_points, fit_search_noise,
                            &random);
}

// The optimum to reach: one bounded local fit started at the true values.
inline double reference_chi_square(const circuit::CircuitExpression& model, const Spectrum& data) {
  FitOptions local;
  local.starts = 1;
  return fit_circuit(model, data, local).chi_square;
}

}  // namespace quelnor::analysis::testing
