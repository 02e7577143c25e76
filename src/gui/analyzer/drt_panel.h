// The DRT panel: the distribution of relaxation times of the analysed trace, flagged rows
// left out, computed on a worker thread; lambda by generalised cross-validation or typed,
// the series resistance and inductance in the model or not; shows gamma against tau, lambda,
// the series terms, the peaks and the reconstruction's residual.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "analysis/drt.h"
#include "analysis/spectrum.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace quelnor::gui::analyzer {

class PlotWidget;

class DrtPanel final : public QWidget {
  Q_OBJECT
 public:
  // `data` gives, on the window's thread, the trace to analyse when Compute is pressed.
  explicit DrtPanel(std::function<analysis::Spectrum()> data, QWidget* parent = nullptr);
  ~DrtPanel() override;  // waits for a computation still running

  // Starts the computation; false, with the reason shown, when the options or data will not
  // do or one is running.
  bool start_drt();
  bool busy() const { return worker_ != nullptr; }

  const std::optional<analysis::DrtResult>& result() const { return result_; }
  std::size_t rows_left_out() const { return rows_left_out_; }
  QString message() const;  // the error or progress line now shown
  QString details_text() const;
  QComboBox* lambda_rule() const { return lambda_rule_; }
  QLineEdit* lambda_value() const { return lambda_value_; }
  QCheckBox* series_resistance() const { return series_r_; }
  QCheckBox* series_inductance() const { return series_l_; }
  PlotWidget* distribution_plot() const { return plot_; }

 signals:
  void drt_finished(bool ok);

 private:
  struct Outcome {
    std::optional<analysis::DrtResult> result;
    QString error;
    QString left_out;  // "3 flagged rows left out (3 clipped)", or empty
    std::size_t rows_left_out = 0;
    int passes = 0;
  };
  void finish(const Outcome& outcome);
  void show_message(const QString& text, bool error);

  std::function<analysis::Spectrum()> data_;
  QComboBox* lambda_rule_ = nullptr;
  QLineEdit* lambda_value_ = nullptr;
  QCheckBox* series_r_ = nullptr;
  QCheckBox* series_l_ = nullptr;
  QPushButton* run_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* details_ = nullptr;
  PlotWidget* plot_ = nullptr;
  QThread* worker_ = nullptr;
  std::optional<analysis::DrtResult> result_;
  std::size_t rows_left_out_ = 0;
};

}  // namespace quelnor::gui::analyzer
