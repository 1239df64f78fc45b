#pragma once

#include "modules/common/SoftKnee.h"

#include <algorithm>
#include <cmath>

namespace gate
{

/** The gate's static curve: the gain change in dB (0 or negative) for a steady level in dB. Below the
    threshold it expands downward, ratio - 1 dB per dB, with a quadratic knee of kneeDb width centred on
    the threshold, and never goes deeper than rangeDb. It is a compressor's soft knee turned over: the
    same curve over the distance below the threshold. Non-finite values read as harmless ones (a level as
    -200 dB, threshold, knee and range as 0, a ratio as 1). Single precision, which the engine runs and
    the curve view draws alike.
*/
[[nodiscard]] inline float expanderGainDb (float levelDb, float thresholdDb, float ratio, float kneeDb, float rangeDb) noexcept
{
    const auto finiteOr = [] (float value, float fallback) { return std::isfinite (value) ? value : fallback; };
    const auto below = finiteOr (thresholdDb, 0.0f) - finiteOr (levelDb, -200.0f);
    const auto slope = std::max (finiteOr (ratio, 1.0f), 1.0f) - 1.0f;
    const auto knee = std::max (finiteOr (kneeDb, 0.0f), 0.0f);
    const auto floor = std::max (finiteOr (rangeDb, 0.0f), 0.0f);

    return std::max (qn::dsp::softKneeReductionDb (below, slope, knee), -floor);
}

} // namespace gate
