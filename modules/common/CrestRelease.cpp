/*
 * Turns a programme crest factor in dB into a release-time multiplier between 0.25 and 4.
 */
#include "modules/common/CrestRelease.h"

#include <algorithm>
#include <cmath>

namespace qn::dsp
{

double crestReleaseFactor (double crestDb) noexcept
{
    const auto crest = std::isfinite (crestDb) ? crestDb : 0.0;
    // For example, 18 dB gives 2^(-6/6) = 0.5, and 6 dB gives 2.
    const auto factor = std::pow (2.0, -(crest - 12.0) / 6.0);
    return std::isfinite (factor) ? std::clamp (factor, 0.25, 4.0) : 4.0;
}

} // namespace qn::dsp
