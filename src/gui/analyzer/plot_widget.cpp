// The QPainter plot of the analyzer's views.
#include "gui/analyzer/plot_widget.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/point_flags.h"
#include "gui/analyzer/plot_legend.h"
#include "util/engineering_format.h"

namespace quelnor::gui::analyzer {
namespace {

// Pixel room around the panes for the y tick labels on the left and the x labels and the axis name
// below.
constexpr double left_margin = 74;
constexpr double right_margin = 26;  // room for the last frequency label
constexpr double top_margin = 6;
constexpr double bottom_margin = 40;
constexpr double pane_head = 18;     // above each pane after the first: room for marker labels
constexpr double marker_tip_px = 9;  // a marker's triangle, from its tip to its base
constexpr double pane_gap = 8;
// A press and release within this many pixels on both axes counts as a click; a band this narrow
// leaves that axis unzoomed.
constexpr double click_slack_px = 4;
// With a frequency x axis only the horizontal distance to a marker counts; otherwise it is the
// straight distance, up to twice this.
constexpr double marker_grab_px = 7;
const QColor span_shade(150, 150, 150, 70);  // a masked span

double px_of(const QRectF& area, const AxisRange& x, double v) {
  return area.left() + axis_position(x, v) * area.width();
}
double py_of(const QRectF& area, const AxisRange& y, double v) {
  // Screen y grows downward, so a position of 1 maps to the area's top.
  return area.bottom() - axis_position(y, v) * area.height();
}

// Keeps coordinates far off the area finite and small enough for the raster engine.
double clamp_px(double v, double low, double high) {
  const double pad = 1e4;
  // Points beyond the area are drawn clipped rather than dropped, so lines toward them keep their
  // slope.
  return std::clamp(v, low - pad, high + pad);
}

// A value on the axis's own scale: its logarithm on a log axis (NaN where it has none).
double scaled_value(bool log, double v) {
  if (!log) return v;
  return v > 0.0 ? std::log10(v) : std::numeric_limits<double>::quiet_NaN();
}

// One axis's mapping from scaled values to pixels: a multiply and an add per point.
struct PixelMap {
  // The scaled bounds are computed once; a non-positive bound on a log axis makes them NaN, and
  // every mapped point is then NaN. Example: 0..10 over 500 px from x = 74 gives scale 50 and
  // offset 74, so 4 maps to 274.
  PixelMap(const AxisRange& a, double origin, double length)
      : low(scaled_value(a.log, a.low)), high(scaled_value(a.log, a.high)) {
    scale = length / (high - low);
    offset = origin - low * scale;
  }
  double operator()(double scaled) const { return offset + scaled * scale; }
  double low, high;
  double scale = 0.0;
  double offset = 0.0;
};

// `sx`, `sy`: the curve's values already on the axes' scales (see scaled_value), so a
// redraw takes no logarithms.
void draw_curve(QPainter& painter, const PlotCurve& curve, const std::vector<double>& sx,
                const std::vector<double>& sy, const QRectF& area, const AxisRange& x,
                const AxisRange& y) {
  const PixelMap map_x(x, area.left(), area.width());
  // A negative length makes larger values go up the screen from the area's bottom.
  const PixelMap map_y(y, area.bottom(), -area.height());
  const std::size_t count = std::min(sx.size(), sy.size());
  std::size_t begin = 0;
  std::size_t end = count;
  if (end == 0) return;
  // The test uses the raw x values; only a rising curve can have its visible part found by binary
  // search and be thinned by pixel column.
  const bool rising = std::is_sorted(curve.x.begin(), curve.x.begin() + static_cast<long>(end));
  if (rising) {
    // Only the points in view, and one beyond each side so the line reaches the edges.
    const double low = std::min(map_x.low, map_x.high);
    const double high = std::max(map_x.low, map_x.high);
    const auto from = sx.begin();
    const auto to = sx.begin() + static_cast<long>(count);
    // NaN (x <= 0 on a log axis) sorts nowhere; such points are skipped below anyway.
    begin = static_cast<std::size_t>(
        std::lower_bound(from, to, low, [](double a, double b) { return a < b; }) - from);
    end = static_cast<std::size_t>(
        std::upper_bound(from, to, high, [](double a, double b) { return a < b; }) - from);
    if (begin > 0) --begin;
    if (end < count) ++end;
  }
  // More points than pixels: thin aliased lines, which the raster engine draws fastest
  // and which look the same at that density.
  const bool dense = end - begin > 2 * static_cast<std::size_t>(area.width());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, !dense);
  QPen pen(curve.color, dense ? 1.0 : 1.6, curve.style);
  pen.setCosmetic(true);
  painter.setPen(pen);
  QPolygonF line;
  const auto flush = [&] {
    // A lone point between gaps is drawn as a dot so that it does not vanish.
    if (line.size() == 1) painter.drawPoint(line.front());
    if (line.size() > 1) painter.drawPolyline(line);
    line.clear();
  };
  // Rising x: each pixel column keeps its first, lowest, highest and last point.
  long column = std::numeric_limits<long>::min();
  QPointF first, low, high, last;
  const auto flush_column = [&] {
    if (column == std::numeric_limits<long>::min()) return;
    line << first;
    // Points equal to one already added are skipped, so a column with one point adds one vertex.
    if (low != first && low != last) line << low;
    if (high != first && high != last && high != low) line << high;
    if (last != first) line << last;
    column = std::numeric_limits<long>::min();
  };
  for (std::size_t i = begin; i < end; ++i) {
    const double px = map_x(sx[i]);
    const double py = map_y(sy[i]);
    // A point with no place on the axes breaks the line into separate polylines instead of joining
    // across the gap.
    if (!std::isfinite(px) || !std::isfinite(py)) {
      flush_column();
      flush();
      continue;
    }
    const QPointF p(clamp_px(px, area.left(), area.right()),
                    clamp_px(py, area.top(), area.bottom()));
    if (!rising) {
      // Unsorted curves, such as a parametric trace, keep order and drop only points within half a
      // pixel of the last one kept.
      if (line.isEmpty() || std::abs(line.back().x() - p.x()) >= 0.5 ||
          std::abs(line.back().y() - p.y()) >= 0.5) {
        line << p;
      }
      continue;
    }
    // Columns are whole pixels of the clamped x.
    const long c = static_cast<long>(std::floor(p.x()));
    if (c != column) {
      flush_column();
      column = c;
      first = low = high = last = p;
    } else {
      if (p.y() < low.y()) low = p;
      if (p.y() > high.y()) high = p;
      last = p;
    }
  }
  flush_column();
  flush();
  painter.restore();
}

// One thin vertical line per point in view from its lower to its upper end, in a paler
// shade of the curve. Left out where more bars than half the pixel columns would be in view:
// they would only fill the area. A lower end with no place on a log axis (zero or below)
// reaches the bottom of the area.
void draw_dots(QPainter& painter, const PlotCurve& curve, const std::vector<double>& sx,
               const std::vector<double>& sy, const QRectF& area, const AxisRange& x,
               const AxisRange& y) {
  const PixelMap map_x(x, area.left(), area.width());
  const PixelMap map_y(y, area.bottom(), -area.height());
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(curve.color);
  for (std::size_t i = 0; i < std::min(sx.size(), sy.size()); ++i) {
    const QPointF at(map_x(sx[i]), map_y(sy[i]));
    // The 3 px slack lets a dot centred on the edge show its inner half.
    if (std::isfinite(at.x()) && std::isfinite(at.y()) && area.adjusted(-3, -3, 3, 3).contains(at))
      painter.drawEllipse(at, 3.0, 3.0);
  }
  painter.restore();
}

// An open circle in the curve's colour at each flagged point in view, over the line.
void draw_flagged(QPainter& painter, const PlotCurve& curve, const std::vector<double>& sx,
                  const std::vector<double>& sy, const QRectF& area, const AxisRange& x,
                  const AxisRange& y) {
  if (curve.flags.empty()) return;
  const PixelMap map_x(x, area.left(), area.width());
  const PixelMap map_y(y, area.bottom(), -area.height());
  painter.save();
  QPen pen(curve.color, 1.5);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::white);
  const std::size_t count = std::min({sx.size(), sy.size(), curve.flags.size()});
  for (std::size_t i = 0; i < count; ++i) {
    // A non-zero flag word marks a point that gets a circle.
    if (curve.flags[i] == 0) continue;
    const QPointF at(map_x(sx[i]), map_y(sy[i]));
    if (std::isfinite(at.x()) && std::isfinite(at.y()) && area.adjusted(-4, -4, 4, 4).contains(at))
      painter.drawEllipse(at, 3.5, 3.5);
  }
  painter.restore();
}

