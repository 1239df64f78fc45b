#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qn::dsp
{

/** A lookahead in samples: round (ms x rate / 1000), halves away from zero; 0 when either is not
    positive. A module's reported latency and its delay's read position both come from here.
*/
[[nodiscard]] inline int lookaheadToSamples (double ms, double sampleRate) noexcept
{
    if (! (ms > 0.0) || ! (sampleRate > 0.0))
        return 0;

    return (int) std::round (ms * sampleRate / 1000.0);
}

/** A per-channel ring-buffer delay. prepare() allocates; everything else runs on the audio thread. */
class DelayBuffer
{
public:
    /** Sizes every channel for maxDelayMs (at least 2 samples, at least one channel), clears it and
        clamps the current delay to the new capacity.
    */
    void prepare (double sampleRate, float maxDelayMs, int numChannels);

    /** Zeroes every ring and write position; capacity, channels and delay stay. */
    void clear() noexcept;

    /** The delay in samples, clamped to 0 .. capacity - 1. */
    void setDelay (int samples) noexcept;

    /** One sample through the channel's ring. A delay of 0, or a channel that was not prepared, returns
        the input untouched; otherwise a non-finite input is stored as 0.
    */
    [[nodiscard]] float processSample (int channel, float x) noexcept;

    /** numSamples calls of processSample in one: output[i] is what the i-th call would return. output
        must not overlap input.
    */
    void process (int channel, const float* input, float* output, int numSamples) noexcept;

    [[nodiscard]] int capacity() const noexcept { return capacitySamples; }
    [[nodiscard]] int numChannels() const noexcept { return channels; }
    [[nodiscard]] int delay() const noexcept { return delaySamples; }

private:
    std::vector<std::vector<float>> buffers;
    std::vector<std::int32_t> writePositions;
    std::int32_t capacitySamples = 0;
    std::int32_t channels = 0;
    std::int32_t delaySamples = 0;
};

// Inline: delay lines run every sample of every channel.
inline float DelayBuffer::processSample (int channel, float x) noexcept
{
    if (delaySamples == 0 || channel < 0 || channel >= channels)
        return x;

    auto& ring = buffers[(size_t) channel];
    auto& w = writePositions[(size_t) channel];
    ring[(size_t) w] = std::isfinite (x) ? x : 0.0f;

    auto r = w - delaySamples;
    if (r < 0)
        r += capacitySamples;

    const auto out = ring[(size_t) r];

    if (++w == capacitySamples)
        w = 0;

    return out;
}

} // namespace qn::dsp
