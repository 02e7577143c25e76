// The question before a view is exported as a picture: its width and height in pixels.
#pragma once

#include <QSize>
#include <optional>

class QWidget;

namespace quelnor::gui::analyzer {

// The largest side a picture may have: big enough for any print, small enough that the
// image still fits in memory (32768^2 ARGB is 4 GiB).
constexpr int max_export_side_px = 16384;
constexpr int min_export_side_px = 64;

// A modal dialog offering `suggested`; empty when cancelled.
std::optional<QSize> ask_export_size(QWidget* parent, QSize suggested);

}  // namespace quelnor::gui::analyzer
