// Live trace, memories and reference.
#include "gui/analyzer/trace_set.h"

#include "gui/analyzer/trace_colours.h"

namespace quelnor::gui::analyzer {
QString TraceSet::live_name() const {
  return live_is_previous_ ? "Live (previous run)" : "Live";
}

void TraceSet::begin_run() {
  // A whole trace always becomes the previous run. A cut-short one replaces it only when no
  // previous run is kept. The partial flag is set only by end_run(failed).
  if (!live_.points.empty() && (!live_.partial || previous_.points.empty()))
    previous_ = std::move(live_);
  live_ = analysis::Spectrum{};
  measuring_ = true;
  previous_shown_ = false;
  live_is_previous_ = false;
}

void TraceSet::end_run(bool failed) {
  // The measuring_ guard makes a second end_run after the first one a no-op.
  if (!measuring_) return;
  measuring_ = false;
  if (!failed) return;
  if (live_.points.empty() && !previous_.points.empty()) {
    // Copied rather than moved: previous_ still holds the run. A later begin_run moves this whole
    // live copy back into previous_.
    live_ = previous_;
    live_is_previous_ = true;
    return;
  }
  live_.partial = true;
  previous_shown_ = !previous_.points.empty();
}

const analysis::Spectrum* TraceSet::previous_run() const {
  return previous_shown_ ? &previous_ : nullptr;
}

bool TraceSet::add(QString name, analysis::Spectrum spectrum, QString model) {
  if (memories_.size() >= max_memories) return false;
  Trace t;
  t.name = std::move(name);
  t.spectrum = std::move(spectrum);
  std::vector<QColor> in_use;
  for (const Trace& m : memories_) in_use.push_back(m.color);
  t.color = memory_colour(in_use);
  t.model = std::move(model);
  memories_.push_back(std::move(t));
  return true;
}

void TraceSet::remove(std::size_t index) {
  if (index >= memories_.size()) return;
  // Memories after the removed one shift down by one. A reference at 3 becomes 2 when index 1
  // goes, and is cleared when the reference itself goes.
  memories_.erase(memories_.begin() + static_cast<long>(index));
  if (reference_ == index) {
    reference_.reset();
  } else if (reference_ && *reference_ > index) {
    --*reference_;
  }
}

void TraceSet::rename(std::size_t index, const QString& name) {
  // The trimmed name is stored, and a blank one leaves the name unchanged.
  if (index < memories_.size() && !name.trimmed().isEmpty()) memories_[index].name = name.trimmed();
}

void TraceSet::set_visible(std::size_t index, bool visible) {
  if (index < memories_.size()) memories_[index].visible = visible;
}

void TraceSet::set_reference(std::optional<std::size_t> index) {
  // An index past the end clears the reference rather than keeping a dangling one.
  reference_ = index && *index < memories_.size() ? index : std::nullopt;
}

const analysis::Spectrum* TraceSet::marker_trace() const {
  if (!live_.points.empty()) return &live_;
  for (const Trace& t : memories_) {
    if (t.visible && !t.spectrum.points.empty()) return &t.spectrum;
  }
  return nullptr;
}

QString TraceSet::marker_trace_name() const {
  if (!live_.points.empty()) return live_name();
  for (const Trace& t : memories_) {
    if (t.visible && !t.spectrum.points.empty()) return t.name;
  }
  return {};
}

QString TraceSet::next_memory_name() const {
  // Tries 1, 2, ... and takes the first name that no memory uses, so with "Memory 1" and "Memory
  // 3" it returns "Memory 2". The loop always ends, because the memories use only a finite number
  // of names.
  for (int n = 1;; ++n) {
    const QString name = QString("Memory %1").arg(n);
    bool used = false;
    for (const Trace& t : memories_) used = used || t.name == name;
    if (!used) return name;
  }
}

}  // namespace quelnor::gui::analyzer
