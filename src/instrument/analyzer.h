// The analyzer as every front end sees it: one board, the calibration in force, and runs of
// a sweep plan. AnalyzerSession is the one implementation on a board; the command line, the
// SCPI server and the analyzer window are thin adapters over it (tests may fake it).
//
// Threads: calibrate() and measure() block and run on the caller's thread, checking the
// cancel flag between two points; one of them at a time. The calibration queries may be
// called from another thread meanwhile.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/virtual_board_controls.h"
#include "instrument/calibration.h"
#include "instrument/engine.h"
#include "instrument/sweep_plan.h"

namespace quelnor::instrument {

// What a calibration did to the calibration in force.
struct CalibrationReport {
  std::vector<CombinationNote> kept;
  std::vector<CombinationNote> skipped;
  // The calibration in force was taken with other frequencies, feedback resistor, clock or
  // settling: this reference started a new one (why says how it differed).
  bool started_new = false;
  std::string why_new;
  bool cancelled = false;  // nothing changed
  std::string failure;     // the board failed; nothing changed
  std::int64_t requests = 0;
  // True when the calibration in force changed (something was kept, not cancelled).
  bool changed() const { return !cancelled && failure.empty() && !kept.empty(); }
};

// The calibration in force, as the front ends show it.
struct CalibrationStatus {
  bool present = false;
  bool valid = false;                 // present and without a warning for the plan asked about
  bool saved = true;                  // false: taken or changed since it was last saved or loaded
  std::string file;                   // where it was loaded from or last saved to; empty if neither
  std::string references;             // "R15k, R100k" in the order they were first taken
  int combinations = 0;               // range/PGA combinations it covers (of 8)
  std::vector<std::string> warnings;  // it does not fit the plan, or it is too old
  std::vector<std::string> notes;     // what the latest calibration kept and skipped
};

class Analyzer {
 public:
  virtual ~Analyzer() = default;

  // The board's identity for *IDN? and files: "virtual" or the USB port path.
  virtual std::string identity() = 0;
  // "virtual board" or "usb 1-4.2", for titles.
  virtual std::string description() = 0;
  // The virtual board's own controls; nullptr on a real board.
  virtual board::VirtualBoardControls* virtual_controls() = 0;

  // Measures the reference (a circuit expression, e.g. "R100k") over the plan with its
  // fixed range and gain, or all eight combinations, and adds it to the calibration in
  // force when it was taken with the same frequencies, feedback resistor, clock and
  // settling; anything else starts a new calibration. Raises PlanError or
  // std::invalid_argument before any request when the plan or the reference cannot run,
  // and ReferenceMismatch after measuring, changing nothing, when the reference does not
  // read its stated value (unless control.force_reference; see reference_check.h).
  // progress(done, total) is called after each combination.
  virtual CalibrationReport calibrate(const SweepPlan& plan, const std::string& reference,
                                      const RunControl& control,
                                      const std::function<void(int, int)>& progress = {}) = 0;
  // The calibration in force judged for a plan at a time (seconds since 1970 UTC).
  virtual CalibrationStatus calibration_status(const SweepPlan& plan, long long now_unix_s) = 0;
  // A copy of the calibration in force; empty entries when there is none.
  virtual CalibrationSet calibration() = 0;
  // Both raise std::runtime_error (or the file reader's error) with plain words.
  virtual void save_calibration(const std::string& path) = 0;
  virtual void load_calibration(const std::string& path) = 0;
  virtual void discard_calibration() = 0;
  // Puts a set in force as a front end kept it between runs: loaded from or last saved to
  // `file` (empty: neither), and saved since it last changed or not.
  virtual void restore_calibration(CalibrationSet set, const std::string& file, bool saved) = 0;

  // One run (or control.passes runs) of the plan with the calibration in force. Raises
  // PlanError before any request when the plan cannot run; a board failing during the run
  // is named in Measurement::failure.
  virtual Measurement measure(const SweepPlan& plan, const RunControl& control) = 0;

  virtual double temperature_c() = 0;
  // Empty when the board passes its self-test, else what failed.
  virtual std::string self_test() = 0;
  // Puts the chip in standby; called when a client leaves or a run ends badly.
  virtual void standby() = 0;
  // Opens a real board afresh after a failure (std::runtime_error when none answers); the
  // virtual board lives in this program and stays.
  virtual void reconnect() = 0;
};

}  // namespace quelnor::instrument
