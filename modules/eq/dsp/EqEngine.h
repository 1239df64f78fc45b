#pragma once

#include "modules/eq/dsp/EqBandChain.h"
#include "modules/eq/dsp/EqDynamicsDetector.h"
#include "modules/eq/dsp/EqSoloStage.h"

#include <atomic>
#include <vector>

namespace qn::plugin
{

/** The EQ's double-precision audio engine: the dynamics detector on the dry input, the main band chain
    (what is heard), a reference chain that leaves one band out for auditioning that band's delta, the
    delta stage (the difference against dry or against the reference) and the band-solo stage, both
    crossfaded over 8 ms.

    prepare and reset run while no block is processed; process, publishFrame and the result getters run
    on the audio thread and never allocate or lock. The listening setters may be called from any thread.
    The engine is large: keep it on the heap.
*/
class EqEngine final
{
public:
    EqEngine();

    /** Sizes the scratch buffers for maxBlockSize samples and resets everything at the sample rate (Hz).
        The listening selections keep their values.
    */
    void prepare (double sampleRate, int maxBlockSize);

    /** Resets both chains, the detector and the solo stage and ends any listening fade; the listening
        selections keep their values.
    */
    void reset() noexcept;

    /** Hands the block's frame to both chains, its dynamics records to the detector and the whole frame
        to the solo stage (audio thread, before process).
    */
    void publishFrame (const EqParameterFrame& frame) noexcept;

    /** Processes channel 0, and channel 1 when numChannels is at least 2, in place; further channels are
        left alone. Longer blocks than prepared are run in pieces; nothing happens before prepare.
    */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    //==============================================================================
    /** Auditions what one band does (0..23; -1 for none): the EQ minus the EQ without that band. */
    void setDeltaListenBand (int band) noexcept { requestedDeltaBand.store (band, std::memory_order_relaxed); }
    [[nodiscard]] int deltaListenBand() const noexcept { return requestedDeltaBand.load (std::memory_order_relaxed); }

    /** Auditions what the whole EQ does: the output minus the dry input. */
    void setDeltaListenAll (bool shouldListen) noexcept { deltaAll.store (shouldListen, std::memory_order_relaxed); }
    [[nodiscard]] bool deltaListenAll() const noexcept { return deltaAll.load (std::memory_order_relaxed); }

    /** Plays the dry input band-passed around one band (0..23; -1 for none). */
    void setSoloBand (int band) noexcept { soloBand.store (band, std::memory_order_relaxed); }
    [[nodiscard]] int getSoloBand() const noexcept { return soloBand.load (std::memory_order_relaxed); }

    //==============================================================================
    /** The detector's 24 gain offsets in dB after the last block (audio thread). */
    [[nodiscard]] const double* dynamicOffsetsDb() const noexcept { return detector.offsetsDb(); }

    /** The detector's 24 band levels in dB after the last block (audio thread). */
    [[nodiscard]] const double* bandLevelsDb() const noexcept { return detector.levelsDb(); }

    [[nodiscard]] const EqBandChain& getReferenceChain() const noexcept { return referenceChain; }

    /** The band whose delta is playing or fading out, -1 for none (audio thread). */
    [[nodiscard]] int activeDeltaListenBand() const noexcept { return activeDeltaBand; }

private:
    void processPiece (float* left, float* right, int numSamples) noexcept;
    void applyDelta (float* left, float* right, int numSamples, int requestedBand) noexcept;
    void applySolo (float* left, float* right, int numSamples) noexcept;
    void stepMix (double& mix, double target) const noexcept;
    void endDeltaIfFaded (int requestedBand) noexcept;

    EqBandChain mainChain;
    EqBandChain referenceChain;
    EqDynamicsDetector detector;
    EqSoloStage soloStage;

    double sampleRate = 48000.0;
    int maxBlockSize = 0;
    double listenFadeMs = 8.0;
    int listenFadeLength = 1;
    double deltaMix = 0.0;
    double soloMix = 0.0;

    std::atomic<int> requestedDeltaBand { -1 };
    std::atomic<bool> deltaAll { false };
    std::atomic<int> soloBand { -1 };

    // Derived from the requested delta band on the audio thread only.
    int activeDeltaBand = -1;

    // While no band's delta plays the reference chain would run the same bands on the same input as the
    // main chain; it is left idle then and takes the main chain's state when a delta starts.
    bool referenceMirrorsMain = true;

    std::vector<float> dryLeft, dryRight, referenceLeft, referenceRight, soloLeft, soloRight;
};

} // namespace qn::plugin
