// Remembered state through QSettings, checked value by value.
#include "gui/analyzer/analyzer_settings.h"

#include <QStringList>
#include <cmath>

namespace quelnor::gui::analyzer {
namespace {

// Reads a number; a present but unreadable value is reported and the default kept.
template <typename T>
void read_number(QSettings& s, const char* key, T& value, QStringList& bad) {
  // An absent key keeps the default silently. The value is read as a double for every T, so "12.7"
  // stored for an int reads back as 12. Text that is not a number, as well as inf and NaN, marks
  // the key damaged.
  if (!s.contains(key)) return;
  bool ok = false;
  const double v = s.value(key).toDouble(&ok);
  if (!ok || !std::isfinite(v)) {
    bad << key;
    return;
  }
  value = static_cast<T>(v);
}

// Accepts only the texts true, false, 1 and 0; any other text marks the key damaged and keeps the
// default.
void read_bool(QSettings& s, const char* key, bool& value, QStringList& bad) {
  if (!s.contains(key)) return;
  const QString text = s.value(key).toString();
  if (text == "true" || text == "1") {
    value = true;
  } else if (text == "false" || text == "0") {
    value = false;
  } else {
    bad << key;
  }
}

}  // namespace

AnalyzerState load_analyzer_state(QSettings& s, QString& note) {
  AnalyzerState state;
  note.clear();
  // Until a read is forced, status() would not report a store that cannot be read.
  s.allKeys();  // makes the store read now, so its status says whether it could be
  if (s.status() != QSettings::NoError) {
    note = "The saved settings of the analyzer could not be read; the defaults are used.";
    return state;
  }
  QStringList bad;
  state.geometry = s.value("window/geometry").toByteArray();
  // The settings shared by every segment, then the segments' spans, if any.
  instrument::SweepSegment first = instrument::default_segment();
  // Every plan value starts from the default segment and the default plan, so a missing key leaves
  // its default in place.
  bool logarithmic = first.spacing == instrument::Spacing::logarithmic;
  int settling = instrument::settling_cycles(first);
  double feedback_ohm = state.plan.feedback_resistor_ohm;
  read_number(s, "plan/start_hz", first.start_hz, bad);
  read_number(s, "plan/stop_hz", first.stop_hz, bad);
  read_number(s, "plan/points", first.points, bad);
  read_bool(s, "plan/logarithmic", logarithmic, bad);
  read_number(s, "plan/range", first.range, bad);
  read_number(s, "plan/pga", first.pga, bad);
  read_number(s, "plan/settling_cycles", settling, bad);
  read_number(s, "plan/average", first.average, bad);
  read_number(s, "plan/feedback_ohm", feedback_ohm, bad);
  bool internal = first.clock == instrument::ClockSource::internal;
  double external_hz = first.mclk_hz;
  read_bool(s, "plan/internal_clock", internal, bad);
  read_number(s, "plan/external_clock_hz", external_hz, bad);
  bool coherent = state.plan.coherent;
  double tolerance = state.plan.tolerance;
  read_bool(s, "plan/coherent", coherent, bad);
  read_number(s, "plan/tolerance", tolerance, bad);
  // The clock is applied only after both clock keys have been read, so the external frequency is
  // used only when the clock is external.
  instrument::set_clock(
      first, internal ? instrument::ClockSource::internal : instrument::ClockSource::external,
      external_hz);
  first.spacing = logarithmic ? instrument::Spacing::logarithmic : instrument::Spacing::linear;
  std::vector<instrument::SweepSegment> spans;
  for (const QString& text : s.value("plan/segments").toStringList()) {
    // "start stop points log|lin [int|ext]" (without a clock: the plan's)
    const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    bool a = false, b = false, n = false;
    instrument::SweepSegment span = first;
    if (parts.size() == 5 && (parts[4] == "int" || parts[4] == "ext")) {
      instrument::set_clock(
          span,
          parts[4] == "int" ? instrument::ClockSource::internal : instrument::ClockSource::external,
          external_hz);
    }
    if (parts.size() == 4 || (parts.size() == 5 && (parts[4] == "int" || parts[4] == "ext"))) {
      span.start_hz = parts[0].toDouble(&a);
      span.stop_hz = parts[1].toDouble(&b);
      span.points = parts[2].toInt(&n);
      span.spacing =
          parts[3] == "log" ? instrument::Spacing::logarithmic : instrument::Spacing::linear;
    }
    // For any other part count, a, b and n stay false, so the test is decided before parts[3] is
    // read. One bad entry discards every span read so far, not just itself.
    if (!a || !b || !n || (parts[3] != "log" && parts[3] != "lin")) {
      bad << "plan/segments";
      spans.clear();
      break;
    }
    spans.push_back(span);
  }
  // Settling, segmenting and validation all run inside the try. Any exception keeps the whole
  // default plan and reports "plan".
  try {
    instrument::set_settling_cycles(first, settling);
    instrument::SweepPlan plan = instrument::segmented_plan(first, spans, feedback_ohm);
    plan.coherent = coherent;
    plan.tolerance = tolerance;
    instrument::validate_plan(plan);
    state.plan = plan;
  } catch (const std::exception&) {
    bad << "plan";
  }
  instrument::RepeatSettings repeat;
  read_number(s, "run/passes", repeat.passes, bad);
  read_number(s, "run/interval_s", repeat.interval_s, bad);
  // Passes and interval are accepted only together, each within its bounds. One of them out of
  // range resets both.
  if (repeat.passes >= 0 && repeat.passes <= instrument::max_passes && repeat.interval_s >= 0 &&
      repeat.interval_s <= instrument::max_interval_s) {
    state.repeat = repeat;
  } else {
    bad << "run";
  }
  state.calibration_file = s.value("calibration/file").toString();
  // A missing saved flag counts as saved.
  state.calibration_saved = s.value("calibration/saved", true).toBool();
  for (const QString& text : s.value("markers/frequencies_hz").toStringList()) {
    bool ok = false;
    const double f = text.toDouble(&ok);
    // Reading stops at the first bad entry and keeps the frequencies before it. With nine valid
    // entries, the first eight are kept and the ninth reports "markers".
    if (ok && f > 0 && std::isfinite(f) && state.marker_frequencies_hz.size() < 8) {
      state.marker_frequencies_hz.push_back(f);
    } else {
      bad << "markers";
      break;
    }
  }
  int tab = 0;
  read_number(s, "view/tab", tab, bad);
  // Only tabs 0 to 5 are restored, the plots and the Table; anything else opens tab 0.
  state.view_tab = tab >= 0 && tab <= 5 ? tab : 0;
  read_bool(s, "view/log_frequency", state.view.log_frequency, bad);
  read_bool(s, "view/log_magnitude", state.view.log_magnitude, bad);
  read_bool(s, "view/log_resistance", state.view.log_resistance, bad);
  int difference = 0;
  read_number(s, "view/difference", difference, bad);
  // 0 to 2 are the three difference modes offered in the view's combo box; any other value falls
  // back to percent and phase.
  state.view.difference = difference >= 0 && difference <= 2
                              ? static_cast<DifferenceMode>(difference)
                              : DifferenceMode::percent_and_phase;
  if (!bad.isEmpty()) {
    bad.removeDuplicates();
    note = "Some saved settings of the analyzer were damaged and were reset to the defaults: " +
           bad.join(", ") + ".";
  }
  return state;
}

void save_analyzer_state(QSettings& s, const AnalyzerState& state) {
  s.setValue("window/geometry", state.geometry);
  // Requires a plan with at least one segment. The plan-wide keys come from the first segment.
  const instrument::SweepSegment& first = state.plan.segments.front();
  s.setValue("plan/start_hz", first.start_hz);
  s.setValue("plan/stop_hz", first.stop_hz);
  s.setValue("plan/points", first.points);
  s.setValue("plan/logarithmic", first.spacing == instrument::Spacing::logarithmic);
  s.setValue("plan/range", first.range);
  s.setValue("plan/pga", first.pga);
  s.setValue("plan/settling_cycles", instrument::settling_cycles(first));
  s.setValue("plan/average", first.average);
  s.setValue("plan/feedback_ohm", state.plan.feedback_resistor_ohm);
  s.setValue("plan/internal_clock", first.clock == instrument::ClockSource::internal);
  s.setValue("plan/coherent", state.plan.coherent);
  s.setValue("plan/tolerance", state.plan.tolerance);
  // Saves only the first external segment's clock. The loader applies that single frequency to
  // every external segment.
  for (const instrument::SweepSegment& segment : state.plan.segments) {
    if (segment.clock == instrument::ClockSource::external) {
      s.setValue("plan/external_clock_hz", segment.mclk_hz);
      break;
    }
  }
  QStringList segments;
  // A one-segment plan writes an empty list, which loads back as no spans, so the plan keys alone
  // describe it. Every entry is written with five parts, clock included.
  if (state.plan.segments.size() > 1) {
    for (const instrument::SweepSegment& span : state.plan.segments) {
      // 17 significant digits let every double read back exactly.
      segments << QString("%1 %2 %3 %4 %5")
                      .arg(span.start_hz, 0, 'g', 17)
                      .arg(span.stop_hz, 0, 'g', 17)
                      .arg(span.points)
                      .arg(span.spacing == instrument::Spacing::logarithmic ? "log" : "lin")
                      .arg(span.clock == instrument::ClockSource::internal ? "int" : "ext");
    }
  }
  s.setValue("plan/segments", segments);
  s.setValue("run/passes", state.repeat.passes);
  s.setValue("run/interval_s", state.repeat.interval_s);
  s.setValue("calibration/file", state.calibration_file);
  s.setValue("calibration/saved", state.calibration_saved);
  QStringList markers;
  for (double f : state.marker_frequencies_hz) markers << QString::number(f, 'g', 17);
  s.setValue("markers/frequencies_hz", markers);
  s.setValue("view/tab", state.view_tab);
  s.setValue("view/log_frequency", state.view.log_frequency);
  s.setValue("view/log_magnitude", state.view.log_magnitude);
  s.setValue("view/log_resistance", state.view.log_resistance);
  s.setValue("view/difference", static_cast<int>(state.view.difference));
  // sync writes to the store at once instead of waiting for QSettings to flush later.
  s.sync();
}

// Writes only the two calibration keys and leaves the rest of the stored state alone.
void save_calibration_origin(QSettings& s, const QString& file, bool saved) {
  s.setValue("calibration/file", file);
  s.setValue("calibration/saved", saved);
  s.sync();
}

}  // namespace quelnor::gui::analyzer
