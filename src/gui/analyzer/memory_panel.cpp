// Memory trace list.
#include "gui/analyzer/memory_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quelnor::gui::analyzer {

// Builds the list, a reference line, a two-by-two grid of buttons and a model field. Every control
// here only emits a request or a change; the memories themselves are changed by whoever listens,
// and shown again through show_traces.
MemoryPanel::MemoryPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QListWidget;
  layout->addWidget(list_, 1);
  reference_ = new QLabel("Reference: none");
  layout->addWidget(reference_);
  auto* buttons = new QGridLayout;
  store_ = new QPushButton("Store live");
  auto* remove = new QPushButton("Delete");
  auto* reference = new QPushButton("Reference");
  auto* no_reference = new QPushButton("No reference");
  buttons->addWidget(store_, 0, 0);
  buttons->addWidget(remove, 0, 1);
  buttons->addWidget(reference, 1, 0);
  buttons->addWidget(no_reference, 1, 1);
  layout->addLayout(buttons);
  auto* model_row = new QHBoxLayout;
  model_ = new QLineEdit;
  model_->setPlaceholderText("model, e.g. R10k||C1n");
  auto* add_model = new QPushButton("Add model");
  model_row->addWidget(model_, 1);
  model_row->addWidget(add_model);
  layout->addLayout(model_row);

  connect(store_, &QPushButton::clicked, this, &MemoryPanel::store_requested);
  // Delete does nothing while no row is current, and neither does Reference. No reference sends an
  // empty index instead of a row.
  connect(remove, &QPushButton::clicked, this, [this] {
    if (const auto i = selected()) emit delete_requested(*i);
  });
  connect(reference, &QPushButton::clicked, this, [this] {
    if (const auto i = selected()) emit reference_requested(*i);
  });
  connect(no_reference, &QPushButton::clicked, this,
          [this] { emit reference_requested(std::nullopt); });
  // This is shared by the button and the Return key. Blank or all-space text emits nothing, and
  // the text is sent trimmed.
  const auto model = [this] {
    if (!model_->text().trimmed().isEmpty()) emit model_requested(model_->text().trimmed());
  };
  connect(add_model, &QPushButton::clicked, this, model);
  connect(model_, &QLineEdit::returnPressed, this, model);
  // Any change to an item, whether a tick or a rename, emits both signals with the row's index.
  // Listeners therefore receive the visibility and the name together.
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const auto index = static_cast<std::size_t>(list_->row(item));
    emit visibility_changed(index, item->checkState() == Qt::Checked);
    emit renamed(index, item->text());
  });
}

void MemoryPanel::show_traces(const TraceSet& traces) {
  // The blocker stops clear and addItem from firing itemChanged as if the user had edited. The
  // current row is restored only if the new list still has it; row 4 is dropped when three
  // memories remain.
  const QSignalBlocker block(list_);
  const int row = list_->currentRow();
  list_->clear();
  for (std::size_t i = 0; i < traces.memories().size(); ++i) {
    const Trace& t = traces.memories()[i];
    auto* item = new QListWidgetItem(t.name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(t.visible ? Qt::Checked : Qt::Unchecked);
    QPixmap swatch(14, 14);
    swatch.fill(t.color);
    item->setIcon(QIcon(swatch));
    // The tooltip gives the point count, plus the model text when the memory came from a model.
    QString tip = QString("%1 points").arg(t.spectrum.points.size());
    if (!t.model.isEmpty()) tip += ", model " + t.model;
    item->setToolTip(tip);
    // reference() is compared with the memory's index, and a match shows that row in bold.
    if (traces.reference() == i) {
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
    list_->addItem(item);
  }
  if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
  const Trace* ref = traces.reference_trace();
  reference_->setText("Reference: " + (ref ? ref->name : QString("none")));
}

// A list row is the memory's index, because show_traces adds the memories in order.
std::optional<std::size_t> MemoryPanel::selected() const {
  const int row = list_->currentRow();
  if (row < 0) return std::nullopt;
  return static_cast<std::size_t>(row);
}

}  // namespace quelnor::gui::analyzer
