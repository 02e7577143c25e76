// Width and height of an exported picture.
#include "gui/analyzer/export_size_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace quelnor::gui::analyzer {

// Runs a modal dialog. QSpinBox::setValue clamps the suggestion into 64..16384, so a suggested
// width of 20000 is offered as 16384. Returns nullopt on Cancel or on closing the window.
std::optional<QSize> ask_export_size(QWidget* parent, QSize suggested) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Picture size");
  // The layout and every widget are owned by the stack dialog, so the spin box values are read
  // before the return destroys them.
  auto* form = new QFormLayout(&dialog);
  const auto side = [&](int value) {
    auto* box = new QSpinBox;
    box->setRange(min_export_side_px, max_export_side_px);
    box->setSuffix(" px");
    box->setValue(value);
    return box;
  };
  QSpinBox* width = side(suggested.width());
  QSpinBox* height = side(suggested.height());
  form->addRow("Width", width);
  form->addRow("Height", height);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return QSize(width->value(), height->value());
}

}  // namespace quelnor::gui::analyzer
