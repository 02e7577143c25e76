// The traces the window holds: the live one being measured, the memories (stored runs,
// opened files, circuit models), which are shown, and which one is the reference.
#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "analysis/spectrum.h"

namespace quelnor::gui::analyzer {

struct Trace {
  QString name;
  analysis::Spectrum spectrum;
  bool visible = true;
  QColor color;
  QString model;  // the circuit expression of a theoretical trace; empty for measured ones
};

class TraceSet {
 public:
  static constexpr int max_memories = 32;

  analysis::Spectrum& live() { return live_; }
  const analysis::Spectrum& live() const { return live_; }
  // "Live", or "Live (previous run)" when a failed run measured nothing and the trace
  // before it came back.
  QString live_name() const;

  // A measurement starts (or its next pass): the live trace empties, and what it held is
  // kept as the previous run unless it was a cut-short one and an earlier whole one is kept.
  void begin_run();
  // The measurement ended: stopped or finished, the previous run goes from view; failed,
  // the live trace is marked partial and the previous run is shown beside it, or, when the
  // failed run measured nothing, comes back as the live trace. No-op outside a measurement.
  void end_run(bool failed);
  // The previous run's trace while it is shown beside a failed run's points; null otherwise.
  const analysis::Spectrum* previous_run() const;
  // The last failed run left the previous run's trace in view, beside it or as the live one.
  bool keeps_previous_run() const { return previous_shown_ || live_is_previous_; }

  const std::vector<Trace>& memories() const { return memories_; }
  // Adds a memory in a colour no other memory has while the palette lasts (see
  // trace_colours.h); false when the set is full.
  bool add(QString name, analysis::Spectrum spectrum, QString model = {});
  void remove(std::size_t index);
  void rename(std::size_t index, const QString& name);
  void set_visible(std::size_t index, bool visible);

  // The reference for the difference view: a memory, or none.
  std::optional<std::size_t> reference() const { return reference_; }
  void set_reference(std::optional<std::size_t> index);
  const Trace* reference_trace() const { return reference_ ? &memories_[*reference_] : nullptr; }

  // The trace markers read: the live one when it has points, else the first shown memory
  // that has some; null when there is none.
  const analysis::Spectrum* marker_trace() const;
  QString marker_trace_name() const;

  // A name not yet used: "Memory 1", "Memory 2", ...
  QString next_memory_name() const;

 private:
  analysis::Spectrum live_;
  analysis::Spectrum previous_;
  bool measuring_ = false;
  bool previous_shown_ = false;
  bool live_is_previous_ = false;
  std::vector<Trace> memories_;
  std::optional<std::size_t> reference_;
};

}  // namespace quelnor::gui::analyzer
