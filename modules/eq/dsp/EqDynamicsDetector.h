#pragma once

#include "modules/common/BiquadSection.h"
#include "modules/eq/dsp/EqParameterFrame.h"

#include <array>

namespace qn::plugin
{

/** The dynamic-EQ detector: per band with dynamics on, the level of the dry input in a 12 dB/oct band
    around the band's frequency and Q, compared with the band's threshold or with an automatically
    followed reference, gives a gain offset of up to the band's range once the level is 12 dB over.

    Runs on the audio thread before the band chains, on the 32-sample grid of the continuous stream;
    record changes take effect at the next chunk start. A band whose dynamics is off reports offset 0 dB
    and level -120 dB. Non-finite input samples count as silence.
*/
class EqDynamicsDetector final
{
public:
    static constexpr int chunkSamples = 32;

    EqDynamicsDetector() noexcept;

    /** Stores the sample rate (Hz), derives the reference coefficient (1.5 s) and warm-up length (0.3 s), then resets. */
    void prepare (double sampleRate) noexcept;

    /** Zeroes filter states and envelopes, references and levels to -120 dB, offsets to 0, restarts the
        warm-up, sets both record sets to the default record and rewinds the chunk grid; designs stay.
    */
    void reset() noexcept;

    /** The 24 records for the coming block (audio thread, before process). */
    void setRecords (const std::array<EqDynamicsRecord, numBands>& records) noexcept { current = records; }

    /** Runs the detector over a block of the dry input; right is null for a mono bus. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** The 24 gain offsets in dB. */
    [[nodiscard]] const double* offsetsDb() const noexcept { return offsets.data(); }

    /** True when some band's dynamics ran in the last block; otherwise every offset is 0 dB. */
    [[nodiscard]] bool hasActiveBands() const noexcept { return numActive > 0; }

    /** The 24 detected levels in dB. */
    [[nodiscard]] const double* levelsDb() const noexcept { return levels.data(); }

private:
    struct BandState
    {
        std::array<qn::dsp::BiquadSection, 2> sections {};
        double envelope = 0.0;
        double referenceDb = -120.0;
        bool warmedUp = false;
        int warmUpCounter = 0;
        double attackCoefficient = 0.0;
        double releaseCoefficient = 0.0;
    };

    void updateCoefficients() noexcept;
    void updateBand (int band) noexcept;
    void runChunk (const float* left, const float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    double referenceCoefficient = 0.0;
    int warmUpLength = 0;

    std::array<EqDynamicsRecord, numBands> current {};
    std::array<EqDynamicsRecord, numBands> inForce {};
    std::array<BandState, numBands> bands {};
    std::array<double, numBands> offsets {};
    std::array<double, numBands> levels {};

    std::array<int, numBands> activeBands {};
    int numActive = 0;
    int position = 0;
};

} // namespace qn::plugin
