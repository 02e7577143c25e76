// A small window beside the main window, only on the virtual board: the impedance under
// test as a circuit expression or a preset, the faults switched on and off, and the board's
// settings (feedback resistor, DC level per gain, the clock on its clock pin). Marked
// plainly as a simulation so nobody takes its results for a measurement.
#pragma once

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

#include "board/virtual_board_controls.h"

namespace quelnor::gui {

class VirtualBoardPanel final : public QWidget {
 public:
  static constexpr const char* title = "VIRTUAL BOARD \u2014 simulated, not a measurement";

  explicit VirtualBoardPanel(board::VirtualBoardControls& board, QWidget* parent = nullptr);

  struct FaultSwitch {
    std::string name;
    std::string argument;  // default argument; empty: the fault takes none
    std::string argument_meaning;
  };
  // The virtual board's faults, each with a tick box and its argument.
  static const std::vector<FaultSwitch>& fault_switches();

  // The five calibration circuits with their default values, then a few unknowns.
  static const std::vector<std::string>& presets();

  // Puts the expression on the board; on a malformed one shows the board's error and the
  // previous circuit stays. Returns whether it was taken.
  bool apply_circuit(const std::string& expression);
  // "NAME ARGS..." as the fault syntax of the virtual board ("off NAME", "off all").
  bool apply_fault(const std::string& command);
  // A board setting by name, the value as typed with SI prefixes ("1M", "-410"); on a
  // value the board refuses shows its reason and the setting stays. Returns whether taken.
  bool apply_setting(const std::string& name, const QString& text);
  // The edit of a setting (object name "setting NAME"); nullptr for a name the board lacks.
  QLineEdit* setting_edit(const std::string& name) const;
  // Shows the circuit, the faults and the settings now in force.
  void refresh();

  QLineEdit* circuit_edit() const { return circuit_edit_; }
  QLineEdit* fault_edit() const { return fault_edit_; }
  QLabel* message_label() const { return message_; }
  QLabel* circuit_label() const { return circuit_now_; }
  QListWidget* fault_list() const { return fault_list_; }

 private:
  void show_message(const QString& text, bool error);

  board::VirtualBoardControls& board_;
  QLineEdit* circuit_edit_ = nullptr;
  QLineEdit* fault_edit_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* circuit_now_ = nullptr;
  QListWidget* fault_list_ = nullptr;
  std::vector<std::pair<std::string, QCheckBox*>> fault_ticks_;
  std::vector<std::pair<std::string, QLineEdit*>> setting_edits_;
};

}  // namespace quelnor::gui
