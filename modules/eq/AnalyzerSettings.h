#pragma once

#include <algorithm>
#include <cmath>

namespace qn::plugin
{

/** What the EQ's spectrum analyzer shows and how it averages. */
struct AnalyzerSettings
{
    /** 0 "Responsive" (4096-point FFT), 1 "Balanced" (16384), 2 "High-Res" (32768). */
    int profile = 1;

    /** 0 "Pre" (input), 1 "Post" (output), 2 "Pre+Post", 3 "Delta". */
    int source = 2;

    /** 0 "Combined", 1 "Left/Right", 2 "Mid/Side". */
    int channelMode = 0;

    /** Display tilt pivoting on 1 kHz: 0 none, 1 3 dB/oct, 2 4.5 dB/oct, 3 6 dB/oct. */
    int slopeComp = 0;

    /** Averaging time of the average curves, 0.05 to 2 s. */
    double avgSeconds = 0.25;

    /** No analysis while set; the last frame stays available. */
    bool frozen = false;

    /** Range that sets the fall rate of the average curves; always 90 dB. */
    double rangeDb = 90.0;

    static constexpr double minAvgSeconds = 0.05;
    static constexpr double maxAvgSeconds = 2.0;
    static constexpr double fixedRangeDb = 90.0;

    /** A copy whose every field is legal, so that no consumer indexes past a table or divides by
        zero: profile and channel mode are clamped, a source outside 0..3 becomes "Post" and a slope
        outside 0..3 becomes none (the values they already act as), the averaging time is clamped to
        its range (the default when not a number), and the range is the fixed 90 dB. */
    [[nodiscard]] AnalyzerSettings clamped() const noexcept
    {
        auto s = *this;
        s.profile = std::clamp (profile, 0, 2);
        s.source = (source >= 0 && source <= 3) ? source : 1;
        s.channelMode = std::clamp (channelMode, 0, 2);
        s.slopeComp = (slopeComp >= 0 && slopeComp <= 3) ? slopeComp : 0;
        s.avgSeconds = std::isnan (avgSeconds) ? AnalyzerSettings {}.avgSeconds
                                               : std::clamp (avgSeconds, minAvgSeconds, maxAvgSeconds);
        s.rangeDb = fixedRangeDb;
        return s;
    }
};

} // namespace qn::plugin
