#pragma once

#include "modules/eq/AnalyzerSettings.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace qn::plugin
{

/** The settings of one EQ's editor views that travel with its state: analyzer, traces, display ranges
    and the instance name.
*/
struct EqUiSettings
{
    AnalyzerSettings analyzer;

    /** 0 "Average", 1 "Peak", 2 "Both". */
    int traceMode = 0;

    /** The analyzer's display range: 60, 90 or 120 dB. */
    int displayRangeDb = 120;

    /** The curve's level range in dB (3 .. 30). */
    float levelRangeDb = 12.0f;

    /** Analyzer smoothing width: 1/3, 1/6 or 1/12 octave. */
    float analyzerSmoothingOct = 1.0f / 12.0f;

    juce::String instanceName;

    /** The nearest of 1/3, 1/6 and 1/12 octave, compared in single precision (the earlier on a tie);
        a value that is not a number reads as 1/12.
    */
    [[nodiscard]] static float snapSmoothing (double octaves) noexcept
    {
        constexpr float widths[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f };

        if (std::isnan (octaves))
            return widths[2];

        const auto value = (float) octaves;
        auto best = widths[0];

        for (auto width : widths)
            if (std::abs (value - width) < std::abs (value - best))
                best = width;

        return best;
    }

    /** A copy whose every field is legal, so that no view indexes past a table or divides by zero: the
        analyzer part clamped, an unknown trace mode or display range back to its default, the level range
        within 3 .. 30 dB (12 when not a number) and the smoothing snapped.
    */
    [[nodiscard]] EqUiSettings sanitised() const
    {
        auto s = *this;
        s.analyzer = analyzer.clamped();

        if (traceMode < 0 || traceMode > 2)
            s.traceMode = 0;

        if (displayRangeDb != 60 && displayRangeDb != 90 && displayRangeDb != 120)
            s.displayRangeDb = 120;

        s.levelRangeDb = std::isnan (levelRangeDb) ? 12.0f : std::clamp (levelRangeDb, 3.0f, 30.0f);
        s.analyzerSmoothingOct = snapSmoothing (analyzerSmoothingOct);
        return s;
    }
};

} // namespace qn::plugin
