// The Fit panel: a circuit with named parameters and their start values, the weighting,
// and a fit of the analysed trace run on a worker thread; shows values ± errors, chi-square,
// warnings and the relative residuals, and hands the fitted curve to the window as a trace.
// On a repeated run it also fits every pass (each from the previous pass's values), live as
// the passes arrive or on demand, and plots a chosen parameter against time. Spans marked
// on the residual plot (Shift+drag) are left out of both fits and shaded.
#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/circuit_fit.h"
#include "analysis/frequency_mask.h"
#include "analysis/pass_fit.h"
#include "analysis/spectrum.h"
#include "circuit/circuit_expression.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;

namespace quelnor::gui::analyzer {

class PlotWidget;

class FitPanel final : public QWidget {
  Q_OBJECT
 public:
  // `data` gives, on the window's thread, the trace to fit when Fit is pressed.
  struct Outcome;  // what a fit on the worker thread hands back

  // `passes` gives the rows of a whole repeated run for "Fit each pass"; none: `data`.
  explicit FitPanel(std::function<analysis::Spectrum()> data,
                    std::function<analysis::Spectrum()> passes = {}, QWidget* parent = nullptr);
  ~FitPanel() override;  // waits for the fits still running

  // Sets the circuit text and lists its parameters' start values.
  void set_circuit(const QString& text);
  // Starts a fit; false, with the reason shown, when the circuit or data will not do or a
  // fit is already running.
  bool start_fit();
  bool busy() const { return worker_ != nullptr; }

  // The trend of a repeated run. fit_each_pass() fits every pass of `passes` afresh;
  // pass_measured() fits one more pass of a live run when "live" is ticked (the first pass of
  // a run starts a new trend). Each returns false, with the reason shown, when it cannot.
  bool fit_each_pass();
  bool pass_measured(const analysis::Spectrum& pass);
  bool trend_busy() const { return trend_worker_ != nullptr || !pending_.empty(); }
  const std::vector<analysis::PassFit>& trend() const { return trend_; }
  QString trend_message() const;
  QCheckBox* live_trend() const { return live_trend_; }
  QComboBox* trend_parameter() const { return trend_parameter_; }
  PlotWidget* trend_plot() const { return trend_plot_; }

  const std::optional<analysis::FitResult>& result() const { return result_; }
  QString message() const;  // the error or summary line now shown
  QLineEdit* circuit_edit() const { return circuit_; }
  QTableWidget* start_table() const { return starts_; }
  QTableWidget* result_table() const { return results_; }
  QComboBox* weighting() const { return weighting_; }
  PlotWidget* residual_plot() const { return residuals_; }

  // Frequency spans left out of the fits; the next fit uses them.
  void add_mask(double low_hz, double high_hz);
  void clear_masks();
  const std::vector<analysis::FrequencySpan>& masks() const { return masks_; }
  QString masks_text() const;  // "Left out: 1.2 kHz–3.4 kHz", or how to mark one
  QPushButton* clear_masks_button() const { return clear_masks_; }

 signals:
  // The fitted circuit over the data's span, densely, for the window to draw over its views.
  void fitted_curve(const QString& name, const analysis::Spectrum& curve, const QString& model);
  // A fit has ended; ok is false when it failed (the reason is shown).
  void fit_finished(bool ok);
  // The trend's queue of passes is empty again; ok is false when a pass failed.
  void trend_finished(bool ok);

 private:
  void list_start_values();
  void finish(const Outcome& outcome);
  void show_message(const QString& text, bool error);
  // The circuit with the start values of the table, or none with the reason shown.
  std::optional<circuit::CircuitExpression> circuit_with_starts();
  void start_trend(const circuit::CircuitExpression& circuit);
  void fit_next_pass();
  void finish_pass(std::optional<analysis::PassFit> row, const QString& error);
  void show_trend_message(const QString& text, bool error);
  void plot_trend();
  void show_masks();

  std::function<analysis::Spectrum()> data_;
  QLineEdit* circuit_ = nullptr;
  QComboBox* weighting_ = nullptr;
  QPushButton* fit_ = nullptr;
  QTableWidget* starts_ = nullptr;
  QLabel* message_ = nullptr;
  QTableWidget* results_ = nullptr;
  QLabel* summary_ = nullptr;
  PlotWidget* residuals_ = nullptr;
  QThread* worker_ = nullptr;
  QString left_out_;  // "3 flagged rows left out (...)" of the fit running or shown
  std::vector<analysis::FrequencySpan> masks_;
  QLabel* masks_label_ = nullptr;
  QPushButton* clear_masks_ = nullptr;
  std::optional<analysis::FitResult> result_;
  std::optional<QString> listed_text_;  // the circuit text the start values were listed from

  std::function<analysis::Spectrum()> passes_;
  QPushButton* fit_passes_ = nullptr;
  QCheckBox* live_trend_ = nullptr;
  QComboBox* trend_parameter_ = nullptr;
  QLabel* trend_message_ = nullptr;
  PlotWidget* trend_plot_ = nullptr;
  QThread* trend_worker_ = nullptr;
  std::optional<circuit::CircuitExpression> trend_circuit_;
  std::deque<analysis::Spectrum> pending_;  // passes waiting for the worker, in order
  std::vector<analysis::PassFit> trend_;
  int passes_skipped_ = 0;  // every row flagged
  bool trend_failed_ = false;
  bool trend_live_ = false;  // the trend follows the run being measured
  int generation_ = 0;       // which trend the worker's result belongs to
};

}  // namespace quelnor::gui::analyzer
