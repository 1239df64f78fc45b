/*
 * Checks that EqBandChain, when it skips redesigning bands whose settings have not moved, produces
 * output bit for bit equal to redesigning every chunk. renderChain drives one chain at 48 kHz in
 * 480-sample blocks, publishing a frame before each block and passing per-band dynamic offsets to
 * process, with band changes scheduled by block start.
 */
#include "modules/eq/dsp/EqBandChain.h"
#include "modules/eq/dsp/EqFilterDesign.h"
#include "tests/modules/eq/dsp/EqEngineRig.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace
{
using namespace qn::plugin;
using namespace qn::plugin::test;

Signal renderChain (bool redesignEveryChunk, const Signal& input)
{
    constexpr int blockSize = 480; // not a multiple of the 32-sample grid

    auto chain = std::make_unique<EqBandChain>();
    chain->prepare (48000.0);
    chain->setRedesignEveryChunk (redesignEveryChunk);

    // Bands that move, settle and move again: a gain step, a frequency step back and forth, a steady
    // shelf, and a dynamic offset that arrives later.
    EqParameterFrame frame;
    frame.bands[0] = bandOf (EqBandType::bell, 1000.0, 0.0, 1.0);
    frame.bands[1] = bandOf (EqBandType::highShelf, 6000.0, -4.0, 0.7071);
    frame.bands[2] = bandOf (EqBandType::lowShelf, 120.0, 3.0, 0.7071, 0);

    std::array<double, numBands> offsets {};
    auto output = input;
    const auto length = (int) input[0].size();

    for (int start = 0; start < length; start += blockSize)
    {
        // At 48 kHz the gain steps at 0.1 s, the offset arrives at 0.8 s, and since 30000 is not a
        // block start the frequency returns at block 30240.
        frame.bands[0].gain = start >= 4800 ? 6.0 : 0.0;
        frame.bands[1].freq = start >= 14400 && start < 30000 ? 3000.0 : 6000.0;
        offsets[0] = start >= 38400 ? -3.0 : 0.0;

        chain->publishFrame (frame);
        const auto n = std::min (blockSize, length - start);
        chain->process (output[0].data() + start, output[1].data() + start, n, offsets.data());
    }

    return output;
}

TEST (EqBandChain, SkippingUnmovedBandsSoundsBitForBitLikeRedesigningEveryChunk)
{
    const auto input = noiseSignal (2, 48000);
    const auto skipping = renderChain (false, input);
    const auto redesigning = renderChain (true, input);

    // A chain that left the signal unchanged would make the equality trivially true.
    ASSERT_NE (skipping, input) << "the bands must do something";

    // Comparing bit patterns catches differences that float equality hides, such as +0 against -0.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = 0; n < input[ch].size(); ++n)
            ASSERT_EQ (std::bit_cast<uint32_t> (skipping[ch][n]), std::bit_cast<uint32_t> (redesigning[ch][n]))
                << "channel " << ch << ", sample " << n;
}

} // namespace
