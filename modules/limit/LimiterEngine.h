#pragma once

#include "modules/common/BlockRamp.h"
#include "modules/common/DelayBuffer.h"
#include "modules/common/EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qn::limit
{

/** Lookahead peak limiter with a soft knee, linkable channels, crest-following release and a hard
    clamp at the ceiling. prepare() allocates; everything else runs on the audio thread.
*/
class LimiterEngine
{
public:
    struct Settings
    {
        float thresholdDb = 0.0f;
        float ceilingDb = -0.3f;
        float releaseMs = 100.0f;
        bool autoRelease = true;
        float stereoLinkPercent = 100.0f;
        std::int32_t style = 0; // 0 Transparent, 1 Punch, 2 Smooth

        bool operator== (const Settings&) const = default;
    };

    struct StyleProfile
    {
        float lookaheadMs;
        float kneeDb;
        float minReleaseMs;
        float rmsBlend;
    };

    /** The profile of a style; any value but 1 and 2 is Transparent. */
    [[nodiscard]] static const StyleProfile& styleProfile (std::int32_t style) noexcept;

    /** Running minimum over the last `length` values (van Herk, Gil-Werman): the values go in blocks of
        that length, and a window's minimum is the smaller of its block's minimum so far and the previous
        block's minimum from the same offset to its end. A few operations a value and no branch that
        depends on the values.
    */
    class SlidingMinimum
    {
    public:
        /** Sizes for windows of up to capacity values (allocates). */
        void resize (int capacity);

        /** Empties the window and sets its length (1 .. capacity). */
        void clear (int length) noexcept;

        /** Takes another window's contents; both were sized alike. */
        void copyFrom (const SlidingMinimum& other) noexcept;

        /** The window's state in locals for a run of values at consecutive positions, written back when
            the run ends, so that a loop of pushes waits on no memory.
        */
        class Run
        {
        public:
            /** The first value pushed takes `position`; positions skipped since the last run hold nothing. */
            Run (SlidingMinimum& window, std::int64_t position) noexcept;
            ~Run();

            /** Adds the next value and returns the minimum of the window that ends with it. */
            float push (float value) noexcept;

        private:
            SlidingMinimum& window;
            float* values;
            float* tails;
            float lowest;
            std::int32_t length, at;
            std::int64_t next;

            JUCE_DECLARE_NON_COPYABLE (Run)
        };

    private:
        void skip (std::int64_t count) noexcept;

        std::vector<float> block, suffix; // this block's values; the previous block's tail minima, then +inf
        float prefix = 0.0f;
        std::int32_t length = 1, offset = 0;
        std::int64_t next = -1; // the position the next value takes; -1 while empty
    };

    /** Samples worked on together: every stage runs over such a piece before the next, so that the
        level, gain and release arithmetic vectorises and the recursions run in short tight loops.
    */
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

        // One chunk: the channel's level (then its detector level), reduction target, reduction, gain
        // and delayed input.
        std::array<float, chunkSize> level {}, target {}, gain {}, delayed {};
        std::array<double, chunkSize> reduction {};
    };

    void prepare (double sampleRate, int numChannels, int maxBlockSize);

    /** Takes the settings and designs what they set; settings equal to the last ones change nothing. */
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
    void design (const Settings& s) noexcept;
    void designLevels (float thresholdDb, float ceilingDb) noexcept;
    void setLookahead (float lookaheadMs) noexcept;
    void clearWindow (ChannelState& state) noexcept;
    void setReleaseTimes (float releaseMs) noexcept;
    void separateChannels() noexcept;

    // The steps of a block, in order: how far the channels are linked, whether the first channel's state
    // serves them all, the block's makeup and ceiling ramps and detector peaks, the chunks, and the readings.
    [[nodiscard]] float linkAmount() const noexcept;
    [[nodiscard]] bool shareChannels (float link, int numChannels) noexcept;
    void startBlock (int numChannels, int numSamples) noexcept;
    void runChunks (float* const* data, int numChannels, int numSamples, float link, bool shared) noexcept;
    void copyFirstChannelReadings() noexcept;
    void keepLastRelease (int numSamples) noexcept;

    // The stages of a chunk, in order.
    void takeInputs (float* const* data, int numChannels, int start, int numSamples) noexcept;
    void levelsAndReleases (const float* const* data, int numChannels, int start, int numSamples, bool fullLink) noexcept;
    void reductionTargets (int workedChannels, int numSamples, float link) noexcept;
    void runRecursions (int workedChannels, int numSamples, int nextSamples) noexcept;
    void applyGains (float* const* data, int numChannels, int start, int numSamples, bool shared) noexcept;

    double sampleRate = 48000.0;
    std::int32_t numChannels = 2;
    std::int32_t maxBlockSize = 512;
    std::int32_t lookaheadSamples = 0;
    std::int32_t windowLength = 1;
    std::int32_t capacity = 1;
    Settings handedSettings; // as the last hand-over gave them
    Settings settings;       // as designed, the release made finite
    bool designed = false;
    float thresholdDb = 0.0f;
    float ceilingGain = 1.0f;
    float makeupGain = 1.0f;
    qn::dsp::BlockRamp<float> makeupRamp;  // a changed makeup moves across the next call
    qn::dsp::BlockRamp<float> ceilingRamp; // and a changed ceiling with it, so that the clamp never cuts into the glide
    float kneeDb = 0.5f;
    float minReleaseMs = 0.0f;
    float rmsBlend = 0.0f;
    std::vector<ChannelState> channels;
    qn::dsp::DelayBuffer lookaheadDelay;
    qn::dsp::EnvelopeFollower peakFollower;
    qn::dsp::EnvelopeFollower meanSquareFollower;
    std::int64_t sampleCounter = 0;

    // Fully linked channels that have had the same input since a reset hold the same state: only the
    // first channel's runs, the others' is stale until a call treats them apart.
    bool channelsInStep = true;

    // One chunk of the mix and the programme: loudest magnitude, mean, follower states, loudest level,
    // mean-square level, crest factor and release coefficient per sample.
    std::array<float, chunkSize> loudest {}, maxLevel {}, rmsDb {};
    std::array<double, chunkSize> mean {}, peakStates {}, meanSquareStates {}, crestDb {}, releaseCoeffs {};
    float chunkReleaseMs = 0.0f;
};

} // namespace qn::limit
