#pragma once

#include "modules/common/FastMath.h"
#include "modules/common/Simd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qn::dsp
{

/** The largest magnitude of a block; NaNs are passed over. */
[[nodiscard]] inline float blockPeak (const float* samples, int numSamples) noexcept
{
    // Magnitudes compare as their bit patterns do, so the maximum is taken on (signed, for SSE2)
    // integers, which vectorises. A NaN's pattern lies above infinity's: only a block holding one takes
    // the second pass, which counts it as 0, as a float compare would pass it over.
    constexpr int32_t infinityBits = 0x7f800000;
    constexpr int32_t magnitudeBits = 0x7fffffff;
    using Ints = simd::I32x4;

    // Four running maxima, so that each compare does not wait on the one before.
    Ints peaks[4] {};
    int i = 0;

    for (; i + 16 <= numSamples; i += 16)
    {
        for (int j = 0; j < 4; ++j)
        {
            Ints bits;
            std::memcpy (&bits, samples + i + 4 * j, sizeof (bits));
            bits &= magnitudeBits;
            peaks[j] = bits > peaks[j] ? bits : peaks[j];
        }
    }

    int32_t peak = 0;

    for (const auto& lanes : peaks)
        for (int j = 0; j < 4; ++j)
            peak = std::max (peak, lanes[j]);

    for (; i < numSamples; ++i)
        peak = std::max (peak, (int32_t) (std::bit_cast<uint32_t> (samples[i]) & (uint32_t) magnitudeBits));

    if (peak <= infinityBits)
        return std::bit_cast<float> (peak);

    peak = 0;

    for (i = 0; i < numSamples; ++i)
    {
        const auto bits = (int32_t) (std::bit_cast<uint32_t> (samples[i]) & (uint32_t) magnitudeBits);
        peak = std::max (peak, bits > infinityBits ? 0 : bits);
    }

    return std::bit_cast<float> (peak);
}

/** The largest magnitude over a block's channels in dB, floorDb for silence (NaNs passed over). */
[[nodiscard]] inline float blockPeakDb (const float* const* channels, int numChannels, int numSamples, float floorDb) noexcept
{
    float peak = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, blockPeak (channels[ch], numSamples));

    return (float) std::max ((double) floorDb, fastDecibels (peak, 20.0, floorDb));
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

/** The held peaks of up to two metered channels: the audio thread folds each block in, an editor's meters
    read them without locks.
*/
class HeldPeaks
{
public:
    /** Meters this many channels (0..2) from now on and clears every peak. */
    void prepare (int channels) noexcept
    {
        metered.store (std::clamp (channels, 0, 2), std::memory_order_relaxed);

        for (auto& peak : peaks)
            peak.store (0.0f, std::memory_order_relaxed);
    }

    [[nodiscard]] int channelCount() const noexcept { return metered.load (std::memory_order_relaxed); }

    /** Folds a block into the peaks of the metered channels among these. */
    void hold (const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
    {
        const auto count = std::min (channelCount(), numChannels);

        for (int ch = 0; ch < count; ++ch)
        {
            auto& peak = peaks[(size_t) ch];
            peak.store (decayedPeak (peak.load (std::memory_order_relaxed), blockPeak (channels[ch], numSamples), numSamples, sampleRate, fall),
                        std::memory_order_relaxed);
        }
    }

    /** A metered channel's held peak; 0 for another. */
    [[nodiscard]] float peak (int channel) const noexcept
    {
        return channel >= 0 && channel < channelCount() ? peaks[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
    }

private:
    std::array<std::atomic<float>, 2> peaks {};
    std::atomic<int> metered { 0 };
    PeakFall fall; // audio thread
};

} // namespace qn::dsp
