// The analyzer window's layout, menus and the wiring of its panels to its actions.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/analyzer/analyzer_window.h"
#include "gui/analyzer/drt_panel.h"
#include "gui/analyzer/fit_panel.h"
#include "gui/analyzer/memory_panel.h"
#include "gui/analyzer/plan_panel.h"
#include "gui/analyzer/plot_widget.h"
#include "gui/analyzer/spectrum_table_model.h"
#include "gui/analyzer/validity_panel.h"

namespace quelnor::gui::analyzer {
namespace {

// Wraps content in a titled group box with 6-pixel margins. Through Qt parenting, the box owns
// both the layout and the content.
QGroupBox* boxed(const QString& title, QWidget* content) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(content);
  return box;
}

}  // namespace

void AnalyzerWindow::build_layout() {
  // Run controls and progress.
  auto* central = new QWidget;
  auto* outer = new QVBoxLayout(central);
  auto* run_row = new QHBoxLayout;
  single_ = new QPushButton("Single");
  continuous_button_ = new QPushButton("Continuous");
  stop_ = new QPushButton("Stop");
  // Stop starts disabled; nothing is running when the window opens.
  stop_->setEnabled(false);
  progress_ = new QProgressBar;
  // A range of 0 to 1 at value 0 draws an empty bar, so the format text "No run yet" is all it
  // shows.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setFormat("No run yet");
  status_ = new QLabel("Ready");
  // A long status (a calibration's outcome) is cut at the window's edge, never widens it;
  // its whole text is the tooltip.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // With the Ignored size policy, this minimum is what keeps at least 200 pixels of the status
  // visible.
  status_->setMinimumWidth(200);
  run_row->addWidget(single_);
  run_row->addWidget(continuous_button_);
  run_row->addWidget(stop_);
  // Progress and status both have stretch 1, so they split the row's spare width equally.
  run_row->addWidget(progress_, 1);
  run_row->addWidget(status_, 1);
  outer->addLayout(run_row);

  // The error bar is hidden until an error shows it; Dismiss only hides it again.
  error_bar_ = new QWidget;
  error_bar_->setStyleSheet("background: #ffe0e0;");
  auto* error_row = new QHBoxLayout(error_bar_);
  error_label_ = new QLabel;
  error_label_->setWordWrap(true);
  error_label_->setStyleSheet("color: #a00000; font-weight: bold;");
  reconnect_ = new QPushButton("Reconnect");
  dismiss_ = new QPushButton("Dismiss");
  error_row->addWidget(error_label_, 1);
  error_row->addWidget(reconnect_);
  error_row->addWidget(dismiss_);
  error_bar_->hide();
  outer->addWidget(error_bar_);

  // Views with their options, markers below them.
  auto* view_side = new QWidget;
  auto* view_layout = new QVBoxLayout(view_side);
  view_layout->setContentsMargins(0, 0, 0, 0);
  auto* options = new QHBoxLayout;
  log_frequency_ = new QCheckBox("Log frequency");
  log_magnitude_ = new QCheckBox("Log |Z|");
  log_resistance_ = new QCheckBox("Log R, G");
  difference_mode_ = new QComboBox;
  // The item order is the DifferenceMode order. The index is cast straight to the enum when the
  // options change, and the settings loader accepts only 0 to 2.
  difference_mode_->addItems({"% |Z| and \u0394phase", "data \u2212 ref", "data / ref"});
  reset_zoom_ = new QPushButton("Reset zoom");
  options->addWidget(log_frequency_);
  options->addWidget(log_magnitude_);
  options->addWidget(log_resistance_);
  options->addWidget(new QLabel("Difference:"));
  options->addWidget(difference_mode_);
  options->addStretch(1);
  options->addWidget(reset_zoom_);
  view_layout->addLayout(options);
  tabs_ = new QTabWidget;
  // Tab order matters: the five plots take indexes 0 to 4, then Table is 5, Fit 6, Validity 7 and
  // DRT 8. Reset zoom casts the current index to Tab, and the settings loader restores only tabs 0
  // to 5.
  for (const char* name : {"Bode", "Nyquist", "R and X", "G and B", "Difference"}) {
    auto* plot = new PlotWidget;
    plots_.push_back(plot);
    tabs_->addTab(plot, name);
  }
  table_model_ = new SpectrumTableModel(this);
  table_ = new QTableView;
  table_->setModel(table_model_);
  // Each column as wide as its header and its values (sampled from the first rows, so a
  // 100,000-point trace costs nothing), never cut to "requency (Hz"; what is left over
  // goes to the flags.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // ResizeToContents measures only 200 rows per column, whatever the trace length.
  table_->horizontalHeader()->setResizeContentsPrecision(200);
  table_->horizontalHeader()->setStretchLastSection(true);
  tabs_->addTab(table_, "Table");
  // Equivalent-circuit fit, Kramers-Kronig validity and the distribution of relaxation times
  // as more tabs after the table.
  fit_panel_ = new FitPanel([this] { return analysed_trace(); }, [this] { return repeated_run(); });
  validity_panel_ = new ValidityPanel([this] { return analysed_trace(); });
  drt_panel_ = new DrtPanel([this] { return analysed_trace(); });
  tabs_->addTab(fit_panel_, "Fit");
  tabs_->addTab(validity_panel_, "Validity");
  tabs_->addTab(drt_panel_, "DRT");
  marker_panel_ = new MarkerPanel;
  auto* view_split = new QSplitter(Qt::Vertical);
  view_split->addWidget(tabs_);
  view_split->addWidget(boxed("Markers", marker_panel_));
  view_split->setStretchFactor(0, 3);
  view_split->setStretchFactor(1, 1);
  // The markers start at the height their table's rows need; the views take the rest.
  view_split->setChildrenCollapsible(false);
  // QSplitter shares out the sizes in proportion. A first size of 10000 against the markers'
  // minimum height gives the views nearly all the height. Because children cannot collapse, the
  // markers can never be dragged to zero.
  view_split->setSizes({10000, view_split->widget(1)->minimumSizeHint().height()});
  view_layout->addWidget(view_split, 1);

  plan_panel_ = new PlanPanel;
  auto* plan_scroll = new QScrollArea;
  plan_scroll->setWidget(plan_panel_);
  plan_scroll->setWidgetResizable(true);
  plan_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the texts wrap instead
  // The scroll area is made 24 pixels wider than the plan panel's preferred width, so the panel
  // fits without horizontal scrolling, which is turned off.
  plan_scroll->setMinimumWidth(plan_panel_->sizeHint().width() + 24);
  memory_panel_ = new MemoryPanel;
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(plan_scroll);
  split->addWidget(view_side);
  split->addWidget(boxed("Memory traces", memory_panel_));
  split->setStretchFactor(1, 1);
  // Initial widths are 280, 800 and 240 pixels. Only the view side has a stretch factor, so extra
  // window width goes to the views.
  split->setSizes({280, 800, 240});
  outer->addWidget(split, 1);
  setCentralWidget(central);
}