void draw_error_bars(QPainter& painter, const PlotCurve& curve, const std::vector<double>& sx,
                     const std::vector<double>& low, const std::vector<double>& high,
                     const QRectF& area, const AxisRange& x, const AxisRange& y) {
  if (low.empty() || high.empty()) return;
  const PixelMap map_x(x, area.left(), area.width());
  const PixelMap map_y(y, area.bottom(), -area.height());
  const std::size_t count = std::min({sx.size(), low.size(), high.size()});
  std::vector<QLineF> bars;
  for (std::size_t i = 0; i < count; ++i) {
    const double px = map_x(sx[i]);
    // y_low and y_high come already on the axis's scale; a bar needs a finite top and an x inside
    // the area.
    const double top = map_y(high[i]);
    if (!std::isfinite(px) || !std::isfinite(top) || px < area.left() || px > area.right())
      continue;
    // A non-finite lower end, such as a value at or below zero on a log axis, runs the bar to the
    // area's bottom.
    const double bottom = std::isfinite(low[i]) ? map_y(low[i]) : area.bottom();
    bars.emplace_back(px, clamp_px(bottom, area.top(), area.bottom()), px,
                      clamp_px(top, area.top(), area.bottom()));
    // Once the bars outnumber half the pixel columns the function returns without drawing any of
    // them.
    if (bars.size() > static_cast<std::size_t>(area.width() / 2)) return;
  }
  painter.save();
  QColor color = curve.color;
  color.setAlpha(120);
  QPen pen(color, 1.0);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawLines(bars.data(), static_cast<int>(bars.size()));
  painter.restore();
}

