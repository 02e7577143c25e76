// The analyzer engine's speed: software cost per point on the zero-latency virtual board,
// register requests per point for linear, logarithmic and auto-ranged plans, and on the
// real-time virtual board (1 ms per request) the wall time of a 100-point logarithmic plan
// against its floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <thread>
#include <vector>

#include "instrument/calibration_solve.h"
#include "instrument/chip_driver.h"
#include "instrument/dc_level.h"
#include "instrument/dft_kernel.h"
#include "instrument/engine.h"
#include "instrument/reading_error.h"
#include "instrument/signal_window.h"
#include "link/forwarding_driver.h"
#include "link/register_transport.h"
#include "link/usb_stuff.h"
#include "sim/image_folder.h"
#include "sim/virtual_board.h"
#include "util/clock.h"

namespace {

using namespace quelnor;

// Counts the register requests, and the status reads among them.
class CountingDriver final : public link::ForwardingDriver {
 public:
  explicit CountingDriver(link::DriverLibrary& inner) : ForwardingDriver(inner) {}
  std::int64_t requests = 0;
  std::int64_t status_reads = 0;

  std::int16_t Vendor_Request(std::int32_t h, std::uint8_t request, std::int32_t value,
                              std::int32_t index, std::uint8_t direction, std::int32_t length,
                              std::uint8_t* data) override {
    ++requests;
    if (direction == 1 && index == 0x8F) ++status_reads;
    return ForwardingDriver::Vendor_Request(h, request, value, index, direction, length, data);
  }
};

class OkDialogs final : public util::OperatorDialogs {
 public:
  util::Answer show_message(const util::MessageBox&) override { return util::Answer::ok; }
  std::string save_file(const util::SaveDialogRequest&) override { return {}; }
};

sim::VirtualBoardOptions board_options(double latency_s, bool real_time) {
  sim::VirtualBoardOptions options;
  options.request_latency_s = latency_s;
  options.real_time = real_time;
  options.adc_noise_lsb_rms = 3.0;
  return options;
}

struct Bench {
  explicit Bench(double latency_s = 0.0, bool real_time = false)
      : board(clock, board_options(latency_s, real_time)) {
    ready = usb.start_up();
    board.set_dut("R47k+C1n");
  }
  util::VirtualClock clock;
  sim::VirtualBoard board;
  CountingDriver counter{board};
  OkDialogs dialogs;
  link::USB_STUFF usb{counter, dialogs, sim::virtual_board_image_dir(QUELNOR_BIN_DIR)};
  link::RegisterTransport transport{usb, dialogs, "quelnor-eval"};
  bool real_time_sleep = false;
  board::BoardAccess access{transport, clock, [this](double s) {
                              clock.advance(s);
                              if (real_time_sleep) {
                                std::this_thread::sleep_for(std::chrono::duration<double>(s));
                              }
                            }};
  bool ready = false;
};

instrument::SweepPlan plan(instrument::Spacing spacing, int points, int range) {
  instrument::SweepSegment s;
  s.start_hz = spacing == instrument::Spacing::linear ? 10e3 : 1e3;
  s.stop_hz = spacing == instrument::Spacing::linear ? 20e3 : 100e3;
  s.points = points;
  s.spacing = spacing;
  s.range = range;
  s.pga = range == instrument::auto_select ? instrument::auto_select : 1;
  return {{s}};
}

// Cost and requests of one plan on the zero-latency board; range 0 = auto.
void run_plan(benchmark::State& state, instrument::Spacing spacing, int range) {
  constexpr int points = 100;
  Bench b;
  if (!b.ready) {
    state.SkipWithError("the virtual board did not start");
    return;
  }
  const instrument::SweepPlan p = plan(spacing, points, range);
  std::int64_t requests = 0;
  for (auto _ : state) {
    const std::int64_t before = b.counter.requests;
    const instrument::Measurement m = instrument::measure(b.access, p, nullptr);
    benchmark::DoNotOptimize(m.spectrum.points.data());
    requests = b.counter.requests - before;
  }
  state.counters["s_per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations() * points),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["requests_per_point"] = static_cast<double>(requests) / points;
  state.SetItemsProcessed(state.iterations() * points);
}

void BM_linear_fixed_range(benchmark::State& state) {
  run_plan(state, instrument::Spacing::linear, 1);
}
BENCHMARK(BM_linear_fixed_range)->Unit(benchmark::kMicrosecond);

void BM_log_fixed_range(benchmark::State& state) {
  run_plan(state, instrument::Spacing::logarithmic, 1);
}
BENCHMARK(BM_log_fixed_range)->Unit(benchmark::kMicrosecond);

void BM_log_auto_range(benchmark::State& state) {
  run_plan(state, instrument::Spacing::logarithmic, instrument::auto_select);
}
BENCHMARK(BM_log_auto_range)->Unit(benchmark::kMicrosecond);

// A calibration as a user takes it: the open circuit and three decade references over a
// 60-point logarithmic plan from 500 Hz, every combination.
instrument::CalibrationSet decade_calibration(Bench& b, int points = 60) {
  instrument::SweepPlan p = plan(instrument::Spacing::logarithmic, points, instrument::auto_select);
  p.segments.front().start_hz = 500.0;
  instrument::CalibrationSet set;
  for (const char* reference : {"open", "R10k", "R100k", "R1M"}) {
    b.board.set_dut(reference);
    instrument::calibrate(b.access, p, reference, instrument::all_combinations(), set);
  }
  b.board.set_dut("R47k+C1n");
  return set;
}

// The engine's own work per row with that calibration, board excluded: the image and DC
// level solved out, the correction interpolated and the error estimated.
void BM_row_work_calibrated(benchmark::State& state) {
  Bench b;
  if (!b.ready) {
    state.SkipWithError("the virtual board did not start");
    return;
  }
  const instrument::CalibrationSet set = decade_calibration(b);
  const instrument::ReadingErrorModel errors(&set);
  const instrument::CalibrationEntry* entry = set.find(1, 5, instrument::ClockSource::external);
  const instrument::DcEstimate dc = instrument::dc_estimate(&set, 5, 27.0);
  std::vector<double> hz;
  for (int k = 0; k < 100; ++k) hz.push_back(700.0 * std::pow(100.0, k / 99.0));
  for (auto _ : state) {
    for (const double f : hz) {
      const std::complex<double> x{12000.0, -7000.0};
      const std::complex<double> w = instrument::wanted_term(
          x, instrument::radians_per_sample(f, 16e6), dc.counts * instrument::dc_words_per_count);
      benchmark::DoNotOptimize(
          instrument::corrected_impedance(w, instrument::correction_at(*entry, f)));
      benchmark::DoNotOptimize(errors.estimate({f, 16e6, x, 1, NAN, dc}, entry));
    }
  }
  state.counters["s_per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations() * hz.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_row_work_calibrated)->Unit(benchmark::kMicrosecond);

// Solving that calibration whole (done at every take, every load and twice per run for the
// error estimate): per frequency, then the series resistance on a line through them all.
void BM_calibration_solve(benchmark::State& state) {
  Bench b;
  if (!b.ready) {
    state.SkipWithError("the virtual board did not start");
    return;
  }
  const instrument::CalibrationSet taken = decade_calibration(b, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    instrument::CalibrationSet set = taken;
    instrument::solve_calibration(set);
    benchmark::DoNotOptimize(set.entries.data());
  }
}
BENCHMARK(BM_calibration_solve)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);

// A whole calibrated auto-ranged run on the zero-latency board: requests per point with the
// DC level's headroom counted.
void BM_log_auto_range_calibrated(benchmark::State& state) {
  constexpr int points = 100;
  Bench b;
  if (!b.ready) {
    state.SkipWithError("the virtual board did not start");
    return;
  }
  const instrument::CalibrationSet set = decade_calibration(b);
  const instrument::SweepPlan p =
      plan(instrument::Spacing::logarithmic, points, instrument::auto_select);
  std::int64_t requests = 0;
  for (auto _ : state) {
    const std::int64_t before = b.counter.requests;
    const instrument::Measurement m = instrument::measure(b.access, p, &set);
    benchmark::DoNotOptimize(m.spectrum.points.data());
    requests = b.counter.requests - before;
  }
  state.counters["s_per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations() * points),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["requests_per_point"] = static_cast<double>(requests) / points;
}
BENCHMARK(BM_log_auto_range_calibrated)->Unit(benchmark::kMicrosecond);

// Two everyday plans with and without coherent planning: how many points remain and the
// register requests each costs. Arguments: logarithmic (1) or linear (0), coherent (0/1),
// auto-ranging (1) or range 1 with PGA x1 (0). The log plan is 500 Hz to 100 kHz in 60
// points, the linear one 1 kHz to 100 kHz in 100, both on the 16 MHz clock.
void BM_typical_plan_coherent(benchmark::State& state) {
  Bench b;
  if (!b.ready) {
    state.SkipWithError("the virtual board did not start");
    return;
  }
  const bool log = state.range(0) == 1;
  instrument::SweepPlan p =
      plan(log ? instrument::Spacing::logarithmic : instrument::Spacing::linear, log ? 60 : 100,
           state.range(2) == 1 ? instrument::auto_select : 1);
  p.segments[0].start_hz = log ? 500 : 1e3;
  p.segments[0].stop_hz = 100e3;
  p.coherent = state.range(1) == 1;
  std::int64_t requests = 0;
  std::size_t points = 0;
  for (auto _ : state) {
    const std::int64_t before = b.counter.requests;
    const instrument::Measurement m = instrument::measure(b.access, p, nullptr);
    benchmark::DoNotOptimize(m.spectrum.points.data());
    requests = b.counter.requests - before;
    points = m.spectrum.points.size();
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["requests_per_point"] = static_cast<double>(requests) / points;
}
BENCHMARK(BM_typical_plan_coherent)
    ->ArgNames({"log", "coherent", "auto"})
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// 100-point logarithmic plan, range 1, on the board that really sleeps 1 ms per request.
// The floor: every request but the extra status polls (one per measurement cannot be
// avoided) times the latency, plus the part of each measurement longer than a request.
void BM_log_real_time_over_floor(benchmark::State& state) {
  constexpr double latency_s = 1e-3;
  constexpr int points = 100;
  Bench b(latency_s, true);
  if (!b.ready) {
    state.SkipWithError("the virtual board did not start");
    return;
  }
  b.real_time_sleep = true;
  const instrument::SweepPlan p = plan(instrument::Spacing::logarithmic, points, 1);
  const instrument::SweepSegment& s = p.segments.front();
  double chip_excess_s = 0.0;
  for (const instrument::PlannedPoint& point : instrument::planned_points(p)) {
    chip_excess_s +=
        std::max(0.0, instrument::measurement_time_s(point.frequency_hz, s.settling_cycles,
                                                     s.settling_multiplier, s.mclk_hz) -
                          latency_s);
  }
  chip_excess_s += std::max(0.0, 0.8e-3 - latency_s);  // the die temperature
  double ratio = 0.0, requests_per_point = 0.0, extra_polls = 0.0;
  for (auto _ : state) {
    const std::int64_t requests_before = b.counter.requests;
    const std::int64_t polls_before = b.counter.status_reads;
    const auto start = std::chrono::steady_clock::now();
    const instrument::Measurement m = instrument::measure(b.access, p, nullptr);
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto requests = static_cast<double>(b.counter.requests - requests_before);
    const auto polls = static_cast<double>(b.counter.status_reads - polls_before);
    const double measurements = static_cast<double>(m.spectrum.points.size()) + 1.0;
    const double floor_s = (requests - (polls - measurements)) * latency_s + chip_excess_s;
    ratio = wall_s / floor_s;
    requests_per_point = requests / points;
    extra_polls = polls - measurements;
  }
  state.counters["wall_over_floor"] = ratio;
  state.counters["requests_per_point"] = requests_per_point;
  state.counters["extra_status_polls"] = extra_polls;
}
BENCHMARK(BM_log_real_time_over_floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
