// The side panel: the sweep plan (start, stop, points, spacing or a table of segments; range,
// PGA, settling, averaging, feedback resistor, clock, coherent frequencies, tolerance), the
// repeated runs (passes and interval) and
// the calibration in force with its warnings and buttons. Every plan control carries the
// object name and the limits of its row in instrument::plan_fields().
#pragma once

#include <QWidget>
#include <optional>

#include "instrument/plan_fields.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace quelnor::gui::analyzer {

class PlanPanel final : public QWidget {
  Q_OBJECT
 public:
  explicit PlanPanel(QWidget* parent = nullptr);

  // The plan as typed (built with instrument::segmented_plan when the segment table has
  // rows), or empty with plan_error() saying what is wrong.
  std::optional<instrument::SweepPlan> plan() const;
  QString plan_error() const;
  // Several segments fill the segment table; one fills the start and stop fields.
  void set_plan(const instrument::SweepPlan& plan);
  instrument::RepeatSettings repeat() const;
  void set_repeat(const instrument::RepeatSettings& repeat);

  // A row of the segment table: start, stop, points, spacing, clock (int or ext).
  void add_segment(const instrument::SweepSegment& span);
  void remove_segment(int row);
  int segment_count() const;

  // The calibration in force: its summary, the file it came from, the warnings for the plan.
  void show_calibration(const QString& summary, const QString& file, const QStringList& warnings,
                        bool present);

  QLabel* calibration_label() const { return calibration_; }
  QLabel* warnings_label() const { return warnings_; }
  QPushButton* take_button() const { return take_; }
  QPushButton* load_button() const { return load_; }
  QPushButton* save_button() const { return save_; }
  QLineEdit* feedback_edit() const { return feedback_; }

 signals:
  void plan_changed();
  // The feedback resistor's field was left or Return pressed in it (not each keystroke).
  void feedback_edited();
  void take_calibration_requested();
  void load_calibration_requested();
  void save_calibration_requested();

 private:
  std::optional<instrument::SweepPlan> read_plan(QString& error) const;
  void changed();

  QLineEdit* start_ = nullptr;
  QLineEdit* stop_ = nullptr;
  QSpinBox* points_ = nullptr;
  QComboBox* spacing_ = nullptr;
  QTableWidget* segments_ = nullptr;
  QComboBox* range_ = nullptr;
  QComboBox* pga_ = nullptr;
  QSpinBox* settling_ = nullptr;
  QSpinBox* average_ = nullptr;
  QLineEdit* feedback_ = nullptr;
  QComboBox* clock_ = nullptr;
  QLineEdit* mclk_ = nullptr;
  QCheckBox* coherent_ = nullptr;
  QDoubleSpinBox* tolerance_ = nullptr;
  QSpinBox* passes_ = nullptr;
  QDoubleSpinBox* interval_ = nullptr;
  QLabel* plan_note_ = nullptr;
  QLabel* calibration_ = nullptr;
  QLabel* warnings_ = nullptr;
  QPushButton* take_ = nullptr;
  QPushButton* load_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace quelnor::gui::analyzer