// "Frequency (Hz)" and 8160 read "Frequency 8.16 kHz"; a label without a unit in
// parentheses gives the bare number.
QString readout(const QString& label, double value) {
  const int open = label.lastIndexOf(" (");
  const QString name = open < 0 ? label : label.left(open);
  // chopped(1) drops the closing parenthesis, so "Frequency (Hz)" gives the unit "Hz"; a label
  // with no " (" gives an empty unit.
  const QString unit = open < 0 ? QString() : label.mid(open + 2).chopped(1);
  return name + " " + QString::fromStdString(util::engineering_text(value, unit.toStdString(), 4));
}

}  // namespace

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(320, 240);
  setFocusPolicy(Qt::ClickFocus);
}

void PlotWidget::set_data(std::vector<PlotPane> panes, const QString& x_label, bool x_log,
                          bool x_is_frequency, bool equal_scale) {
  // A view zoomed by hand survives new data unless the x scale, the pane count or the equal-scale
  // mode changes.
  if (x_log != x_log_ || panes.size() != panes_.size() || equal_scale != equal_scale_)
    x_zoomed_ = false;
  // resize keeps the flags of existing panes; the loop clears those of new panes and of panes
  // whose y scale changed.
  y_zoomed_.resize(panes.size(), false);
  for (std::size_t i = 0; i < panes.size(); ++i) {
    if (i >= panes_.size() || panes_[i].y_log != panes[i].y_log) y_zoomed_[i] = false;
  }
  panes_ = std::move(panes);
  x_label_ = x_label;
  x_log_ = x_log;
  x_is_frequency_ = x_is_frequency;
  equal_scale_ = equal_scale;
  y_.resize(panes_.size());
  // Each curve's values are put on the axes' scales once here, so painting and hit tests take no
  // logarithms; scaled_[i][c] parallels panes_[i].curves[c].
  scaled_.assign(panes_.size(), {});
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    for (const PlotCurve& c : panes_[i].curves) {
      ScaledCurve sc;
      sc.x.reserve(c.x.size());
      sc.y.reserve(c.y.size());
      for (double v : c.x) sc.x.push_back(scaled_value(x_log_, v));
      for (double v : c.y) sc.y.push_back(scaled_value(panes_[i].y_log, v));
      for (double v : c.y_low) sc.y_low.push_back(scaled_value(panes_[i].y_log, v));
      for (double v : c.y_high) sc.y_high.push_back(scaled_value(panes_[i].y_log, v));
      scaled_[i].push_back(std::move(sc));
    }
  }
  // Runs after every field is set, since it reads x_log_, x_is_frequency_ and each pane's y_log.
  auto_scale();
  update();
}

void PlotWidget::set_markers(std::vector<PlotMarkerPoint> markers, int active_marker) {
  markers_ = std::move(markers);
  active_marker_ = active_marker;
  update();
}

void PlotWidget::set_shaded_spans(std::vector<std::pair<double, double>> spans) {
  shaded_spans_ = std::move(spans);
  update();
}

void PlotWidget::set_x_extent(std::optional<std::pair<double, double>> extent) {
  // An unchanged extent returns early, with no rescale and no repaint.
  if (extent == x_extent_) return;
  x_extent_ = extent;
  auto_scale();
  update();
}

