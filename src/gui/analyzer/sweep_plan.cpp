// Sweep plan frequencies and texts.
#include "gui/analyzer/sweep_plan.h"

#include <cmath>

#include "util/engineering_format.h"

namespace quelnor::gui::analyzer {

// Returns an empty vector for any plan that `plan_problem` rejects.
std::vector<double> plan_frequencies(const SweepPlan& plan) {
  std::vector<double> f;
  if (!plan_problem(plan).empty()) return f;
  f.reserve(plan.points);
  for (int i = 0; i < plan.points; ++i) {
    // With one point, t is 0 and the only frequency is the start.
    const double t = plan.points > 1 ? i / double(plan.points - 1) : 0.0;
    // Logarithmic spacing multiplies by equal ratios: 10 to 1000 Hz in 3 points gives 10, 100 and
    // 1000 Hz, while linear spacing gives 10, 505 and 1000 Hz.
    f.push_back(plan.logarithmic ? plan.start_hz * std::pow(plan.stop_hz / plan.start_hz, t)
                                 : plan.start_hz + t * (plan.stop_hz - plan.start_hz));
  }
  // Pins the last point to exactly `stop_hz`, so `pow` rounding cannot move it.
  if (plan.points > 1) f.back() = plan.stop_hz;
  return f;
}

std::string plan_problem(const SweepPlan& plan) {
  // The negated comparisons also reject NaN, since every comparison with NaN is false.
  if (!(plan.start_hz > 0.0) || !std::isfinite(plan.start_hz))
    return "The start frequency must be above 0 Hz.";
  // A stop equal to the start is allowed.
  if (!(plan.stop_hz >= plan.start_hz) || !std::isfinite(plan.stop_hz)) {
    return "The stop frequency must not be below the start frequency.";
  }
  if (plan.points < 1 || plan.points > 100000) return "The number of points must be 1 to 100000.";
  if (plan.range < 0 || plan.range > 4) return "The range must be 1 to 4 or auto.";
  if (plan.pga != 0 && plan.pga != 1 && plan.pga != 5) return "The PGA gain must be 1, 5 or auto.";
  if (plan.settling_cycles < 0 || plan.settling_cycles > 2044)
    return "Settling must be 0 to 2044 cycles.";
  if (!(plan.feedback_ohm > 0.0)) return "The feedback resistor must be above 0 ohm.";
  return {};
}

std::string plan_settings_text(const SweepPlan& plan) {
  // A zero range or PGA is written as "auto".
  return std::string("range ") + (plan.range ? std::to_string(plan.range) : "auto") + ", PGA " +
         (plan.pga ? std::to_string(plan.pga) : "auto") + ", settling " +
         std::to_string(plan.settling_cycles) + " cycles, feedback " +
         util::engineering_text(plan.feedback_ohm, "Ohm");
}

}  // namespace quelnor::gui::analyzer
