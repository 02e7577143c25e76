// The calibration in force judged combination by combination over a plan.
#include "instrument/calibration_coverage.h"

#include <algorithm>
#include <cmath>

#include "instrument/analyzer_session.h"
#include "instrument/engine.h"
#include "instrument/range_choice.h"
#include "instrument/reference_impedance.h"

namespace quelnor::instrument {

// A combination the plan allows gets a row even when nothing covers it, so each row starts as
// Coverage::missing and only an entry with references and frequencies raises it.
CalibrationCoverage calibration_coverage(const CalibrationSet& set, const SweepPlan& plan) {
  CalibrationCoverage coverage;
  coverage.feedback_resistor_ohm = plan.feedback_resistor_ohm;
  // An empty difference means a take over this plan would add to this set; otherwise `entry` stays
  // null below and every row stays missing, including the open circuit.
  const bool adds = calibration_difference(set, plan).empty();
  coverage.open_circuit = adds && !set.open_sweeps.empty();
  // Entries are looked up on the first segment's clock only, so the plan needs at least one
  // segment.
  const ClockSource clock = plan.segments.front().clock;
  for (const Combination c : all_combinations()) {
    const bool allowed =
        std::any_of(plan.segments.begin(), plan.segments.end(), [&](const SweepSegment& s) {
          const std::vector<Combination> a = allowed_combinations(s);
          return std::find(a.begin(), a.end(), c) != a.end();
        });
    if (!allowed) continue;
    CombinationCoverage& row = coverage.combinations.emplace_back();
    row.combination = c;
    const CalibrationEntry* entry = adds ? set.find(c.range, c.pga, clock) : nullptr;
    if (entry == nullptr || entry->references.empty() || entry->frequency_hz.empty()) continue;
    // Two references, or a series resistance solved with other gains, count as determined.
    row.coverage = entry->references.size() >= 2 || entry->series_determined
                       ? Coverage::determined
                       : Coverage::single_reference;
    // The geometric middle of the entry's lowest and highest frequency: 1 kHz and 100 kHz give 10
    // kHz.
    const double middle_hz = std::sqrt(entry->frequency_hz.front() * entry->frequency_hz.back());
    for (const ReferenceSweep& r : entry->references)
      row.reference_ohm.push_back(std::abs(circuit_impedance(r.reference, middle_hz)));
  }
  return coverage;
}

}  // namespace quelnor::instrument
