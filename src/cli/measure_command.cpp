// The measure subcommand.
#include "cli/measure_command.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "analysis/measurement_file_writer.h"
#include "analysis/touchstone.h"
#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "instrument/analyzer_session.h"
#include "instrument/calibration_file.h"
#include "instrument/calibration_summary.h"
#include "instrument/flag_advice.h"
#include "instrument/plan_fields.h"

namespace quelnor::cli {
namespace {

// Matches the text exactly against each allowed value, so "03" or " 3" is refused. "auto" gives
// instrument::auto_select instead. The error lists the values in order; for --pga with {1, 5} and
// "x" it reads: --pga takes 1, 5 or auto, not "x".
int choice(const std::string& text, const std::string& option, const std::vector<int>& allowed) {
  if (text == "auto") return instrument::auto_select;
  for (const int value : allowed) {
    if (text == std::to_string(value)) return value;
  }
  std::string list;
  for (const int value : allowed)
    list += std::to_string(value) + (value == allowed.back() ? "" : ", ");
  throw std::invalid_argument(option + " takes " + list + " or auto, not \"" + text + "\"");
}

// "x.s1p" (any case): Touchstone; anything else the measurement CSV.
bool is_touchstone_name(const std::string& path) {
  // extension() keeps the dot and only the last suffix. So "run.S1P" lowercases to ".s1p" and
  // gives Touchstone, while "run.s1p.csv" gives CSV. An empty path (standard output) has no
  // extension and so always gets CSV.
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".s1p";
}

// A row counts when any flag bit is set; under --strict a single such row fails the run.
std::size_t flagged_rows(const analysis::Spectrum& spectrum) {
  return static_cast<std::size_t>(std::count_if(spectrum.points.begin(), spectrum.points.end(),
                                                [](const auto& p) { return p.flags != 0; }));
}

}  // namespace

// Checks the options and builds the plan before the board is opened. The output file is opened
// only after the board, and the rows are written before any exit decision, so a run that fails or
// is stopped midway still leaves what it measured. Any exception on the way becomes exit 1 with
// its message on err.
int run_measure(const MeasureOptions& o, std::ostream& out, std::ostream& err) {
  const std::string name = "quelnor-eval measure: ";
  try {
    // Read first, so a malformed --board leaves every file as it was.
    board::BoardRequest request = board::parse_board_option(o.board);
    const int range = choice(o.range, "--range", {1, 2, 3, 4});
    const int pga = choice(o.pga, "--pga", {1, 5});
    // 0 is allowed and means run until cancelled; the progress bar then has no total.
    if (o.repeat < 0) throw std::invalid_argument("--repeat must be 0 (until interrupted) or more");
    const instrument::PlanField& interval = instrument::plan_field("interval_s");
    // Written as a negated range test, so NaN, which fails both comparisons, is refused too.
    if (!(o.interval >= interval.minimum && o.interval <= interval.maximum)) {
      throw std::invalid_argument("--interval must be 0 to 604800 seconds (a week)");
    }
    std::optional<instrument::CalibrationSet> calibration;
    // Loaded here only to choose the feedback resistor and to check the plan against it; the
    // session loads and applies the same file again once the board is open.
    if (!o.calibration.empty()) calibration = instrument::load_calibration(o.calibration);
    // A segment file keeps its own choices unless --range or --pga say otherwise. Without
    // --rfb the board is taken to have the resistor it was calibrated with.
    const bool keep_segment_choice = o.range == "auto" && o.pga == "auto";
    const instrument::SweepPlan plan =
        build_plan(o.plan, range, pga, keep_segment_choice,
                   calibration ? calibration->feedback_resistance_ohm
                               : instrument::default_feedback_resistor_ohm);

    request.trace_path = o.trace;
    request.firmware_path = o.firmware;
    request.executable_dir = o.executable_dir.empty() ? board::program_dir() : o.executable_dir;
    // The board is told the plan's resistor, so the virtual board models the same resistor the
    // plan and calibration assume.
    request.feedback_resistance_ohm = plan.feedback_resistor_ohm;
    request.dut = o.dut;
    instrument::AnalyzerSession session(request);
    if (!o.calibration.empty()) session.load_calibration(o.calibration);

    // Opened once the board is, so that a board or --dut refused leaves an earlier file
    // of that name as it was.
    std::ofstream file;
    if (!o.out.empty()) {
      // trunc replaces an earlier file of that name. Binary keeps the line endings exactly as the
      // writers emit them.
      file.open(o.out, std::ios::binary | std::ios::trunc);
      if (!file) throw std::runtime_error("cannot write " + o.out);
    }

    // Told before the run, so a long run on an unsuitable calibration can be stopped early.
    std::vector<std::string> told;
    if (calibration) {
      // The warnings printed here are remembered, so the same text reappearing in the spectrum's
      // warnings is not printed twice.
      told = instrument::calibration_mismatches(plan, *calibration, plan.feedback_resistor_ohm);
      for (const std::string& warning : told) err << "quelnor-eval: warning: " << warning << '\n';
    }

    InterruptWatch interrupt;
    // Coherent planning may keep fewer points than the segments ask for.
    const std::size_t total = instrument::planned_points(plan).size();
    // The bar draws only when err is the real standard error and that is a terminal. Its total is
    // points times passes; for example, 50 points with --repeat 3 gives 150 steps. It is 0 for an
    // endless run.
    ProgressBar progress(err, &err == &std::cerr && stderr_is_terminal(),
                         o.repeat == 0 ? 0 : total * static_cast<std::size_t>(o.repeat));
    instrument::RunControl control;
    control.passes = o.repeat;
    control.interval_s = o.interval;
    // A cancel flag from the options wins over the Ctrl-C watch, so tests can stop a run without a
    // signal.
    control.cancel = o.cancel != nullptr ? o.cancel : &interrupt.flag();
    // Called once per measured point, advancing the bar by one step.
    control.on_point = [&progress](const analysis::SpectrumPoint&) { progress.step(); };
    instrument::Measurement m = session.measure(plan, control);
    // Recorded even without calibration, as "none", so the file always says which calibration
    // applied.
    m.spectrum.metadata.emplace_back("calibration", o.calibration.empty() ? "none" : o.calibration);
    if (calibration)
      m.spectrum.metadata.emplace_back("calibration_taken_at",
                                       instrument::calibration_taken_utc(*calibration));
    for (const std::string& warning : m.spectrum.warnings) {
      if (std::find(told.begin(), told.end(), warning) == told.end()) {
        err << "quelnor-eval: warning: " << warning << '\n';
      }
    }

    // The file stream is open only when --out was given, so an empty --out falls back to out.
    std::ostream& sink = o.out.empty() ? out : file;
    if (is_touchstone_name(o.out)) {
      analysis::write_touchstone(sink, m.spectrum);
    } else {
      analysis::write_measurement_file(sink, m.spectrum);
    }
    // Flushing first makes a failed buffered write show in the stream state checked next.
    sink.flush();
    if (!sink)
      throw std::runtime_error("writing " + (o.out.empty() ? std::string("the output") : o.out) +
                               " failed");
    // Checked only after writing, so the rows measured before the failure stay in the output even
    // though the exit is 1.
    if (!m.failure.empty()) {
      err << name << m.failure << '\n';
      return 1;
    }
    // A stopped run is not an error in itself; the exit code still depends on the usable and
    // flagged counts below.
    if (m.spectrum.partial)
      err << "quelnor-eval: stopped; " << m.spectrum.points.size() << " rows kept\n";
    for (const std::string& line : instrument::flag_advice(m.spectrum, plan.feedback_resistor_ohm))
      err << "quelnor-eval: " << line << '\n';
    const std::size_t usable = instrument::usable_rows(m.spectrum);
    // An empty spectrum, such as a run stopped before its first point, skips this check and can
    // exit 0.
    if (!m.spectrum.points.empty() && usable == 0) {
      err << name << "no usable row: every one is clipped or low-signal\n";
      return 2;
    }
    if (o.strict && flagged_rows(m.spectrum) > 0) {
      err << name << flagged_rows(m.spectrum) << " of " << m.spectrum.points.size()
          << " rows flagged (--strict)\n";
      return 2;
    }
    return 0;
  } catch (const std::exception& e) {
    err << name << e.what() << '\n';
    return 1;
  }
}

// The options sit in a shared_ptr that the callback captures. CLI11 writes parsed values into
// them, and the callback still reads them after this function has returned.
void add_measure_command(CLI::App& app, int& exit_code, const std::string* firmware) {
  auto options = std::make_shared<MeasureOptions>();
  CLI::App* command =
      app.add_subcommand("measure", "run a sweep plan and write a measurement file (CSV)");
  command->add_option("--board", options->board,
                      "sim (virtual board, default), usb (the first board) or usb:PATH");
  command->add_option("--calibration", options->calibration, "the calibration file to apply");
  command->add_option("--range", options->range, "excitation range 1 to 4, or auto (default)");
  command->add_option("--pga", options->pga, "PGA gain 1 or 5, or auto (default)");
  command->add_option(std::string(instrument::plan_field("passes").cli_option), options->repeat,
                      "run the plan N times; 0 = until Ctrl-C");
  command->add_option(std::string(instrument::plan_field("interval_s").cli_option),
                      options->interval,
                      std::string(instrument::plan_field("interval_s").help) + " (default 0)");
  command->add_option("--out", options->out,
                      "the file to write: a measurement CSV, or Touchstone Z-parameters when it "
                      "ends in .s1p (flagged rows left out); default: standard output (CSV)");
  command->add_option("--trace", options->trace, "write every register access to FILE");
  command->add_option("--dut", options->dut,
                      "virtual board: the impedance under test, e.g. R10k||C1n");
  command->add_flag("--strict", options->strict,
                    "exit with 2 when any row is flagged (default: only when no row is usable)");
  add_plan_options(*command, options->plan);
  command->callback([options, &exit_code, firmware] {
    // Dereferenced only when the subcommand runs, by which time the program-level --firmware has
    // been parsed.
    if (firmware != nullptr) options->firmware = *firmware;
    exit_code = run_measure(*options, std::cout, std::cerr);
  });
}

}  // namespace quelnor::cli
