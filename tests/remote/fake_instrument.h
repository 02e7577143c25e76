// A test analyzer behind the SCPI server: it computes the impedance of a circuit expression
// at each planned frequency, with a gain error until calibrated, and lets a test hold it
// point by point (a gate) or slow it down, so overlapped commands can be observed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "instrument/analyzer.h"

namespace quelnor::remote::testing {

// The frequencies the fake measures for a plan: its segments' requested frequencies.
std::vector<double> plan_frequencies(const instrument::SweepPlan& plan);

class FakeInstrument : public instrument::Analyzer, private board::VirtualBoardControls {
 public:
  // Uncalibrated readings are this much too large, so a test sees calibration matter.
  static constexpr double uncalibrated_gain_error = 1.25;

  FakeInstrument();

  // Gate: when on, every point waits for release() (or cancellation) before it is taken.
  void hold_points(bool on);
  void release(int points);
  // Without a gate, each point takes this long in real time (the server tests).
  void set_point_time(std::chrono::microseconds t) { point_time_ = t; }
  void set_simulated(bool on) { simulated_ = on; }
  void fail_self_test(std::string why) { self_test_failure_ = std::move(why); }
  // The estimated errors (u of |Z| in percent, of the phase in degrees) of the next runs'
  // rows in order; rows beyond the list are not estimated (NaN).
  void set_uncertainties(std::vector<std::pair<double, double>> u) {
    std::lock_guard lock(mutex_);
    uncertainties_ = std::move(u);
  }

  // What the last run was asked for, and how often the chip was put in standby.
  instrument::SweepPlan last_plan() const;
  instrument::RunControl last_control() const;
  int runs() const { return runs_; }
  int standby_calls() const { return standby_calls_; }
  int points_taken() const { return points_taken_; }

  std::string identity() override { return "fake board"; }
  std::string description() override { return "fake board"; }
  board::VirtualBoardControls* virtual_controls() override {
    return simulated_ ? static_cast<board::VirtualBoardControls*>(this) : nullptr;
  }
  instrument::CalibrationReport calibrate(const instrument::SweepPlan& plan,
                                          const std::string& reference,
                                          const instrument::RunControl& control,
                                          const std::function<void(int, int)>& progress) override;
  instrument::CalibrationStatus calibration_status(const instrument::SweepPlan& plan,
                                                   long long now_unix_s) override;
  instrument::CalibrationSet calibration() override { return {}; }
  void save_calibration(const std::string& file) override;
  void load_calibration(const std::string& file) override;
  void discard_calibration() override;
  // The server never restores a calibration: refused, so a test that reaches it fails.
  void restore_calibration(instrument::CalibrationSet, const std::string&, bool) override {
    throw std::logic_error("the SCPI server does not restore calibrations");
  }
  instrument::Measurement measure(const instrument::SweepPlan& plan,
                                  const instrument::RunControl& control) override;
  double temperature_c() override { return 27.25; }
  std::string self_test() override { return self_test_failure_; }
  void standby() override { ++standby_calls_; }
  void reconnect() override {}

 private:
  // The virtual board's controls. Faults: "fail-at K" makes point K of the next runs
  // throw; "off" clears.
  void set_dut(const std::string& expression) override;
  std::string dut() const override;
  void set_fault(const std::string& name, const std::vector<std::string>& args) override;
  std::vector<std::string> active_faults() const override;
  std::string fault_help() const override { return "fail-at K | off"; }
  void set_setting(const std::string& name, double) override;
  double setting(const std::string& name) const override;
  // One setting, "mclk_external" (Hz, above 0), as the virtual board's clock-pin frequency.
  std::vector<std::pair<std::string, std::string>> setting_names() const override {
    return {{"mclk_external", "Hz on the clock pin"}};
  }

  // Waits for the gate or the point time; false when cancelled meanwhile.
  bool take_point(const std::atomic<bool>* cancel);

  mutable std::mutex mutex_;
  std::condition_variable gate_changed_;
  bool gated_ = false;
  int released_ = 0;
  std::chrono::microseconds point_time_{0};
  bool simulated_ = true;
  std::string self_test_failure_;
  std::string dut_ = "R200k";
  double mclk_external_hz_ = 16e6;
  std::optional<std::string> calibrated_on_;
  std::optional<instrument::SweepPlan> calibrated_plan_;
  std::optional<int> fail_at_point_;
  std::vector<std::pair<double, double>> uncertainties_;
  instrument::SweepPlan last_plan_;
  instrument::RunControl last_control_;
  std::atomic<int> runs_{0};
  std::atomic<int> standby_calls_{0};
  std::atomic<int> points_taken_{0};
};

}  // namespace quelnor::remote::testing
