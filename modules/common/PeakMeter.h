#pragma once

#include <algorithm>
#include <cmath>

namespace qn::dsp
{

/** The largest magnitude of a block of samples. */
[[nodiscard]] inline float blockPeak (const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return peak;
}

/** A held peak after a block of numSamples whose own peak is blockPeak: a higher peak takes over at once,
    else the held one falls by 20 dB per second of audio (and stays without a rate).
*/
[[nodiscard]] inline float decayedPeak (float stored, float blockPeak, int numSamples, double sampleRate) noexcept
{
    if (blockPeak >= stored)
        return blockPeak;

    if (sampleRate <= 0.0)
        return stored;

    return std::max (blockPeak, stored * (float) std::pow (10.0, -(double) numSamples / sampleRate));
}

} // namespace qn::dsp