void PlotWidget::auto_scale() {
  // The extent is used only when it is ordered and, on a log axis, positive; otherwise the x range
  // is fitted to all curves of every pane.
  if (!x_zoomed_ && x_extent_ && x_extent_->first < x_extent_->second &&
      (!x_log_ || x_extent_->first > 0)) {
    x_ = {x_extent_->first, x_extent_->second, x_log_};
  } else if (!x_zoomed_) {
    std::vector<const std::vector<double>*> xs;
    for (const PlotPane& pane : panes_) {
      for (const PlotCurve& c : pane.curves) xs.push_back(&c.x);
    }
    // A frequency axis gets no margin, so it ends at the data's first and last frequency.
    x_ = fitted_range(xs, x_log_, !x_is_frequency_);
  }
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    if (y_zoomed_[i]) continue;
    std::vector<const std::vector<double>*> ys;
    for (const PlotCurve& c : panes_[i].curves) ys.push_back(&c.y);
    // Each pane not zoomed by hand is fitted to its own curves, keeping its min_half_span.
    y_[i] = fitted_range(ys, panes_[i].y_log, true, panes_[i].min_half_span);
  }
}

void PlotWidget::reset_view() {
  x_zoomed_ = false;
  std::fill(y_zoomed_.begin(), y_zoomed_.end(), false);
  auto_scale();
  update();
}

void PlotWidget::zoom_x(double factor) {
  // Starts from the shown range, which may be widened for equal scale, and zooms about its middle.
  x_ = zoomed(layout_for(size()).x, 0.5, factor);
  x_zoomed_ = true;
  update();
}

AxisRange PlotWidget::x_range() const {
  return layout_for(size()).x;
}
AxisRange PlotWidget::y_range(int pane) const {
  return layout_for(size()).y.at(pane);
}

PlotWidget::Layout PlotWidget::layout_for(QSize size) const {
  return layout_for(size, QFontMetricsF(font()));
}

PlotWidget::Layout PlotWidget::layout_for(QSize size, const QFontMetricsF& metrics) const {
  Layout l;
  l.x = x_;
  l.y = y_;
  // There is at least one area even with no panes, so later code can take areas.back().
  const std::size_t n = std::max<std::size_t>(1, panes_.size());
  const double width = std::max(10.0, size.width() - left_margin - right_margin);
  // The legend above the first pane; the others show the same traces.
  std::vector<QString> names;
  if (!panes_.empty()) {
    for (const PlotCurve& c : panes_.front().curves) names.push_back(c.name);
  }
  l.legend = layout_legend(names, metrics, left_margin, top_margin, width);
  // Example: a height of 600 with a one-row legend of 18 and two panes leaves 600 − 6 − 40 − 18 −
  // 26 = 510, so each pane is 255 high.
  const double free = size.height() - top_margin - bottom_margin - l.legend.height -
                      (pane_gap + pane_head) * static_cast<double>(n - 1);
  const double pane_height = std::max(10.0, free / static_cast<double>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const double top = top_margin + l.legend.height + i * (pane_height + pane_gap + pane_head);
    l.areas.emplace_back(left_margin, top, width, pane_height);
  }
  if (equal_scale_ && l.y.size() == 1 && !l.x.log && !l.y[0].log) {
    // The same ohms per pixel on both axes, widening whichever axis needs it.
    const QRectF& a = l.areas[0];
    // Example: x spanning 100 over 500 px (0.2 per px) and y spanning 100 over 250 px (0.4 per px)
    // give 0.4 per px, so x widens to 200 about its centre. Only the layout's copies change, never
    // x_ or y_.
    const double per_px =
        std::max((l.x.high - l.x.low) / a.width(), (l.y[0].high - l.y[0].low) / a.height());
    const double cx = (l.x.low + l.x.high) / 2;
    const double cy = (l.y[0].low + l.y[0].high) / 2;
    l.x.low = cx - per_px * a.width() / 2;
    l.x.high = cx + per_px * a.width() / 2;
    l.y[0].low = cy - per_px * a.height() / 2;
    l.y[0].high = cy + per_px * a.height() / 2;
  }
  // Each marker's triangle points at its value from above, its number beside it; near the
  // pane's top (or right) edge they turn below (or to the left), so they stay inside the
  // pane and never reach the legend.
  for (const PlotMarkerPoint& m : markers_) {
    // Markers for panes that do not exist are skipped.
    if (m.pane < 0 || m.pane >= static_cast<int>(l.areas.size()) ||
        m.pane >= static_cast<int>(l.y.size()))
      continue;
    const QRectF& area = l.areas[m.pane];
    MarkerGlyph g;
    g.marker = m.marker;
    g.pane = m.pane;
    g.tip = QPointF(px_of(area, l.x, m.value.x()), py_of(area, l.y[m.pane], m.value.y()));
    // A marker off the pane horizontally gets no glyph at all; one within 1 px of the edge still
    // does.
    if (!std::isfinite(g.tip.x()) || g.tip.x() < area.left() - 1 || g.tip.x() > area.right() + 1)
      continue;
    // A marker whose y lies outside the pane is kept only for the dashed frequency line and gets
    // no triangle or number.
    g.on_curve =
        std::isfinite(g.tip.y()) && g.tip.y() >= area.top() - 1 && g.tip.y() <= area.bottom() + 1;
    const QString number = QString::number(m.marker);
    const QSizeF text(metrics.horizontalAdvance(number), metrics.ascent() + metrics.descent());
    // The number goes below when the triangle and text would rise above the pane's top.
    g.below = g.tip.y() - marker_tip_px - text.height() < area.top();
    const double base = g.tip.y() + (g.below ? marker_tip_px : -marker_tip_px);
    const double label_top = g.below ? base : base - text.height();
    // Near the right edge the number moves to the left of the tip.
    const double label_left =
        g.tip.x() + 6 + text.width() > area.right() ? g.tip.x() - 6 - text.width() : g.tip.x() + 6;
    g.label = QRectF(QPointF(label_left, label_top), text);
    l.markers.push_back(g);
  }
  return l;
}

