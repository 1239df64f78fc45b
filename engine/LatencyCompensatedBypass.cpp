/*
 * Crossfades, per channel, between a delayed copy of each block's input and the processed signal
 * left in the block. captureDry() stores the input, and process() ramps the mix one sample at a
 * time while it feeds the dry samples through per-channel ring buffers. Each ring has a write
 * position and a Tap that records a delay-change fade. While a tap is fading, or lags
 * currentDelay, samples go through one at a time; once it has settled, whole spans are copied in
 * chunks. configure() or prepare() must run before process(), because they size the rings, taps
 * and dry buffer.
 */
#include "engine/LatencyCompensatedBypass.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qn::vorn
{

namespace
{
// Gains of sin and cos of a position times this quarter turn form an equal-power pair: their
// squares always sum to 1.
constexpr float halfPi = 1.5707964f;

// A compare rather than std::isfinite, so that span loops vectorise; NaN fails it as well.
inline float finiteOrZero (float x) noexcept
{
    // Infinity exceeds max and NaN makes the compare false, so both become 0.
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

void copyFinite (float* __restrict dest, const float* __restrict src, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] = finiteOrZero (src[i]);
}
} // namespace

void LatencyCompensatedBypass::configure (double sampleRate, float maxMs, int numChannels)
{
    channels = std::max (1, numChannels);

    // Example: 10 ms at 48000 Hz rounds to 480 samples, giving a line of 481, because the longest
    // readable delay is lineLength − 1. A non-positive rate or length leaves the minimum of 2.
    const auto maxDelay = (maxMs > 0.0f && sampleRate > 0.0)
                              ? (int) std::lround ((double) maxMs * sampleRate / 1000.0)
                              : 0;
    lineLength = std::max (2, maxDelay + 1);

    rings.assign ((size_t) channels, std::vector<float> ((size_t) lineLength, 0.0f));
    writePositions.assign ((size_t) channels, 0);
    taps.assign ((size_t) channels, Tap {});
    currentDelay = 0;
    // The delay-change fade lasts 5 ms, which is 240 samples at 48000 Hz. It is at least 1, so a
    // fade always ends and its division stays defined.
    fadeLength = sampleRate > 0.0 ? std::max (1, (int) std::lround (sampleRate * 5.0 / 1000.0)) : 1;
}

void LatencyCompensatedBypass::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    std::fill (writePositions.begin(), writePositions.end(), 0);
    // Taps restart settled on the current delay, so no fade resumes over the cleared lines.
    std::fill (taps.begin(), taps.end(), Tap { currentDelay, currentDelay, 0, false });
}

void LatencyCompensatedBypass::resetToDry() noexcept
{
    currentDelay = 0;
    requestedDelay = 0;
    reset();
    dry.clear();
    // With dryLength at 0, process() leaves blocks untouched until captureDry() runs again.
    dryLength = 0;
    mix = target = 0.0f;
}

void LatencyCompensatedBypass::setDelayNow (int samples) noexcept
{
    currentDelay = clampDelay (samples);
    // Every tap lands on the new delay directly, and readThroughDelay only starts a fade when
    // toDelay differs from currentDelay.
    std::fill (taps.begin(), taps.end(), Tap { currentDelay, currentDelay, 0, false });
}

void LatencyCompensatedBypass::prepare (const Settings& settings)
{
    configure (settings.sampleRate, settings.maxMs, settings.channels);
    reset();
    setDelayNow (settings.delaySamples);

    const auto dryChannels = std::max (0, settings.channels);
    const auto drySamples = std::max (0, settings.blockSize);

    if (dry.getNumChannels() != dryChannels || dry.getNumSamples() != drySamples)
        dry.setSize (dryChannels, drySamples);

    dryLength = 0;

    // Without a usable rate a fade would never end (or run backwards): switch at once instead.
    step = settings.sampleRate > 0.0 ? (float) (1.0 / (settings.sampleRate * 0.01)) : 1.0f;
    // At 48000 Hz the step is 1/480, so a full ramp spans 480 samples (10 ms). Mix and target
    // start equal, so process() begins with no ramp.
    mix = target = settings.active ? 1.0f : 0.0f;
}

