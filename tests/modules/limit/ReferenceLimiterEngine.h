#pragma once

#include "modules/common/DelayBuffer.h"
#include "modules/common/EnvelopeFollower.h"
#include "modules/limit/LimiterEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qn::limit::test
{

/** LimiterEngine as it was before its chunked passes, kept as the reference form they are bounded by:
    sample by sample, with the library's crest factor and exponential and single-precision level and
    gain series.
*/
class ReferenceLimiterEngine
{
public:
    using Settings = LimiterEngine::Settings;
    using StyleProfile = LimiterEngine::StyleProfile;

    /** The profile of a style; any value but 1 and 2 is Transparent. */
    [[nodiscard]] static const StyleProfile& styleProfile (std::int32_t style) noexcept;

    /** Running minimum over the last samples, amortised constant time per sample. */
    struct SlidingMinimum
    {
        struct Entry
        {
            std::int64_t position = 0;
            float value = 0.0f;
        };

        std::vector<Entry> entries;
        std::int32_t size = 2;
        std::int32_t head = 0;
        std::int32_t tail = 0;
        std::int32_t count = 0;

        void resize (int n);
        void clear() noexcept;

        /** Adds value at position, drops entries older than oldest and returns the minimum. */
        float push (std::int64_t position, float value, std::int64_t oldest) noexcept;
    };

    /** Samples worked on together: the level, gain and release arithmetic runs over such a piece. */
    static constexpr int chunkSize = 64;

    struct ChannelState
    {
        SlidingMinimum window;
        std::vector<float> averageRing;
        std::int32_t averageIndex = 0;
        double averageSum = 0.0;
        qn::dsp::EnvelopeFollower releaseFollower; // state: current reduction in dB
        float reductionDb = 0.0f;
        float detectorPeakDb = -200.0f;
        std::array<float, chunkSize> levelScratch {};
        std::array<float, chunkSize> gainScratch {};
    };

    void prepare (double sampleRate, int numChannels, int maxBlockSize);
    void setParameters (const Settings& s) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void reset() noexcept;

    [[nodiscard]] float gainReductionDb (int channel) const noexcept;
    [[nodiscard]] float detectorLevelDb (int channel) const noexcept;

    [[nodiscard]] int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    [[nodiscard]] int getWindowLength() const noexcept { return windowLength; }
    [[nodiscard]] int getCapacity() const noexcept { return capacity; }
    [[nodiscard]] float getMakeupGain() const noexcept { return makeupGain; }

private:
    void clearWindow (ChannelState& state) noexcept;
    void setReleaseTimes (float releaseMs) noexcept;

    double sampleRate = 48000.0;
    std::int32_t numChannels = 2;
    std::int32_t maxBlockSize = 512;
    std::int32_t lookaheadSamples = 0;
    std::int32_t windowLength = 1;
    std::int32_t capacity = 1;
    Settings settings;
    float thresholdDb = 0.0f;
    float ceilingGain = 1.0f;
    float makeupGain = 1.0f;
    float kneeDb = 0.5f;
    float minReleaseMs = 0.0f;
    float rmsBlend = 0.0f;
    std::vector<ChannelState> channels;
    qn::dsp::DelayBuffer lookaheadDelay;
    qn::dsp::EnvelopeFollower peakFollower;
    qn::dsp::EnvelopeFollower meanSquareFollower;
    std::int64_t sampleCounter = 0;
    float lastMakeupGain = 1.0f, lastCeilingGain = 1.0f;
    bool makeupKnown = false; // false after a reset: the next call starts on its own makeup and ceiling
};

} // namespace qn::limit::test
