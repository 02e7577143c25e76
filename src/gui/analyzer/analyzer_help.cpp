// The guide's text.
#include "gui/analyzer/analyzer_help.h"

#include "circuit/circuit_elements.h"

namespace quelnor::gui::analyzer {

// Builds the guide as one HTML string whose eight numbered placeholders are filled by a single
// multi-argument arg() call. The arguments go to placeholders by number, not by where they sit in
// the text. So the eighth argument, the fit-mask picture, lands at %8 in the Fitting section, even
// though %6 and %7 appear earlier. With with_pictures false, the six picture placeholders become
// empty strings and the text closes up around them.
QString analyzer_guide_html(bool with_pictures) {
  // Yields an image paragraph at a fixed width of 560 pixels, or an empty QString. The file name
  // is used as the img src without any path, so the image resolves wherever the displaying widget
  // looks for resources.
  const auto picture = [with_pictures](const char* file) {
    return with_pictures ? QString(R"(<p><img src="%1" width="560"></p>)").arg(file) : QString();
  };
  // The raw literal holds non-ASCII characters such as −, – and ±, which QString(const char*)
  // reads as UTF-8, so the source must stay UTF-8. Each literal % in the text is followed by a
  // space or a letter, never a digit. A % directly before a digit would be taken as another
  // placeholder. The multi-argument arg() substitutes in one pass, so a % inside the element
  // summary or the fit examples is never rescanned. Those two texts are HTML-escaped so that <, >
  // or & in them show as characters instead of markup.
  return QString(R"(<h2>Quelnor Impedance Analyzer</h2>
<h3>Calibrating</h3>
<p>Set the plan first (start, stop, points, linear or logarithmic, range, PGA, settling,
feedback resistor): a calibration is only valid for the span and settings it was taken
with. Press <b>Take…</b> with nothing connected and accept <code>open</code>: the open
circuit measures the DC level the receive path adds to every sample, which the chip's
single-bin DFT leaks into every reading at few cycles (low frequencies); without it those
readings are flagged uncertain. Then connect a known resistor, enter its value (for example
<code>100k</code>, or a circuit such as <code>R100k||C22p</code>) and let the sweep run: it is
measured with every range and PGA gain and kept for those where its signal is usable. Take
several references of clearly different value with the same plan (with a 100 kOhm feedback
resistor, 15k, 100k, 470k and 2.2M cover all eight combinations, and so do 10k, 100k and 1M,
the two gains of a range sharing its series resistance); a reference taken with another plan
or resistor starts a new calibration. <b>Take…</b> proposes the next reference and says
why: the open circuit first, then a common value that determines a range/PGA combination the
calibration does not yet determine, the one for the highest impedances first. Every reading
carries its estimated error (error bars, ± in the marker table); beyond the plan's Tolerance
it is flagged uncertain. <b>Save…</b> keeps it in a file and <b>Load…</b> brings it back
later; loading a file, typing another feedback resistor or closing the window while the
calibration in force is unsaved first asks whether to save it, discard it or cancel. The
calibration in force is back at the next start, saved or not, when it holds for the plan's
feedback resistor (after a week the panel warns that it is too old, as for any calibration);
discarding it on closing starts the next time without one. The panel says in plain words when the calibration
does not fit the plan. When the status says
points were clipped or had too little signal, choose a smaller or larger feedback resistor
and calibrate again.</p>
<h3>Measuring</h3>
<p><b>Single</b> runs the plan once, <b>Continuous</b> repeats it until <b>Stop</b>. Points
appear as they are measured; Stop takes effect before the next point. When the board stops
answering, a red note says so; check the cable and press <b>Reconnect</b>. The trace before
the failed run stays in view: grey and dashed as <i>Previous run</i> beside the points the
failed run measured, or as <i>Live (previous run)</i> when it measured none.</p>
<h3>Reading the views</h3>
<ul>
<li><b>Bode</b>: |Z| (log axis) and phase against frequency. A capacitor falls by a decade
per decade at -90°, an inductor rises at +90°, a resistor is flat at 0°.</li>
<li><b>Nyquist</b>: -X against R at equal scales; a resistor in parallel with a capacitor
draws a half circle whose diameter is the resistance.</li>
<li><b>R and X</b>, <b>G and B</b>: the series and the parallel view of the same data.</li>
<li><b>Difference</b>: every shown trace against the reference: % change of |Z| and change
of phase, or data − reference, or data / reference.</li>
<li><b>Table</b>: the numbers of the live trace.</li>
</ul>
%1%2
<p>Wheel: zoom the frequency axis (Shift+wheel: the value axis). Drag with the left button
to zoom into a rectangle, with the right button to pan. Double click or <b>Reset zoom</b>
auto-scales, to no less than 1 % of |Z| and 1° around the data, so a resistor's noise shows
as the small wiggle it is. The box at the top right reads the values under the cursor.</p>
<p>A point drawn as an open circle is flagged: clipped, too little signal, uncalibrated,
extrapolated, calibrated with one reference only, or less certain than the tolerance (in the
Difference view: the trace's point or the reference's points it is compared with).
The line still passes through it, but do not trust its value; hover over it to read its
flags, and see the Table's Flags column. Fit, Validity and DRT leave such points out.</p>
<h3>Markers</h3>
<p>Click a curve to place a marker (up to eight; with eight, a click moves the selected
one), or type a frequency such as <code>12.5k</code> and press <b>Add</b>. Drag a marker
along the trace. The table reads |Z|, phase, R, X, G, B, the equivalent capacitance or
inductance (series Cs/Ls and parallel Cp/Lp; only the one the sign of X calls for), Q and
D, interpolated between measured points, and the flags of the points it reads. The
searches put the selected marker on the minimum or maximum of |Z| or of phase, or on a
resonance (X crossing zero); they pass over flagged points unless <b>include flagged</b> is
ticked.</p>
<h3>Memory traces and models</h3>
<p><b>Store live</b> keeps the live trace as a memory; tick to show, double click to rename.
<b>Reference</b> makes the selected memory the reference for the Difference view. A circuit
expression such as <code>R10k||C1n</code> or <code>(R100||C10u)+R20</code> added as a
<b>Model</b> is drawn dashed and can be the reference too, so the % error against a model
is one click. An opened measurement file becomes a memory.</p>
%3
<h3>Fitting</h3>
<p>To find the values of a model, start from the marker readouts: the high-frequency
plateau of R, the capacitance read where the phase is near -90°, a resonance's frequency.
Put them in a model expression, set it as reference, and adjust until the Difference view
is flat; the % error left is how well the model describes the part. The elements are %4;
<code>+</code> joins in series, <code>||</code> in parallel. The Fit panel fits the named
values, written with their start values: %5. Write <code>?</code> for a value you cannot
guess (<code>R1=?</code>, <code>Q1=(?,?)</code>): the fit reads a start from the data
(the high-frequency intercept, the size and frequency of each arc). Bounds in brackets keep
a value within a range: <code>R1=1k[10,1M]</code>, <code>Q1=(?,0.9[0.5,1])</code>; without
them values stay positive and a CPE exponent within 0 to 1.</p>
<p>A stretch of disturbed points (mains pickup, a resonance of the fixture) pulls the whole
fit. Hold Shift and drag across it on the Fit tab's residual plot: the span is shaded, listed
under the plot (<i>Left out: 1.2 kHz–3.4 kHz</i>) and left out of <b>Fit</b> and <b>Fit each
pass</b>, whose message says how many rows the masks took; <b>Clear masks</b> fits every row
again.</p>
%8
<p>The command line fits them for you: <code>quelnor-eval fit --circuit
'R0=100+(R1=1k||C1=1u)' FILE</code> runs a local fit from your values and from starts
spread over each parameter's range, and says how many reached the best optimum; when fewer
than two did, it warns and exits with status 2, as the optimum may not be the best. It
prints each value with its error, the reduced χ² (near the noise's variance for a model
that fits), AIC and BIC (lower is better), and warns of parameter pairs correlated beyond
±0.95. <code>--compare C1 C2 ...</code> ranks circuits on the same data by AIC;
<code>--fmin</code>, <code>--fmax</code> and <code>--exclude 50,150</code> leave points
out.</p>
<h3>Runs over time</h3>
<p>Set <b>Passes</b> and <b>Interval</b> in the plan to measure the same sweep again and
again, for a part that ages, warms or dries. With <b>live</b> ticked the Fit tab fits each
pass as it arrives, starting from the previous pass's values (the global search again when
that fit is poor), and plots the value chosen under <b>Plot</b> against time, with its error
bar. <b>Fit each pass</b> does the same for a selected memory of a repeated run, such as an
opened file of <code>measure --repeat</code>. <b>Fit</b> on such a file pools the passes into
one spectrum and says so.</p>
%6
<h3>Distribution of relaxation times</h3>
<p>The <b>DRT</b> tab spreads the trace over R‖C elements with time constants τ on a log
grid: γ (Ohm per unit ln τ) against τ, each peak a process at τ = RC whose area is its
resistance. Flagged rows are left out. Lambda weighs smoothness against the data: automatic
chooses it by generalised cross-validation, or type one (larger gives broader peaks).
<b>series R</b> and <b>series L</b> put those terms in the model. The panel reads lambda,
the series terms, each peak's τ, frequency and area, and the residual of the rebuilt
spectrum; a residual of more than a few % says the trace is not R‖C-like (or not valid:
see the Validity tab).</p>
%7
<h3>Files</h3>
<p>Measurements are saved as CSV with <code># key: value</code> lines saying how they were
taken; Touchstone export writes 1-port Z-parameters in ohms (<code># Hz Z RI R 1</code>),
and <b>Export Touchstone S11…</b> the reflection coefficient against a reference impedance
you choose (50 Ohm unless you say otherwise). Both leave flagged rows out and say how many
in a <code>!</code> comment.
The current view is exported as PNG or SVG at the width and height in pixels you give, its
legend laid out whole for that size.</p>)")
      .arg(picture("analyzer_bode.png"), picture("analyzer_nyquist.png"),
           picture("analyzer_difference.png"),
           QString::fromStdString(circuit::element_summary()).toHtmlEscaped(),
           QString::fromStdString(circuit::fit_examples()).toHtmlEscaped(),
           picture("analyzer_trend.png"), picture("analyzer_drt.png"),
           picture("analyzer_fit_mask.png"));
}

}  // namespace quelnor::gui::analyzer