void LatencyCompensatedBypass::captureDry (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();

    // dryLength keeps its last value here, and process() also rejects such a block because it is
    // longer than dry.
    if (numSamples > dry.getNumSamples())
        return;

    // Extra block channels are dropped, and extra dry channels keep their previous contents.
    const auto numChannels = std::min (dry.getNumChannels(), block.getNumChannels());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // A cleared block is stored as silence without reading its samples.
        if (block.hasBeenCleared())
            juce::FloatVectorOperations::clear (dry.getWritePointer (ch), numSamples);
        else
            juce::FloatVectorOperations::copy (dry.getWritePointer (ch), block.getReadPointer (ch), numSamples);
    }

    dryLength = numSamples;
}

int LatencyCompensatedBypass::clampDelay (int samples) const noexcept
{
    // The upper bound keeps every read offset inside the ring, and a delay of 0 reads the sample
    // just written.
    return std::clamp (samples, 0, lineLength - 1);
}

float LatencyCompensatedBypass::readThroughDelay (int channel, float input) noexcept
{
    auto& ring = rings[(size_t) channel];
    auto& w = writePositions[(size_t) channel];
    auto& tap = taps[(size_t) channel];

    // The sample is written before the read so that a delay of 0 returns this very sample.
    ring[(size_t) w] = finiteOrZero (input);

    // A fade starts only from a settled tap. A delay change during a fade waits, then fades from
    // the fade's end point.
    if (! tap.fading && tap.toDelay != currentDelay)
    {
        tap.fromDelay = tap.toDelay;
        tap.toDelay = currentDelay;
        tap.fadePos = 0;
        tap.fading = true;
    }

    // Offsets wrap by one lineLength, which is enough because every delay is at most lineLength −
    // 1.
    const auto at = [&] (int delay) { return ring[(size_t) (w >= delay ? w - delay : w - delay + lineLength)]; };

    float y;

    if (tap.fading)
    {
        // Example: with fadeLength 240 and fadePos 120, theta is π/4 and both read positions get
        // about 0.707.
        const auto theta = (float) tap.fadePos / (float) fadeLength * halfPi;
        y = std::sin (theta) * at (tap.toDelay) + std::cos (theta) * at (tap.fromDelay);

        if (++tap.fadePos >= fadeLength)
            tap.fading = false;
    }
    else
    {
        y = at (tap.toDelay);
    }

    if (++w == lineLength)
        w = 0;

    return y;
}

void LatencyCompensatedBypass::delaySettled (int channel, const float* input, float* output, int numSamples) noexcept
{
    auto* ring = rings[(size_t) channel].data();
    auto& w = writePositions[(size_t) channel];
    // The read uses toDelay, so callers reach this only once the tap has stopped fading and
    // matches currentDelay.
    const auto delay = taps[(size_t) channel].toDelay;

    // Writing a whole chunk before reading it matches sample-by-sample order as long as no write in
    // the chunk lands on a position that an earlier sample of the chunk still has to read.
    const auto chunkMax = output != nullptr ? lineLength - delay : lineLength;

    while (numSamples > 0)
    {
        // Example: lineLength 481 and delay 100 allow chunks of at most 381 samples; a longer one
        // would overwrite slot w+j−100 before sample j reads it. With no output nothing is read,
        // so a chunk may fill the whole line.
        const auto chunk = std::min (numSamples, chunkMax);
        // head is the part that fits before the ring's end; the rest wraps to index 0.
        const auto head = std::min (chunk, lineLength - w);
        copyFinite (ring + w, input, head);
        copyFinite (ring, input + head, chunk - head);

        if (output != nullptr)
        {
            // The chunk's read start is taken after its samples are written, so delay 0 copies
            // them straight back.
            const auto r = w >= delay ? w - delay : w - delay + lineLength;
            const auto readHead = std::min (chunk, lineLength - r);
            std::copy (ring + r, ring + r + readHead, output);
            std::copy (ring, ring + chunk - readHead, output + readHead);
            output += chunk;
        }

        // A chunk never exceeds lineLength, so one subtraction is enough to wrap.
        w = w + chunk >= lineLength ? w + chunk - lineLength : w + chunk;
        input += chunk;
        numSamples -= chunk;
    }
}

