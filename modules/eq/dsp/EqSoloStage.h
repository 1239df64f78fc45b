#pragma once

#include "modules/eq/dsp/BandFilterSet.h"
#include "modules/eq/dsp/EqParameterFrame.h"

#include <array>

namespace qn::plugin
{

/** Band solo: the dry input band-passed (12 dB/oct) at one band's frequency and Q, placed like the band.

    Works on the 32-sample grid of the continuous stream and redesigns only when the band, its frequency,
    its Q or its placement changed. A filter state that turns non-finite is cleared after the chunk.
*/
class EqSoloStage final
{
public:
    static constexpr int chunkSamples = 32;

    EqSoloStage() noexcept { reset(); }

    /** Stores the sample rate (Hz) and resets. */
    void prepare (double sampleRate) noexcept;

    /** Zeroes the filter states, forgets the design key and rewinds the chunk grid. */
    void reset() noexcept;

    /** The frame the stage reads its band from (audio thread, before each block). */
    void setFrame (const EqParameterFrame& frame) noexcept { soloFrame = frame; }

    /** The band to solo, -1 for none. */
    void setSoloBand (int band) noexcept { soloBand = band; }

    /** Band-passes the buffers in place for the solo band; right is null for a mono bus.
        @returns false, after a reset, when the band is outside 0..23 or not active in the frame
    */
    bool process (float* left, float* right, int numSamples) noexcept;

private:
    void redesignIfNeeded (const EqBandRecord& band) noexcept;
    void runChunk (float* left, float* right, int numSamples, int placement) noexcept;

    double sampleRate = 48000.0;
    BandFilterSet filter {}; // two sections in use, both channels
    int position = 0;
    int keyBand = -1;
    double keyFreq = -1.0, keyQ = -1.0;
    int keyPlacement = 0;
    int soloBand = -1;
    EqParameterFrame soloFrame {};
};

} // namespace qn::plugin
