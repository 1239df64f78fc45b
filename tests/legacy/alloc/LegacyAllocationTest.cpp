#include "legacy/VornProcessor.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

namespace
{

using qn::vorn::VornProcessor;

/** processBlock of the older chain with all six real modules on allocates nothing: steady blocks, long
    host blocks cut into sub-blocks, an order change through its fade and Color entering and leaving. */
TEST (LegacyAllocation, ProcessBlockNeverAllocates)
{
    VornProcessor chain;
    auto layout = chain.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (chain.setBusesLayout (layout));

    for (int i = 0; i < 6; ++i)
        chain.setModulePower (i, true);

    chain.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (3, 1000);
    juce::MidiBuffer midi;
    juce::Random random (3);
    long allocations = 0;

    const auto render = [&] (int blocks, int length) {
        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 3, length);
            qn::test::startCountingAllocations();
            chain.processBlock (view, midi);
            allocations += qn::test::stopCountingAllocations();
        }
    };

    render (20, 256);
    render (10, 1000);
    ASSERT_TRUE (chain.addColorExtension());
    render (10, 256);
    ASSERT_TRUE (chain.reorder ({ 4, 5, 3, 2, 1, 0 }, std::nullopt));
    render (40, 256);
    ASSERT_TRUE (chain.removeColorExtension());
    render (40, 300);

    EXPECT_EQ (allocations, 0);
}

} // namespace
