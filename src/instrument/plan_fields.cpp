// The table of plan fields.
#include "instrument/plan_fields.h"

#include <stdexcept>
#include <string>

namespace quelnor::instrument {

// The function-local static is built once, on the first call, and the returned reference stays
// valid to the end of the program. For choices, 0 stands for auto, lin, external or off, as the
// header lists. Segments have no numeric limits, so their row is all zeros.
const std::vector<PlanField>& plan_fields() {
  static const std::vector<PlanField> table = {
      {"start_hz", "Hz", min_frequency_hz, max_frequency_hz, 1e3, "first frequency",
       "[SENSe:]FREQuency:STARt", "--start", "plan_start"},
      {"stop_hz", "Hz", min_frequency_hz, max_frequency_hz, 100e3, "last frequency",
       "[SENSe:]FREQuency:STOP", "--stop", "plan_stop"},
      {"points", "", 1, max_plan_points, 50, "number of points", "[SENSe:]SWEep:POINts", "--points",
       "plan_points"},
      {"spacing", "", 0, 1, 1, "lin or log spacing of the points", "[SENSe:]SWEep:SPACing",
       "--spacing", "plan_spacing"},
      {"segments", "", 0, 0, 0,
       "segments swept in order, each with its start, stop, points and spacing",
       "[SENSe:]SWEep:SEGMent:ADD", "--segments", "plan_segments"},
      {"range", "", 0, 4, auto_select, "excitation range 1 to 4 (2, 1, 0.4, 0.2 V p-p) or auto",
       "SOURce:VOLTage:RANGe", "--range", "plan_range"},
      {"pga", "", 0, 5, auto_select, "PGA gain 1 or 5, or auto", "[SENSe:]GAIN", "--pga",
       "plan_pga"},
      {"settling_cycles", "", 0, max_settling_cycles, 15,
       "excitation cycles before each measurement (above 511 with the x2 or x4 multiplier)",
       "[SENSe:]SWEep:SETTling", "--settling", "plan_settling"},
      {"average", "", 1, max_average, 1, "measurements averaged per point", "[SENSe:]AVERage:COUNt",
       "--average", "plan_average"},
      {"feedback_resistor_ohm", "Ohm", min_feedback_resistor_ohm, max_feedback_resistor_ohm,
       default_feedback_resistor_ohm, "the feedback resistor fitted on the board",
       "[SENSe:]FEEDback:RESistance", "--rfb", "plan_feedback"},
      {"clock", "", 0, 1, 0,
       "the chip's clock: external (the board's clock pin) or internal (its own 16.776 MHz "
       "oscillator); segments on different clocks may not overlap in frequency",
       "[SENSe:]CLOCk:SOURce", "--clock", "plan_clock"},
      {"mclk_hz", "Hz", min_external_clock_hz, max_external_clock_hz, external_clock_default_hz,
       "frequency of the board's external clock, for segments on it", "[SENSe:]CLOCk:FREQuency",
       "--mclk", "plan_mclk"},
      {"coherent", "", 0, 1, 0,
       "off or on: move each point to the nearest frequency with a whole number of cycles in "
       "the DFT window, where the move is under half the spacing of the points there",
       "[SENSe:]SWEep:COHerent", "--coherent", "plan_coherent"},
      {"tolerance", "", min_tolerance, max_tolerance, default_tolerance,
       "rows whose estimated error exceeds T % in |Z| or T degrees in phase are flagged "
       "uncertain",
       "[SENSe:]TOLerance", "--tolerance", "plan_tolerance"},
      {"passes", "", 0, max_passes, 1, "runs of the plan; 0 = until stopped", "TRIGger:COUNt",
       "--repeat", "plan_passes"},
      {"interval_s", "s", 0, max_interval_s, 0,
       "seconds from the start of one pass to the start of the next (0 = at once)", "TRIGger:TIMer",
       "--interval", "plan_interval"},
  };
  return table;
}

// A linear search by name over the table. A miss throws std::logic_error, because every name is
// fixed in code, so a wrong one is a programming error and not bad input.
const PlanField& plan_field(std::string_view name) {
  for (const PlanField& field : plan_fields()) {
    if (field.name == name) return field;
  }
  throw std::logic_error("no plan field \"" + std::string(name) + "\"");
}

// Every value comes from the table, so changing a default there changes the default segment too.
// Settling and clock go through their setters rather than plain assignment. A clock default of 0
// maps to external, paired with the mclk_hz default.
SweepSegment default_segment() {
  SweepSegment s;
  s.start_hz = plan_field("start_hz").default_value;
  s.stop_hz = plan_field("stop_hz").default_value;
  s.points = static_cast<int>(plan_field("points").default_value);
  s.spacing = plan_field("spacing").default_value == 0 ? Spacing::linear : Spacing::logarithmic;
  s.range = static_cast<int>(plan_field("range").default_value);
  s.pga = static_cast<int>(plan_field("pga").default_value);
  set_settling_cycles(s, static_cast<int>(plan_field("settling_cycles").default_value));
  s.average = static_cast<int>(plan_field("average").default_value);
  set_clock(s,
            plan_field("clock").default_value == 0 ? ClockSource::external : ClockSource::internal,
            plan_field("mclk_hz").default_value);
  return s;
}

// Builds one default segment plus the default feedback resistor. Coherent and tolerance are then
// taken from the table. Passes and interval are not part of SweepPlan; they travel in RunControl.
SweepPlan default_plan() {
  SweepPlan plan{{default_segment()}, plan_field("feedback_resistor_ohm").default_value};
  plan.coherent = plan_field("coherent").default_value != 0;
  plan.tolerance = plan_field("tolerance").default_value;
  return plan;
}

// Each span contributes only its frequency layout: start, stop, points, spacing, clock and mclk.
// Range, PGA, settling and average always come from the settings. For example, two spans give two
// segments with identical range and PGA. Coherent and tolerance are left at SweepPlan's defaults.
SweepPlan segmented_plan(const SweepSegment& settings, const std::vector<SweepSegment>& spans,
                         double feedback_resistor_ohm) {
  SweepPlan plan;
  plan.feedback_resistor_ohm = feedback_resistor_ohm;
  if (spans.empty()) {
    plan.segments.push_back(settings);
    return plan;
  }
  for (const SweepSegment& span : spans) {
    SweepSegment segment = settings;
    segment.start_hz = span.start_hz;
    segment.stop_hz = span.stop_hz;
    segment.points = span.points;
    segment.spacing = span.spacing;
    segment.clock = span.clock;
    segment.mclk_hz = span.mclk_hz;
    plan.segments.push_back(segment);
  }
  return plan;
}

}  // namespace quelnor::instrument