PlotWidget::PlotGeometry PlotWidget::geometry(QSize size, const QFontMetricsF& metrics) const {
  const Layout l = layout_for(size, metrics);
  PlotGeometry g;
  // Gives the pane rectangles, the legend entries and the number boxes of markers drawn on their
  // curves.
  g.panes = l.areas;
  g.legend = l.legend.entries;
  for (const MarkerGlyph& m : l.markers) {
    if (m.on_curve) g.marker_labels.push_back(m.label);
  }
  return g;
}

void PlotWidget::render_plot(QPainter& painter, QSize size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), Qt::white);
  // Text measured as this device draws it (an SVG's resolution, an image's), so the legend
  // and the labels are laid out for what ends up in the file.
  const QFontMetricsF metrics(painter.font(), painter.device());
  const Layout l = layout_for(size, metrics);
  for (std::size_t i = 0; i < l.areas.size(); ++i) {
    const QRectF& area = l.areas[i];
    // A placeholder area with no pane takes the default 0..1 range.
    const AxisRange& y = l.y.empty() ? AxisRange{} : l.y[i];
    painter.setPen(QPen(QColor(225, 225, 225), 0));
    const bool bottom_pane = i + 1 == l.areas.size();
    // About one x tick per 80 px and one y tick per 28 px, never fewer than 2 asked for.
    const std::vector<double> x_ticks = axis_ticks(l.x, std::max(2, int(area.width() / 80)));
    const std::vector<std::string> x_labels =
        tick_labels(x_ticks, tick_style_of(x_label_.toStdString()));
    for (std::size_t t = 0; t < x_ticks.size(); ++t) {
      const double px = px_of(area, l.x, x_ticks[t]);
      painter.setPen(QPen(QColor(225, 225, 225), 0));
      painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
      if (bottom_pane) {
        painter.setPen(Qt::black);
        const QString text = QString::fromStdString(x_labels[t]);
        painter.drawText(
            QPointF(px - metrics.horizontalAdvance(text) / 2, area.bottom() + metrics.height()),
            text);
      }
    }
    const std::vector<double> y_ticks = axis_ticks(y, std::max(2, int(area.height() / 28)));
    const std::vector<std::string> y_labels =
        tick_labels(y_ticks, i < panes_.size() ? tick_style_of(panes_[i].y_label.toStdString())
                                               : TickStyle::engineering);
    for (std::size_t t = 0; t < y_ticks.size(); ++t) {
      const double py = py_of(area, y, y_ticks[t]);
      painter.setPen(QPen(QColor(225, 225, 225), 0));
      painter.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
      painter.setPen(Qt::black);
      const QString text = QString::fromStdString(y_labels[t]);
      painter.drawText(
          QPointF(area.left() - 6 - metrics.horizontalAdvance(text), py + metrics.ascent() / 2 - 1),
          text);
    }
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.drawRect(area);
    if (i < panes_.size()) {
      const PlotPane& pane = panes_[i];
      painter.save();
      painter.translate(12, area.center().y());
      painter.rotate(-90);
      painter.setPen(Qt::black);
      painter.drawText(QPointF(-metrics.horizontalAdvance(pane.y_label) / 2, 0), pane.y_label);
      painter.restore();
      painter.save();
      // Clipping a pixel outside the frame lets lines on the edge show while points beyond the
      // area stay hidden.
      painter.setClipRect(area.adjusted(-1, -1, 1, 1));
      // Span bounds are x values; both ends are clamped to the area before the fill.
      for (const auto& [low, high] : shaded_spans_) {
        const double left = clamp_px(px_of(area, l.x, low), area.left(), area.right());
        const double right = clamp_px(px_of(area, l.x, high), area.left(), area.right());
        if (std::isfinite(left) && std::isfinite(right))
          painter.fillRect(QRectF(QPointF(left, area.top()), QPointF(right, area.bottom())),
                           span_shade);
      }
      for (std::size_t c = 0; c < pane.curves.size(); ++c) {
        const ScaledCurve& sc = scaled_[i][c];
        // Error bars go first so the line lies over them; the dots and flag circles go over the
        // line.
        draw_error_bars(painter, pane.curves[c], sc.x, sc.y_low, sc.y_high, area, l.x, y);
        draw_curve(painter, pane.curves[c], sc.x, sc.y, area, l.x, y);
        if (pane.curves[c].dots) draw_dots(painter, pane.curves[c], sc.x, sc.y, area, l.x, y);
        draw_flagged(painter, pane.curves[c], sc.x, sc.y, area, l.x, y);
      }
      painter.restore();
    }
  }
  for (const LegendEntry& e : l.legend.entries) {
    // Legend entries index the first pane's curves, the same list layout_for took the names from.
    const PlotCurve& curve = panes_.front().curves[e.curve];
    const double middle = e.swatch.center().y();
    painter.setPen(QPen(curve.color, 2, curve.style));
    painter.drawLine(QPointF(e.swatch.left(), middle), QPointF(e.swatch.right(), middle));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(e.box.right() - metrics.horizontalAdvance(e.text),
                             middle + (metrics.ascent() - metrics.descent()) / 2),
                     e.text);
  }
  for (const MarkerGlyph& m : l.markers) {
    const QRectF& area = l.areas[m.pane];
    const QColor color = m.marker == active_marker_ ? QColor(200, 0, 0) : QColor(40, 40, 40);
    // On a frequency axis each marker also gets a dashed line across its pane, even when its value
    // is off the curve vertically.
    if (x_is_frequency_) {
      painter.setPen(QPen(color, 0, Qt::DashLine));
      painter.drawLine(QPointF(m.tip.x(), area.top()), QPointF(m.tip.x(), area.bottom()));
    }
    if (!m.on_curve) continue;
    const double base = m.tip.y() + (m.below ? marker_tip_px : -marker_tip_px);
    QPainterPath triangle;
    triangle.moveTo(m.tip);
    triangle.lineTo(m.tip.x() - 5, base);
    triangle.lineTo(m.tip.x() + 5, base);
    triangle.closeSubpath();
    painter.fillPath(triangle, color);
    painter.setPen(color);
    painter.drawText(QPointF(m.label.left(), m.label.top() + metrics.ascent()),
                     QString::number(m.marker));
  }
  painter.setPen(Qt::black);
  const QRectF& bottom = l.areas.back();
  painter.drawText(QPointF(bottom.center().x() - metrics.horizontalAdvance(x_label_) / 2,
                           bottom.bottom() + 2 * metrics.height() + 2),
                   x_label_);
  painter.restore();
}

