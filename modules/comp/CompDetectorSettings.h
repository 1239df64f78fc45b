#pragma once

#include <cstdint>

namespace qn::comp
{

/** One block's detector settings. The defaults are the parameter defaults; blend and link are fractions
    (0..1), not percentages. Nothing here is clamped: the detector clamps.
*/
struct CompDetectorSettings
{
    float thresholdDb = -20.0f;
    float ratio = 3.0f;
    float attackMs = 10.0f;
    float releaseMs = 150.0f;
    float kneeDb = 6.0f;
    float rangeDb = 60.0f;
    bool autoRelease = true;
    float detectorBlend = 0.7f;
    float stereoLink = 1.0f;
    std::int32_t style = 0;
};

} // namespace qn::comp
