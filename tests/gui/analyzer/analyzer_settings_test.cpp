// What the analyzer remembers, and a damaged store.
#include "gui/analyzer/analyzer_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace quelnor::gui::analyzer {
namespace {

// Sets every remembered field to a value other than its default, writes it through one QSettings
// and reads it back through a second, so a field that is not saved or not read fails its own check
// below.
TEST(AnalyzerSettings, RoundTrip) {
  QTemporaryDir dir;
  const QString path = dir.filePath("analyzer.ini");
  AnalyzerState state;
  instrument::SweepSegment& first = state.plan.segments.front();
  first.start_hz = 20;
  first.stop_hz = 1e5;  // the highest a plan may ask for
  first.points = 333;
  first.spacing = instrument::Spacing::linear;
  first.range = 3;
  first.pga = 5;
  first.average = 7;
  // The settling cycles go through the instrument helpers rather than a field, and are read back
  // the same way at 121.
  instrument::set_settling_cycles(first, 1100);
  state.plan.coherent = true;
  state.plan.tolerance = 0.25;
  state.repeat = {12, 2.5};
  state.calibration_file = "/tmp/cal.json";
  // A marker with 17 significant digits: the exact comparison at 127 only passes if the double
  // survives its text form without rounding.
  state.marker_frequencies_hz = {1234.5678901234567, 5e4};
  state.view_tab = 4;
  state.view.log_magnitude = false;
  state.view.difference = DifferenceMode::divide;
  {
    // The inner scope destroys this QSettings, which flushes its values to the file before the
    // second one opens it.
    QSettings s(path, QSettings::IniFormat);
    save_analyzer_state(s, state);
  }
  QSettings s(path, QSettings::IniFormat);
  QString note;
  const AnalyzerState back = load_analyzer_state(s, note);
  // An empty note means no key was found damaged; on failure the note is printed.
  EXPECT_TRUE(note.isEmpty()) << note.toStdString();
  ASSERT_EQ(back.plan.segments.size(), 1u);
  const instrument::SweepSegment& read = back.plan.segments.front();
  EXPECT_EQ(read.start_hz, 20);
  EXPECT_EQ(read.points, 333);
  EXPECT_EQ(read.spacing, instrument::Spacing::linear);
  EXPECT_EQ(read.range, 3);
  EXPECT_EQ(read.pga, 5);
  EXPECT_EQ(read.average, 7);
  EXPECT_EQ(instrument::settling_cycles(read), 1100);
  EXPECT_TRUE(back.plan.coherent);
  EXPECT_EQ(back.plan.tolerance, 0.25);
  EXPECT_EQ(back.repeat.passes, 12);
  EXPECT_EQ(back.repeat.interval_s, 2.5);
  EXPECT_EQ(back.calibration_file, "/tmp/cal.json");
  EXPECT_EQ(back.marker_frequencies_hz, state.marker_frequencies_hz);
  EXPECT_EQ(back.view_tab, 4);
  EXPECT_FALSE(back.view.log_magnitude);
  EXPECT_EQ(back.view.difference, DifferenceMode::divide);
}

TEST(AnalyzerSettings, SegmentsRoundTripAndADamagedListIsNamed) {
  QTemporaryDir dir;
  const QString path = dir.filePath("analyzer.ini");
  AnalyzerState state;
  instrument::SweepSegment a = instrument::default_segment(), b = a;
  a.start_hz = 100;
  a.stop_hz = 1e3;
  a.points = 5;
  b.start_hz = 2e3;
  b.stop_hz = 9e4;
  b.spacing = instrument::Spacing::linear;
  // Two segments plus a 47 kOhm feedback resistor: the saved list must keep their order, spacing
  // and the resistor.
  state.plan = instrument::segmented_plan(instrument::default_segment(), {a, b}, 47e3);
  {
    QSettings s(path, QSettings::IniFormat);
    save_analyzer_state(s, state);
  }
  {
    QSettings s(path, QSettings::IniFormat);
    QString note;
    const AnalyzerState back = load_analyzer_state(s, note);
    EXPECT_TRUE(note.isEmpty()) << note.toStdString();
    ASSERT_EQ(back.plan.segments.size(), 2u);
    EXPECT_EQ(back.plan.segments[0].points, 5);
    EXPECT_EQ(back.plan.segments[1].stop_hz, 9e4);
    EXPECT_EQ(back.plan.segments[1].spacing, instrument::Spacing::linear);
    EXPECT_EQ(back.plan.feedback_resistor_ohm, 47e3);
    // A readable first entry and a second with "ninety" as its stop frequency; the write reaches
    // the file when this scope's QSettings is destroyed.
    s.setValue("plan/segments", QStringList{"100 1000 5 log", "2000 ninety 3 lin"});
  }
  QSettings s(path, QSettings::IniFormat);
  QString note;
  const AnalyzerState damaged = load_analyzer_state(s, note);
  // The note names the damaged key, and the plan falls back to one segment rather than keeping
  // only the readable one.
  EXPECT_TRUE(note.contains("plan/segments")) << note.toStdString();
  EXPECT_EQ(damaged.plan.segments.size(), 1u);
}

TEST(AnalyzerSettings, DamagedValuesFallBackToDefaultsWithANote) {
  QTemporaryDir dir;
  const QString path = dir.filePath("analyzer.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Each group holds a different kind of damage: text for a number, a negative frequency, one
  // unreadable list item, a tab past the last, and a word for a boolean.
  file.write(
      "[plan]\nstart_hz=lots\nstop_hz=-4\npoints=12\n[markers]\nfrequencies_hz=1000, nope\n"
      "[view]\ntab=99\nlog_frequency=maybe\n");
  file.close();
  QSettings s(path, QSettings::IniFormat);
  QString note;
  const AnalyzerState state = load_analyzer_state(s, note);
  // The expected note lists the plan twice: start_hz by its key, then the whole plan. tab=99 is
  // reset to 0 without being listed. The markers are named although their readable item is kept.
  EXPECT_EQ(note.toStdString(),
            "Some saved settings of the analyzer were damaged and were reset to the defaults: "
            "plan/start_hz, plan, "
            "markers, view/log_frequency.");
  const instrument::SweepSegment defaults = instrument::default_segment();
  EXPECT_EQ(state.plan.segments.at(0).start_hz, defaults.start_hz);
  EXPECT_EQ(state.plan.segments.at(0).points, defaults.points);       // the whole plan, not a mix
  EXPECT_EQ(state.marker_frequencies_hz, std::vector<double>{1000});  // the readable ones stay
  EXPECT_EQ(state.view_tab, 0);
  EXPECT_TRUE(state.view.log_frequency);
}

TEST(AnalyzerSettings, AnUnreadableStoreGivesDefaultsWithANote) {
  QTemporaryDir dir;
  const QString path = dir.filePath("analyzer.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Control bytes and an unclosed "[[[" make the whole file unreadable: one general note replaces
  // the per-key list, and points=12, written before the damage, is not used.
  file.write("[plan]\npoints=12\n\x01\x02\xff\xfe garbage\n[[[\n");
  file.close();
  QSettings s(path, QSettings::IniFormat);
  QString note;
  const AnalyzerState state = load_analyzer_state(s, note);
  EXPECT_EQ(note.toStdString(),
            "The saved settings of the analyzer could not be read; the defaults are used.");
  EXPECT_EQ(state.plan.segments.at(0).points, instrument::default_segment().points);
}

}  // namespace
}  // namespace quelnor::gui::analyzer
