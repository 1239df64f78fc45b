#pragma once

#include "modules/common/BlockRamp.h"
#include "modules/common/DelayBuffer.h"
#include "modules/common/EnvelopeFollower.h"
#include "modules/common/SidechainFilter.h"
#include "modules/gate/GateRawParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace gate
{

using qn::dsp::lookaheadToSamples;

/** The gate's signal path: a mono key (main input or external sidechain), band-limited, followed for its
    peak level; an open/closed decision with threshold, hysteresis and hold; a downward-expansion target
    (ratio, knee, range floor) smoothed in dB; the audio delayed by the lookahead so that the gain arrives
    early; the output gain, which moves across the block that changes it. The owner hands the block's
    params over before every process().

    prepare() allocates; setParameters(), reset() and process() run on the audio thread and neither lock
    nor allocate.
*/
class GateEngine
{
public:
    GateEngine();

    /** For a new rate (48000 when not positive): designs the params handed over last for it and clears
        every state.
    */
    void prepare (double newSampleRate);

    /** Takes a block's params and designs what they set; params equal to the last ones change nothing.
        The lookahead is clamped to the line; one that leaves 0 starts from a silent line, so that audio
        written before it went to 0 is never replayed.
    */
    void setParameters (const GateParams& next) noexcept;

    /** Clears the signal state; coefficients, sizes and the lookahead stay. */
    void reset() noexcept;

    /** One block in place: the first two channels of main (a mono buffer keys on channel 0 alone); the
        sidechain pointers are both null or both hold main's sample count.
    */
    void process (juce::AudioBuffer<float>& main, const float* sidechainLeft, const float* sidechainRight) noexcept;

    [[nodiscard]] double sampleRate() const noexcept { return rate; }
    [[nodiscard]] int lookaheadSamples() const noexcept { return lookahead.delay(); }

    /** The largest gain reduction of the last block, positive dB. */
    [[nodiscard]] double blockReductionDb() const noexcept { return reductionDb; }

    /** The detector level after the last sample, dB; -200 for silence. */
    [[nodiscard]] double detectorLevelDb() const noexcept { return levelDb; }

private:
    /** Linear levels that settle a comparison with a dB level without its logarithm: at or above
        above, the level is above the dB value; at or below below, under it; between, it is computed.
    */
    struct LinearBound
    {
        double above = 0.0;
        double below = -1.0;

        [[nodiscard]] static LinearBound around (double db) noexcept;
    };

    [[nodiscard]] double targetGainDb (double level) noexcept;
    void design() noexcept;
    void designKeyFilter() noexcept;
    void designTimes() noexcept;
    void designBounds() noexcept;
    void setLookaheadMs (float ms) noexcept;

    GateParams params;
    bool designed = false;
    double rate = 48000.0;
    qn::dsp::SidechainFilter sidechainFilter;
    qn::dsp::EnvelopeFollower levelFollower;
    qn::dsp::EnvelopeFollower gainFollower;
    int holdSamples = 0;
    int holdRemaining = 0;
    bool open = false;
    qn::dsp::DelayBuffer lookahead;
    double reductionDb = 0.0;
    double levelDb = -200.0;
    LinearBound thresholdBound, hysteresisBound, floorBound;
    double lastGainDb = std::numeric_limits<double>::quiet_NaN();
    float lastGain = 1.0f;
    float scGain = 1.0f;
    float outGain = 1.0f;
    qn::dsp::BlockRamp<float> outRamp; // a changed output gain moves across the next block
};

} // namespace gate
