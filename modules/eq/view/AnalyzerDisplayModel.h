#pragma once

#include "modules/eq/dsp/AnalyzerFrame.h"
#include "modules/eq/view/CursorReadout.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace qn::ui::model
{

/** One line of the analyzer's grid: its value (Hz or dB), its label and whether it is drawn strong. */
struct GridLine
{
    double value = 0.0;
    juce::String label;
    bool major = false;
};

/** A curve smoothed over a fraction of an octave: a triangular weighted mean in dB over
    max(1, round(pointsPerOctave × widthOctaves / 2)) points on either side. */
[[nodiscard]] qn::plugin::AnalyzerFrame::Curve smoothFractionalOctave (const qn::plugin::AnalyzerFrame::Curve& curve,
                                                                      double pointsPerOctave,
                                                                      float widthOctaves);

/** The decade steps 1, 2, 5 lying above lowHz and at most topHz, labelled "20 Hz", "1 kHz", "2.5 kHz"…;
    the powers of ten from 100 Hz up are major. */
[[nodiscard]] std::vector<GridLine> frequencyGridLines (double lowHz, double topHz);

/** Four level lines from −range to 0 dB in thirds of the range, labelled "-80 dB" … "0 dB". */
[[nodiscard]] std::vector<GridLine> levelGridLines (int rangeDb);

/** The nearest equal-tempered note to a frequency (A4 = 440 Hz), e.g. "C#3"; empty when not positive. */
[[nodiscard]] juce::String noteNameOf (double frequencyHz);

/** The frame's display point nearest to a frequency in log frequency (the lower index on a tie), with
    its note and trace 0's published average; empty when the frame has no trace. */
[[nodiscard]] std::optional<CursorReadout> makeCursorReadout (const qn::plugin::AnalyzerFrame& frame, double frequencyHz);

} // namespace qn::ui::model
