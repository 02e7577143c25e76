// How the engine chooses each point's excitation range and PGA gain: a fixed choice, or
// auto-ranging among the combinations the calibration covers, judged from each reading's
// DFT magnitude; and which calibration entry, if any, corrects a combination.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "instrument/calibration.h"
#include "instrument/chip_driver.h"
#include "instrument/sweep_plan.h"

namespace quelnor::instrument {

struct Reading {
  Combination combination;
  std::complex<double> dft;
};

std::string combination_name(Combination c);

// Which calibration entries a plan's segments may use (same feedback resistor, clock and
// MCLK), and the correction of any combination at a point.
class CalibrationView {
 public:
  // Mismatches of resistor or clock are added to warnings.
  CalibrationView(const SweepPlan& plan, const CalibrationSet* set, double feedback_ohm,
                  std::vector<std::string>& warnings);
  const CalibrationEntry* entry(const PlannedPoint& p, Combination c) const;
  // The entry's correction, or the nominal chain's (calibrated then false).
  Correction correction(const PlannedPoint& p, Combination c, bool* calibrated) const;
  // An entry whose frequencies include the point's.
  bool covers(const PlannedPoint& p, Combination c) const;
  // Its series resistance is determined (not single-reference).
  bool determined(const PlannedPoint& p, Combination c) const;
  // |D| / 2048 at a gain, as the ADC's headroom counts it (dc_level.h).
  double dc_fraction(int pga) const { return pga == 1 ? dc_fraction_[0] : dc_fraction_[1]; }
  // The DC level the engine takes at a gain, in ADC counts (0 when unknown).
  double dc_counts(int pga) const { return pga == 1 ? dc_counts_[0] : dc_counts_[1]; }

 private:
  const SweepPlan& plan_;
  const CalibrationSet* set_;
  double feedback_ohm_;
  double dc_fraction_[2] = {0.0, 0.0};
  double dc_counts_[2] = {0.0, 0.0};
};

class RangeChooser {
 public:
  virtual ~RangeChooser() = default;
  // The combination a point's first measurement uses.
  virtual Combination first(const PlannedPoint& point) = 0;
  // After the readings so far: measure again with this combination, or stop. Never
  // returns a combination already tried at this point, so a point ends.
  virtual std::optional<Combination> next(const PlannedPoint& point,
                                          const std::vector<Reading>& tried) = 0;
  // The combination the point's row uses.
  virtual void chosen(Combination combination) = 0;
  // The part of the ADC's range the DC level takes at a PGA gain (|D| / 2048): a reading
  // clips when its amplitude's fraction plus this reaches clip_fraction.
  virtual double dc_fraction(int /*pga*/) const { return 0.0; }
  // The wave's amplitude as a fraction of full scale: the reading's wanted term, with the
  // image and the DC level's leakage solved out (at few cycles the leakage alone can be
  // many times the wave).
  virtual std::complex<double> wanted(const PlannedPoint& /*point*/, const Reading& r) const {
    return r.dft;
  }
};

class FixedChooser final : public RangeChooser {
 public:
  explicit FixedChooser(Combination c) : c_(c) {}
  Combination first(const PlannedPoint&) override { return c_; }
  std::optional<Combination> next(const PlannedPoint&, const std::vector<Reading>&) override {
    return std::nullopt;
  }
  void chosen(Combination) override {}

 private:
  Combination c_;
};

// Per point: among the allowed combinations (those the calibration covers there with the
// series resistance determined, else those it covers, else those with an entry, when there
// are any), the largest signal that does not clip. From a reading it predicts every
// other combination's signal (nominal gain ratio and the series resistances); a clipped
// reading only says the signal is at least that large, so it steps down until one is not.
class AutoChooser final : public RangeChooser {
 public:
  AutoChooser(const SweepPlan& plan, const CalibrationView& calibration)
      : plan_(plan), calibration_(calibration) {}
  Combination first(const PlannedPoint& p) override;
  std::optional<Combination> next(const PlannedPoint& p,
                                  const std::vector<Reading>& tried) override;
  void chosen(Combination c) override { previous_ = c; }
  double dc_fraction(int pga) const override { return calibration_.dc_fraction(pga); }
  std::complex<double> wanted(const PlannedPoint& p, const Reading& r) const override;

 private:
  // The allowed combinations from the best calibrated down: determined, covering the
  // frequency, with an entry, the rest; empty tiers left out.
  std::vector<std::vector<Combination>> tiers(const PlannedPoint& p) const;
  // The best tier: the combinations auto-ranging chooses among.
  std::vector<Combination> candidates(const PlannedPoint& p) const;

  const SweepPlan& plan_;
  const CalibrationView& calibration_;
  std::optional<Combination> previous_;
};

// The combinations a segment allows: its range and PGA, or all of them where auto.
std::vector<Combination> allowed_combinations(const SweepSegment& segment);

// The largest signal that did not clip (the DC level's part counted, as the chooser says),
// else the smallest gain tried.
const Reading& best_reading(const PlannedPoint& point, const std::vector<Reading>& tried,
                            const RangeChooser& chooser);

// Equal to within rounding, for resistances and clock frequencies.
bool same_value(double a, double b);
// A number for messages, six significant digits.
std::string short_number(double value);

}  // namespace quelnor::instrument
