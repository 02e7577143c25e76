// Calibration summary and warning sentences.
#include "instrument/calibration_summary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "instrument/engine.h"
#include "util/engineering_format.h"

namespace quelnor::instrument {
namespace {

// Log spacing: the last step is much wider than the first; linear steps are all equal.
bool logarithmic(const std::vector<double>& f) {
  // Linear only when the first and last steps agree within 1 % of the first step plus 1 Hz, so a
  // zero first step still has a tolerance; two or fewer points read as linear. Example: 1, 2, …,
  // 10 Hz has steps of 1 and 1, so it is linear.
  return f.size() > 2 &&
         std::abs((f[1] - f[0]) - (f.back() - f[f.size() - 2])) > 0.01 * (f[1] - f[0] + 1.0);
}

}  // namespace

std::string age_text(long long seconds) {
  // A taken time later than now reads as "0 min" rather than a negative age.
  if (seconds < 0) seconds = 0;
  if (seconds < 3600) return std::to_string(seconds / 60) + " min";
  // Rounded down at each unit: 3599 s gives "59 min", 172799 s gives "47 h" and 172800 s gives "2
  // days".
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " days";
}

namespace {

// "external clock", or "external and internal clocks" for a set taken on both.
std::string clocks_of(const CalibrationSet& set) {
  // Needs at least one entry; summary_with checks this before calling. "Both" means some entry is
  // on the clock the first entry is not.
  const ClockSource first = set.entries.front().clock;
  const bool both =
      !set.on_clock(first == ClockSource::external ? ClockSource::internal : ClockSource::external)
           .empty();
  return both ? "external and internal clocks" : clock_name(first) + " clock";
}

// "; DC level x1 -410.2 ± 0.03 counts; ..." or that it is unknown.
std::string dc_level_text(const CalibrationSet& set) {
  if (set.dc_levels.empty()) return "; no open circuit: DC level unknown";
  std::string text;
  for (const DcLevel& d : set.dc_levels) {
    char level[64];
    // snprintf truncates to the 64-byte buffer rather than overflowing it.
    std::snprintf(level, sizeof level, "; DC level x%d %.1f \u00b1 %.2f counts", d.pga, d.counts,
                  d.uncertainty_counts);
    text += level;
  }
  return text;
}

// The summary with `taken` ("taken 2 min ago", empty when unknown) before the temperature.
std::string summary_with(const CalibrationSet& set, const std::string& taken) {
  // An open-circuit take alone fills dc_levels but adds no entries.
  if (set.entries.empty() && !set.dc_levels.empty())
    return "The open circuit only, no reference yet" + dc_level_text(set);
  if (set.entries.empty() || set.entries.front().frequency_hz.empty()) return "No calibration";
  // The frequency axis shown is the first entry's.
  const std::vector<double>& f = set.entries.front().frequency_hz;
  std::vector<std::string> references;
  for (const CalibrationEntry& entry : set.entries) {
    for (const ReferenceSweep& r : entry.references) {
      // Each reference is named once, in the order it is first met across all entries.
      if (std::find(references.begin(), references.end(), r.reference) == references.end())
        references.push_back(r.reference);
    }
  }
  std::string against;
  for (const std::string& r : references) against += (against.empty() ? "" : ", ") + r;
  std::string text =
      util::engineering_text(f.front(), "Hz", 4) + " to " +
      util::engineering_text(f.back(), "Hz", 4) + ", " + std::to_string(f.size()) +
      (logarithmic(f) ? " log" : " linear") + " points, against " + against + " (" +
      std::to_string(set.entries.size()) + " of 8 range/PGA combinations); settling " +
      std::to_string(set.settling_cycles * set.settling_multiplier) + " cycles, feedback " +
      util::engineering_text(set.feedback_resistance_ohm, "Ohm") + ", " + clocks_of(set);
  text += dc_level_text(set);
  if (!taken.empty()) text += "; " + taken;
  // A non-finite temperature (unknown) leaves the temperature out.
  if (std::isfinite(set.temperature_c)) {
    char temperature[32];
    std::snprintf(temperature, sizeof temperature, " at %.1f \u00b0C", set.temperature_c);
    text += temperature;
  }
  return text;
}

}  // namespace

std::string calibration_taken_utc(const CalibrationSet& set) {
  const long long taken = unix_seconds(set.taken_at);
  // A non-positive result means the text is not a time, so the file's own text is shown; that is
  // empty when it has none.
  return taken > 0 ? utc_text(taken) : set.taken_at;
}

std::string calibration_summary(const CalibrationSet& set, long long now_unix_s) {
  const long long taken = unix_seconds(set.taken_at);
  // The age is now minus the taken time, so the caller's clock decides it.
  return summary_with(
      set, taken > 0 ? "taken " + age_text(now_unix_s - taken) + " ago (" + utc_text(taken) + ")"
                     : std::string());
}

std::string calibration_record(const CalibrationSet& set) {
  const long long taken = unix_seconds(set.taken_at);
  return summary_with(set, taken > 0 ? "taken " + utc_text(taken) : std::string());
}

std::vector<std::string> calibration_warning_sentences(const CalibrationStatus& status) {
  // Without a calibration, this one sentence replaces every stored warning.
  if (!status.present)
    return {"No calibration is in force: the readings are uncorrected and may be far off."};
  std::vector<std::string> sentences;
  for (std::string w : status.warnings) {
    // Skipping empty warnings also keeps w[0] and w.back() within range.
    if (w.empty()) continue;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    if (w.back() != '.') w += '.';
    sentences.push_back(std::move(w));
  }
  return sentences;
}

}  // namespace quelnor::instrument
