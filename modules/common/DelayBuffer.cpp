#include "modules/common/DelayBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::dsp
{
namespace
{
std::int32_t longestDelay (double sampleRate, float maxDelayMs) noexcept
{
    if (maxDelayMs <= 0.0f || sampleRate <= 0.0)
        return 0;

    const auto d = std::round ((double) maxDelayMs * sampleRate / 1000.0);

    // One slot more than the delay must still fit an int.
    if (! std::isfinite (d) || d > (double) std::numeric_limits<std::int32_t>::max() - 1.0)
        return 0;

    return (std::int32_t) d;
}
} // namespace

void DelayBuffer::prepare (double sampleRate, float maxDelayMs, int numChannelsToUse)
{
    channels = std::max (1, numChannelsToUse);
    capacitySamples = std::max (2, longestDelay (sampleRate, maxDelayMs) + 1);
    buffers.assign ((size_t) channels, std::vector<float> ((size_t) capacitySamples, 0.0f));
    writePositions.assign ((size_t) channels, 0);
    delaySamples = std::clamp (delaySamples, 0, capacitySamples - 1);
}

void DelayBuffer::clear() noexcept
{
    for (auto& ring : buffers)
        std::fill (ring.begin(), ring.end(), 0.0f);

    std::fill (writePositions.begin(), writePositions.end(), 0);
}

void DelayBuffer::setDelay (int samples) noexcept
{
    delaySamples = std::clamp (samples, 0, std::max (0, capacitySamples - 1));
}

} // namespace qn::dsp
