/*
 * Checks that GateProcessor::processBlock allocates no heap memory, with a stereo sidechain and an
 * open history FIFO. Each round changes parameters outside the counted region, then counts
 * allocations across 20 blocks.
 */
#include "modules/gate/GateProcessor.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gate
{
namespace
{
TEST (GateAllocation, ProcessBlockAllocatesNothing)
{
    // Calibration step: a single new must count as exactly one, which shows the counter is working
    // before it is trusted to read zero.
    qn::test::startCountingAllocations();
    delete new int (1);
    ASSERT_EQ (qn::test::stopCountingAllocations(), 1);

    GateProcessor gate;
    auto layout = gate.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (gate.setBusesLayout (layout));
    gate.prepareToPlay (48000.0, 256);
    gate.historyFifo.open(); // as an open editor has it, so that blocks reach the history

    juce::AudioBuffer<float> block (4, 256);
    juce::MidiBuffer midi;
    const auto set = [&] (const char* id, float value)
    {
        auto* p = gate.findParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    for (int round = 0; round < 12; ++round)
    {
        // Parameter changes between blocks: new corners, lookahead on and off, every slope and key.
        set ("lookahead_ms", round % 3 == 0 ? 0.0f : 2.0f + (float) round * 0.5f);
        set ("sc_lo_hz", 20.0f + (float) round * 100.0f);
        set ("sc_hi_hz", 20000.0f - (float) round * 1000.0f);
        set ("release_slope", (float) (round % 3));
        set ("sc_source", (float) (round % 2));

        qn::test::startCountingAllocations();

        for (int b = 0; b < 20; ++b)
        {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 256; ++i)
                    block.setSample (c, i, (float) ((b % 4 == 0 ? 0.001 : 0.3) * std::sin (0.07 * (b * 256 + i) + c)));

            gate.processBlock (block, midi);
        }

        EXPECT_EQ (qn::test::stopCountingAllocations(), 0) << round;
    }
}

} // namespace
} // namespace gate
