// The SCPI session: sequencing of program messages, status registers and overlapped runs.
#include "remote/session.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "remote/command_table.h"
#include "remote/scpi_error.h"

namespace quelnor::remote {

namespace {

// The cap counts messages already queued, before the new one. At 256, each further message is
// dropped with an input buffer overrun error.
constexpr std::size_t max_waiting_messages = 256;
// The constructor and reset() both use this reference name.
constexpr const char* default_reference = "R200k";

// This rebuilds the header for the undefined-header error. Nodes are joined with ':' except for
// common commands, and queries get '?'. For example, nodes {"SENS","FREQ"} as a query give
// "SENS:FREQ?".
std::string header_text(const ProgramUnit& unit, const std::vector<std::string>& nodes) {
  std::string text;
  for (const std::string& n : nodes) text += (text.empty() || unit.common ? "" : ":") + n;
  return text + (unit.query ? "?" : "");
}

// The ESR bit is chosen by the code's block of hundreds: -100..-199 is a command error, -200..-299
// an execution error, -400..-499 a query error. Everything else, the -300s and positive codes
// included, is a device error. For example, -222 falls in the second block and sets
// execution_error.
int esr_bit_for(int code) {
  if (code <= -100 && code > -200) return esr_bit::command_error;
  if (code <= -200 && code > -300) return esr_bit::execution_error;
  if (code <= -400 && code > -500) return esr_bit::query_error;
  return esr_bit::device_error;
}

}  // namespace

Session::Session(instrument::Analyzer& analyzer, std::filesystem::path data_dir,
                 std::function<void(const std::string&)> output, std::function<void()> wake)
    : analyzer_(analyzer),
      data_dir_(std::move(data_dir)),
      output_(std::move(output)),
      wake_(std::move(wake)),
      reference_(default_reference) {}

// Clearing continuous_ and setting cancel_ asks the worker's run to stop. join() then blocks until
// the worker has returned, since the worker still uses this object.
Session::~Session() {
  continuous_ = false;
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

void Session::receive(std::string message) {
  if (pending_.size() >= max_waiting_messages) {
    push_error(scpi_code::input_buffer_overrun,
               "too many messages sent while waiting for an operation");
    return;
  }
  Pending p;
  p.message = std::move(message);
  // A client waiting on *OPC? or *WAI can only be freed by ending the run: an ABORt that
  // arrives behind a waiting message stops the run at once (and runs again, harmlessly, in
  // its turn), as a device clear would.
  if (!pending_.empty() && operation_running()) {
    // The message is parsed here and kept in p.parsed, so process_pending does not parse it a
    // second time.
    p.parsed = parse_program_message(p.message);
    const CommandSpec* abort_command = find_command({"ABOR"}, false);
    for (std::size_t i = 0; i < p.parsed->units.size(); ++i) {
      const ProgramUnit& unit = p.parsed->units[i];
      // Only where the header starts from the root: elsewhere it names another command.
      const bool from_root = i == 0 || unit.absolute;
      // abort() only sets cancel_ and clears continuous_. The queued ABOR still runs later in its
      // turn, when no run is going.
      if (from_root && !unit.common && !unit.query &&
          find_command(unit.nodes, false) == abort_command) {
        abort();
      }
    }
  }
  // When nothing ahead is blocked, the message runs and leaves the queue within this same call.
  pending_.push_back(std::move(p));
  process_pending();
}

// The refused message is queued like any other, so its error enters the error queue after those of
// messages still waiting ahead of it.
void Session::receive_error(int code, const std::string& detail) {
  Pending p;
  p.error_code = code;
  p.error_detail = detail;
  pending_.push_back(std::move(p));
  process_pending();
}

void Session::process_pending() {
  // This guards against re-entry, for example receive() being called again from output_. The outer
  // loop below picks up anything queued meanwhile.
  if (processing_) return;
  processing_ = true;
  while (!pending_.empty()) {
    Pending& p = pending_.front();
    if (p.error_code != 0) {
      push_error(p.error_code, p.error_detail);
      pending_.pop_front();
      continue;
    }
    if (!p.parsed) p.parsed = parse_program_message(p.message);
    bool blocked = false;
    // next_unit is stored in the Pending entry. A message that blocked resumes at the unit that
    // blocked, and units already run are never repeated.
    while (p.next_unit < p.parsed->units.size()) {
      if (!run_unit(p, p.parsed->units[p.next_unit])) {
        blocked = true;
        break;
      }
      ++p.next_unit;
    }
    // The blocked message stays at the front. operation_finished() calls process_pending() again
    // once the run has ended.
    if (blocked) break;
    // A parse error is reported after the units that did parse have run.
    if (p.parsed->error) push_error(p.parsed->error->code, p.parsed->error->detail);
    if (!p.answers.empty()) {
      std::string response;
      // All of a message's query answers go out as one line joined by ';'. For example, answers
      // "1" and "0" send "1;0\n". A message with no query sends nothing.
      for (const std::string& a : p.answers) response += (response.empty() ? "" : ";") + a;
      pending_.pop_front();
      output_(response + "\n");
    } else {
      pending_.pop_front();
    }
  }
  processing_ = false;
}

bool Session::run_unit(Pending& p, const ProgramUnit& unit) {
  std::vector<std::string> nodes;
  // A relative header continues from the path left by the previous unit of the same message.
  // Absolute and common headers start from the root.
  if (!unit.common && !unit.absolute) nodes = p.path;
  nodes.insert(nodes.end(), unit.nodes.begin(), unit.nodes.end());
  const CommandSpec* entry = find_command(nodes, unit.query);
  if (entry == nullptr) {
    push_error(scpi_code::undefined_header, header_text(unit, nodes));
    return true;
  }
  // Immediate commands always run during a run, and other commands wait for it. Under INIT:CONT ON
  // the run restarts each time it ends, so after_run commands are refused instead of waiting. The
  // remaining kinds run at once.
  if (operation_running() && entry->sequencing != Sequencing::immediate) {
    if (!continuous_) return false;
    if (entry->sequencing == Sequencing::after_run) {
      push_error(scpi_code::settings_conflict,
                 "runs repeat (INITiate:CONTinuous ON): send ABORt or INIT:CONT OFF first");
      // The path is still advanced, so later relative headers resolve as if this unit had run.
      if (!unit.common) p.path.assign(nodes.begin(), nodes.end() - 1);
      return true;
    }
  }
  const int count = static_cast<int>(unit.parameters.size());
  try {
    // Count errors are thrown here so that the catch clauses below report them like handler
    // errors.
    if (count < entry->min_parameters) {
      throw ScpiError(scpi_code::missing_parameter,
                      std::string(entry->header) + " " + std::string(entry->parameters));
    }
    if (count > entry->max_parameters) {
      throw ScpiError(scpi_code::parameter_not_allowed,
                      entry->max_parameters == 0
                          ? std::string(entry->header) + " takes no parameter"
                          : std::string(entry->header) + " " + std::string(entry->parameters));
    }
    std::string answer = entry->handler(*this, unit);
    if (unit.query) p.answers.push_back(std::move(answer));
  } catch (const ScpiError& e) {
    push_error(e.code(), e.detail());
  } catch (const std::invalid_argument& e) {
    push_error(scpi_code::illegal_parameter_value, e.what());
  } catch (const std::exception& e) {
    push_error(scpi_code::execution_error, e.what());
  }
  // The path becomes the header minus its last node. After SENS:FREQ:STAR, a relative STOP in the
  // same message resolves to SENS:FREQ:STOP.
  if (!unit.common) p.path.assign(nodes.begin(), nodes.end() - 1);
  return true;
}

void Session::push_error(int code, const std::string& detail) {
  errors_.push(code, detail);
  // Every error sets its ESR bit as well as entering the queue.
  esr_ |= esr_bit_for(code);
}

int Session::read_and_clear_esr() {
  const int value = esr_;
  esr_ = 0;
  return value;
}

// Bit 2 (4) is set while errors are queued. Bit 5 (32) is set when an enabled ESR bit is set. Bit
// 6 (64) summarises the other SRE-enabled bits. For example, esr 16, ese 16 and sre 32 give 32,
// then 96.
int Session::status_byte() const {
  int stb = 0;
  if (errors_.count() != 0) stb |= 1 << 2;  // error/event queue not empty
  if ((esr_ & ese_) != 0) stb |= 1 << 5;    // event status summary
  if ((stb & sre_ & ~(1 << 6)) != 0) stb |= 1 << 6;
  return stb;
}

// ESE and SRE are left as they are.
void Session::clear_status() {
  errors_.clear();
  esr_ = 0;
  opc_armed_ = false;
}

// The run is stopped and joined first. Once joined, a late wake finds no joinable worker, so
// operation_finished() returns early and the run's result is dropped. The error queue and ESR are
// kept.
void Session::reset() {
  abort();
  join_worker();
  operation_ = Operation::none;
  plan_ = PlanState{};
  reference_ = default_reference;
  format_ = DataFormat::ascii;
  border_ = ByteOrder::normal;
  continuous_ = false;
  opc_armed_ = false;
  last_spectrum_.reset();
}

// With nothing running, *OPC completes at once. Otherwise the bit is set when the run ends and
// does not restart.
void Session::arm_operation_complete() {
  if (operation_running())
    opc_armed_ = true;
  else
    esr_ |= esr_bit::operation_complete;
}

void Session::start_measurement() {
  if (operation_running()) throw ScpiError(scpi_code::init_ignored, "a run is in progress");
  // The start-above-stop check applies only without segments, since each segment carries its own
  // span.
  if (plan_.segments.empty() && plan_.sweep.start_hz > plan_.sweep.stop_hz) {
    throw ScpiError(scpi_code::settings_conflict,
                    "the start frequency is above the stop frequency");
  }
  start(Operation::measurement);
}

void Session::start_calibration() {
  if (operation_running()) throw ScpiError(scpi_code::settings_conflict, "a run is in progress");
  if (reference_.empty()) {
    throw ScpiError(scpi_code::settings_conflict, "no reference: send CALibration:REFerence first");
  }
  if (plan_.segments.empty() && plan_.sweep.start_hz > plan_.sweep.stop_hz) {
    throw ScpiError(scpi_code::settings_conflict,
                    "the start frequency is above the stop frequency");
  }
  start(Operation::calibration);
}

// The worker and operation_ are left as they are. The run ends when the worker sees cancel_, and
// that end goes through operation_finished() as usual.
void Session::abort() {
  continuous_ = false;
  if (operation_running()) cancel_ = true;
}

void Session::set_continuous(bool on) {
  // If start_measurement() throws, continuous_ stays unchanged.
  if (on && !operation_running()) start_measurement();
  continuous_ = on;
}

int Session::operation_condition() const {
  if (!operation_running()) return 0;
  return operation_ == Operation::calibration ? 1 : 16;
}

const analysis::Spectrum& Session::last_spectrum() const {
  if (!last_spectrum_) {
    throw ScpiError(scpi_code::data_corrupt_or_stale, "no measurement yet: send INITiate");
  }
  return *last_spectrum_;
}

void Session::start(Operation op) {
  // The previous worker may have finished without being collected. A joinable std::thread must be
  // joined before it is replaced, or std::terminate is called.
  join_worker();
  cancel_ = false;
  operation_ = op;
  {
    std::lock_guard lock(result_mutex_);
    result_spectrum_.reset();
    result_error_.clear();
    result_finished_ = false;
  }
  // The worker takes copies of the plan and reference, so edits during the run do not affect it.
  // It shares only cancel_, analyzer_ and the result fields.
  worker_ = std::thread([this, op, state = plan_, reference = reference_] {
    std::optional<analysis::Spectrum> spectrum;
    std::string error;
    try {
      instrument::RunControl control;
      control.cancel = &cancel_;
      const instrument::SweepPlan plan = state.plan();
      if (op == Operation::calibration) {
        const instrument::CalibrationReport report = analyzer_.calibrate(plan, reference, control);
        if (!report.failure.empty()) throw std::runtime_error(report.failure);
        // A calibration that was not cancelled but kept no combination counts as a failure.
        if (!report.cancelled && report.kept.empty()) {
          throw std::runtime_error("no range/PGA combination had a usable signal with " +
                                   reference + "; the calibration in force stays");
        }
      } else {
        control.passes = state.repeat.passes;
        control.interval_s = state.repeat.interval_s;
        instrument::Measurement run = analyzer_.measure(plan, control);
        if (!run.failure.empty()) throw std::runtime_error(run.failure);
        spectrum = std::move(run.spectrum);
      }
    } catch (const std::exception& e) {
      // An empty exception message is replaced, because an empty error string would read as
      // success in operation_finished().
      error = *e.what() != '\0' ? e.what() : "the board failed";
    } catch (...) {
      error = "the board failed";
    }
    {
      std::lock_guard lock(result_mutex_);
      result_spectrum_ = std::move(spectrum);
      result_error_ = std::move(error);
      result_finished_ = true;
    }
    // wake_ is called after the lock is released, from the worker thread.
    wake_();
  });
}

void Session::join_worker() {
  if (worker_.joinable()) worker_.join();
}

void Session::operation_finished() {
  {
    std::lock_guard lock(result_mutex_);
    // The method returns early on a wake that has no finished worker, for example after reset() or
    // shutdown() have already joined it.
    if (!worker_.joinable() || !result_finished_) return;
  }
  join_worker();
  const Operation finished = operation_;
  operation_ = Operation::none;
  std::optional<analysis::Spectrum> spectrum;
  std::string error;
  {
    std::lock_guard lock(result_mutex_);
    spectrum = std::move(result_spectrum_);
    error = std::move(result_error_);
    result_finished_ = false;
  }
  if (!error.empty()) {
    push_error(scpi_code::execution_error, error);
    // A failed run also ends continuous mode and puts the board in standby. Any error from standby
    // is queued too.
    continuous_ = false;
    try {
      analyzer_.standby();
    } catch (const std::exception& e) {
      push_error(scpi_code::device_specific_error, e.what());
    }
  }
  // A complete spectrum is always kept. A partial one, such as that of a cancelled run, replaces
  // the last spectrum only if it has points.
  if (finished == Operation::measurement && spectrum &&
      (!spectrum->partial || !spectrum->points.empty())) {
    last_spectrum_ = std::move(spectrum);
  }
  // A measurement restarts in continuous mode unless it was cancelled. In that case an armed *OPC
  // stays armed until a run ends without restarting.
  if (finished == Operation::measurement && continuous_ && !cancel_) {
    start(Operation::measurement);
  } else if (opc_armed_) {
    opc_armed_ = false;
    esr_ |= esr_bit::operation_complete;
  }
  // This resumes any messages that were waiting on the run.
  process_pending();
}

void Session::shutdown() {
  continuous_ = false;
  cancel_ = true;
  join_worker();
  operation_ = Operation::none;
  // Queued messages are discarded unrun.
  pending_.clear();
  try {
    analyzer_.standby();
  } catch (const std::exception&) {
    // The client is gone; nobody is left to tell.
  }
}

}  // namespace quelnor::remote
