/*
 * Derives an envelope follower's per-sample attack, release and linear-release steps from its
 * stored times and rate. The owner must call setTimes again after changing any of them.
 */
#include "modules/common/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::dsp
{
namespace
{
double onePoleCoefficient (float ms, double sampleRate) noexcept
{
    // A time or rate that is not positive gives 0, so each step lands straight on its input.
    if (ms > 0.0f && sampleRate > 0.0)
        return std::exp (-1.0 / ((double) ms * 0.001 * sampleRate));

    return 0.0;
}
} // namespace

void EnvelopeFollower::setTimes() noexcept
{
    attackCoeff = onePoleCoefficient (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (releaseMs, sampleRate);
    // For example, 100 ms at 48000 Hz gives 60 / 4800 = 0.0125 per sample.
    linearReleasePerSample = releaseMs > 0.0f ? 60.0 / ((double) releaseMs * 0.001 * sampleRate)
                                              : std::numeric_limits<double>::max();
}

} // namespace qn::dsp
