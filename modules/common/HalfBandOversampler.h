#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qn::dsp
{

/** One 2x stage's half-band filters: normalised transition widths and stopband levels (dB), up and down. */
struct HalfBandStageDesign
{
    float widthUp, stopbandUpDb, widthDown, stopbandDownDb;

    friend bool operator== (const HalfBandStageDesign&, const HalfBandStageDesign&) = default;
};

/** Stage `index` of the framework's maximum-quality half-band polyphase IIR oversampling. */
[[nodiscard]] HalfBandStageDesign maximumQualityStage (int index) noexcept;

/** The framework's maximum-quality stages for a factor of 2^numStages. */
[[nodiscard]] std::vector<HalfBandStageDesign> maximumQualityStages (int numStages);

/** Whether the oversampler rounds its latency up to whole host samples with the framework's fractional
    delay (its useIntegerLatency), or leaves it fractional.
*/
enum class HalfBandLatency
{
    integer,
    fractional
};

/** Runs the framework's half-band polyphase IIR oversampling (juce::dsp::Oversampling with
    filterHalfBandPolyphaseIIR stages) bit for bit, faster: the same designed allpass coefficients and the
    same float operations in the same order per channel, but both channels and both polyphase paths as
    four SIMD lanes, and every stage of a sample fused with its states in registers (at 8x each stage one
    host sample behind the one before it, so that their recursions overlap). Designs with no fused form
    run stage by stage through a plain loop; same results.
    Like the framework, the allpass states are snapped to zero once per call, and with integer latency the
    first stage's output goes through the same fractional Thiran delay.
*/
class HalfBandOversampler final
{
public:
    static constexpr int maxChannels = 2;

    /** Designs the stages as the framework does and sizes every buffer for maxBlock host samples. Stages
        and channels as the last prepare's keep their filters, and their buffers where maxBlock fits them:
        only the states are cleared then.
        `design` is the framework's oversampler built from the same stages; with integer latency its
        uncompensated latency sets the fractional delay, as the framework's does. False (and nothing runs) for 0 or more than 5 stages,
        channels outside 1..2, maxBlock < 1, or a design whose factor does not match the stages.
    */
    bool prepare (juce::dsp::Oversampling<float>& design, std::span<const HalfBandStageDesign> stages, int numChannels,
                  int maxBlock, HalfBandLatency latency);

    /** Clears every filter state and the fractional delay. */
    void reset() noexcept;

    /** Upsamples numSamples (<= maxBlock) per channel; the returned block is ours until the next call. */
    [[nodiscard]] juce::dsp::AudioBlock<float> processUp (const float* const* input, int numSamples) noexcept;

    /** Downsamples numSamples * factor samples of the up block (as the caller left them) into output. */
    void processDown (float* const* output, int numSamples) noexcept;

    [[nodiscard]] int factor() const noexcept { return oversamplingFactor; }

    /** Whether a block may also run in pieces: at 8x with the fused loops built for 32 registers, where one
        piece's down and the next piece's up run as one loop whose two directions overlap.
    */
    [[nodiscard]] bool runsInPieces() const noexcept { return pairLoop != nullptr; }

    /** The up block processUp would return for numSamples host samples, for the pieces to fill. */
    [[nodiscard]] juce::dsp::AudioBlock<float> upBlock (int numSamples) noexcept;

    /** A block in pieces, the same bit for bit as processUp and processDown over the whole block: the
        first piece's up; then for every piece in order its down (from the up block as the caller left
        it) with the next piece's up, or the last piece's down alone; then finishPieces. Offsets count
        host samples from the block's start; input and output are the whole block's, as for processUp
        and processDown, and may be the same memory. Nothing runs unless runsInPieces().
    */
    void upPiece (const float* const* input, int offset, int count) noexcept;
    void downThenUpPiece (float* const* output, int downOffset, int downCount, const float* const* input, int upOffset, int upCount) noexcept;
    void downPiece (float* const* output, int offset, int count) noexcept;
    void finishPieces() noexcept;

    // For tests: whether a fused loop runs this design up and down, and a switch (taking effect at the
    // next prepare) that keeps the fused loops to their plain build where the processor offers a wider one.
    void allowWideRegisters (bool allow) noexcept { wideRegisters = allow; }
    [[nodiscard]] bool fusedUp() const noexcept { return upLoop != nullptr; }
    [[nodiscard]] bool fusedDown() const noexcept { return downLoop != nullptr; }

    /** One stage's allpass coefficients and states, four lanes per section pair: direct path section k on
        channels 0 and 1, then delayed path section k on channels 0 and 1. A lane with no section has a
        zero coefficient and is never read.
    */
    struct Filter
    {
        std::int32_t direct = 0, delayed = 0;
        std::vector<float> alphas;        // direct then delayed, as the framework lists them
        std::vector<float> laneAlphas;    // 4 per pair
        std::vector<float> laneStates;    // 4 per pair
    };

    struct Stage
    {
        Filter up, down;
        std::array<float, maxChannels> downDelay {};
    };

    using Loop = void (*) (HalfBandOversampler&, const float* const*, float* const*, int) noexcept;
    using PairLoop = void (*) (HalfBandOversampler&, const float* const*, float* const*, const float* const*, float* const*, int) noexcept;

private:
    void upStageByStage (const float* const* input, int numSamples) noexcept;
    void downStageByStage (float* const* output, int numSamples) noexcept;
    void applyFractionalDelay (float* const* output, int numSamples) noexcept;
    void snapStates (bool up) noexcept;

    using Pointers = std::array<float*, maxChannels>;
    [[nodiscard]] bool pieceFits (const void* pointers, int offset, int count) const noexcept;
    [[nodiscard]] Pointers upAt (int offset) const noexcept;
    [[nodiscard]] Pointers hostAt (const float* const* samples, int offset) const noexcept;

    std::vector<Stage> stages;
    std::int32_t channels = 0, maxSamples = 0, oversamplingFactor = 1;
    bool prepared = false;
    bool wideRegisters = true;

    // What the filters, loops and buffers were built for.
    std::vector<HalfBandStageDesign> builtDesigns;
    bool builtWide = true;
    std::int32_t capacity = 0;

    // Per stage output buffers at 2x, 4x, ... (planar, per channel); the last one is the up block. The
    // fused loops need only the last one.
    std::vector<std::array<std::vector<float>, maxChannels>> buffers;
    std::array<float*, maxChannels> upPointers {};

    Loop upLoop = nullptr, downLoop = nullptr;
    PairLoop pairLoop = nullptr;

    // The framework's Thiran fractional delay (ring of 10, as its delay line of 8 samples keeps); the
    // fused down loop runs it itself when it reads only the current and the previous sample.
    static constexpr int delayRing = 10;
    bool fractionalDelayOn = false, thiranPassThrough = false, fractionalDelayInline = false;
    std::int32_t delayInt = 0, delayPos = 0;
    float thiranAlpha = 0.0f;
    std::array<std::array<float, delayRing>, maxChannels> delayHistory {};
    std::array<float, maxChannels> thiranState {}, thiranPrevious {};

    template <int, int, int, int, int, int, int, int>
    friend struct FusedLoops;

    template <int, typename, typename>
    friend struct FusedPair;
};

} // namespace qn::dsp
