// The plan and calibration panel.
#include "gui/analyzer/plan_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::gui::analyzer {
namespace {

using instrument::plan_field;

// Frequencies and ohms are shown in engineering form. read_plan parses them back through
// typed_si_value.
QString value_text(double value, const char* unit) {
  return QString::fromStdString(util::engineering_text(value, unit, 6));
}

// A control's object name, tooltip and limits from its row of the plan-field table; a text
// field keeps the limits as properties, which the plan's own validation enforces.
template <typename W>
W* field_widget(const char* name, W* widget) {
  // Because the if constexpr branches test the exact widget type, combo boxes, check boxes and the
  // segment table get only the object name and tooltip.
  const instrument::PlanField& field = plan_field(name);
  widget->setObjectName(QString::fromUtf8(field.widget.data(), field.widget.size()));
  widget->setToolTip(QString::fromUtf8(field.help.data(), field.help.size()));
  if constexpr (std::is_same_v<W, QSpinBox>) {
    // QSpinBox ranges are ints, so fractional table limits are truncated toward zero here.
    widget->setRange(static_cast<int>(field.minimum), static_cast<int>(field.maximum));
  } else if constexpr (std::is_same_v<W, QDoubleSpinBox>) {
    widget->setRange(field.minimum, field.maximum);
  } else if constexpr (std::is_same_v<W, QLineEdit>) {
    widget->setProperty("minimum", field.minimum);
    widget->setProperty("maximum", field.maximum);
  }
  return widget;
}

// A choice's items carry the plan's value as data.
QComboBox* choices(const char* name, const std::vector<std::pair<QString, int>>& items) {
  auto* box = field_widget(name, new QComboBox);
  // Each item's data is the plan's value, which select_value finds and read_plan reads back
  // through currentData.
  for (const auto& [text, value] : items) box->addItem(text, value);
  return box;
}

// findData returns -1 for a value that is not listed; the box then shows its first item rather
// than nothing.
void select_value(QComboBox* box, int value) {
  const int index = box->findData(value);
  box->setCurrentIndex(index >= 0 ? index : 0);
}

// These are the column indexes of the segment table. add_segment writes cells and read_plan reads
// them by these indexes, in the order of the header labels set in the constructor.
enum Column { c_start, c_stop, c_points, c_spacing, c_clock };

// The table shows the clock as "int" or "ext", the only two words read_plan accepts back, compared
// without regard to case.
QString clock_cell(instrument::ClockSource clock) {
  return clock == instrument::ClockSource::internal ? "int" : "ext";
}

}  // namespace

