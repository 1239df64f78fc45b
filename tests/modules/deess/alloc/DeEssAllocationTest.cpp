/*
 * Checks that DeEssProcessor::processBlock makes no heap allocation over 200 rounds. The rounds
 * cycle every mode combination, listen setting, low band edge and block length, including empty
 * blocks. The counter wraps only the processBlock call.
 */
#include "modules/deess/DeEssProcessor.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace deess
{
namespace
{
TEST (DeEssAllocation, ProcessBlockAllocatesNothing)
{
    // Calibrates the counter: one new must count exactly 1, so a later 0 means no allocations, not
    // a counter that never counts.
    qn::test::startCountingAllocations();
    delete new int (1);
    ASSERT_EQ (qn::test::stopCountingAllocations(), 1);

    DeEssProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.history().open(); // as an open editor has it, so that blocks reach the history
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto* detect = processor.findParameter ("detect_mode");
    auto* bandMode = processor.findParameter ("band_mode");
    auto* channelMode = processor.findParameter ("channel_mode");
    auto* bandLow = processor.findParameter ("band_lo_hz");

    long allocations = 0;

    // Every mode, listening, band changes and empty blocks; only processBlock is counted.
    for (int round = 0; round < 200; ++round)
    {
        // Detect flips every round, band mode every 2 and channel mode every 4, so each run of 8
        // rounds covers all 8 combinations.
        detect->setValueNotifyingHost ((float) (round % 2));
        bandMode->setValueNotifyingHost ((float) ((round / 2) % 2));
        channelMode->setValueNotifyingHost ((float) ((round / 4) % 2));
        bandLow->setValueNotifyingHost ((float) (round % 7) / 7.0f);
        processor.setListenMode (round % 3 - 1);

        // Every tenth round uses 512 samples, the rest 300. Every 25th round, round 0 included,
        // gives an empty view over the same channel memory.
        const auto n = round % 10 == 0 ? 512 : 300;
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, round % 25 == 0 ? 0 : n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < view.getNumSamples(); ++i)
                view.setSample (ch, i, (float) std::sin (0.7 * (round * 512 + i) + ch));

        qn::test::startCountingAllocations();
        processor.processBlock (view, midi);
        allocations += qn::test::stopCountingAllocations();
    }

    EXPECT_EQ (allocations, 0);
    // The view wrote into block's memory, so its first sample shows the output stayed finite.
    EXPECT_TRUE (std::isfinite (block.getSample (0, 0)));
}

} // namespace
} // namespace deess