void PlotWidget::paintEvent(QPaintEvent*) {
  QElapsedTimer timer;
  timer.start();
  QPainter painter(this);
  render_plot(painter, size());
  // A second layout, with the widget's font, places the drag and hover overlays drawn over the
  // plot.
  const Layout l = layout_for(size());
  if (drag_ == Drag::band) {
    painter.setPen(QPen(QColor(0, 90, 200), 0, Qt::DashLine));
    painter.fillRect(QRectF(press_pos_, last_pos_).normalized(), QColor(0, 90, 200, 30));
    painter.drawRect(QRectF(press_pos_, last_pos_).normalized());
  }
  // The span being marked is shaded across every pane, since it is a frequency range.
  if (drag_ == Drag::span && drag_pane_ >= 0) {
    for (const QRectF& area : l.areas) {
      painter.fillRect(
          QRectF(QPointF(press_pos_.x(), area.top()), QPointF(last_pos_.x(), area.bottom()))
              .normalized()
              .intersected(area),
          span_shade);
    }
  }
  if (hover_pos_ && !hover_text_.isEmpty()) {
    const int pane = pane_at(l, *hover_pos_);
    if (pane >= 0) {
      const QRectF& area = l.areas[pane];
      painter.setPen(QPen(QColor(120, 120, 120), 0, Qt::DotLine));
      painter.drawLine(QPointF(hover_pos_->x(), area.top()),
                       QPointF(hover_pos_->x(), area.bottom()));
      painter.drawLine(QPointF(area.left(), hover_pos_->y()),
                       QPointF(area.right(), hover_pos_->y()));
      const QFontMetricsF metrics(painter.font());
      // The readout box sits at the pane's top right, 4 px inside its edges.
      const QRectF box(area.right() - metrics.horizontalAdvance(hover_text_) - 12, area.top() + 4,
                       metrics.horizontalAdvance(hover_text_) + 8, metrics.height() + 4);
      painter.fillRect(box, QColor(255, 255, 224, 230));
      painter.setPen(Qt::black);
      painter.drawText(box, Qt::AlignCenter, hover_text_);
    }
  }
  // The time of this paint in milliseconds, from the nanoseconds elapsed.
  last_paint_ms_ = timer.nsecsElapsed() / 1e6;
}

