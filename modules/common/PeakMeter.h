#pragma once

#include <algorithm>
#include <cmath>

namespace qn::dsp
{

/** The largest magnitude of a block. */
[[nodiscard]] inline float blockPeak (const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return peak;
}

/** A held peak after one more block: a higher block peak replaces it, else it falls by 20 dB per second
    of audio but never below the block's peak. Without a rate it stays.
*/
[[nodiscard]] inline float decayedPeak (float stored, float blockPeakValue, int numSamples, double sampleRate) noexcept
{
    if (blockPeakValue >= stored)
        return blockPeakValue;

    if (sampleRate <= 0.0)
        return stored;

    return std::max (blockPeakValue, stored * (float) std::pow (10.0, -(double) numSamples / sampleRate));
}

} // namespace qn::dsp