void LatencyCompensatedBypass::readSpanThroughDelay (int channel, const float* input, float* output, int numSamples) noexcept
{
    const auto& tap = taps[(size_t) channel];
    int i = 0;

    // Sample by sample only while the read position changes.
    for (; i < numSamples && (tap.fading || tap.toDelay != currentDelay); ++i)
        output[i] = readThroughDelay (channel, input[i]);

    // Whatever is left is settled; a count of 0 makes delaySettled do nothing.
    delaySettled (channel, input + i, output + i, numSamples - i);
}

void LatencyCompensatedBypass::writeThroughDelay (int channel, const float* input, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Nothing is read while all processed: a delay-change fade only has to advance. A fade that ends
    // towards an older delay than the current one starts the next at once.
    auto& tap = taps[(size_t) channel];

    for (auto left = numSamples; left > 0;)
    {
        // Starts the next fade just as readThroughDelay would, but without reading.
        if (! tap.fading && tap.toDelay != currentDelay)
            tap = Tap { tap.toDelay, currentDelay, 0, true };

        if (! tap.fading)
            break;

        // Example: with fadeLength 240, fadePos 200 and 512 samples, 40 finish the fade, a pending
        // change starts a new one that uses 240, and 232 remain settled.
        const auto advance = std::min (left, fadeLength - tap.fadePos);
        tap.fadePos += advance;
        tap.fading = tap.fadePos < fadeLength;
        left -= advance;
    }

    // Every sample still enters the ring, so a later switch to dry finds a filled line.
    delaySettled (channel, input, nullptr, numSamples);
}

void LatencyCompensatedBypass::process (juce::AudioBuffer<float>& block, int requested) noexcept
{
    const auto n = block.getNumSamples();

    // A block longer than the last capture also ends here, keeping the processed signal unchanged.
    if (dry.getNumSamples() < n || dryLength < n)
        return;

    const auto m = std::min (dry.getNumChannels(), block.getNumChannels());
    requestedDelay = requested;

    // While the mix rises towards processed, the delay in effect is held; it is taken from
    // requestedDelay once the ramp arrives.
    if (! (mix < target))
        currentDelay = clampDelay (requested);

    const auto dryAt = [this] (int ch, int i)
    {
        const auto x = dry.getSample (ch, i);
        // Channels without a delay line pass their dry sample undelayed.
        return ch < channels ? readThroughDelay (ch, x) : finiteOrZero (x);
    };

    int i = 0;

    // Moves one step per sample; a step of 1 (no usable rate) arrives on the first sample.
    while (mix != target && i < n)
    {
        mix = mix < target ? std::min (mix + step, target) : std::max (mix - step, target);

        // The sample where the mix arrives is not mixed here: i stays put, and the settled code
        // below handles it and the rest.
        if (mix == target)
        {
            if (target >= 1.0f)
                currentDelay = clampDelay (requestedDelay);

            break;
        }

        // Example: mix 0.5 gives g = π/4, so dry and processed each get about 0.707.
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

    // The ramp used up the whole block.
    if (i >= n)
        return;

    // All processed: the output keeps the processed signal, but dry still enters the delay lines
    // and their fades advance.
    if (target >= 1.0f)
    {
        for (int ch = 0; ch < std::min (m, channels); ++ch)
            writeThroughDelay (ch, dry.getReadPointer (ch, i), n - i);

        return;
    }

    // Settled at a target below 1: the processed samples are overwritten with the delayed dry
    // signal.
    for (int ch = 0; ch < m; ++ch)
    {
        auto* out = block.getWritePointer (ch, i);
        const auto* in = dry.getReadPointer (ch, i);

        if (ch < channels)
            readSpanThroughDelay (ch, in, out, n - i);
        else
            copyFinite (out, in, n - i);
    }
}

} // namespace qn::vorn
