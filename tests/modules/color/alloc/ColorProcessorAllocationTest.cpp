/*
 * Drives the whole plugin processor for 80 blocks, moving every parameter each block, and counts
 * allocations only around the audio calls. The 700-sample buffer is longer than the prepared 256,
 * and a NaN at left sample 10 goes in every block. Every 9th block takes the bypassed path. The
 * total must be zero, and the first output sample must be finite.
 */
#include "modules/color/ColorProcessor.h"
#include "tests/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qn::color
{
namespace
{
TEST (ColorProcessorAllocation, ProcessingAllocatesNothingWhileEveryParameterMoves)
{
    PluginProcessor processor;
    // The rate and buffer size are set before prepareToPlay, which receives the same values.
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 700); // longer than prepared: runs in sub-blocks
    juce::MidiBuffer midi;

    const auto set = [&processor] (const char* id, float value)
    {
        auto* parameter = processor.findParameter (id);
        // Values are given in the parameter's own units and mapped to 0..1 through its range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    int allocations = 0;

    for (int block = 0; block < 80; ++block)
    {
        // The style moves every 7 blocks, cycling 0, 1, 2.
        set ("style", (float) (block / 7 % 3));
        set ("drive", (float) (block % 5) / 4.0f);
        set ("character", (float) (block % 3) - 1.0f);
        set ("tone", (float) (block % 4) / 3.0f - 0.5f);
        set ("dynamicsOn", (float) (block / 4 % 2));
        set ("dynamics", block % 2 == 0 ? 0.8f : -0.8f);
        set ("mix", block % 6 == 0 ? 0.5f : 1.0f);
        set ("inputDb", (float) (block % 3) * 4.0f);
        set ("outputDb", (float) (block % 5) - 2.0f);
        set ("lowCutOn", (float) (block / 5 % 2));
        set ("lowCutHz", 20.0f + (float) (block % 7) * 40.0f);
        set ("highCutOn", (float) (block / 3 % 2));
        set ("highCutHz", 3000.0f + (float) (block % 4) * 4000.0f);
        set ("compensate", (float) (block / 2 % 2));
        set ("autoGain", (float) (block / 6 % 2));
        set ("bypass", block % 13 == 0 ? 1.0f : 0.0f);

        // The left channel peaks at 1.5, above full scale; the right stays at 0.4.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (float) std::sin (0.03 * (block * 700 + i)) * (c == 0 ? 1.5f : 0.4f));

        buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());

        // Only the audio calls are counted: parameter edits belong to the message thread.
        qn::test::startCountingAllocations();
        // Blocks 0, 9, 18 and so on run the bypassed path.
        if (block % 9 == 0)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        (void) processor.readActivity();
        allocations += qn::test::stopCountingAllocations();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0)));
}

} // namespace
} // namespace qn::color
