// The analyzer window: plan and calibration on the left, the views as tabs with the
// markers under them, the memory traces on the right, run controls and progress on top.
// It owns the engine source (and so the board) and measures through a RunController whose
// points arrive as queued signals, so it repaints and answers during a sweep. Every action
// of the menus and buttons is also a public function, which the tests drive.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/marker_search.h"
#include "analysis/touchstone.h"
#include "gui/analyzer/engine_source.h"
#include "gui/analyzer/marker_panel.h"
#include "gui/analyzer/marker_set.h"
#include "gui/analyzer/run_controller.h"
#include "gui/analyzer/trace_set.h"
#include "gui/analyzer/view_curves.h"
#include "instrument/reference_proposal.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;

namespace quelnor::gui::analyzer {

struct AnalyzerState;
class DrtPanel;
class FitPanel;
class MemoryPanel;
class PlanPanel;
class PlotWidget;
class SpectrumTableModel;
class ValidityPanel;

// How the analyzer hands the board to the classic window: that window's program and
// arguments ("--board sim"), and the launcher that starts it as a process of its own
// (QProcess::startDetached in the program; a recorder in the tests).
struct ClassicWindowSwitch {
  QString program;
  QStringList arguments;
  std::function<bool(const QString& program, const QStringList& arguments)> launch;
};

class AnalyzerWindow final : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* title = "Quelnor Impedance Analyzer";
  // The tabs, in order; the first five are plots of the ViewKind with the same number.
  enum Tab { bode_tab, nyquist_tab, rx_tab, gb_tab, difference_tab, table_tab };

  // `settings_path`: an INI file to remember the window in; empty: the user's usual store.
  explicit AnalyzerWindow(std::unique_ptr<EngineSource> source, const QString& settings_path = {},
                          QWidget* parent = nullptr);
  ~AnalyzerWindow() override;

  // Runs. Each returns false, with the reason shown, when it cannot start. run_single runs
  // the plan's passes (once unless Passes says otherwise); run_continuous until stopped.
  bool run_single();
  bool run_continuous();
  void stop();
  bool take_calibration(double reference_ohm);
  // Any reference as a circuit expression: "R10k", "open", "R100k||C22p".
  bool take_calibration(const std::string& reference);
  bool load_calibration(const QString& path);
  bool save_calibration(const QString& path);
  void reconnect();
  bool running() const;
  RunController::State run_state() const;

  // Markers, by their 1-based label. add_marker returns the label, or 0 when none could be
  // placed; with eight markers it moves the selected one.
  int add_marker(double frequency_hz);
  void move_marker(int marker, double frequency_hz);
  void delete_marker(int marker);
  void clear_markers();
  bool search(analysis::MarkerSearch search);
  std::vector<MarkerRow> marker_rows() const;
  int active_marker() const { return markers_.active(); }

  // Memory traces.
  bool store_live(const QString& name = {});
  bool add_model(const QString& expression);
  void set_reference(std::optional<std::size_t> index);
  const TraceSet& traces() const { return traces_; }

  // Files; each shows what went wrong and returns false on failure.
  bool save_measurement(const QString& path);
  bool open_measurement(const QString& path);
  // Z-parameters, or S11 against a reference impedance (options.parameter s).
  bool export_touchstone(const QString& path, const analysis::TouchstoneOptions& options = {});
  // .png or .svg, the current tab, at `size` in pixels (empty: as on screen, at least
  // 640 x 480).
  bool export_view(const QString& path, QSize size = {});

  // One board, one owner: stops the run, saves the settings, releases the board (the
  // session goes), then starts the classic window through the switch and closes. False,
  // with the reason shown, when there is no switch or the classic window does not start.
  void set_classic_switch(ClassicWindowSwitch classic) { classic_ = std::move(classic); }

  // What to do with a calibration taken since it was last saved or loaded when something
  // would replace it: a calibration file loaded over it, another feedback resistor typed
  // into the plan (a calibration holds for one feedback resistor only), or closing the
  // window (Cancel keeps it open; Discard means the next start has no calibration).
  enum class UnsavedCalibration { save, discard, cancel };
  using UnsavedCalibrationQuestion = std::function<UnsavedCalibration(const QString& question)>;
  // A Save/Discard/Cancel message box unless set: the tests answer without a modal box.
  void set_unsaved_calibration_question(UnsavedCalibrationQuestion ask) {
    unsaved_question_ = std::move(ask);
  }
  // The Take… dialog: `prompt` (which names the proposed reference and why) with `proposed`
  // filled in; returns what the operator typed, nothing when cancelled. An input dialog
  // unless set: the tests answer without a modal box.
  using ReferenceQuestion =
      std::function<std::optional<QString>(const QString& prompt, const QString& proposed)>;
  void set_reference_question(ReferenceQuestion ask) { reference_question_ = std::move(ask); }
  // What the Take… dialog proposes for the plan in the panel, and why: the next reference
  // that completes the calibration's coverage (instrument/reference_proposal.h).
  instrument::ReferenceProposal proposed_reference();
  // Where a file name is asked for (save: a file to write); a file dialog unless set.
  using PathQuestion =
      std::function<QString(bool save, const QString& caption, const QString& filter)>;
  void set_path_question(PathQuestion ask) { path_question_ = std::move(ask); }
  // The picture size an export asks for, offered `suggested`; empty: cancelled. A dialog
  // unless set.
  using SizeQuestion = std::function<std::optional<QSize>(QSize suggested)>;
  void set_size_question(SizeQuestion ask) { size_question_ = std::move(ask); }
  // Export view as PNG or SVG, as the File menu does it: size, then file name.
  void export_view_asked(const QString& extension);
  bool switch_to_classic();
  bool has_board() const { return source_ != nullptr; }

