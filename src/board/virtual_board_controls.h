// The virtual board's own controls, handed out by the board opener for the virtual board
// only: the impedance under test, injected faults and the board's settings. A front end
// that gets none is on a real board; none includes the simulation's headers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quelnor::board {

class VirtualBoardControls {
 public:
  virtual ~VirtualBoardControls() = default;

  // A circuit expression ("R200k", "(R200k||C15p)+R200k"); a malformed one raises
  // std::invalid_argument naming the position, and the previous circuit stays.
  virtual void set_dut(const std::string& expression) = 0;
  virtual std::string dut() const = 0;

  // Faults by name with the operator's arguments; "off NAME" and "off all" clear. Unknown
  // names or bad arguments raise std::invalid_argument.
  virtual void set_fault(const std::string& name, const std::vector<std::string>& args) = 0;
  virtual std::vector<std::string> active_faults() const = 0;
  virtual std::string fault_help() const = 0;

  // The board's settings by name, each with its help (see setting_names()): "feedback_ohm",
  // the resistor fitted; "dc_level_x1" and "dc_level_x5", the DC level per PGA gain in ADC
  // counts; "dc_drift_per_c", its drift with the die's temperature; "pga_x5_gain", the PGA's
  // actual x5 gain; "mclk_external", the frequency on the chip's clock pin. An unknown name or a
  // value the board cannot take raises std::invalid_argument; the setting then stays.
  virtual void set_setting(const std::string& name, double value) = 0;
  virtual double setting(const std::string& name) const = 0;
  virtual std::vector<std::pair<std::string, std::string>> setting_names() const = 0;
};

}  // namespace quelnor::board
