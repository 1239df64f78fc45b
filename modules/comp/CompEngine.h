#pragma once

#include "modules/comp/CompDetector.h"
#include "modules/comp/Saturator.h"
#include "modules/common/BlockRamp.h"
#include "modules/common/DelayBuffer.h"
#include "modules/common/HalfBandFactors.h"
#include "modules/common/SidechainFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qn::comp
{

/** The compressor's signal path: a filtered internal or external detector signal, the detector's gain
    applied behind the lookahead with optionally oversampled saturation, makeup, and the output chosen
    from the mix with a latency-matched dry copy, the delta or the detector signal.

    prepare allocates; setParameters, process and reset run on the audio thread (no lock, no allocation).
*/
class CompEngine
{
public:
    /** One block's values, as the processor reads them from its parameters. */
    struct Settings
    {
        CompDetectorSettings detector;
        float amount = 0.0f, character = 0.0f, manualMakeupDb = 0.0f, lookaheadMs = 0.0f, mix = 100.0f;
        float scHpHz = 20.0f, scLpHz = 20000.0f;
        int hq = 0;
        bool external = false, listen = false, autoMakeup = false;
        bool delta = false; // the editor's delta listening, not a parameter
    };

    /** What one block measured, for the meters and the level history. */
    struct BlockLevels
    {
        float inputDb = -100.0f, outputDb = -100.0f, gainReductionDb = 0.0f, detectorDb = -100.0f;
        float makeupDb = 0.0f, saturationDb = -120.0f;
    };

    CompEngine();
    ~CompEngine();

    /** Sizes everything for numChannels (at least one) in blocks of up to maxBlockSize samples and
        clears every state. The next setParameters sets the delays afresh.
    */
    void prepare (double sampleRate, int numChannels, int maxBlockSize);

    /** Takes a block's settings: the filter corners, delays and makeup are worked out again only where
        a value changed.
    */
    void setParameters (const Settings& settings) noexcept;

    /** Processes main in place. numSamples of at most the prepared block size and numChannels of at
        most the prepared channels; anything else, or an engine never prepared, changes nothing.
        sidechain (sidechainChannels of them) is read only with the external key.
    */
    BlockLevels process (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels, int numSamples) noexcept;

    /** Clears every signal state, as a fresh prepare leaves it; settings and delays stay. */
    void reset() noexcept;

    /** The lookahead plus the oversampling of the last settings, in samples. */
    [[nodiscard]] int latencySamples() const noexcept { return latency; }

private:
    // The steps of a block, in order.
    static void silenceNonFinite (float* const* main, int numChannels, int n) noexcept;
    void filterDetectorSignal (float* const* main, int numChannels, const float* const* sidechain, int sidechainChannels, int n) noexcept;
    [[nodiscard]] float detectGains (int numChannels, int n) noexcept;
    void delayPaths (float* const* main, int numChannels, int n) noexcept;
    [[nodiscard]] float applyGains (float* const* main, int numChannels, int n) noexcept;
    void applyMakeup (float* const* main, int numChannels, int n) noexcept;
    void chooseOutput (float* const* main, int numChannels, int n) noexcept;

    // The settings' designs.
    [[nodiscard]] int lookaheadSamplesFor (float lookaheadMs) const noexcept;
    void setCorners (float hp, float lp) noexcept;
    void setDelays (int hq, float lookaheadMs) noexcept;
    void setMakeup (const Settings& s) noexcept;
    [[nodiscard]] float automaticMakeupDb (const CompDetectorSettings& settings) noexcept;

    Settings settings;
    bool settingsTaken = false;

    CompDetector detector;
    std::array<std::vector<Saturator>, 3> saturators; // base rate, 2x, 4x
    qn::dsp::HalfBandFactors halfBands; // 2x, 4x

    juce::AudioBuffer<float> gainScratch, sidechainScratch, dryScratch;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
    double sampleRate = 0.0;

    int latency = 0, lookaheadSamples = 0; // lookaheadSamples as asked, before the line's limit
    qn::dsp::DelayBuffer lookaheadLine, dryLine;
    std::vector<qn::dsp::SidechainFilter> sidechainFilters;

    struct MakeupCache
    {
        bool valid = false;
        float thresholdDb = 0.0f, ratio = 0.0f, kneeDb = 0.0f, rangeDb = 0.0f;
        float autoMakeupDb = 0.0f;
    } makeupCache;

    float makeupDb = 0.0f, makeupGain = 1.0f, wet = 1.0f;
    qn::dsp::BlockRamp<float> makeupRamp, wetRamp;

    // The saturation's sum of squared changes and samples over one block.
    double saturationSum = 0.0;
    std::int64_t saturationCount = 0;
};

} // namespace qn::comp
