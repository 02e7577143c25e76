// The reference the Take dialog proposes next. The open circuit while the DC level is not
// measured; then a resistor of a common value for a range/PGA combination the plan allows and
// the calibration does not yet determine: one without an entry before one with a single
// reference, and among them the one that measures the highest impedances (the largest
// excitation times gain), since high impedances are where a missing entry costs most. The
// value is one whose signal with that combination lies well inside the window a take keeps
// and that differs from the references the combination has; among such values one that
// determines it (with the other gain's references through the measured PGA ratio, as the
// solve counts them), then a decade value (1k, 10k, 100k), then the one that determines most
// combinations, then the one nearest the middle of the window.
#pragma once

#include <string>

#include "instrument/calibration_coverage.h"

namespace quelnor::instrument {

struct ReferenceProposal {
  // As the operator types it: "open", "100k", "2.2M"; empty when there is none to propose.
  std::string reference;
  // Why, in a few words: "determines range 3 x5", "adds range 1 x5 (its first reference)",
  // "every range/PGA combination the plan allows is determined".
  std::string reason;
};

ReferenceProposal propose_reference(const CalibrationCoverage& coverage);

}  // namespace quelnor::instrument
