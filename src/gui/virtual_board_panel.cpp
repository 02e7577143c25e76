// The virtual-board panel.
#include "gui/virtual_board_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

#include "util/numbers.h"
#include "util/si_number.h"

namespace quelnor::gui {

// Each entry holds a fault name, its default argument and a label for that argument. An empty
// argument gives a tick with no edit field. The table is built once, on the first call.
const std::vector<VirtualBoardPanel::FaultSwitch>& VirtualBoardPanel::fault_switches() {
  static const std::vector<FaultSwitch> switches = {
      {"no-board", "", ""},
      {"firmware-refused", "", ""},
      {"readback", "80", "register (hex)"},
      {"data-never-valid", "", ""},
      {"complete-early", "50", "after K points"},
      {"zero-data", "10", "at point K"},
      {"drop-request", "all", "N-th request, or all"},
  };
  return switches;
}

// Built once, on the first call; each entry becomes a button that types and applies that circuit.
const std::vector<std::string>& VirtualBoardPanel::presets() {
  static const std::vector<std::string> circuits = {
      "R200k",       "C15p", "R200k+C15p", "R200k||C15p", "(R200k||C15p)+R200k",
      "R100k||C22p", "C10p", "R1M",        "L10m+R1k"};
  return circuits;
}

// Every control leads to apply_circuit, apply_fault or apply_setting. Each of these calls the
// board and then refresh, so what the panel shows is always read back from the board rather than
// kept here.
VirtualBoardPanel::VirtualBoardPanel(board::VirtualBoardControls& board, QWidget* parent)
    : QWidget(parent), board_(board) {
  setWindowTitle(title);
  setObjectName("VirtualBoardPanel");
  auto* layout = new QVBoxLayout(this);

  auto* banner = new QLabel(title, this);
  banner->setObjectName("banner");
  banner->setAlignment(Qt::AlignCenter);
  banner->setWordWrap(true);
  banner->setStyleSheet(
      "QLabel { background: #ffd800; color: black; font-weight: bold; font-size: 12pt; "
      "border: 2px solid black; padding: 6px; }");
  layout->addWidget(banner);

  auto* circuit_group = new QGroupBox("Impedance under test", this);
  auto* circuit_layout = new QGridLayout(circuit_group);
  circuit_now_ = new QLabel(circuit_group);
  circuit_layout->addWidget(circuit_now_, 0, 0, 1, 3);
  circuit_edit_ = new QLineEdit(circuit_group);
  circuit_edit_->setPlaceholderText("e.g. (R200k||C15p)+R200k");
  circuit_edit_->setToolTip("R, C and L with p n u m k M G; + series, || parallel, parentheses");
  auto* apply = new QPushButton("Apply", circuit_group);
  circuit_layout->addWidget(circuit_edit_, 1, 0, 1, 2);
  circuit_layout->addWidget(apply, 1, 2);
  connect(apply, &QPushButton::clicked, this,
          [this] { apply_circuit(circuit_edit_->text().toStdString()); });
  connect(circuit_edit_, &QLineEdit::returnPressed, this,
          [this] { apply_circuit(circuit_edit_->text().toStdString()); });
  // Three preset buttons per row, below the edit row; for example, index 4 lands in row 3, column
  // 1.
  int index = 0;
  for (const std::string& preset : presets()) {
    auto* button = new QPushButton(QString::fromStdString(preset), circuit_group);
    button->setObjectName(QString::fromStdString("preset " + preset));
    circuit_layout->addWidget(button, 2 + index / 3, index % 3);
    connect(button, &QPushButton::clicked, this, [this, preset] {
      circuit_edit_->setText(QString::fromStdString(preset));
      apply_circuit(preset);
    });
    ++index;
  }
  layout->addWidget(circuit_group);

  auto* fault_group = new QGroupBox("Faults", this);
  auto* fault_layout = new QGridLayout(fault_group);
  int row = 0;
  for (const FaultSwitch& fault : fault_switches()) {
    auto* tick = new QCheckBox(QString::fromStdString(fault.name), fault_group);
    tick->setObjectName(QString::fromStdString("fault " + fault.name));
    fault_layout->addWidget(tick, row, 0);
    QLineEdit* argument = nullptr;
    if (!fault.argument.empty()) {
      argument = new QLineEdit(QString::fromStdString(fault.argument), fault_group);
      argument->setObjectName(QString::fromStdString("argument " + fault.name));
      argument->setMaximumWidth(70);
      argument->setToolTip(QString::fromStdString(fault.argument_meaning));
      fault_layout->addWidget(argument, row, 1);
      fault_layout->addWidget(
          new QLabel(QString::fromStdString(fault.argument_meaning), fault_group), row, 2);
    }
    // The clicked signal comes only from the user, so the setChecked calls in refresh do not
    // re-apply a fault. Ticking sends, for example, "readback" plus the argument field's current
    // text; unticking sends "off readback".
    connect(tick, &QCheckBox::clicked, this, [this, name = fault.name, argument](bool on) {
      apply_fault(on ? name + (argument ? " " + argument->text().toStdString() : std::string())
                     : "off " + name);
    });
    // Kept so that refresh can set each tick from the board's active faults.
    fault_ticks_.push_back({fault.name, tick});
    ++row;
  }
  fault_edit_ = new QLineEdit(fault_group);
  fault_edit_->setPlaceholderText("or type: NAME ARGS, off NAME, off all");
  fault_edit_->setToolTip(QString::fromStdString(board_.fault_help()));
  auto* inject = new QPushButton("Apply", fault_group);
  auto* clear = new QPushButton("All off", fault_group);
  fault_layout->addWidget(fault_edit_, row, 0, 1, 2);
  fault_layout->addWidget(inject, row, 2);
  ++row;
  fault_list_ = new QListWidget(fault_group);
  fault_list_->setMaximumHeight(70);
  fault_layout->addWidget(fault_list_, row, 0, 1, 2);
  fault_layout->addWidget(clear, row, 2, Qt::AlignTop);
  connect(inject, &QPushButton::clicked, this,
          [this] { apply_fault(fault_edit_->text().toStdString()); });
  connect(fault_edit_, &QLineEdit::returnPressed, this,
          [this] { apply_fault(fault_edit_->text().toStdString()); });
  connect(clear, &QPushButton::clicked, this, [this] { apply_fault("off all"); });
  layout->addWidget(fault_group);

  auto* settings_group = new QGroupBox("Board settings", this);
  auto* settings_layout = new QGridLayout(settings_group);
  int setting_row = 0;
  // The name is copied into an init-capture because C++17 lambdas cannot capture structured
  // bindings.
  for (const auto& [name, help] : board_.setting_names()) {
    auto* label = new QLabel(QString::fromStdString(name), settings_group);
    auto* edit = new QLineEdit(settings_group);
    edit->setObjectName(QString::fromStdString("setting " + name));
    edit->setToolTip(QString::fromStdString(help));
    label->setToolTip(edit->toolTip());
    settings_layout->addWidget(label, setting_row, 0);
    settings_layout->addWidget(edit, setting_row, 1);
    connect(edit, &QLineEdit::returnPressed, this,
            [this, name = name, edit] { apply_setting(name, edit->text()); });
    setting_edits_.push_back({name, edit});
    ++setting_row;
  }
  layout->addWidget(settings_group);

  message_ = new QLabel(this);
  message_->setObjectName("message");
  message_->setWordWrap(true);
  layout->addWidget(message_);
  layout->addStretch();
  setMinimumWidth(380);
  // Fills the settings fields, the circuit line and the fault list from the board's present state.
  refresh();
}

void VirtualBoardPanel::show_message(const QString& text, bool error) {
  message_->setStyleSheet(error ? "QLabel { color: #c00000; }" : "QLabel { color: black; }");
  message_->setText(text);
}

// The board rejects a bad expression by throwing. The error is then shown and refresh puts the
// fields back as the board has them. On success the edit shows the circuit as the board reports
// it.
bool VirtualBoardPanel::apply_circuit(const std::string& expression) {
  try {
    board_.set_dut(expression);
  } catch (const std::exception& error) {
    show_message(QString::fromStdString(error.what()), true);
    refresh();
    return false;
  }
  circuit_edit_->setText(QString::fromStdString(board_.dut()));
  show_message("The virtual board now measures " + QString::fromStdString(board_.dut()) + ".",
               false);
  refresh();
  return true;
}

bool VirtualBoardPanel::apply_fault(const std::string& command) {
  // Empty parts are dropped: "  zero-data   10 " gives name "zero-data" and args {"10"}, and "off
  // all" gives name "off" and args {"all"}.
  const QStringList words = QString::fromStdString(command).split(' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) {
    show_message("Type a fault name and its arguments.", true);
    return false;
  }
  std::vector<std::string> args;
  for (qsizetype i = 1; i < words.size(); ++i) args.push_back(words[i].toStdString());
  try {
    board_.set_fault(words.front().toStdString(), args);
  } catch (const std::exception& error) {
    show_message(QString::fromStdString(error.what()), true);
    refresh();
    return false;
  }
  show_message("Done: " + QString::fromStdString(command), false);
  refresh();
  return true;
}

bool VirtualBoardPanel::apply_setting(const std::string& name, const QString& text) {
  // Surrounding spaces are trimmed first; text that typed_si_value cannot read is refused before
  // the board is called.
  const std::optional<double> value = util::typed_si_value(text.trimmed().toStdString());
  if (!value) {
    show_message(QString("%1 takes a number (e.g. 1M or -410), not \"%2\".")
                     .arg(QString::fromStdString(name), text),
                 true);
    refresh();
    return false;
  }
  try {
    // The board can still refuse a value it can read, by throwing; refresh then puts back the
    // value the board holds.
    board_.set_setting(name, *value);
  } catch (const std::exception& error) {
    show_message(QString::fromStdString(error.what()), true);
    refresh();
    return false;
  }
  // The value shown is read back from the board, not taken from what was typed.
  show_message(QString("The virtual board's %1 is now %2.")
                   .arg(QString::fromStdString(name),
                        QString::fromStdString(util::number_text(board_.setting(name)))),
               false);
  refresh();
  return true;
}

// Linear search over the settings rows; returns nullptr for an unknown name.
QLineEdit* VirtualBoardPanel::setting_edit(const std::string& name) const {
  for (const auto& [setting, edit] : setting_edits_) {
    if (setting == name) return edit;
  }
  return nullptr;
}

// Each setting edit is overwritten with the board's value, so text typed but not applied with
// Return is lost.
void VirtualBoardPanel::refresh() {
  for (const auto& [name, edit] : setting_edits_)
    edit->setText(QString::fromStdString(util::number_text(board_.setting(name))));
  // The circuit text is escaped because the label renders rich text for the bold tag.
  circuit_now_->setText("Now measuring: <b>" +
                        QString::fromStdString(board_.dut()).toHtmlEscaped() + "</b>");
  fault_list_->clear();
  const std::vector<std::string> faults = board_.active_faults();
  if (faults.empty()) {
    fault_list_->addItem("(no fault: the board behaves as a healthy one)");
  }
  for (const std::string& fault : faults) fault_list_->addItem(QString::fromStdString(fault));
  for (const auto& [name, tick] : fault_ticks_) {
    bool on = false;
    for (const std::string& fault : faults) {
      // A tick is on when an active fault is its bare name or its name followed by a space and
      // arguments, such as "complete-early 50". The space stops one name from matching another
      // name that merely begins with it.
      on = on || fault == name || fault.rfind(name + " ", 0) == 0;
    }
    tick->setChecked(on);
  }
}

}  // namespace quelnor::gui
