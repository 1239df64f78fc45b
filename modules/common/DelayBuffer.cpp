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

void DelayBuffer::process (int channel, const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (delaySamples == 0 || channel < 0 || channel >= channels)
    {
        std::copy_n (input, numSamples, output);
        return;
    }

    auto* ring = buffers[(size_t) channel].data();
    auto& w = writePositions[(size_t) channel];
    const auto finite = [] (float x) { return std::isfinite (x) ? x : 0.0f; };

    // The first samples out are older than the block and come from the ring (read before anything of
    // this block is written); the rest are the block's own input, delayed.
    const auto fromRing = std::min (numSamples, delaySamples);
    auto r = w - delaySamples;
    if (r < 0)
        r += capacitySamples;

    for (int i = 0; i < fromRing;)
    {
        const auto run = std::min (fromRing - i, capacitySamples - r);
        std::copy_n (ring + r, run, output + i);
        i += run;
        r = 0;
    }

    for (int i = fromRing; i < numSamples; ++i)
        output[i] = finite (input[i - delaySamples]);

    // Only the last capacity samples of the block stay in the ring.
    const auto kept = std::min (numSamples, capacitySamples);
    auto position = (std::int32_t) (((std::int64_t) w + numSamples - kept) % capacitySamples);

    for (int i = numSamples - kept; i < numSamples;)
    {
        const auto run = std::min (numSamples - i, capacitySamples - position);

        for (int k = 0; k < run; ++k)
            ring[position + k] = finite (input[i + k]);

        i += run;
        position = 0;
    }

    w = (std::int32_t) (((std::int64_t) w + numSamples) % capacitySamples);
}

void DelayBuffer::setDelay (int samples) noexcept
{
    delaySamples = std::clamp (samples, 0, std::max (0, capacitySamples - 1));
}

} // namespace qn::dsp
