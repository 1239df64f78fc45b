#pragma once

#include "modules/color/BiquadStateAdvance.h"
#include "modules/color/ColorParameterSnapshot.h"
#include "modules/color/DriveCompensation.h"
#include "modules/common/HalfBandOversampler.h"
#include "modules/color/LinearRamp.h"
#include "modules/color/LoudnessMatcher.h"
#include "modules/color/StyleShapers.h"
#include "modules/color/ToneSection.h"
#include "modules/color/TransientShaper.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qn::color
{

struct ColorPrepareSpec
{
    double sampleRate = 48000.0;
    std::int32_t maxBlockSize = 512;
    std::int32_t numChannels = 2;
};

/** What the editor shows: held peaks, the input level, how much the saturation adds, the dynamics and
    auto-gain readings. A record may mix two consecutive blocks.
*/
struct ColorActivity
{
    std::uint64_t sequence = 0;
    std::array<float, 2> inputPeak {};
    std::array<float, 2> outputPeak {};
    float inputLevel = 0.0f;
    float saturation = 0.0f;
    float transient = 0.0f;
    float dynamicsGainDb = 0.0f;
    float autoGainDb = 0.0f;
};

/** The oversampling factor for a host rate: 8 up to 80 kHz, 4 up to 160 kHz, 2 up to 192 kHz; 0 (not
    supported) below 32 kHz, above 192 kHz or for a non-finite rate.
*/
[[nodiscard]] std::int32_t chooseOversamplingFactor (double sampleRate) noexcept;

/** The engine's half-band stages: the framework's maximum-quality ones, or (below 44.1 kHz, or beyond 16x)
    the hand-built ones whose first downsampling filter is far steeper.
*/
[[nodiscard]] std::vector<qn::dsp::HalfBandStageDesign> colorOversamplingStages (int numStages, bool handBuilt);

/** Clamps every value into its range; non-finite values take a neutral default. */
[[nodiscard]] ColorParameterSnapshot sanitizeParameters (ColorParameterSnapshot parameters) noexcept;

/** The Color signal engine: input gain, oversampled style chain (low cut, saturator, style gain,
    dynamics, tilt, high cut, mix), output gain, auto gain and a bypass crossfade to a dry copy delayed
    by the engine's own latency.

    prepare and reset run on a host thread, never while process runs; applyParameters and process on
    the audio thread (no lock, no allocation); readActivity from any thread.
*/
class ColorEngine final
{
public:
    [[nodiscard]] static std::unique_ptr<ColorEngine> create();

    ColorEngine();
    ~ColorEngine();

    /** False (unprepared, latency 0) for an unsupported rate, channel count (1 or 2) or block size
        (1 .. 1048576); every later block then passes untouched.
    */
    bool prepare (const ColorPrepareSpec& spec);

    /** Clears every signal state and snaps the ramps to their targets; nothing while unprepared. */
    void reset() noexcept;

    void applyParameters (ColorParameterSnapshot snapshot) noexcept;

    /** Processes the first numChannels channels in place, in sub-blocks of at most maxBlockSize. */
    void process (float* const* channels, std::int32_t numSamples) noexcept;

    /** Whether anyone hears the next blocks' output (the default). Unheard (the chain's switch off and its
        crossfade all dry), process keeps every state that later output depends on exactly as it would,
        so that the engine sounds as if it had run all along once heard again, and leaves the channels as
        they are.
    */
    void setOutputHeard (bool heard) noexcept { outputHeard = heard; }

    [[nodiscard]] std::int32_t latencySamples() const noexcept { return prepared ? latency : 0; }

    /** The activity display's values. The engine works them out only while they are read: a read asks
        for about the next second of audio, and a display that starts again starts from silence.
    */
    [[nodiscard]] ColorActivity readActivity() const noexcept;

    [[nodiscard]] std::int32_t oversamplingFactor() const noexcept { return factor; }

    // For tests: whether the oversampler was assembled stage by stage, how many sub-blocks the last
    // process call ran, how often a change asked the auto gain to adapt fast, a switch that runs
    // every sub-block through the ramping form, one that runs the ramping form sample by sample
    // (the reference its chunked form must match) and one that oversamples whole sub-blocks where the
    // oversampler would run them in pieces (which must give the same samples).
    [[nodiscard]] bool usesHandBuiltStages() const noexcept { return handBuiltStages; }
    [[nodiscard]] std::int32_t lastSubBlockCount() const noexcept { return subBlocks; }
    [[nodiscard]] std::int64_t autoGainBoostCount() const noexcept { return boosts; }
    void forceRampingForm (bool force) noexcept { rampingForced = force; }
    void rampSampleBySample (bool perSample) noexcept { rampingPerSample = perSample; }
    void oversampleWholeSubBlocks (bool whole) noexcept { wholeSubBlocks = whole; }

private:
    enum Ramp
    {
        driveRamp,
        characterRamp,
        toneRamp,
        mixRamp,
        inputDbRamp,
        outputDbRamp,
        bypassRamp,
        lowCutHzRamp,
        highCutHzRamp,
        lowCutOnRamp,
        highCutOnRamp,
        compensateRamp,
        numRamps
    };

    struct PeakHold
    {
        float peak = 0.0f;
        std::int32_t holdLeft = 0;

        void update (float v, std::int32_t holdLength) noexcept;
    };

    struct ActivityRecord
    {
        std::array<std::atomic<float>, 9> values {};
        std::atomic<std::uint64_t> sequence { 0 };
    };

    // How a sub-block's oversampled chain runs: settled values sample by sample (perSample, where the
    // settled form cannot take the sub-block) or stage by stage (settled); moving ones sample by sample
    // (rampingPerSample, the reference of the chunked form) or stage by stage (ramping).
    enum class ChainForm
    {
        perSample,
        settled,
        rampingPerSample,
        ramping
    };

    // The steps of process: a sub-block takes the host-rate gains, the input, the oversampled chain in
    // its form, the loudness match and gives the output.
    [[nodiscard]] bool canProcess (const float* const* channels, std::int32_t numSamples) const noexcept;
    [[nodiscard]] std::int32_t subBlockLength (std::int32_t samplesLeft) const noexcept;
    void processSubBlock (float* const* channels, std::int32_t offset, std::int32_t n) noexcept;
    [[nodiscard]] bool hostGainsStill() const noexcept;
    void rampHostGains (std::int32_t n) noexcept;

    // The sub-block's chain form; a settled one designs the settled stages first (once after the ramps
    // come to rest).
    [[nodiscard]] ChainForm takeChainForm (std::int32_t n) noexcept;
    void designSettledStages() noexcept;

    void runOversampled (ChainForm form, std::int32_t n) noexcept;
    void runOversampledInPieces (ChainForm form, std::int32_t n) noexcept;
    void runChain (ChainForm form, juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept;
    template <int Channels>
    void runChainOf (ChainForm form, juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept;
    void matchLoudness (std::int32_t n) noexcept;

    // The chains over a block of oversampled samples whose first host sample is base in the sub-block
    // (where nonFinite flags its inputs).
    template <int Channels, bool Ramping>
    void processChain (juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept;

    // The settled form of processChain, stage by stage over chunks; within -120 dB of its results.
    template <int Channels>
    void processSettledChain (juce::dsp::AudioBlock<float>& block) noexcept;

    template <int Channels>
    void processSettledChunk (std::array<float*, 2> io, std::int32_t length) noexcept;

    // The ramping form of processChain, stage by stage over chunks; within -120 dB of its results. Chunks
    // start where a non-finite input restarts the states and end where a style change ends.
    template <int Channels>
    void processRampingChain (juce::dsp::AudioBlock<float>& block, std::int32_t base) noexcept;

    template <int Channels>
    void processRampingChunk (std::array<float*, 2> io, std::int32_t length) noexcept;

    // processRampingChunk's steps: the low cut and the saturators into chunkWet and chunkDry (those of the
    // incoming style into chunkWetNext and chunkDryNext), their scaling and crossfade into chunkWet, and the
    // dynamics, tone section and mix into io.
    template <int Channels>
    void shapeRampingChunk (std::array<float*, 2> io, std::int32_t length, bool switching) noexcept;
    template <int Channels>
    void scaleRampingChunk (std::array<float*, 2> io, std::int32_t length, bool switching) noexcept;
    template <int Channels>
    void finishRampingChunk (std::array<float*, 2> io, std::int32_t length) noexcept;

    void advanceRamps (std::int32_t length) noexcept;
    [[nodiscard]] double rampAt (Ramp ramp, std::int32_t i) const noexcept
    {
        return rampMoving[(std::size_t) ramp] ? rampValues[(std::size_t) ramp][(std::size_t) i] : ramps[(std::size_t) ramp].current;
    }

    void prepareDriveRamp (int style, std::int32_t length, double* coefficients) noexcept;
    void shapeRamping (int style, std::size_t channel, std::int32_t length, const double* coefficients, float* wet, float* dry) noexcept;
    void styleGainsOver (int style, std::int32_t length, float* gains) noexcept;

    [[nodiscard]] bool canRunSettled (std::int32_t numSamples) const noexcept;

    // The dynamics stage's gains applied to the chunk's scaled wet samples (chunkWet), then with postStill
    // the tone section's tilt, high cut and DC blocker at their settled values; while the display is shown
    // the activity envelopes follow its levels (chunkLevel) and saturation (chunkDry[0]).
    template <int Channels>
    void applyDynamicsAndPost (std::int32_t length, bool postStill) noexcept;

    // A sub-block's input of one channel: the oversampler's input in scratch, non-finite samples flagged,
    // the dry and reference samples delayed; and its output from scratch, the dry samples and the gains.
    void takeInput (std::size_t channel, const float* in, std::int32_t n, bool gainsStatic) noexcept;
    void keepDryHistory (std::size_t channel, const float* in, std::int32_t n) noexcept;
    void giveOutput (std::size_t channel, float* out, std::int32_t n, bool gainsStatic) noexcept;

    // Takes up a read of the display, and lets the display lapse once nobody has read it for a while.
    void startDisplayBlock() noexcept;
    void endDisplayBlock (std::int32_t numSamples) noexcept;
    void clearDisplay() noexcept;

    [[nodiscard]] float styleGain (int style, float drive, float character, double compensate) noexcept;
    void setRampTargets() noexcept;
    void refreshGains() noexcept;
    [[nodiscard]] std::int32_t oversampledRampsLeft() const noexcept;
    void publish() noexcept;
    void buildOversampler();

    ColorPrepareSpec spec;
    ColorParameterSnapshot parameters;
    bool prepared = false;
    std::int32_t factor = 1;
    std::int32_t latency = 0;
    std::int32_t holdLength = 1;
    double osRate = 48000.0;
    std::int32_t osRampLength = 1, baseRampLength = 1;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    qn::dsp::HalfBandOversampler halfBand;
    bool handBuiltStages = false;
    juce::AudioBuffer<float> scratch;
    // The last latency samples of the input and of the oversampler's input, oldest first, and each block's
    // dry and reference samples delayed through them.
    std::array<std::vector<float>, 2> dryHistory, referenceHistory, dryBlock, referenceBlock;
    std::array<std::vector<std::uint8_t>, 2> nonFinite;
    std::vector<float> inputGainBlock, outputGainBlock, bypassBlock, matcherGains;

    std::array<PeakHold, 2> inputHolds {}, outputHolds {};
    StyleShapers shapers;
    TransientShaper transient;
    LoudnessMatcher matcher;
    std::array<ToneSection, 2> tones;
    DriveCompensation compensation;
    std::array<LinearRamp, numRamps> ramps {};
    std::array<float, 3> styleGains { 1.0f, 1.0f, 1.0f };
    bool settledDesigned = false; // the saturators and styleGains hold the ramps' resting values

    std::int32_t currentStyle = 0, nextStyle = 0, switchLeft = 0;
    std::int32_t warmUpLength = 0, fadeLength = 1;
    double levelEnvelope = 0.0, saturationEnvelope = 0.0;
    double envelopeAttack = 0.0, envelopeRelease = 0.0;
    double cachedInputDb = 999.0, cachedOutputDb = 999.0;
    float inputGain = 1.0f, outputGain = 1.0f;

    std::int32_t subBlocks = 0;
    std::int64_t boosts = 0;
    bool rampingForced = false;
    bool rampingPerSample = false;
    bool wholeSubBlocks = false;
    bool outputHeard = true;

    ActivityRecord activity;
    mutable std::atomic<bool> displayAsked { false };
    std::int32_t displayLeft = 0, displayLength = 1;
    bool displaying = false;

    static constexpr std::int32_t chunkLength = 512;
    // The tone section's post steps keep a chunk's tilt output in a buffer of that many samples.
    static_assert (chunkLength <= BiquadStateAdvance::maxLength);
    std::array<std::array<float, chunkLength>, 2> chunkCut {}, chunkWet {}, chunkDry {};
    std::array<float, chunkLength> chunkLevel {}, chunkGain {};
    // Scratch of the stages over a chunk, which run one after another: the saturators' block and drive ramp
    // forms and the dynamics stage.
    std::array<double, std::max ({ PreampShaper::workSize (chunkLength), TubeShaper::workSize (chunkLength),
                                   TapeShaper::workSize (chunkLength), TransientShaper::workSize (chunkLength),
                                   PreampShaper::driveRampWorkSize (chunkLength), TubeShaper::driveRampWorkSize (chunkLength),
                                   TapeShaper::driveRampWorkSize (chunkLength) })> chunkWork {};

    // The ramping form's chunk: each oversampled ramp's values where it moves, the saturators' drive
    // and character, the coefficients a moving drive gives the current and the incoming style, their wet
    // and dry samples, the style gains, the compensation's rises and the fade weights.
    std::array<std::array<double, chunkLength>, numRamps> rampValues {};
    std::array<bool, numRamps> rampMoving {};
    std::array<float, chunkLength> chunkDrive {}, chunkCharacter {}, chunkFade {}, chunkRises {};
    std::array<std::array<float, chunkLength>, 2> chunkWetNext {}, chunkDryNext {}, chunkStyleGains {};
    std::array<std::array<double, std::max ({ PreampShaper::driveRampCoefficientCount (chunkLength),
                                              TubeShaper::driveRampCoefficientCount (chunkLength),
                                              TapeShaper::driveRampCoefficientCount (chunkLength) })>, 2> rampCoefficients {};
};

} // namespace qn::color