// Builds the plan group and the calibration group, fills them from the default plan, and then
// wires every control to changed(). Each edit therefore reruns validation and emits plan_changed.
PlanPanel::PlanPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* plan_box = new QGroupBox("Sweep plan");
  auto* form = new QFormLayout(plan_box);
  start_ = field_widget("start_hz", new QLineEdit);
  stop_ = field_widget("stop_hz", new QLineEdit);
  points_ = field_widget("points", new QSpinBox);
  // For spacing, data 1 means logarithmic and 0 means linear. read_plan and set_plan use the same
  // mapping.
  spacing_ = choices("spacing", {{"Logarithmic", 1}, {"Linear", 0}});
  range_ = choices(
      "range", {{"Auto", 0}, {"1 (2 V)", 1}, {"2 (1 V)", 2}, {"3 (0.4 V)", 3}, {"4 (0.2 V)", 4}});
  pga_ = choices("pga", {{"Auto", 0}, {"1", 1}, {"5", 5}});
  settling_ = field_widget("settling_cycles", new QSpinBox);
  settling_->setSuffix(" cycles");
  average_ = field_widget("average", new QSpinBox);
  // For the clock, data 1 means internal and 0 means external, as read_plan and set_plan expect.
  clock_ = choices("clock", {{"External (clock pin)", 0}, {"Internal (16.776 MHz)", 1}});
  mclk_ = field_widget("mclk_hz", new QLineEdit);
  feedback_ = field_widget("feedback_resistor_ohm", new QLineEdit);
  coherent_ = field_widget("coherent", new QCheckBox("Whole cycles in the DFT window"));
  tolerance_ = field_widget("tolerance", new QDoubleSpinBox);
  tolerance_->setDecimals(2);
  tolerance_->setSingleStep(0.5);
  tolerance_->setSuffix(" % / deg");
  passes_ = field_widget("passes", new QSpinBox);
  // The special value text appears when the spin box sits at its minimum, so the lowest pass count
  // reads "until stopped".
  passes_->setSpecialValueText("until stopped");
  interval_ = field_widget("interval_s", new QDoubleSpinBox);
  interval_->setDecimals(1);
  interval_->setSuffix(" s");
  // The table has five columns, matching the Column enum above. Its rows replace the start, stop,
  // points and spacing fields.
  segments_ = field_widget("segments", new QTableWidget(0, 5));
  segments_->setHorizontalHeaderLabels({"Start", "Stop", "Points", "Spacing", "Clock"});
  segments_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  segments_->verticalHeader()->setDefaultSectionSize(22);
  segments_->setMaximumHeight(120);
  auto* add_segment_button = new QPushButton("Add segment");
  auto* remove_segment_button = new QPushButton("Remove");
  add_segment_button->setObjectName("plan_segment_add");
  remove_segment_button->setObjectName("plan_segment_remove");
  auto* segment_buttons = new QHBoxLayout;
  segment_buttons->addWidget(add_segment_button);
  segment_buttons->addWidget(remove_segment_button);
  plan_note_ = new QLabel;
  plan_note_->setWordWrap(true);
  // The note shows plan_error(), which is empty while the plan is valid.
  plan_note_->setStyleSheet("color: #b00000");
  form->addRow("Start", start_);
  form->addRow("Stop", stop_);
  form->addRow("Points", points_);
  form->addRow("Spacing", spacing_);
  form->addRow(new QLabel("Segments (replace start to spacing):"));
  form->addRow(segments_);
  form->addRow(segment_buttons);
  form->addRow("Range", range_);
  form->addRow("PGA", pga_);
  form->addRow("Settling", settling_);
  form->addRow("Average", average_);
  form->addRow("Feedback R", feedback_);
  form->addRow("Clock", clock_);
  form->addRow("External clock", mclk_);
  form->addRow("Coherent", coherent_);
  form->addRow("Tolerance", tolerance_);
  form->addRow("Passes", passes_);
  form->addRow("Interval", interval_);
  form->addRow(plan_note_);
  layout->addWidget(plan_box);

  auto* cal_box = new QGroupBox("Calibration");
  auto* cal_layout = new QVBoxLayout(cal_box);
  calibration_ = new QLabel("No calibration");
  calibration_->setWordWrap(true);
  warnings_ = new QLabel;
  warnings_->setWordWrap(true);
  warnings_->setStyleSheet("color: #a05000");
  auto* buttons = new QHBoxLayout;
  take_ = new QPushButton("Take\u2026");
  load_ = new QPushButton("Load\u2026");
  save_ = new QPushButton("Save\u2026");
  buttons->addWidget(take_);
  buttons->addWidget(load_);
  buttons->addWidget(save_);
  // The buttons first: the summary and warnings below grow and shrink with the calibration,
  // and the buttons stay where the hand expects them.
  cal_layout->addLayout(buttons);
  cal_layout->addWidget(calibration_);
  cal_layout->addWidget(warnings_);
  layout->addWidget(cal_box);
  layout->addStretch(1);

  // The default plan is set before the change signals are connected, so filling each field emits
  // nothing. set_plan's final changed() still fills the note and emits once.
  set_plan(instrument::default_plan());
  for (QLineEdit* edit : {start_, stop_, feedback_, mclk_})
    connect(edit, &QLineEdit::textChanged, this, &PlanPanel::changed);
  for (QSpinBox* box : {points_, settling_, average_, passes_})
    connect(box, &QSpinBox::valueChanged, this, &PlanPanel::changed);
  connect(interval_, &QDoubleSpinBox::valueChanged, this, &PlanPanel::changed);
  connect(tolerance_, &QDoubleSpinBox::valueChanged, this, &PlanPanel::changed);
  connect(coherent_, &QCheckBox::toggled, this, &PlanPanel::changed);
  for (QComboBox* box : {spacing_, range_, pga_, clock_})
    connect(box, &QComboBox::currentIndexChanged, this, &PlanPanel::changed);
  // Every cell edit reruns changed(), so the note follows the table as it is typed into.
  connect(segments_, &QTableWidget::itemChanged, this, &PlanPanel::changed);
  connect(add_segment_button, &QPushButton::clicked, this, [this] {
    // The first row is the plan's own span; a new one continues just above the last (the
    // segments may not overlap), up to a decade further.
    instrument::SweepSegment span = instrument::default_segment();
    // plan() is empty while the typed plan is invalid. The new row then starts from the default
    // segment.
    if (const auto p = plan()) span = p->segments.back();
    // With rows already present, a last span ending at 100 kHz gives a new row from 101 kHz to 1
    // MHz, each end capped at max_frequency_hz. The first row copies the plan's single span
    // unchanged.
    if (segment_count() > 0) {
      span.start_hz = std::min(span.stop_hz * 1.01, instrument::max_frequency_hz);
      span.stop_hz = std::min(span.stop_hz * 10, instrument::max_frequency_hz);
    }
    add_segment(span);
  });
  connect(remove_segment_button, &QPushButton::clicked, this, [this] {
    // Removes the selected row, or the last row when none is selected. On an empty table this
    // passes -1, which remove_segment ignores.
    remove_segment(segments_->currentRow() >= 0 ? segments_->currentRow() : segment_count() - 1);
  });
  connect(feedback_, &QLineEdit::editingFinished, this, &PlanPanel::feedback_edited);
  connect(take_, &QPushButton::clicked, this, &PlanPanel::take_calibration_requested);
  connect(load_, &QPushButton::clicked, this, &PlanPanel::load_calibration_requested);
  connect(save_, &QPushButton::clicked, this, &PlanPanel::save_calibration_requested);
}

