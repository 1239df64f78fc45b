/*
 * Runs the limiter processor over 60 blocks of a two-channel sine, changing quality, style, input
 * gain, auto release, stereo link and delta solo before each block. It requires that processBlock
 * makes no allocation on the calling thread. The 600-sample buffer is longer than the 256
 * prepared, so each call runs in pieces.
 */
#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qn::limit
{
namespace
{
TEST (LimitAllocation, ProcessBlockAllocatesNothingWhileStyleHqLinkAndDeltaChange)
{
    QuarnelLimitAudioProcessor limiter;
    limiter.setRateAndBufferSizeDetails (48000.0, 256);
    limiter.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 600); // longer than prepared: runs in pieces
    juce::MidiBuffer midi;

    const auto set = [&limiter] (const char* id, float value)
    {
        auto* parameter = limiter.findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    int allocations = 0;

    for (int block = 0; block < 60; ++block)
    {
        // hq steps 0, 1, 2 every three blocks while style steps every block, so all nine pairs
        // occur.
        set ("hq", (float) (block / 3 % 3));
        set ("style", (float) (block % 3));
        set ("in_gain", (float) (block % 4) * 3.0f);
        set ("auto_release", (float) (block % 2));
        set ("stereo_link", block % 7 == 3 ? 50.0f : 100.0f); // takes the linked channels' shared state apart
        // Delta solo is on every fifth block, starting at block 0.
        limiter.deltaSolo = block % 5 == 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (float) std::sin (0.03 * (block * 600 + i)) * (c == 0 ? 1.5f : 0.4f));

        // Only the audio call is counted: parameter edits belong to the message thread.
        qn::test::startCountingAllocations();
        limiter.processBlock (buffer, midi);
        allocations += qn::test::stopCountingAllocations();
    }

    EXPECT_EQ (allocations, 0);
    // The first output sample stays finite after all the changes.
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0)));
}

} // namespace
} // namespace qn::limit
