// Marker table and controls.
#include "gui/analyzer/marker_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/impedance_quantities.h"
#include "analysis/point_flags.h"
#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::gui::analyzer {
namespace {

// Four significant digits by default; the frequency column asks for five.
QString eng(double value, const char* unit, int digits = 4) {
  return QString::fromStdString(util::engineering_text(value, unit, digits));
}

}  // namespace

MarkerPanel::MarkerPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* controls = new QHBoxLayout;
  frequency_ = new QLineEdit;
  frequency_->setPlaceholderText("frequency, e.g. 12.5k");
  add_ = new QPushButton("Add");
  search_ = new QComboBox;
  // The order of these items must follow analysis::MarkerSearch, since Search sends the current
  // index cast to that enum.
  search_->addItems({"Min |Z|", "Max |Z|", "Min phase", "Max phase", "Resonance"});
  auto* search_button = new QPushButton("Search");
  include_flagged_ = new QCheckBox("include flagged");
  include_flagged_->setToolTip(
      "Let searches land on flagged points (clipped, low-signal, uncertain, ...) too");
  auto* delete_button = new QPushButton("Delete");
  auto* clear_button = new QPushButton("Clear");
  controls->addWidget(new QLabel("Marker at"));
  controls->addWidget(frequency_, 1);
  controls->addWidget(add_);
  controls->addSpacing(12);
  controls->addWidget(search_);
  controls->addWidget(search_button);
  controls->addSpacing(12);
  controls->addWidget(delete_button);
  controls->addWidget(clear_button);
  layout->addLayout(controls);
  trace_ = new QLabel;
  // Under the search controls, beside what the markers read, so the row above keeps its width.
  auto* trace_row = new QHBoxLayout;
  trace_row->addWidget(trace_, 1);
  trace_row->addWidget(include_flagged_);
  layout->addLayout(trace_row);
  // The header labels below give one name per column, in the order of the Column constants from
  // c_marker to c_flags.
  table_ = new QTableWidget(0, c_count);
  table_->setHorizontalHeaderLabels(
      {"#", "f", "|Z|", "\u03b8", "R", "X", "G", "B", "Cs", "Cp", "Ls", "Lp", "Q", "D", "Flags"});
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Rows as tall as the text needs, and room for shown_rows of them under the header (and a
  // scroll bar, for the table is wider than the panel), so the markers read without
  // dragging the splitter.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
  // Minimum height is the header, shown_rows rows, the horizontal scroll bar and the frame on both
  // sides; with a 16-pixel font each row is 24 pixels tall.
  table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() +
                           shown_rows * table_->verticalHeader()->defaultSectionSize() +
                           table_->horizontalScrollBar()->sizeHint().height() +
                           2 * table_->frameWidth());
  layout->addWidget(table_, 1);

  // Shared by Add and Return in the line edit: "12.5k" parses to 12500 and asks for a marker
  // there, while text that does not parse, "0" or "-3" only raises a message.
  const auto add = [this] {
    const auto f = util::typed_si_value(frequency_->text().toStdString());
    if (!f || *f <= 0) {
      emit message("\"" + frequency_->text() + "\" is not a frequency; type e.g. 12.5k or 12500.");
      return;
    }
    emit add_requested(*f);
  };
  connect(add_, &QPushButton::clicked, this, add);
  connect(frequency_, &QLineEdit::returnPressed, this, add);
  connect(search_button, &QPushButton::clicked, this, [this] {
    emit search_requested(static_cast<analysis::MarkerSearch>(search_->currentIndex()));
  });
  connect(delete_button, &QPushButton::clicked, this, &MarkerPanel::delete_requested);
  connect(clear_button, &QPushButton::clicked, this, &MarkerPanel::clear_requested);
  // Table rows follow the order of the rows last shown, not marker numbers, so row_markers_ maps a
  // selected row back to its marker; the bounds check skips a selection with no row in the map.
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    const int row = table_->currentRow();
    if (row >= 0 && row < static_cast<int>(row_markers_.size()))
      emit marker_selected(row_markers_[row]);
  });
}

void MarkerPanel::show_markers(const std::vector<MarkerRow>& rows, int active_marker,
                               const QString& trace_name) {
  // Blocking the table's signals keeps the rebuild, and the selectRow of the active marker, from
  // emitting marker_selected.
  const QSignalBlocker block(table_);
  trace_->setText(trace_name.isEmpty() ? "Markers read: no trace yet"
                                       : "Markers read: " + trace_name);
  table_->setRowCount(static_cast<int>(rows.size()));
  row_markers_.clear();
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const MarkerRow& m = rows[r];
    row_markers_.push_back(m.marker);
    // Every cell starts as "-", so a quantity that is not filled in below reads as a dash.
    QStringList cells(c_count, "-");
    cells[c_marker] = QString::number(m.marker);
    cells[c_frequency] = eng(m.frequency_hz, "Hz", 5);
    // A marker with no impedance keeps only its number, its frequency and "outside the trace"; all
    // other cells stay "-".
    if (m.impedance_ohm) {
      const auto q = analysis::impedance_quantities(m.frequency_hz, *m.impedance_ohm);
      // The estimated error where the trace has one: "10 kOhm \u00b1 0.5 %".
      cells[c_magnitude] = eng(q.magnitude_ohm, "Ohm");
      // A non-finite uncertainty means the trace has no error estimate, so nothing is added; the
      // percentage is divided by 100, so 0.5 % is passed as 0.005.
      if (std::isfinite(m.u_magnitude_pct)) {
        cells[c_magnitude] +=
            " \u00b1 " + QString::fromStdString(util::percent_text(m.u_magnitude_pct / 100.0));
      }
      cells[c_phase] = QString::fromStdString(util::phase_text(q.phase_deg));
      if (std::isfinite(m.u_phase_deg)) {
        cells[c_phase] += " \u00b1 " + QString::fromStdString(util::phase_text(m.u_phase_deg));
      }
      cells[c_r] = eng(q.resistance_ohm, "Ohm");
      cells[c_x] = eng(q.reactance_ohm, "Ohm");
      cells[c_g] = eng(q.conductance_s, "S");
      cells[c_b] = eng(q.susceptance_s, "S");
      cells[c_cs] = eng(q.series_capacitance_f, "F");
      cells[c_cp] = eng(q.parallel_capacitance_f, "F");
      cells[c_ls] = eng(q.series_inductance_h, "H");
      cells[c_lp] = eng(q.parallel_inductance_h, "H");
      // Q and D are plain ratios: "0.282", not "282 m".
      cells[c_q] = QString::number(q.quality_factor, 'g', 4);
      cells[c_d] = QString::number(q.dissipation_factor, 'g', 4);
      // flag_names joins names with '|', which is shown as ", "; no flags leaves the cell empty
      // rather than "-".
      cells[c_flags] =
          m.flags == 0 ? QString()
                       : QString::fromStdString(analysis::flag_names(m.flags)).replace('|', ", ");
    } else {
      cells[c_magnitude] = "outside the trace";
    }
    for (int c = 0; c < c_count; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The active marker's cells are drawn in red and its row is selected, while the signal block
      // keeps that selection silent.
      if (m.marker == active_marker) item->setForeground(QColor(200, 0, 0));
      table_->setItem(r, c, item);
    }
    if (m.marker == active_marker) table_->selectRow(r);
  }
}

// A cell that has no item, such as one in a row beyond those shown, reads as an empty string.
QString MarkerPanel::cell(int row, Column column) const {
  const QTableWidgetItem* item = table_->item(row, column);
  return item ? item->text() : QString();
}

}  // namespace quelnor::gui::analyzer
