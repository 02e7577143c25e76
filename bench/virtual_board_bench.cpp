// Cost of one point on the virtual board, which samples every point through the chip's DFT:
// the 1024-sample DFT alone (noise off and with the ADC's noise), the noise generators
// alone, and a whole point through the board's register requests. One iteration is one
// point (or 1024 draws), so the time per iteration is the cost per point.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "sim/image_folder.h"
#include "sim/normal_noise.h"
#include "sim/signal_chain.h"
#include "sim/virtual_board.h"
#include "util/clock.h"

namespace {

using namespace quelnor;

constexpr std::uint64_t code_30khz = 0x0F5C28;  // at MCLK 16 MHz, 30.7 cycles

sim::Sampling sampling(double noise_lsb_rms) {
  sim::Sampling s;
  s.radians_per_sample = sim::radians_per_sample(code_30khz);
  s.dc_level_counts = -410.0;
  s.noise_lsb_rms = noise_lsb_rms;
  return s;
}

void BM_SampledDftQuiet(benchmark::State& state) {
  const sim::Sampling s = sampling(0.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim::sampled_dft_result({1362.0, 2.6}, s, nullptr));
  }
}
BENCHMARK(BM_SampledDftQuiet)->Unit(benchmark::kMicrosecond);

void BM_SampledDftWithAdcNoise(benchmark::State& state) {
  const sim::Sampling s = sampling(3.0);
  sim::NormalNoise noise(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim::sampled_dft_result({1362.0, 2.6}, s, &noise));
  }
}
BENCHMARK(BM_SampledDftWithAdcNoise)->Unit(benchmark::kMicrosecond);

void BM_NormalNoise1024(benchmark::State& state) {
  sim::NormalNoise noise(1);
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 0; n < sim::dft_samples; ++n) sum += noise.next();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NormalNoise1024)->Unit(benchmark::kMicrosecond);

// The standard library's engine and distribution for the same 1024 draws, for comparison.
void BM_StandardNormal1024(benchmark::State& state) {
  std::mt19937_64 engine(1);
  std::normal_distribution<double> gauss(0.0, 1.0);
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 0; n < sim::dft_samples; ++n) sum += gauss(engine);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StandardNormal1024)->Unit(benchmark::kMicrosecond);

// A repeat command, the status poll and the four data reads of one point, as the engine
// makes them, on a board whose requests take no time, with the ADC noise of the tests.
void BM_BoardPoint(benchmark::State& state) {
  util::VirtualClock clock;
  sim::VirtualBoardOptions options;
  options.request_latency_s = 0.0;
  options.adc_noise_lsb_rms = 3.0;
  sim::VirtualBoard board(clock, options);
  std::int32_t count = 0;
  std::uint8_t ids[128] = {};
  std::int32_t handle = 0;
  board.Search_For_Boards(0x0456, 0xB203, count, ids);
  board.Connect(0x0456, 0xB203, ids[0], handle);
  const std::string image = sim::virtual_board_image_dir(QUELNOR_BIN_DIR) + "/Quelnor_FW.hex";
  if (board.Download_Firmware(handle, reinterpret_cast<const std::uint8_t*>(image.c_str())) < 0) {
    state.SkipWithError("the firmware image did not load");
    return;
  }
  std::uint8_t byte = 0;
  const auto write = [&](int reg, int data) {
    board.Vendor_Request(handle, 0xDE, 13, data * 256 + reg, 0, 0, &byte);
  };
  const auto read = [&](int reg) {
    board.Vendor_Request(handle, 0xDE, 13, reg, 1, 1, &byte);
    return byte;
  };
  write(0x82, 0x0F);
  write(0x83, 0x5C);
  write(0x84, 0x28);
  write(0x8B, 15);
  write(0x81, 0x08);
  write(0x80, 0x11);
  write(0x80, 0x21);
  for (auto _ : state) {
    write(0x80, 0x41);
    clock.advance(0.002);  // settling and the DFT window at 30 kHz
    benchmark::DoNotOptimize(read(0x8F));
    for (int reg = 0x94; reg <= 0x97; ++reg) benchmark::DoNotOptimize(read(reg));
  }
}
BENCHMARK(BM_BoardPoint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
