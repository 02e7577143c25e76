// The analyzer's one session on a board: it owns the opened board and the calibration in
// force, and runs calibrations and sweeps of the plans the front ends give it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/opened_board.h"
#include "instrument/analyzer.h"

namespace quelnor::instrument {

// Why a reference taken with `plan` cannot add to `set` (other frequencies, feedback
// resistor, clock or settling), in plain words; empty when it can.
std::string calibration_difference(const CalibrationSet& set, const SweepPlan& plan);

// A calibration older than this many days is reported as too old to trust.
constexpr long long calibration_age_limit_days = 7;

class AnalyzerSession final : public Analyzer {
 public:
  using Opener = std::function<std::unique_ptr<board::OpenedBoard>(const board::BoardRequest&)>;

  // Opens the board at once: std::runtime_error with the reason when it cannot.
  explicit AnalyzerSession(board::BoardRequest request, Opener opener = board::open_board);
  ~AnalyzerSession() override;

  std::string identity() override;
  std::string description() override;
  board::VirtualBoardControls* virtual_controls() override;

  CalibrationReport calibrate(const SweepPlan& plan, const std::string& reference,
                              const RunControl& control,
                              const std::function<void(int, int)>& progress = {}) override;
  CalibrationStatus calibration_status(const SweepPlan& plan, long long now_unix_s) override;
  CalibrationSet calibration() override;
  void save_calibration(const std::string& path) override;
  void load_calibration(const std::string& path) override;
  void discard_calibration() override;
  void restore_calibration(CalibrationSet set, const std::string& file, bool saved) override;

  Measurement measure(const SweepPlan& plan, const RunControl& control) override;

  double temperature_c() override;
  std::string self_test() override;
  void standby() override;
  void reconnect() override;

 private:
  board::OpenedBoard& board_for(const SweepPlan& plan);
  board::OpenedBoard& opened();

  board::BoardRequest request_;
  Opener opener_;
  std::unique_ptr<board::OpenedBoard> board_;  // replaced only by reconnect(), never in a run
  std::string identity_;                       // read by *IDN? while a run goes on

  mutable std::mutex mutex_;  // guards what follows
  CalibrationSet calibration_;
  bool saved_ = true;
  std::string file_;
  std::vector<std::string> notes_;
};

}  // namespace quelnor::instrument
