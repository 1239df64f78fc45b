#include "tests/support/StandInProcessor.h"
#include "tests/support/StandInChain.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
} // namespace

TEST (StandInProcessor, OutputIsTheInputDelayedByTheDelayInForceAcrossUnevenBlocks)
{
    // The line holds half a second: 24001 samples at 48 kHz, so 24000 is the longest delay. Blocks
    // longer than the line and delays changed between blocks must still read the input history.
    struct Case
    {
        std::vector<int> delays; // one per block, cycled
        std::vector<int> blocks; // block lengths, cycled
    };

    const Case cases[]{
        { { 0 }, { 512, 1, 7, 300 } },
        { { 1 }, { 64, 1, 513 } },
        { { 37, 0, 5, 37 }, { 100, 3, 512 } },
        { { 24000 }, { 512, 30000, 17 } },
        { { 30000, 2, 23999 }, { 40000, 512, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("first delay " + std::to_string (c.delays.front()) + ", first block " + std::to_string (c.blocks.front()));
        qn::test::StandInChain chain;
        chain.prepare (rate, 512);
        auto& standIn = chain.standIn ({ 0, 1 });

        const int total = 120000;
        std::vector<float> input ((size_t) total);

        for (int t = 0; t < total; ++t)
            input[(size_t) t] = (float) (t % 1009) / 1009.0f - 0.5f;

        juce::MidiBuffer midi;
        int start = 0;

        for (size_t b = 0; start < total; ++b)
        {
            // The last block is cut short so that exactly 120000 samples are fed in total.
            const auto n = std::min (c.blocks[b % c.blocks.size()], total - start);
            const auto requested = c.delays[b % c.delays.size()];
            // Requests above the line's length, 30000 in two cases, are expected to act as 24000.
            const auto inForce = std::min (requested, 24000);
            standIn.setDelaySamples (requested);

            juce::AudioBuffer<float> block (2, n);

            // Channel 1 carries the negated ramp, so crossed channels cannot pass.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, (ch == 0 ? 1.0f : -1.0f) * input[(size_t) (start + i)]);

            standIn.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto t = start + i - inForce;
                    // Output from before the line held any input must be silence: with a delay of
                    // 37, the first 37 samples are 0.
                    const auto expected = t < 0 ? 0.0f : (ch == 0 ? 1.0f : -1.0f) * input[(size_t) t];
                    // A pure delay copies samples unchanged, so exact equality is required. ASSERT
                    // ends the case at the first mismatch.
                    ASSERT_EQ (block.getSample (ch, i), expected) << "channel " << ch << " sample " << start + i;
                }

            start += n;
        }
    }
}
