#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qn::dsp
{

/** The largest magnitude of a block; NaNs are passed over. */
[[nodiscard]] inline float blockPeak (const float* samples, int numSamples) noexcept
{
    // Magnitudes compare as their bit patterns do, so the maximum is taken on (signed, for SSE2)
    // integers, which vectorises; a NaN's pattern, above infinity's, counts as 0, as a float compare
    // would pass it over.
    constexpr int32_t infinityBits = 0x7f800000;
    int32_t peak = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto bits = (int32_t) (std::bit_cast<uint32_t> (samples[i]) & 0x7fffffffu);
        peak = std::max (peak, bits > infinityBits ? 0 : bits);
    }

    return std::bit_cast<float> (peak);
}

/** What a held peak keeps of itself over one block, 10^(-numSamples / sampleRate) (20 dB per second),
    worked out again only when the block length or the rate changes.
*/
class PeakFall
{
public:
    [[nodiscard]] float factor (int numSamples, double sampleRate) noexcept
    {
        if (numSamples != samples || sampleRate != rate)
        {
            samples = numSamples;
            rate = sampleRate;
            value = (float) std::pow (10.0, -(double) numSamples / sampleRate);
        }

        return value;
    }

private:
    int samples = -1;
    double rate = 0.0;
    float value = 1.0f;
};

/** A held peak after one more block: a higher block peak replaces it, else it falls by 20 dB per second
    of audio but never below the block's peak. Without a rate it stays.
*/
[[nodiscard]] inline float decayedPeak (float stored, float blockPeakValue, int numSamples, double sampleRate, PeakFall& fall) noexcept
{
    if (blockPeakValue >= stored)
        return blockPeakValue;

    if (sampleRate <= 0.0)
        return stored;

    return std::max (blockPeakValue, stored * fall.factor (numSamples, sampleRate));
}

[[nodiscard]] inline float decayedPeak (float stored, float blockPeakValue, int numSamples, double sampleRate) noexcept
{
    PeakFall fall;
    return decayedPeak (stored, blockPeakValue, numSamples, sampleRate, fall);
}

} // namespace qn::dsp