void AnalyzerWindow::build_menus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Open measurement\u2026", this, [this] {
    // ask_path returns an empty string when the dialog is cancelled, and nothing is opened then.
    const QString path = ask_path(false, "Open measurement", "Measurement (*.csv);;All files (*)");
    if (!path.isEmpty()) open_measurement(path);
  });
  file->addAction("&Save measurement\u2026", this, [this] {
    const QString path = ask_path(true, "Save measurement", "Measurement (*.csv)");
    if (!path.isEmpty()) save_measurement(path);
  });
  file->addAction("Export &Touchstone\u2026", this, [this] {
    const QString path = ask_path(true, "Export Touchstone", "Touchstone 1-port (*.s1p *.z1p)");
    if (!path.isEmpty()) export_touchstone(path);
  });
  file->addAction("Export Touchstone &S11\u2026", this, [this] {
    bool ok = false;
    // The reference impedance defaults to 50 Ohm, is limited to 1e-3 through 1e12 with three
    // decimals, and is asked before the path. Cancelling leaves ok false and skips the file dialog
    // altogether.
    const double reference_ohm = QInputDialog::getDouble(
        this, "Export Touchstone S11", "Reference impedance (Ohm):", 50.0, 1e-3, 1e12, 3, &ok);
    if (!ok) return;
    const QString path = ask_path(true, "Export Touchstone S11", "Touchstone 1-port (*.s1p)");
    if (path.isEmpty()) return;
    analysis::TouchstoneOptions options;
    options.parameter = analysis::TouchstoneOptions::Parameter::s;
    options.reference_ohm = reference_ohm;
    export_touchstone(path, options);
  });
  // ext is captured by value for each format. The object names export_png_action and
  // export_svg_action let the actions be found by name.
  for (const char* kind : {"png", "svg"}) {
    const QString ext = kind;
    QAction* action = file->addAction("Export view as " + ext.toUpper() + "\u2026", this,
                                      [this, ext] { export_view_asked(ext); });
    action->setObjectName("export_" + ext + "_action");
  }
  file->addSeparator();
  // The object name classic_window_action lets the action be found by name.
  QAction* classic = file->addAction("C&lassic window", this, &AnalyzerWindow::switch_to_classic);
  classic->setObjectName("classic_window_action");
  classic->setToolTip("Hand the board to the classic window and close the analyzer");
  file->addAction("&Close", this, &QWidget::close);
  QMenu* run = menuBar()->addMenu("&Run");
  run->addAction("&Single", this, &AnalyzerWindow::run_single);
  run->addAction("&Continuous", this, &AnalyzerWindow::run_continuous);
  run->addAction("S&top", this, &AnalyzerWindow::stop);
  run->addAction("&Reconnect", this, &AnalyzerWindow::reconnect);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("Analyzer &guide", this, &AnalyzerWindow::show_guide);
}

