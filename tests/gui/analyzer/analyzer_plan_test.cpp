// The plan panel against the plan-field table (every field a control with the table's
// name and limits), segments and averaging reaching the plan, repeated runs drawn pass by
// pass, and the board handed to the classic window only after the analyzer let go of it.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "gui/analyzer/analyzer_fixture.h"
#include "util/engineering_format.h"
#include "util/si_number.h"

namespace quelnor::gui::analyzer {
namespace {

using test::AnalyzerFixture;

QString name_of(const instrument::PlanField& field) {
  return QString::fromUtf8(field.widget.data(), static_cast<int>(field.widget.size()));
}

TEST_F(AnalyzerFixture, EveryPlanFieldHasItsControlWithTheTablesRange) {
  for (const instrument::PlanField& field : instrument::plan_fields()) {
    SCOPED_TRACE(std::string(field.name));
    QWidget* widget = window->findChild<QWidget*>(name_of(field));
    ASSERT_NE(widget, nullptr) << "no control named " << field.widget;
    EXPECT_TRUE(window->plan_panel()->isAncestorOf(widget));
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
      EXPECT_EQ(spin->minimum(), field.minimum);
      EXPECT_EQ(spin->maximum(), field.maximum);
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(widget)) {
      EXPECT_EQ(real->minimum(), field.minimum);
      EXPECT_EQ(real->maximum(), field.maximum);
    } else if (qobject_cast<QCheckBox*>(widget) != nullptr) {
      // Off and on.
      EXPECT_EQ(field.minimum, 0.0);
      EXPECT_EQ(field.maximum, 1.0);
    } else if (auto* choice = qobject_cast<QComboBox*>(widget)) {
      // The choices' values span exactly the table's limits.
      double low = INFINITY, high = -INFINITY;
      for (int i = 0; i < choice->count(); ++i) {
        low = std::min(low, choice->itemData(i).toDouble());
        high = std::max(high, choice->itemData(i).toDouble());
      }
      EXPECT_EQ(low, field.minimum);
      EXPECT_EQ(high, field.maximum);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(edit->property("minimum").toDouble(), field.minimum);
      EXPECT_EQ(edit->property("maximum").toDouble(), field.maximum);
      // Just past the limit the plan is refused; at it, the field itself is not the reason.
      const QString before = edit->text();
      edit->setText(QString::fromStdString(util::exact_si_text(field.maximum * 1.5)));
      EXPECT_FALSE(window->plan_panel()->plan().has_value());
      EXPECT_NE(window->plan_panel()->plan_error().toStdString().find(
                    std::string(field.name) == "feedback_resistor_ohm" ? "feedback" : "hz"),
                std::string::npos)
          << window->plan_panel()->plan_error().toStdString();
      edit->setText(before);
      EXPECT_TRUE(window->plan_panel()->plan().has_value());
    } else {
      EXPECT_NE(qobject_cast<QTableWidget*>(widget), nullptr) << "an unexpected kind of control";
    }
  }
}

// The clock choice puts the plan on a clock, the external clock's frequency reaches every
// segment on it, and a segment row's clock (int or ext) is its own; a plan set shows them.
TEST_F(AnalyzerFixture, ClocksReachThePlanPerSegment) {
  auto* clock = window->findChild<QComboBox*>("plan_clock");
  auto* mclk = window->findChild<QLineEdit*>("plan_mclk");
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(mclk, nullptr);
  clock->setCurrentIndex(clock->findData(1));
  auto plan = window->plan_panel()->plan();
  ASSERT_TRUE(plan.has_value()) << window->plan_panel()->plan_error().toStdString();
  EXPECT_EQ(plan->segments[0].clock, instrument::ClockSource::internal);
  EXPECT_EQ(plan->segments[0].mclk_hz, instrument::internal_clock_default_hz);

  instrument::SweepPlan both = test::log_plan(100, 900, 5);
  instrument::set_clock(both.segments[0], instrument::ClockSource::external, 1e6);
  both.segments.push_back(test::log_plan(1e3, 100e3, 5).segments[0]);
  instrument::set_clock(both.segments[1], instrument::ClockSource::internal, 1e6);
  window->plan_panel()->set_plan(both);
  EXPECT_EQ(clock->currentData().toInt(), 0);
  EXPECT_EQ(util::typed_si_value(mclk->text().toStdString()), 1e6);
  auto* table = window->findChild<QTableWidget*>("plan_segments");
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 4)->text(), "ext");
  EXPECT_EQ(table->item(1, 4)->text(), "int");
  mclk->setText("2M");
  plan = window->plan_panel()->plan();
  ASSERT_TRUE(plan.has_value()) << window->plan_panel()->plan_error().toStdString();
  EXPECT_EQ(plan->segments[0].clock, instrument::ClockSource::external);
  EXPECT_EQ(plan->segments[0].mclk_hz, 2e6);
  EXPECT_EQ(plan->segments[1].clock, instrument::ClockSource::internal);

  // A clock cell that is neither names its segment; an overlap across clocks is refused.
  table->item(1, 4)->setText("sundial");
  EXPECT_EQ(window->plan_panel()->plan_error(), "Segment 2's clock must be int or ext.");
  table->item(1, 4)->setText("int");
  table->item(1, 0)->setText("500");
  EXPECT_NE(window->plan_panel()->plan_error().toStdString().find("may not overlap"),
            std::string::npos)
      << window->plan_panel()->plan_error().toStdString();
}