// Any row in the table disables the start, stop, points and spacing fields, because the rows
// replace them. plan_changed is emitted on every edit, whether the plan is valid or not.
void PlanPanel::changed() {
  const bool segmented = segment_count() > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{start_, stop_, points_, spacing_})
    w->setEnabled(!segmented);
  plan_note_->setText(plan_error());
  emit plan_changed();
}

int PlanPanel::segment_count() const {
  return segments_->rowCount();
}

void PlanPanel::add_segment(const instrument::SweepSegment& span) {
  // Blocking keeps itemChanged from firing once per cell while the five cells go in. The single
  // changed() at the end reports the new row.
  const QSignalBlocker block(segments_);
  const int row = segments_->rowCount();
  segments_->insertRow(row);
  segments_->setItem(row, c_start, new QTableWidgetItem(value_text(span.start_hz, "Hz")));
  segments_->setItem(row, c_stop, new QTableWidgetItem(value_text(span.stop_hz, "Hz")));
  segments_->setItem(row, c_points, new QTableWidgetItem(QString::number(span.points)));
  segments_->setItem(
      row, c_spacing,
      new QTableWidgetItem(span.spacing == instrument::Spacing::logarithmic ? "log" : "lin"));
  segments_->setItem(row, c_clock, new QTableWidgetItem(clock_cell(span.clock)));
  changed();
}

