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
    if (ms > 0.0f && sampleRate > 0.0)
        return std::exp (-1.0 / ((double) ms * 0.001 * sampleRate));

    return 0.0;
}
} // namespace

void EnvelopeFollower::setTimes() noexcept
{
    attackCoeff = onePoleCoefficient (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (releaseMs, sampleRate);
    linearReleasePerSample = releaseMs > 0.0f ? 60.0 / ((double) releaseMs * 0.001 * sampleRate)
                                              : std::numeric_limits<double>::max();
}

void EnvelopeFollower::process (double x) noexcept
{
    if (! std::isfinite (x))
        return;

    if (x >= state)
    {
        state = (state - x) * attackCoeff + x;
        return;
    }

    const auto exponential = [&] { return (state - x) * releaseCoeff + x; };
    const auto linear = [&] { return std::max (state - linearReleasePerSample, x); };

    switch (releaseMode)
    {
        case 0: state = exponential(); break;
        case 1: state = (exponential() + linear()) * 0.5; break;
        case 2: state = linear(); break;
        default: break;
    }

    // Rounding must never carry a release below its target.
    if (x > state)
        state = x;
}

} // namespace qn::dsp
