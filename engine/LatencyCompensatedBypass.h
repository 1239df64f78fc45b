#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qn::vorn
{

/** The dry/wet crossfader that hides every switch in the chain: each module instance has one, and so
    has the whole chain.

    It keeps a copy of the block's input (the dry signal), delays it by the processing's latency so
    that dry and processed stay aligned, and mixes the delayed dry signal with the processed signal
    by an equal-power law, output = dry × cos (mix × π/2) + processed × sin (mix × π/2), whose position
    ramps linearly over 10 ms. A change of the dry delay is itself crossfaded over 5 ms between the old
    and the new read position. Non-finite samples count as 0.

    Audio thread only after prepare(); prepare() and configure() must not overlap process().
*/
class LatencyCompensatedBypass final
{
public:
    LatencyCompensatedBypass() = default;

    //==============================================================================
    /** Sizes the dry delay line for maxMs at sampleRate (at least 2 samples), one line per channel
        (at least 1), clears it and sets the dry delay to 0. Allocates. */
    void configure (double sampleRate, float maxMs, int channels);

    /** Clears every delay line and cancels any delay-change fade; keeps the delay, mix and target. */
    void reset() noexcept;

    /** Stands all dry at once with delay 0: lines, delay-change fades and the dry capture cleared. */
    void resetToDry() noexcept;

    /** Makes the dry delay (samples, clamped to the line) take effect at once, without a fade. */
    void setDelayNow (int samples) noexcept;

    /** What prepare() sets up. */
    struct Settings
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        int channels = 0;
        float maxMs = 0.0f;
        /** Start all processed (true) or all dry. */
        bool active = false;
        int delaySamples = 0;
    };

    /** configure(), reset() and setDelayNow (delaySamples), sizes the dry capture for blocks of up to
        blockSize samples, and starts all processed (active) or all dry. Allocates. */
    void prepare (const Settings& settings);

    //==============================================================================
    /** Where the mix heads: 1 towards the processed signal, 0 towards the delayed dry signal. */
    void setTarget (float newTarget) noexcept { target = newTarget; }
    [[nodiscard]] float getTarget() const noexcept { return target; }

    /** The current mix position: 0 all dry, 1 all processed. */
    [[nodiscard]] float getMix() const noexcept { return mix; }

    /** True once the mix has arrived at all dry and stays there. */
    [[nodiscard]] bool isFullyDry() const noexcept { return mix <= 0.0f && target <= 0.0f; }

    /** The dry delay in effect, in samples. */
    [[nodiscard]] int getCurrentDelay() const noexcept { return currentDelay; }

    /** The delay line's length in samples; the longest delay is one less. */
    [[nodiscard]] int getLineLength() const noexcept { return lineLength; }

    //==============================================================================
    /** Keeps a copy of the block's input as the dry signal. A block longer than prepared is ignored. */
    void captureDry (const juce::AudioBuffer<float>& block) noexcept;

    /** Mixes in place: block holds the processed signal on entry and the output on return. The dry
        path is delayed by requestedDelay samples (clamped to the line); during a fade towards the
        processed signal the previous delay stays in effect until the fade completes. A block longer
        than the captured dry signal passes unchanged. */
    void process (juce::AudioBuffer<float>& block, int requestedDelay) noexcept;

private:
    struct Tap
    {
        int fromDelay = 0;
        int toDelay = 0;
        int fadePos = 0;
        bool fading = false;
    };

    float readThroughDelay (int channel, float input) noexcept;
    void writeThroughDelay (int channel, const float* input, int numSamples) noexcept;
    void readSpanThroughDelay (int channel, const float* input, float* output, int numSamples) noexcept;
    void delaySettled (int channel, const float* input, float* output, int numSamples) noexcept;
    [[nodiscard]] int clampDelay (int samples) const noexcept;

    std::vector<std::vector<float>> rings;
    std::vector<int> writePositions;
    std::vector<Tap> taps;
    int channels = 0;
    int lineLength = 2;
    int currentDelay = 0;
    int fadeLength = 1;
    juce::AudioBuffer<float> dry;
    float mix = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int dryLength = 0;
    int requestedDelay = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyCompensatedBypass)
};

} // namespace qn::vorn
