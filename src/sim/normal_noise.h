// A fast source of normally distributed numbers for the ADC's per-sample noise: 1024 draws
// per point is more than the standard library's engine and distribution afford in the
// virtual board's time budget.
#pragma once

#include <cstdint>

namespace quelnor::sim {

// Standard normal numbers (mean 0, variance 1) from a xoshiro256++ stream through the
// polar method, which gives two exact normal numbers per accepted pair of uniforms. The
// same seed gives the same sequence on every platform.
class NormalNoise {
 public:
  explicit NormalNoise(std::uint64_t seed);
  double next();

 private:
  std::uint64_t next_bits();
  // Uniform in (-1, 1), never exactly an end.
  double next_symmetric();

  std::uint64_t state_[4];
  double spare_ = 0.0;
  bool has_spare_ = false;
};

}  // namespace quelnor::sim