void PlanPanel::remove_segment(int row) {
  // A row outside the table is ignored, with no signal.
  if (row < 0 || row >= segment_count()) return;
  segments_->removeRow(row);
  changed();
}

// Parses every control into a plan and validates it. It returns the plan, or empty with error
// describing the failure. It changes no widget, so plan() and plan_error() can call it at any
// time.
std::optional<instrument::SweepPlan> PlanPanel::read_plan(QString& error) const {
  const auto number = [&](const QString& text, const char* what) -> std::optional<double> {
    const auto value = util::typed_si_value(text.trimmed().toStdString());
    if (!value) error = QString("The %1 \"%2\" is not a number (e.g. 1k or 1000).").arg(what, text);
    return value;
  };
  // The fields are read into settings even while the table has rows and those fields are disabled.
  instrument::SweepSegment settings = instrument::default_segment();
  const auto start = number(start_->text(), "start frequency");
  const auto stop = number(stop_->text(), "stop frequency");
  const auto feedback = number(feedback_->text(), "feedback resistor");
  const auto mclk = number(mclk_->text(), "external clock");
  // All four numbers are parsed before this check, and each failure overwrites error. So error
  // names the last bad one: with a bad start and a bad external clock, it names the external
  // clock.
  if (!start || !stop || !feedback || !mclk) return std::nullopt;
  settings.start_hz = *start;
  settings.stop_hz = *stop;
  settings.points = points_->value();
  settings.spacing = spacing_->currentData().toInt() == 1 ? instrument::Spacing::logarithmic
                                                          : instrument::Spacing::linear;
  settings.range = range_->currentData().toInt();
  settings.pga = pga_->currentData().toInt();
  instrument::set_settling_cycles(settings, settling_->value());
  settings.average = average_->value();
  // The typed external frequency goes to set_clock together with the chosen source, even when the
  // source is internal.
  instrument::set_clock(settings,
                        clock_->currentData().toInt() == 1 ? instrument::ClockSource::internal
                                                           : instrument::ClockSource::external,
                        *mclk);
  std::vector<instrument::SweepSegment> spans;
  // Each row becomes a fresh SweepSegment holding that row's start, stop, points, spacing and
  // clock. The first bad cell ends the whole parse with its own message, numbered from 1 for the
  // operator.
  for (int row = 0; row < segment_count(); ++row) {
    const auto cell = [&](int column) {
      const QTableWidgetItem* item = segments_->item(row, column);
      return item ? item->text().trimmed() : QString();
    };
    const QString where = QString("segment %1's ").arg(row + 1);
    instrument::SweepSegment span;
    // A missing cell reads as empty text, so it fails like a blank one. A bad start or stop
    // returns with number's message before points are judged.
    const auto a = number(cell(c_start), (where + "start").toUtf8().constData());
    const auto b = number(cell(c_stop), (where + "stop").toUtf8().constData());
    bool points_ok = false;
    span.points = cell(c_points).toInt(&points_ok);
    if (!a || !b) return std::nullopt;
    if (!points_ok) {
      error = QString("Segment %1's points \"%2\" is not a whole number.")
                  .arg(row + 1)
                  .arg(cell(c_points));
      return std::nullopt;
    }
    // Spacing and clock are lower-cased first, so "LOG" or "Ext" are accepted.
    const QString spacing = cell(c_spacing).toLower();
    if (spacing != "log" && spacing != "lin") {
      error = QString("Segment %1's spacing must be log or lin.").arg(row + 1);
      return std::nullopt;
    }
    const QString clock = cell(c_clock).toLower();
    if (clock != "int" && clock != "ext") {
      error = QString("Segment %1's clock must be int or ext.").arg(row + 1);
      return std::nullopt;
    }
    // Each row takes its own clock choice, but every row shares the one external frequency from
    // the mclk field.
    instrument::set_clock(
        span,
        clock == "int" ? instrument::ClockSource::internal : instrument::ClockSource::external,
        *mclk);
    span.start_hz = *a;
    span.stop_hz = *b;
    span.spacing =
        spacing == "log" ? instrument::Spacing::logarithmic : instrument::Spacing::linear;
    spans.push_back(span);
  }
  // The feedback resistor is given once for the whole plan. coherent and tolerance are set
  // afterwards, so they apply plan-wide.
  instrument::SweepPlan out = instrument::segmented_plan(settings, spans, *feedback);
  out.coherent = coherent_->isChecked();
  out.tolerance = tolerance_->value();
  // validate_plan throws for a plan that parses but cannot run, and its message becomes the note's
  // text.
  try {
    instrument::validate_plan(out);
  } catch (const std::exception& e) {
    error = QString("The plan cannot run: ") + e.what();
    return std::nullopt;
  }
  return out;
}

