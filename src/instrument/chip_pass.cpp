// The register sequence of one pass over a plan's points.
#include "instrument/chip_pass.h"

#include <algorithm>
#include <cmath>

#include "converter/register_map.h"

namespace quelnor::instrument {
namespace {

namespace reg = converter::reg;
namespace command = converter::command;

// The output stage's power-up after standby; later initialise commands find it running.
constexpr double power_up_wait_s = 2e-3;
// A chip sweep longer than this is split: run_pass counts at most this many following points for
// one sweep, and a point past the 511th increment is programmed afresh from its own code.
constexpr int most_increments = 511;  // nine-bit increment count

// Writes a segment's clock source, settling cycle count and multiplier; write_if_changed leaves
// any register the chip already holds untouched. The whole control_low byte is written, so it
// holds only the external-clock bit or 0. For 300 settling cycles, settling_low gets 0x2C and
// settling_high gets (300 >> 8) masked by settling_count_bit8, ORed with the multiplier bits. A
// multiplier other than 2 or 4 adds no multiplier bits.
void program_segment(ChipDriver& chip, const SweepSegment& s) {
  chip.write_if_changed(reg::control_low,
                        s.clock == ClockSource::external ? converter::external_clock_bit : 0);
  std::int32_t multiplier_bits = 0;
  if (s.settling_multiplier == 2) multiplier_bits = converter::settling_times_two;
  if (s.settling_multiplier == 4) multiplier_bits = converter::settling_times_four;
  chip.write_if_changed(reg::settling_low, s.settling_cycles & 0xFF);
  chip.write_if_changed(
      reg::settling_high,
      ((s.settling_cycles >> 8) & converter::settling_count_bit8) | multiplier_bits);
}

// Splits a code across three consecutive registers, high byte first, and drops bits above 23:
// 0x123456 writes 0x12, 0x34 and 0x56.
void write_code(ChipDriver& chip, std::int32_t high_reg, std::uint32_t code) {
  chip.write_if_changed(high_reg, static_cast<std::int32_t>((code >> 16) & 0xFF));
  chip.write_if_changed(high_reg + 1, static_cast<std::int32_t>((code >> 8) & 0xFF));
  chip.write_if_changed(high_reg + 2, static_cast<std::int32_t>(code & 0xFF));
}

}  // namespace

bool run_pass(ChipDriver& chip, const SweepPlan& plan, const std::vector<PlannedPoint>& points,
              RangeChooser& chooser, const std::atomic<bool>* cancel, double run_start_s,
              const std::function<void(const RawPoint&)>& deliver) {
  // Only the first initialise of the pass waits for the output stage's power-up.
  bool from_standby = true;
  bool sweeping = false;
  int increments_done = 0;
  int increments_left = 0;  // of the chip sweep running
  // Starts out different from the first point's segment, so the first point always programs its
  // segment.
  std::size_t segment = points.empty() ? 0 : points.front().segment + 1;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Cancel is checked only between points, so every point that is started is read, averaged and
    // delivered.
    if (cancel != nullptr && cancel->load()) return false;
    const PlannedPoint& p = points[i];
    const SweepSegment& s = plan.segments[p.segment];
    if (p.segment != segment) {
      program_segment(chip, s);
      segment = p.segment;
    }
    const double measurement_s =
        measurement_time_s(p.frequency_hz, s.settling_cycles, s.settling_multiplier, s.mclk_hz);
    const Combination start = chooser.first(p);
    // An increment continues the chip sweep this pass started. A point is programmed afresh
    // instead after 511 increments, when no sweep is running, or when the previous point found the
    // sweep ended early.
    if (p.by_increment && sweeping && increments_done < most_increments) {
      chip.start_measurement(command::increment, start, measurement_s);
      ++increments_done;
      --increments_left;
    } else {
      // Counts the by_increment points right after this one, capped at 511. The step is the next
      // point's code minus this one's: codes 1000, 1100 and 1200 give following = 2 and an
      // increment of 100.
      int following = 0;
      while (i + 1 + following < points.size() && points[i + 1 + following].by_increment &&
             following < most_increments) {
        ++following;
      }
      write_code(chip, reg::start_frequency_high, p.code);
      if (following > 0) {
        write_code(chip, reg::increment_high, points[i + 1].code - p.code);
        // The nine-bit count is split into bit 8 and the low byte: 300 becomes 1 and 0x2C.
        chip.write_if_changed(reg::increments_high, (following >> 8) & 0x01);
        chip.write_if_changed(reg::increments_low, following & 0xFF);
      }
      chip.command(command::initialise, start);
      if (from_standby) {
        chip.sleep(power_up_wait_s);
        from_standby = false;
      }
      chip.start_measurement(command::start_sweep, start, measurement_s);
      sweeping = true;
      increments_done = 0;
      increments_left = following;
    }
    // The first reading uses chooser.first's combination. Each combination the chooser then asks
    // for is measured again with repeat at the same frequency.
    std::vector<Reading> tried{{start, chip.wait_and_read_dft(p.frequency_hz)}};
    // Each combination is tried at most once, so this ends.
    while (const std::optional<Combination> again = chooser.next(p, tried)) {
      chip.start_measurement(command::repeat, *again, measurement_s);
      tried.push_back({*again, chip.wait_and_read_dft(p.frequency_hz)});
    }
    const Reading best = best_reading(p, tried, chooser);
    chooser.chosen(best.combination);
    std::complex<double> sum = best.dft;
    double sum_of_squares = std::norm(best.dft);
    // The best reading counts as the first of the segment's average readings; the other average -
    // 1 are repeats at its combination.
    for (int k = 1; k < s.average; ++k) {
      chip.start_measurement(command::repeat, best.combination, measurement_s);
      const std::complex<double> dft = chip.wait_and_read_dft(p.frequency_hz);
      sum += dft;
      sum_of_squares += std::norm(dft);
    }
    RawPoint raw;
    raw.planned = &p;
    raw.combination = best.combination;
    raw.average = s.average;
    raw.dft = sum / static_cast<double>(s.average);
    if (s.average >= 3) {
      // Per component: half the spread of the complex readings about their mean.
      const double spread = sum_of_squares - std::norm(sum) / s.average;
      raw.scatter_words = std::sqrt(std::max(0.0, spread) / (2.0 * (s.average - 1)));
    }
    raw.time_s = chip.now_s() - run_start_s;
    // A chip that ends its sweep early holds its last result: an increment would only
    // read this point again under the next point's frequency.
    if (sweeping && increments_left > 0 && chip.sweep_complete_seen()) {
      // Cleared so the next by_increment point takes the else branch and starts a new chip sweep
      // from its own code.
      sweeping = false;
      raw.sweep_ended_early = true;
    }
    deliver(raw);
  }
  return true;
}

}  // namespace quelnor::instrument