void AnalyzerWindow::connect_panels() {
  connect(single_, &QPushButton::clicked, this, &AnalyzerWindow::run_single);
  connect(continuous_button_, &QPushButton::clicked, this, &AnalyzerWindow::run_continuous);
  connect(stop_, &QPushButton::clicked, this, &AnalyzerWindow::stop);
  connect(reconnect_, &QPushButton::clicked, this, &AnalyzerWindow::reconnect);
  connect(dismiss_, &QPushButton::clicked, error_bar_, &QWidget::hide);
  connect(reset_zoom_, &QPushButton::clicked, this, [this] {
    // plot() gets the current tab index cast to Tab, and the null check skips tabs that hold no
    // plot.
    if (PlotWidget* p = plot(static_cast<Tab>(tabs_->currentIndex()))) p->reset_view();
  });
  for (PlotWidget* plot : plots_) {
    connect(plot, &PlotWidget::frequency_picked, this, &AnalyzerWindow::add_marker);
    connect(plot, &PlotWidget::marker_dragged, this, &AnalyzerWindow::move_marker);
    connect(plot, &PlotWidget::hover_changed, this, [this](const QString& text) {
      // An empty hover text leaves the last message in the status bar instead of clearing it.
      if (!text.isEmpty()) statusBar()->showMessage(text);
    });
  }
  const auto options_changed = [this] {
    // Starts from a copy of the current view settings, so fields these four controls do not show
    // are kept. The same lambda serves all four controls.
    ViewSettings v = view_settings_;
    v.log_frequency = log_frequency_->isChecked();
    v.log_magnitude = log_magnitude_->isChecked();
    v.log_resistance = log_resistance_->isChecked();
    v.difference = static_cast<DifferenceMode>(difference_mode_->currentIndex());
    set_view_settings(v);
  };
  for (QCheckBox* box : {log_frequency_, log_magnitude_, log_resistance_})
    connect(box, &QCheckBox::toggled, this, options_changed);
  connect(difference_mode_, &QComboBox::currentIndexChanged, this, options_changed);
  // Switching tabs refreshes at once.
  connect(tabs_, &QTabWidget::currentChanged, this, &AnalyzerWindow::refresh_now);
  connect(plan_panel_, &PlanPanel::plan_changed, this, &AnalyzerWindow::refresh_calibration);
  connect(plan_panel_, &PlanPanel::feedback_edited, this, &AnalyzerWindow::on_feedback_edited);
  connect(plan_panel_, &PlanPanel::take_calibration_requested, this,
          &AnalyzerWindow::ask_calibration);
  connect(plan_panel_, &PlanPanel::load_calibration_requested, this, [this] {
    const QString path = ask_path(false, "Load calibration", "Calibration (*.json);;All files (*)");
    if (!path.isEmpty()) load_calibration(path);
  });
  connect(plan_panel_, &PlanPanel::save_calibration_requested, this, [this] {
    const QString path = ask_path(true, "Save calibration", "Calibration (*.json)");
    if (!path.isEmpty()) save_calibration(path);
  });
  connect(marker_panel_, &MarkerPanel::add_requested, this, &AnalyzerWindow::add_marker);
  connect(marker_panel_, &MarkerPanel::search_requested, this, &AnalyzerWindow::search);
  // Deletes whichever marker is currently active in markers_.
  connect(marker_panel_, &MarkerPanel::delete_requested, this,
          [this] { delete_marker(markers_.active()); });
  connect(marker_panel_, &MarkerPanel::clear_requested, this, &AnalyzerWindow::clear_markers);
  connect(marker_panel_, &MarkerPanel::message, this,
          [this](const QString& text) { show_error(text, false); });
  connect(marker_panel_, &MarkerPanel::marker_selected, this, [this](int marker) {
    // The selection is stored first, then the marker views are redrawn from it.
    markers_.select(marker);
    refresh_markers();
  });
  connect(memory_panel_, &MemoryPanel::store_requested, this, [this] { store_live(); });
  connect(memory_panel_, &MemoryPanel::delete_requested, this, [this](std::size_t i) {
    // Removing or renaming a memory rebuilds the memory list; a visibility change only redraws.
    traces_.remove(i);
    refresh_memories();
  });
  connect(memory_panel_, &MemoryPanel::reference_requested, this, &AnalyzerWindow::set_reference);
  connect(memory_panel_, &MemoryPanel::visibility_changed, this,
          [this](std::size_t i, bool visible) {
            traces_.set_visible(i, visible);
            refresh_now();
          });
  connect(memory_panel_, &MemoryPanel::renamed, this, [this](std::size_t i, const QString& name) {
    traces_.rename(i, name);
    refresh_memories();
  });
  connect(memory_panel_, &MemoryPanel::model_requested, this, &AnalyzerWindow::add_model);
  // The fitted curve replaces the previous fit's trace among the memories.
  connect(fit_panel_, &FitPanel::fitted_curve, this,
          [this](const QString& name, const analysis::Spectrum& curve, const QString& model) {
            // Walks backwards so that removing entry i does not shift entries still to be visited;
            // the i-- > 0 test also ends at once on an empty list. Only memories named "Fit …"
            // that carry a model are removed. With [A, Fit 1 (model), B], only Fit 1 goes before
            // the new curve is added.
            for (std::size_t i = traces_.memories().size(); i-- > 0;) {
              if (traces_.memories()[i].name.startsWith("Fit ") &&
                  !traces_.memories()[i].model.isEmpty()) {
                traces_.remove(i);
              }
            }
            // add returns false once TraceSet::max_memories is reached. The old fit has already
            // been removed at that point, so the list has a free slot only if an old fit was
            // there.
            if (!traces_.add(name, curve, model)) {
              show_error(QString("At most %1 memory traces; delete one to see the fitted curve.")
                             .arg(TraceSet::max_memories),
                         false);
            }
            refresh_memories();
          });
}

}  // namespace quelnor::gui::analyzer