// This parses the controls afresh on each call. The result is empty exactly when plan() would
// return a plan.
QString PlanPanel::plan_error() const {
  QString error;
  read_plan(error);
  return error;
}

// The error text is discarded here; callers wanting it use plan_error().
std::optional<instrument::SweepPlan> PlanPanel::plan() const {
  QString error;
  return read_plan(error);
}

// The table is emptied with signals blocked, so no changed() runs against half-filled fields. The
// fields then take the first segment, or the default segment when the plan has none.
void PlanPanel::set_plan(const instrument::SweepPlan& p) {
  const instrument::SweepSegment first =
      p.segments.empty() ? instrument::default_segment() : p.segments.front();
  {
    const QSignalBlocker block(segments_);
    segments_->setRowCount(0);
  }
  start_->setText(value_text(first.start_hz, "Hz"));
  stop_->setText(value_text(first.stop_hz, "Hz"));
  points_->setValue(first.points);
  select_value(spacing_, first.spacing == instrument::Spacing::logarithmic ? 1 : 0);
  select_value(range_, first.range);
  select_value(pga_, first.pga);
  settling_->setValue(instrument::settling_cycles(first));
  average_->setValue(first.average);
  feedback_->setText(value_text(p.feedback_resistor_ohm, "Ohm"));
  select_value(clock_, first.clock == instrument::ClockSource::internal ? 1 : 0);
  // The external clock is the board's, one for every segment on it.
  double external_hz = plan_field("mclk_hz").default_value;
  // When no segment uses the external clock, the field keeps the plan-field table's default.
  for (const instrument::SweepSegment& s : p.segments) {
    if (s.clock == instrument::ClockSource::external) {
      external_hz = s.mclk_hz;
      break;
    }
  }
  mclk_->setText(value_text(external_hz, "Hz"));
  coherent_->setChecked(p.coherent);
  tolerance_->setValue(p.tolerance);
  // A single segment stays in the fields. Two or more also fill the table, one add_segment and
  // changed() per row, and those rows then disable the fields.
  if (p.segments.size() > 1) {
    for (const instrument::SweepSegment& s : p.segments) add_segment(s);
  }
  // The final changed() covers the single-segment case, where no add_segment ran. It also
  // refreshes the note and emits plan_changed.
  changed();
}

// The pass count and interval are read straight from their spin boxes, which are not part of the
// plan.
instrument::RepeatSettings PlanPanel::repeat() const {
  return {passes_->value(), interval_->value()};
}

void PlanPanel::set_repeat(const instrument::RepeatSettings& repeat) {
  passes_->setValue(repeat.passes);
  interval_->setValue(repeat.interval_s);
}

void PlanPanel::show_calibration(const QString& summary, const QString& file,
                                 const QStringList& warnings, bool present) {
  // The file line is added only when there is a file. Save is enabled only while a calibration is
  // present.
  calibration_->setText(file.isEmpty() ? summary : summary + "\nFile: " + file);
  warnings_->setText(warnings.join("\n"));
  save_->setEnabled(present);
}

}  // namespace quelnor::gui::analyzer
