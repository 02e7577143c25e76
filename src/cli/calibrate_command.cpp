// The calibrate subcommand.
#include "cli/calibrate_command.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "instrument/analyzer_session.h"
#include "instrument/calibration_file.h"
#include "instrument/reference_impedance.h"
#include "util/si_number.h"

namespace quelnor::cli {
namespace {

// All allowed values come back for the all word. Otherwise the result is the one value whose
// decimal text equals text exactly: "3" against {1, 2, 3, 4} gives {3}, while "03" or " 3" match
// nothing and throw.
std::vector<int> choices(const std::string& text, const std::string& option,
                         const std::vector<int>& allowed, const std::string& all_word) {
  if (text == all_word) return allowed;
  for (const int value : allowed) {
    if (text == std::to_string(value)) return {value};
  }
  // The separator is left out after the value equal to allowed.back(), so the message reads, for
  // example, --range takes 1, 2, 3, 4 or all, not "5".
  std::string list;
  for (const int value : allowed)
    list += std::to_string(value) + (value == allowed.back() ? "" : ", ");
  throw std::invalid_argument(option + " takes " + list + " or " + all_word + ", not \"" + text +
                              "\"");
}

}  // namespace

// Options are validated first and the append target is checked next. Only then is the board opened
// and calibrated, and the file is saved only after at least one combination is kept, so every
// failure leaves the file untouched. Each failure ends as one line on err and exit code 1. The out
// stream is not used.
int run_calibrate(const CalibrateOptions& o, std::ostream&, std::ostream& err) {
  const std::string name = "quelnor-eval calibrate: ";
  try {
    // Read first, so a malformed --board leaves every file as it was.
    board::BoardRequest request = board::parse_board_option(o.board);
    const std::vector<int> ranges = choices(o.range, "--range", {1, 2, 3, 4}, "all");
    const std::vector<int> gains = choices(o.pga, "--pga", {1, 5}, "all");
    // One value fixes the range or gain; "all" lets the calibration take each.
    const int range = ranges.size() == 1 ? ranges.front() : instrument::auto_select;
    const int pga = gains.size() == 1 ? gains.front() : instrument::auto_select;
    // The plan takes the fixed or auto-selected range and gain, and its feedback resistor is
    // copied into the request further down.
    const instrument::SweepPlan plan =
        build_plan(o.plan, range, pga, false, instrument::default_feedback_resistor_ohm);
    try {
      // A check_circuit error is rethrown with the --reference prefix, so the message names the
      // option and the text given.
      instrument::check_circuit(o.reference);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument("--reference " + o.reference + ": " + e.what());
    }

    // The error_code form of exists never throws; on a filesystem error it returns false. The file
    // is then treated as absent, and the calibration starts anew.
    std::error_code ec;
    const bool append = o.append && std::filesystem::exists(o.out, ec);
    if (append) {
      // Adding to a file that cannot take this reference would replace what it holds.
      const std::string difference =
          instrument::calibration_difference(instrument::load_calibration(o.out), plan);
      if (!difference.empty()) {
        throw std::invalid_argument(o.out + " cannot take this reference: " + difference +
                                    " (write to another file, or leave out --append to start "
                                    "a new calibration)");
      }
    }

    request.trace_path = o.trace;
    request.firmware_path = o.firmware;
    request.executable_dir = o.executable_dir.empty() ? board::program_dir() : o.executable_dir;
    request.feedback_resistance_ohm = plan.feedback_resistor_ohm;
    // An explicit --dut wins. Otherwise only the virtual board is given the reference as its
    // connected impedance, and a real board keeps whatever dut parse_board_option left.
    if (o.dut) {
      request.dut = o.dut;
    } else if (request.board == board::BoardKind::sim) {
      request.dut = o.reference;
    }
    instrument::AnalyzerSession session(request);
    // The existing file is loaded before calibrating, so calibrate runs with the calibration so
    // far in place.
    if (append) session.load_calibration(o.out);
    instrument::RunControl control;
    control.force_reference = o.force;
    instrument::CalibrationReport report;
    try {
      // ReferenceMismatch is caught apart from the outer handler so that the --force hint can be
      // added to its message.
      report = session.calibrate(plan, o.reference, control);
    } catch (const instrument::ReferenceMismatch& e) {
      err << name << e.what() << " (--force takes it as stated)\n";
      return 1;
    }
    if (!report.failure.empty()) {
      err << name << report.failure << '\n';
      return 1;
    }
    // Kept and skipped notes are printed before the empty check, so the skip reasons reach err
    // even when nothing was kept.
    for (const instrument::CombinationNote& kept : report.kept)
      err << "quelnor-eval: calibrated " << instrument::kept_text(kept) << '\n';
    for (const instrument::CombinationNote& skipped : report.skipped)
      err << "quelnor-eval: skipped " << instrument::skipped_text(skipped) << '\n';
    if (report.kept.empty()) {
      err << name << "no range/PGA combination had a usable signal with " << o.reference
          << "; nothing written\n";
      return 1;
    }
    // The summary reads the session's calibration after saving: its entry count, and whether it
    // holds any DC level.
    session.save_calibration(o.out);
    const instrument::CalibrationSet written = session.calibration();
    err << "quelnor-eval: wrote " << o.out << " (" << written.entries.size()
        << " range/PGA entries; "
        << (written.dc_levels.empty()
                ? "DC level unknown: add the open circuit with --reference open --append"
                : "DC level measured")
        << ")\n";
    return 0;
  } catch (const std::exception& e) {
    err << name << e.what() << '\n';
    return 1;
  }
}

void add_calibrate_command(CLI::App& app, int& exit_code, const std::string* firmware) {
  // The options live in a shared_ptr captured by the callback, so the values CLI11 writes into
  // them outlive this function.
  auto options = std::make_shared<CalibrateOptions>();
  CLI::App* command = app.add_subcommand(
      "calibrate", "measure a known reference and write or extend a calibration file");
  command->add_option("--board", options->board,
                      "sim (virtual board, default), usb (the first board) or usb:PATH");
  command
      ->add_option("--reference", options->reference,
                   "the reference as a circuit expression, e.g. R100k or R100k||C22p")
      ->required();
  command->add_option("--range", options->range, "excitation range 1 to 4, or all (default)");
  command->add_option("--pga", options->pga, "PGA gain 1 or 5, or all (default)");
  command->add_option("--out", options->out, "the calibration file to write")->required();
  command->add_flag("--append", options->append,
                    "add to the calibration file instead of replacing it");
  command->add_flag("--force", options->force,
                    "take the reference even when it does not read its stated value (more "
                    "than 10 % off through the calibration so far, or a factor of 2 with the "
                    "board's nominal gain)");
  command->add_option("--trace", options->trace, "write every register access to FILE");
  command->add_option("--dut", options->dut,
                      "virtual board: the impedance connected (default: the reference)");
  add_plan_options(*command, options->plan);
  command->callback([options, &exit_code, firmware] {
    // The firmware string is read inside the callback, after command-line parsing has filled it,
    // not when the command is added.
    if (firmware != nullptr) options->firmware = *firmware;
    exit_code = run_calibrate(*options, std::cout, std::cerr);
  });
}

}  // namespace quelnor::cli
