// xoshiro256++ and the polar method for the virtual board's sample noise.
#include "sim/normal_noise.h"

#include <cmath>

namespace quelnor::sim {
namespace {

std::uint64_t rotate_left(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// splitmix64: spreads any seed (0 and 1 included) over the whole state.
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

NormalNoise::NormalNoise(std::uint64_t seed) {
  for (std::uint64_t& word : state_) word = splitmix(seed);
}

std::uint64_t NormalNoise::next_bits() {
  const std::uint64_t result = rotate_left(state_[0] + state_[3], 23) + state_[0];
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotate_left(state_[3], 45);
  return result;
}

double NormalNoise::next_symmetric() {
  // 52 random bits as an odd multiple of 2^-52 less one, all exact: symmetric about 0,
  // never -1, 0 or 1.
  const auto k = static_cast<std::int64_t>(next_bits() >> 12);
  return static_cast<double>(2 * k + 1) * 0x1p-52 - 1.0;
}

double NormalNoise::next() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  double u = 0.0, v = 0.0, s = 0.0;
  do {
    u = next_symmetric();
    v = next_symmetric();
    s = u * u + v * v;
  } while (s >= 1.0);
  const double factor = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = v * factor;
  has_spare_ = true;
  return u * factor;
}

}  // namespace quelnor::sim
