#pragma once

#include "modules/eq/dsp/EqBandSlot.h"
#include "modules/eq/dsp/EqParameterFrame.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace qn::plugin
{

/** The 24 EQ bands in series, in double precision, on a 32-sample grid of the continuous stream.

    Frames arrive through a triple buffer and are adopted at the next chunk start: a changed type,
    placement or slope crossfades between the band's two sets, switching a band on or off fades it over
    25 ms, and the other values glide (15 ms per-chunk smoothing, 5 ms for the dynamic offsets) while the
    steady bands are redesigned at each chunk start. A band whose filter state turns non-finite is cleared
    after the chunk, so a bad input sample spoils at most that chunk.

    Everything here runs on the audio thread; prepare and reset run while no block is processed.
    The object is large (two sets of 32 sections per band): keep it on the heap.
*/
class EqBandChain final
{
public:
    static constexpr int chunkSamples = 32;

    EqBandChain() noexcept;

    /** Stores the sample rate (Hz), derives the smoothing coefficients and fade length, then resets. */
    void prepare (double sampleRate) noexcept;

    /** Clears every filter state, returns every slot to steady on set 0, smoothed values to the defaults,
        holds the default frame without counting it as adopted, and rewinds the chunk grid.
        Frames waiting in the triple buffer stay there.
    */
    void reset() noexcept;

    /** Producer side of the triple buffer: the frame is adopted at the chain's next chunk start. */
    void publishFrame (const EqParameterFrame& frame) noexcept;

    /** Filters a block in place. right is null for a mono bus.
        @param dynamicOffsetsDb  the detector's 24 gain offsets in dB, or null for none
    */
    void process (float* left, float* right, int numSamples, const double* dynamicOffsetsDb) noexcept;

    /** Band k is left out of this chain while bit k is set. */
    void setSkipMask (std::uint32_t mask) noexcept { skipMask = mask; }
    [[nodiscard]] std::uint32_t getSkipMask() const noexcept { return skipMask; }

    /** Redesigns every steady band at every chunk start, moved or not. Only tests turn it on, to prove that
        skipping the bands whose design inputs did not move changes no output sample.
    */
    void setRedesignEveryChunk (bool shouldRedesign) noexcept { redesignEveryChunk = shouldRedesign; }

    /** Makes this chain an exact copy of another one's state (slots, smoothing, frames and grid), keeping
        its own skip mask; afterwards both produce the same output for the same input.
    */
    void copyStateFrom (const EqBandChain& other) noexcept;

private:
    struct SmoothedBand
    {
        double freq = 1000.0, gain = 0.0, q = 0.7071, shape = 0.5;
    };

    /** The inputs of the last design installed (or refused) per set; the same inputs would change nothing. */
    struct DesignKey
    {
        bool valid = false;
        std::int32_t type = 0, placement = 0;
        double freq = 0.0, gain = 0.0, q = 0.0, shape = 0.0, slope = 0.0, gainScale = 0.0;
    };

    void startChunk() noexcept;
    void takeChunkGain (double db) noexcept;
    void adoptFrame (const EqParameterFrame& frame) noexcept;
    void smoothParameters() noexcept;
    void smoothDynamicOffsets() noexcept;
    void redesignSteadyBands() noexcept;
    void design (int band, int set, const EqBandRecord& record, double gainScale, bool clearState) noexcept;
    void runChunk (float* left, float* right, int numSamples) noexcept;

    /** The bands a chunk runs, in chain order, and which of them ran as flattened sections. */
    struct RunningBands
    {
        std::array<EqBandSlot*, numBands> slots {};
        std::array<int, numBands> bands {};
        std::array<bool, numBands> ranAsSections {};
        int count = 0;
    };

    // The steps of runChunk, inlined into it: they run once per chunk on the audio thread.
    [[gnu::always_inline]] inline void collectRunningBands (RunningBands& running) noexcept;
    [[gnu::always_inline]] inline bool filterBands (RunningBands& running, DoublePair* buffer, int numSamples, bool mono) noexcept;
    [[gnu::always_inline]] inline void applyChunkGain (DoublePair* buffer, int numSamples) const noexcept;
    [[gnu::always_inline]] inline void finishBands (const RunningBands& running, bool sectionsTurnedNonFinite) noexcept;

    double sampleRate = 48000.0;
    double smoothingMs = 15.0;
    double smoothingCoefficient = 1.0;
    double offsetCoefficient = 1.0;
    int transitionSamples = 1200;

    std::array<EqBandSlot, numBands> slots {};
    std::array<std::array<DesignKey, 2>, numBands> designKeys {};
    std::array<SmoothedBand, numBands> smoothed {};
    double outputGainDb = 0.0;
    double chunkGainDb = 0.0; // the output gain chunkGain was worked out for
    double chunkGain = 1.0;
    double previousChunkGain = 1.0; // where a moving chunk's gain starts
    bool chunkHasGain = false;
    bool chunkGainMoves = false;

    EqParameterFrame held {};
    bool hasFrame = false;
    int position = 0;

    const double* offsetsDb = nullptr;
    std::array<double, numBands> smoothedOffsetsDb {};

    // Bit k: band k's design inputs have not moved since it was last designed, so it needs no redesign.
    std::uint32_t settledMask = 0;

    // Bit k: band k's smoothed values stopped moving toward the held frame's targets.
    std::uint32_t smoothingIdleMask = 0;

    // Bit k: band k is enabled in the held frame / is crossfading or fading / has a smoothed offset off 0 dB.
    std::uint32_t enabledMask = 0;
    std::uint32_t transitionMask = 0;
    std::uint32_t nonZeroOffsetMask = 0;

    std::array<EqParameterFrame, 3> frameSlots {};
    int producerIndex = 0;
    int consumerIndex = 1;
    std::atomic<int> sharedWord { 2 }; // the third index in bits 0..1, bit 2 set while a frame waits

    std::uint32_t skipMask = 0;
    bool redesignEveryChunk = false;
};

} // namespace qn::plugin