int PlotWidget::pane_at(const Layout& l, QPointF pos) const {
  // Areas without a pane behind them are never hit; the 2 px slack lets a press on the frame
  // count.
  for (std::size_t i = 0; i < l.areas.size() && i < panes_.size(); ++i) {
    if (l.areas[i].adjusted(-2, -2, 2, 2).contains(pos)) return static_cast<int>(i);
  }
  return -1;
}

std::optional<double> PlotWidget::frequency_at(const Layout& l, int pane, QPointF pos) const {
  if (pane < 0) return std::nullopt;
  const QRectF& area = l.areas[pane];
  if (x_is_frequency_) {
    // With frequency on x the pointer's position, clamped into the pane, converts directly.
    const double t = std::clamp((pos.x() - area.left()) / area.width(), 0.0, 1.0);
    return axis_value(l.x, t);
  }
  // Otherwise the answer is the frequency of the point nearest the pointer on screen, taken from
  // the first curve that carries frequencies; points with no place on the axes give NaN distances
  // and never win.
  for (const PlotCurve& c : panes_[pane].curves) {
    if (c.frequency_hz.empty()) continue;
    double best = std::numeric_limits<double>::infinity();
    std::optional<double> f;
    for (std::size_t i = 0; i < c.x.size() && i < c.frequency_hz.size(); ++i) {
      const double dx = px_of(area, l.x, c.x[i]) - pos.x();
      const double dy = py_of(area, l.y[pane], c.y[i]) - pos.y();
      const double d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        f = c.frequency_hz[i];
      }
    }
    return f;
  }
  return std::nullopt;
}

std::optional<int> PlotWidget::marker_near(const Layout& l, QPointF pos) const {
  const int pane = pane_at(l, pos);
  if (pane < 0) return std::nullopt;
  for (const PlotMarkerPoint& m : markers_) {
    if (m.pane != pane) continue;
    const double px = px_of(l.areas[pane], l.x, m.value.x());
    const double py = py_of(l.areas[pane], l.y[pane], m.value.y());
    // The first marker of the pane within reach wins.
    const bool near = x_is_frequency_
                          ? std::abs(px - pos.x()) <= marker_grab_px
                          : std::hypot(px - pos.x(), py - pos.y()) <= 2 * marker_grab_px;
    if (near) return m.marker;
  }
  return std::nullopt;
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
  const Layout l = layout_for(size());
  press_pos_ = last_pos_ = event->position();
  drag_pane_ = pane_at(l, press_pos_);
  if (drag_pane_ < 0) return;
  // Span marking needs shift with the left button, the mode on and frequency on x; a plain left
  // press grabs a marker if one is near, and otherwise starts a zoom band.
  if (event->button() == Qt::LeftButton && span_marking_ && x_is_frequency_ &&
      (event->modifiers() & Qt::ShiftModifier)) {
    drag_ = Drag::span;
  } else if (event->button() == Qt::LeftButton) {
    if (const auto marker = marker_near(l, press_pos_)) {
      drag_ = Drag::marker;
      drag_marker_ = *marker;
    } else {
      drag_ = Drag::band;
    }
  } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
    drag_ = Drag::pan;
  }
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  const Layout l = layout_for(size());
  if (drag_ == Drag::marker) {
    // Only the signal is emitted; markers_ keeps the old positions until set_markers is called.
    if (const auto f = frequency_at(l, drag_pane_, pos)) emit marker_dragged(drag_marker_, *f);
  } else if (drag_ == Drag::pan) {
    const QRectF& area = l.areas[drag_pane_];
    // Example: moving the pointer right by 10 % of the width pans by −0.1, so the data follow the
    // pointer; each event applies only the step since last_pos_, which is why last_pos_ is updated
    // afterwards.
    x_ = panned(l.x, -(pos.x() - last_pos_.x()) / area.width());
    x_zoomed_ = true;
    y_[drag_pane_] = panned(l.y[drag_pane_], (pos.y() - last_pos_.y()) / area.height());
    y_zoomed_[drag_pane_] = true;
  }
  last_pos_ = pos;
  const int pane = pane_at(l, pos);
  // The readout is rebuilt on every move and cleared when the pointer leaves every pane.
  hover_pos_.reset();
  hover_text_.clear();
  if (pane >= 0) {
    const QRectF& area = l.areas[pane];
    const double x = axis_value(l.x, (pos.x() - area.left()) / area.width());
    const double y = axis_value(l.y[pane], (area.bottom() - pos.y()) / area.height());
    hover_pos_ = pos;
    hover_text_ =
        readout(x_label_, x) + "   " + readout(panes_[pane].y_label, y) + flags_near(l, pane, pos);
  }
  emit hover_changed(hover_text_);
  update();
}

void PlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  const Layout l = layout_for(size());
  if (drag_ == Drag::band) {
    const QPointF moved = pos - press_pos_;
    // A press and release that barely moved is a click that picks a frequency.
    if (std::abs(moved.x()) <= click_slack_px && std::abs(moved.y()) <= click_slack_px) {
      if (const auto f = frequency_at(l, drag_pane_, pos)) emit frequency_picked(*f);
    } else {
      const QRectF& area = l.areas[drag_pane_];
      // The band is clipped to the pane, so dragging past an edge zooms to that edge.
      const QRectF band = QRectF(press_pos_, pos).normalized().intersected(area);
      if (band.width() > click_slack_px) {
        x_ = {axis_value(l.x, (band.left() - area.left()) / area.width()),
              axis_value(l.x, (band.right() - area.left()) / area.width()), l.x.log};
        x_zoomed_ = true;
      }
      if (band.height() > click_slack_px) {
        const AxisRange& y = l.y[drag_pane_];
        // The band's bottom edge gives the lower y value, because screen y grows downward.
        y_[drag_pane_] = {axis_value(y, (area.bottom() - band.bottom()) / area.height()),
                          axis_value(y, (area.bottom() - band.top()) / area.height()), y.log};
        y_zoomed_[drag_pane_] = true;
      }
    }
  } else if (drag_ == Drag::span && std::abs(pos.x() - press_pos_.x()) > click_slack_px) {
    const auto from = frequency_at(l, drag_pane_, press_pos_);
    const auto to = frequency_at(l, drag_pane_, pos);
    // The pair is sent lowest first whichever way the drag went.
    if (from && to) emit span_marked(std::min(*from, *to), std::max(*from, *to));
  }
  // Every release ends the drag, including a drag that changed nothing.
  drag_ = Drag::none;
  update();
}

void PlotWidget::mouseDoubleClickEvent(QMouseEvent*) {
  reset_view();
}

void PlotWidget::wheelEvent(QWheelEvent* event) {
  const Layout l = layout_for(size());
  const QPointF pos = event->position();
  const int pane = pane_at(l, pos);
  if (pane < 0) return;
  const QRectF& area = l.areas[pane];
  // Example: one forward wheel notch (120) gives 0.85, zooming in by 15 %; one back notch gives 1
  // / 0.85.
  const double factor = std::pow(0.85, event->angleDelta().y() / 120.0);
  const bool y_only = event->modifiers() & Qt::ShiftModifier;
  if (!y_only) {
    x_ = zoomed(l.x, (pos.x() - area.left()) / area.width(), factor);
    x_zoomed_ = true;
  }
  // With equal scale both axes zoom together so the ratio holds; shift zooms y alone.
  if (y_only || equal_scale_) {
    y_[pane] = zoomed(l.y[pane], (area.bottom() - pos.y()) / area.height(), factor);
    y_zoomed_[pane] = true;
  }
  event->accept();
  update();
}

void PlotWidget::leaveEvent(QEvent*) {
  hover_pos_.reset();
  hover_text_.clear();
  emit hover_changed(hover_text_);
  update();
}

QString PlotWidget::flags_near(const Layout& l, int pane, QPointF pos) const {
  const QRectF& area = l.areas[pane];
  const PixelMap map_x(l.x, area.left(), area.width());
  const PixelMap map_y(l.y[pane], area.bottom(), -area.height());
  double best = 6.0 * 6.0;  // squared pixels: about the open circle's reach
  std::uint32_t flags = 0;
  for (std::size_t c = 0; c < panes_[pane].curves.size(); ++c) {
    const PlotCurve& curve = panes_[pane].curves[c];
    const ScaledCurve& sc = scaled_[pane][c];
    for (std::size_t i = 0; i < curve.flags.size() && i < sc.x.size() && i < sc.y.size(); ++i) {
      if (curve.flags[i] == 0) continue;
      const double dx = map_x(sc.x[i]) - pos.x();
      const double dy = map_y(sc.y[i]) - pos.y();
      // The nearest flagged point within 6 px across all curves of the pane supplies the flags
      // shown.
      if (dx * dx + dy * dy <= best) {
        best = dx * dx + dy * dy;
        flags = curve.flags[i];
      }
    }
  }
  if (flags == 0) return {};
  // Any '|' in the flag names becomes ", ", and the three leading spaces set the flags apart from
  // the readout.
  return "   " + QString::fromStdString(analysis::flag_names(flags)).replace('|', ", ");
}

}  // namespace quelnor::gui::analyzer