  void show_tab(Tab tab);
  void set_view_settings(const ViewSettings& settings);
  const ViewSettings& view_settings() const { return view_settings_; }
  void show_guide();
  void save_settings();
  // Redraws whatever a sweep has changed now rather than at the next refresh tick.
  void refresh_now();

  // For the tests and the screenshots.
  EngineSource* source() const { return source_.get(); }
  PlotWidget* plot(Tab tab) const;
  QTabWidget* tabs() const { return tabs_; }
  PlanPanel* plan_panel() const { return plan_panel_; }
  MarkerPanel* marker_panel() const { return marker_panel_; }
  MemoryPanel* memory_panel() const { return memory_panel_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* error_label() const { return error_label_; }
  QPushButton* reconnect_button() const { return reconnect_; }
  QString settings_note() const { return settings_note_; }
  QString status_text() const;
  QString status_tooltip() const;
  QTextBrowser* guide() const { return guide_; }
  // The Fit, Validity and DRT panels, tabs after the table, work on analysed_trace().
  FitPanel* fit_panel() const { return fit_panel_; }
  ValidityPanel* validity_panel() const { return validity_panel_; }
  DrtPanel* drt_panel() const { return drt_panel_; }
  analysis::Spectrum analysed_trace() const;  // the selected measured memory, else the marker trace
  // What the Fit panel follows pass by pass: the selected measured memory when it holds a
  // repeated run, else every pass of the last repeated run, else analysed_trace().
  analysis::Spectrum repeated_run() const;

 signals:
  // A run (sweep, continuous series or calibration) has ended, finished or not.
  void run_ended();
  // The board is about to be released: whatever uses it (the virtual board's panel) goes.
  void board_releasing();
  // The window was closed (its run stopped, its settings saved).
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_layout();
  void build_menus();
  void connect_panels();
  void restore_settings(const QString& settings_path);
  // The calibration last in force, from its kept copy (kept_calibration.h), when it holds for
  // the plan's feedback resistor; what kept it out is said in the status and the panel.
  void restore_calibration(const AnalyzerState& state);
  // Writes the kept copy of the calibration in force (none: removes it) with where it came
  // from; called whenever it changes, is loaded or is saved.
  void keep_calibration_in_force();
  void on_state(RunController::State state);
  void on_pass(int pass);
  void on_point(const analysis::SpectrumPoint& point);
  void take_pass(const analysis::Spectrum& pass);
  void on_measured(const analysis::Spectrum& spectrum);
  void on_calibrated(const instrument::CalibrationReport& report);
  void on_failed(const QString& message);
  // The Take… button: asks for the reference, proposing the next one, and takes it.
  void ask_calibration();
  void refresh_progress();
  void show_error(const QString& text, bool offer_reconnect);
  void show_status(const QString& text, const QString& tooltip = {});
  void schedule_refresh();
  void refresh_markers();
  void refresh_memories();
  void refresh_calibration();
  bool add_memory(const QString& name, analysis::Spectrum spectrum, const QString& model = {});
  std::optional<instrument::SweepPlan> plan_or_error();
  QString ask_path(bool save, const QString& caption, const QString& filter);
  // True when the calibration in force may be replaced: it is saved, there is none, or the
  // operator saved or discarded it when asked. The question is `action` ("Loading x replaces
  // the calibration in force"), what it is against, and `ending`.
  bool settle_unsaved_calibration(const QString& action, const QString& ending = "Save it first?");
  void on_feedback_edited();

  std::unique_ptr<EngineSource> source_;
  RunController* runs_ = nullptr;
  ClassicWindowSwitch classic_;
  UnsavedCalibrationQuestion unsaved_question_;
  ReferenceQuestion reference_question_;
  PathQuestion path_question_;
  SizeQuestion size_question_;
  std::unique_ptr<QSettings> settings_;
  QString settings_note_;
  // Why the calibration last in force is not (a damaged copy, another feedback resistor) or
  // cannot be kept for the next start; shown with the calibration's warnings until it is.
  QString calibration_note_;

  TraceSet traces_;
  ViewSettings view_settings_;
  MarkerSet markers_;

  PlanPanel* plan_panel_ = nullptr;
  MarkerPanel* marker_panel_ = nullptr;
  MemoryPanel* memory_panel_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::vector<PlotWidget*> plots_;
  QTableView* table_ = nullptr;
  SpectrumTableModel* table_model_ = nullptr;
  QPushButton* single_ = nullptr;
  QPushButton* continuous_button_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* reset_zoom_ = nullptr;
  QPushButton* dismiss_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* error_bar_ = nullptr;
  QLabel* error_label_ = nullptr;
  QPushButton* reconnect_ = nullptr;
  QCheckBox* log_frequency_ = nullptr;
  QCheckBox* log_magnitude_ = nullptr;
  QCheckBox* log_resistance_ = nullptr;
  QComboBox* difference_mode_ = nullptr;
  QTimer* refresh_timer_ = nullptr;
  QTextBrowser* guide_ = nullptr;
  FitPanel* fit_panel_ = nullptr;
  ValidityPanel* validity_panel_ = nullptr;
  DrtPanel* drt_panel_ = nullptr;
  // The complete passes of the repeated run now or last measured (rows with pass > 0).
  analysis::Spectrum run_rows_;
};

}  // namespace quelnor::gui::analyzer
