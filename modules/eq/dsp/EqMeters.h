#pragma once

#include "modules/common/PeakMeter.h"
#include "modules/eq/EqParameterLayout.h"

#include <array>
#include <atomic>

namespace qn::plugin
{

/** The EQ's per-block meters: input and output peaks per channel and each band's dynamic gain and
    detector level, written by the audio thread as single atomics and read by the widgets without locks.
*/
class EqMeters final
{
public:
    EqMeters() noexcept;

    /** Meters this many channels (0..2) from now on and clears every reading. */
    void prepare (int channels) noexcept;

    [[nodiscard]] int channelCount() const noexcept { return inputPeaks.channelCount(); }

    /** Folds a block into the held input or output peaks (at most the metered channels). */
    void meterInput (const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept;
    void meterOutput (const float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept;

    /** Stores the engine's dynamic gains and band levels of the block, numBands each. */
    void publishBands (const double* dynamicOffsetsDb, const double* levelsDb) noexcept;

    /** The held peaks of a metered channel; 0 for another. */
    [[nodiscard]] float inputPeak (int channel) const noexcept;
    [[nodiscard]] float outputPeak (int channel) const noexcept;

    /** A band's dynamic gain (0 outside the bands) and detector level (−120 outside the bands). */
    [[nodiscard]] float dynamicGainDb (int band) const noexcept;
    [[nodiscard]] float bandLevelDb (int band) const noexcept;

private:
    qn::dsp::HeldPeaks inputPeaks, outputPeaks;
    std::array<std::atomic<float>, numBands> dynamicGains {};
    std::array<std::atomic<float>, numBands> bandLevels {};
};

} // namespace qn::plugin