TEST_F(AnalyzerFixture, ControlsReachThePlanAndSegmentsReplaceTheSpan) {
  const auto set_choice = [this](const char* name, int value) {
    auto* box = window->findChild<QComboBox*>(name_of(instrument::plan_field(name)));
    box->setCurrentIndex(box->findData(value));
  };
  set_choice("range", 3);
  set_choice("pga", 5);
  set_choice("spacing", 0);
  window->findChild<QSpinBox*>("plan_average")->setValue(4);
  window->findChild<QSpinBox*>("plan_settling")->setValue(1100);
  auto* coherent = window->findChild<QCheckBox*>("plan_coherent");
  auto* tolerance = window->findChild<QDoubleSpinBox*>("plan_tolerance");
  ASSERT_NE(coherent, nullptr);
  ASSERT_NE(tolerance, nullptr);
  EXPECT_FALSE(coherent->isChecked());
  EXPECT_EQ(tolerance->value(), instrument::default_tolerance);
  coherent->setChecked(true);
  tolerance->setValue(2.5);
  auto plan = window->plan_panel()->plan();
  ASSERT_TRUE(plan.has_value()) << window->plan_panel()->plan_error().toStdString();
  ASSERT_EQ(plan->segments.size(), 1u);
  const instrument::SweepSegment& s = plan->segments[0];
  EXPECT_EQ(s.range, 3);
  EXPECT_EQ(s.pga, 5);
  EXPECT_EQ(s.spacing, instrument::Spacing::linear);
  EXPECT_EQ(s.points, 51);
  EXPECT_EQ(s.average, 4);
  EXPECT_EQ(s.settling_cycles, 275);  // 1100 cycles by the one rule: 275 x 4
  EXPECT_EQ(s.settling_multiplier, 4);
  EXPECT_TRUE(plan->coherent);
  EXPECT_EQ(plan->tolerance, 2.5);

  // Two segments from the table: their spans, the shared settings.
  window->findChild<QLineEdit*>("plan_stop")->setText("10k");
  auto* add = window->findChild<QPushButton*>("plan_segment_add");
  ASSERT_NE(add, nullptr);
  add->click();
  add->click();
  auto* table = window->findChild<QTableWidget*>("plan_segments");
  ASSERT_EQ(table->rowCount(), 2);
  table->item(1, 2)->setText("7");
  table->item(1, 3)->setText("log");
  plan = window->plan_panel()->plan();
  ASSERT_TRUE(plan.has_value()) << window->plan_panel()->plan_error().toStdString();
  ASSERT_EQ(plan->segments.size(), 2u);
  EXPECT_GT(plan->segments[1].start_hz, plan->segments[0].stop_hz);
  EXPECT_LE(plan->segments[1].start_hz, plan->segments[0].stop_hz * 1.01);
  EXPECT_EQ(plan->segments[1].points, 7);
  EXPECT_EQ(plan->segments[1].spacing, instrument::Spacing::logarithmic);
  for (const instrument::SweepSegment& seg : plan->segments) {
    EXPECT_EQ(seg.average, 4);
    EXPECT_EQ(seg.range, 3);
  }
  EXPECT_FALSE(window->findChild<QLineEdit*>("plan_start")->isEnabled());
  // A cell that is not a number names its segment.
  table->item(0, 2)->setText("many");
  EXPECT_EQ(window->plan_panel()->plan_error(),
            "Segment 1's points \"many\" is not a whole number.");
  window->findChild<QPushButton*>("plan_segment_remove")->click();
  window->findChild<QPushButton*>("plan_segment_remove")->click();
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_TRUE(window->findChild<QLineEdit*>("plan_start")->isEnabled());

  // A segmented plan sweeps its segments in order and is remembered.
  instrument::SweepPlan two = test::log_plan(1e3, 5e3, 5);
  two.segments.push_back(two.segments[0]);
  two.segments[1].start_hz = 10e3;
  two.segments[1].stop_hz = 50e3;
  window->plan_panel()->set_plan(two);
  ASSERT_TRUE(sweep());
  const auto& live = window->traces().live().points;
  ASSERT_EQ(live.size(), 10u);
  EXPECT_NEAR(live[5].frequency_hz, 10e3, 0.05);
  window->close();
  open_window();
  EXPECT_EQ(window->plan_panel()->plan()->segments.size(), 2u);
  EXPECT_EQ(window->plan_panel()->segment_count(), 2);

  // A coherent plan shows as such and sweeps whole cycles (976.5625 Hz apart at 16 MHz).
  instrument::SweepPlan whole = test::log_plan(1e3, 1e5, 5);
  whole.coherent = true;
  whole.tolerance = 3;
  window->plan_panel()->set_plan(whole);
  EXPECT_TRUE(window->findChild<QCheckBox*>("plan_coherent")->isChecked());
  EXPECT_EQ(window->findChild<QDoubleSpinBox*>("plan_tolerance")->value(), 3.0);
  ASSERT_TRUE(sweep());
  ASSERT_EQ(window->traces().live().points.size(), 5u);
  for (const analysis::SpectrumPoint& p : window->traces().live().points)
    EXPECT_EQ(std::fmod(p.frequency_hz, 976.5625), 0.0) << p.frequency_hz;
}

