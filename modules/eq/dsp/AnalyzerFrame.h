#pragma once

#include "modules/eq/AnalyzerSettings.h"

#include <array>
#include <cstdint>

namespace qn::plugin
{

/** One spectrum trace of an AnalyzerFrame: which tap and which channel it shows. */
struct AnalyzerTrace
{
    /** 0 input, 1 output, 2 delta. */
    int tap = 0;

    /** 0 left, mid or combined; 1 right or side. */
    int channel = 0;
};

/** The analyzer's published result; copied whole, so it holds no heap memory. */
struct AnalyzerFrame
{
    static constexpr int numPoints = 512;
    static constexpr int maxTraces = 4;

    using Curve = std::array<float, numPoints>;

    /** 0 for the empty frame, then 1, 2, … for each publication since the last prepare. */
    std::int64_t sequence = 0;

    double sampleRate = 0.0;

    /** The settings in force when the frame was built. */
    AnalyzerSettings settings;

    int traceCount = 0;
    std::array<AnalyzerTrace, maxTraces> traces {};

    /** Display frequencies in Hz, evenly spaced in log frequency from 10 Hz. */
    Curve frequencies {};

    /** Per trace, in dB with the display tilt included. */
    std::array<Curve, maxTraces> averageDb {};
    std::array<Curve, maxTraces> peakDb {};
};

} // namespace qn::plugin
