#pragma once

#include <cstdint>

namespace deess
{

/** One block's de-esser settings, as the parameters read. The defaults are the parameter defaults; the
    choices are their indices. Nothing here is clamped: the engine clamps.
*/
struct DeEssSettings
{
    float rangeDb = 12.0f;
    float releaseMs = 100.0f;
    float character = 1.0f;
    double bandLowHz = 4000.0;
    double bandHighHz = 10000.0;
    std::int32_t detectMode = 0;  ///< 0 "Voice", 1 "FullBand"
    std::int32_t bandMode = 0;    ///< 0 "Split", 1 "Wide"
    std::int32_t channelMode = 0; ///< 0 "Stereo", 1 "MidSide"
    float thresholdDb = -35.0f;
    float lookaheadMs = 12.0f;
    float attackMs = 1.0f;
    float stereoLink = 1.0f;
    float mix = 1.0f;
    float outputDb = 0.0f;

    /** Field by field; a NaN field makes two records differ. */
    friend bool operator== (const DeEssSettings&, const DeEssSettings&) = default;
};

} // namespace deess