TEST_F(AnalyzerFixture, RepeatedRunsDrawEachPassAsItArrives) {
  window->plan_panel()->set_plan(test::log_plan(1e3, 1e5, 21));
  window->findChild<QSpinBox*>("plan_passes")->setValue(3);
  // What the window shows as each pass begins and as each point arrives.
  QStringList statuses;
  std::vector<std::size_t> live_sizes;
  RunController* runs = window->findChild<RunController*>();
  ASSERT_NE(runs, nullptr);
  QObject::connect(runs, &RunController::pass_started, window.get(), [&] {
    statuses << window->status_text();
    live_sizes.push_back(window->traces().live().points.size());
  });
  QObject::connect(runs, &RunController::point_measured, window.get(),
                   [&] { live_sizes.push_back(window->traces().live().points.size()); });
  ASSERT_TRUE(sweep());
  EXPECT_EQ(statuses, (QStringList{"Measuring, pass 1", "Measuring, pass 2", "Measuring, pass 3"}));
  // The live trace holds one pass at a time: never more than its 21 points.
  ASSERT_FALSE(live_sizes.empty());
  EXPECT_LE(*std::max_element(live_sizes.begin(), live_sizes.end()), 21u);
  EXPECT_EQ(std::count(live_sizes.begin(), live_sizes.end(), 21u), 3) << "each pass complete";
  const auto& live = window->traces().live().points;
  ASSERT_EQ(live.size(), 21u);
  EXPECT_EQ(live.front().pass, 3);
  EXPECT_TRUE(window->status_text().startsWith("Done: 21 points"))
      << window->status_text().toStdString();
}

TEST_F(AnalyzerFixture, ClassicWindowStartsOnlyAfterTheBoardIsReleased) {
  QStringList launched;
  bool released_at_launch = false;
  ClassicWindowSwitch classic;
  classic.program = "quelnor-eval";
  classic.arguments = {"--board", "sim"};
  classic.launch = [&](const QString& program, const QStringList& arguments) {
    released_at_launch = board_released;
    launched << program << arguments;
    return true;
  };
  window->set_classic_switch(classic);
  QSignalSpy closed(window.get(), &AnalyzerWindow::closed);
  auto* action = window->findChild<QAction*>("classic_window_action");
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(window->run_continuous());  // a run going: it stops first
  action->trigger();
  EXPECT_TRUE(released_at_launch) << "the classic window started while the analyzer held the board";
  EXPECT_EQ(launched, (QStringList{"quelnor-eval", "--board", "sim"}));
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window->has_board());
  EXPECT_FALSE(window->run_single()) << "no board left to measure with";

  // No launcher (or one that fails): said in words, never a silent nothing.
  open_window();
  EXPECT_FALSE(window->switch_to_classic());
  EXPECT_TRUE(window->has_board());
  EXPECT_TRUE(window->error_label()->text().contains("--board sim"));
  classic.launch = [](const QString&, const QStringList&) { return false; };
  window->set_classic_switch(classic);
  EXPECT_FALSE(window->switch_to_classic());
  EXPECT_TRUE(window->error_label()->text().startsWith("The classic window could not be started"));
}

}  // namespace
}  // namespace quelnor::gui::analyzer
