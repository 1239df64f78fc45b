#include "engine/LatencyCompensatedBypass.h"

#include <algorithm>
#include <cmath>

namespace qn::vorn
{

namespace
{
constexpr float halfPi = 1.5707964f;

inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

void LatencyCompensatedBypass::configure (double sampleRate, float maxMs, int numChannels)
{
    channels = std::max (1, numChannels);

    const auto maxDelay = (maxMs > 0.0f && sampleRate > 0.0)
                              ? (int) std::lround ((double) maxMs * sampleRate / 1000.0)
                              : 0;
    lineLength = std::max (2, maxDelay + 1);

    rings.assign ((size_t) channels, std::vector<float> ((size_t) lineLength, 0.0f));
    writePositions.assign ((size_t) channels, 0);
    taps.assign ((size_t) channels, Tap {});
    currentDelay = 0;
    fadeLength = sampleRate > 0.0 ? std::max (1, (int) std::lround (sampleRate * 5.0 / 1000.0)) : 1;
}

void LatencyCompensatedBypass::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    std::fill (writePositions.begin(), writePositions.end(), 0);
    std::fill (taps.begin(), taps.end(), Tap { currentDelay, currentDelay, 0, false });
}

void LatencyCompensatedBypass::setDelayNow (int samples) noexcept
{
    currentDelay = clampDelay (samples);
    std::fill (taps.begin(), taps.end(), Tap { currentDelay, currentDelay, 0, false });
}

void LatencyCompensatedBypass::prepare (double sampleRate, int blockSize, int numChannels, float maxMs, bool active, int delaySamples)
{
    configure (sampleRate, maxMs, numChannels);
    reset();
    setDelayNow (delaySamples);

    const auto dryChannels = std::max (0, numChannels);
    const auto drySamples = std::max (0, blockSize);

    if (dry.getNumChannels() != dryChannels || dry.getNumSamples() != drySamples)
        dry.setSize (dryChannels, drySamples);

    dryLength = 0;

    // Without a usable rate a fade would never end (or run backwards): switch at once instead.
    step = sampleRate > 0.0 ? (float) (1.0 / (sampleRate * 0.01)) : 1.0f;
    mix = target = active ? 1.0f : 0.0f;
}

void LatencyCompensatedBypass::captureDry (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();

    if (numSamples > dry.getNumSamples())
        return;

    const auto numChannels = std::min (dry.getNumChannels(), block.getNumChannels());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (block.hasBeenCleared())
            juce::FloatVectorOperations::clear (dry.getWritePointer (ch), numSamples);
        else
            juce::FloatVectorOperations::copy (dry.getWritePointer (ch), block.getReadPointer (ch), numSamples);
    }

    dryLength = numSamples;
}

int LatencyCompensatedBypass::clampDelay (int samples) const noexcept
{
    return std::clamp (samples, 0, lineLength - 1);
}

float LatencyCompensatedBypass::readThroughDelay (int channel, float input) noexcept
{
    auto& ring = rings[(size_t) channel];
    auto& w = writePositions[(size_t) channel];
    auto& tap = taps[(size_t) channel];

    ring[(size_t) w] = finiteOrZero (input);

    if (! tap.fading && tap.toDelay != currentDelay)
    {
        tap.fromDelay = tap.toDelay;
        tap.toDelay = currentDelay;
        tap.fadePos = 0;
        tap.fading = true;
    }

    const auto at = [&] (int delay) { return ring[(size_t) ((w - delay + lineLength) % lineLength)]; };

    float y;

    if (tap.fading)
    {
        const auto theta = (float) tap.fadePos / (float) fadeLength * halfPi;
        y = std::sin (theta) * at (tap.toDelay) + std::cos (theta) * at (tap.fromDelay);

        if (++tap.fadePos >= fadeLength)
            tap.fading = false;
    }
    else
    {
        y = at (tap.toDelay);
    }

    w = (w + 1) % lineLength;
    return y;
}

void LatencyCompensatedBypass::writeThroughDelay (int channel, const float* input, int numSamples) noexcept
{
    const auto& tap = taps[(size_t) channel];

    if (tap.fading || tap.toDelay != currentDelay)
    {
        for (int i = 0; i < numSamples; ++i)
            readThroughDelay (channel, input[i]);

        return;
    }

    // Nothing is read while all processed, so only the writes matter.
    auto& ring = rings[(size_t) channel];
    auto& w = writePositions[(size_t) channel];

    for (int i = 0; i < numSamples; ++i)
    {
        ring[(size_t) w] = finiteOrZero (input[i]);

        if (++w == lineLength)
            w = 0;
    }
}

void LatencyCompensatedBypass::process (juce::AudioBuffer<float>& block, int requested) noexcept
{
    const auto n = block.getNumSamples();

    if (dry.getNumSamples() < n || dryLength < n)
        return;

    const auto m = std::min (dry.getNumChannels(), block.getNumChannels());
    requestedDelay = requested;

    if (! (mix < target))
        currentDelay = clampDelay (requested);

    const auto dryAt = [this] (int ch, int i)
    {
        const auto x = dry.getSample (ch, i);
        return ch < channels ? readThroughDelay (ch, x) : finiteOrZero (x);
    };

    int i = 0;

    while (mix != target && i < n)
    {
        mix = mix < target ? std::min (mix + step, target) : std::max (mix - step, target);

        if (mix == target)
        {
            if (target >= 1.0f)
                currentDelay = clampDelay (requestedDelay);

            break;
        }

        const auto g = mix * halfPi;
        const auto s = std::sin (g);
        const auto c = std::cos (g);

        for (int ch = 0; ch < m; ++ch)
        {
            const auto d = dryAt (ch, i);
            auto* out = block.getWritePointer (ch);
            out[i] = d * c + finiteOrZero (out[i]) * s;
        }

        ++i;
    }

    if (i >= n)
        return;

    if (target >= 1.0f)
    {
        for (int ch = 0; ch < std::min (m, channels); ++ch)
            writeThroughDelay (ch, dry.getReadPointer (ch, i), n - i);

        return;
    }

    for (int ch = 0; ch < m; ++ch)
    {
        auto* out = block.getWritePointer (ch);

        for (int k = i; k < n; ++k)
            out[k] = dryAt (ch, k);
    }
}

} // namespace qn::vorn
