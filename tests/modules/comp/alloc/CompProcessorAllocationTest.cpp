/*
 * Drives QuarnelCompAudioProcessor::processBlock through 24 parameter steps and requires zero heap
 * allocations in each step. Between steps, settings that change latency and settings that change
 * the signal path are both varied. Only the processBlock calls are counted, so any work the
 * processor defers to the audio thread after a change is inside the counted window.
 */
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "tests/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qn::comp
{
namespace
{
void setPlain (QuarnelCompAudioProcessor& comp, const juce::String& id, float value)
{
    auto* parameter = comp.findParameter (id);
    // Converts the plain value into the parameter's 0..1 range and sets it with a host
    // notification.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (CompProcessorAllocation, ProcessBlockAllocatesNothingInAnyMode)
{
    QuarnelCompAudioProcessor comp;
    auto layout = comp.getBusesLayout();
    // Input bus 1 is made stereo, so the four-channel buffer below feeds two stereo input buses.
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (comp.setBusesLayout (layout));
    comp.setRateAndBufferSizeDetails (48000.0, 256);
    comp.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (4, 256);
    juce::MidiBuffer midi;
    setPlain (comp, "color_amount", 60.0f);
    setPlain (comp, "threshold_db", -40.0f);

    for (int step = 0; step < 24; ++step)
    {
        // Each step changes latency (hq, lookahead) and the path (filter, key, listening, mix, makeup).
        setPlain (comp, "hq", (float) (step % 3));
        setPlain (comp, "lookahead_ms", (float) (step % 4) * 4.0f);
        setPlain (comp, "sc_hp_hz", step % 2 == 0 ? 20.0f : 300.0f);
        setPlain (comp, "sc_external", (float) (step / 6 % 2));
        setPlain (comp, "sc_listen", step % 5 == 0 ? 1.0f : 0.0f);
        setPlain (comp, "mix", step % 7 == 0 ? 50.0f : 100.0f);
        setPlain (comp, "makeup_auto", (float) (step % 2));
        setPlain (comp, "release_auto", (float) (step / 2 % 2));
        comp.setDeltaListen (step % 8 == 3);

        // Counting starts after the parameter changes, so the count covers only what processBlock
        // does with them.
        qn::test::startCountingAllocations();

        for (int block = 0; block < 8; ++block)
        {
            // The last block of each step has a single sample, which covers the shortest non-empty
            // block.
            const auto n = block == 7 ? 1 : 256;
            // With the last argument set to true, setSize keeps the existing storage when it
            // shrinks or regrows, so the resize itself does not show up in the count.
            buffer.setSize (4, n, false, false, true);

            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, (float) (0.5 * std::sin (0.03 * (ch + 1) * (block * 256 + i))));

            comp.processBlock (buffer, midi);
        }

        EXPECT_EQ (qn::test::stopCountingAllocations(), 0) << "step " << step;
    }

    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0)));
}

} // namespace
} // namespace qn::comp
