// What a host meets beyond the plug-in validators: allocations in its process call and parameter
// changes it is told of without anybody having changed anything.

#include "tests/support/CountingAllocator.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/PluginHost.h"
#include "tests/support/TestChain.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

using qn::test::NotificationCounter;
using qn::test::PluginHost;

namespace
{

// Sample rate and block size that both tests pass to load and prepare.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Linear scan of the plug-in's parameters by name (read with a 1024-character limit); the first
// match wins. On no match it records a non-fatal failure and returns nullptr, so callers must
// assert on the result before using it.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // Fills every channel and sample with values in [-0.5, 0.5) from the given Random, so a seeded
    // Random repeats the same input.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
}

/** Lets the wrappers deliver what they queued for the message thread. */
void settle()
{
    // The predicate never returns true, so the loop always runs to its 200 limit, giving queued
    // deliveries time to arrive.
    qn::test::runMessageLoopUntil ([] { return false; }, 200);
}

} // namespace

// After a warm-up, allocations are counted over 500 rendered blocks while parameter values are set
// from the render thread between blocks.
TEST (ChainHost, RendersWithoutAllocatingWhileTheHostHandsOverParameterChanges)
{
    auto plugin = PluginHost::load (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    PluginHost::prepare (*plugin, rate, blockSize);

    auto* gain = parameterNamed (*plugin, "EQ 1: Band 0 Gain");
    auto* active = parameterNamed (*plugin, "EQ 1: Band 0 Active");
    auto* ceiling = parameterNamed (*plugin, "Limit 1: Out Ceiling");
    ASSERT_TRUE (gain != nullptr && active != nullptr && ceiling != nullptr);

    // A sentinel of -1 makes the final expectation fail if the worker never stores a count.
    long allocations = -1;

    // The render thread is not the message thread, as in a host; the message loop runs meanwhile.
    qn::test::runOnWorker ([&] {
        // The buffer and the MIDI buffer are created before counting starts, so their allocations
        // stay outside the counted window.
        juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        juce::Random random (11);

        const auto render = [&] {
            fillWithNoise (buffer, random);
            plugin->processBlock (buffer, midi);
        };

        // Switching the band on before the warm-up keeps whatever that switch sets going out of
        // the counted blocks.
        active->setValue (1.0f);

        for (int block = 0; block < 100; ++block)
            render();

        // Only the 500 blocks below are counted.
        qn::test::startCountingAllocations();

        for (int block = 0; block < 500; ++block)
        {
            // Handed to the plug-in with the next block, as host automation is.
            if (block % 20 == 0)
                gain->setValue ((float) ((block / 20) % 5) / 4.0f);

            // Fires at blocks 25, 75, 125 and so on: 25 % 100 == 25 gives 0.5 and 75 gives 0.9, so
            // the ceiling alternates between the two.
            if (block % 50 == 25)
                ceiling->setValue (block % 100 == 25 ? 0.5f : 0.9f);

            render();
        }

        allocations = qn::test::stopCountingAllocations();
    });

    EXPECT_EQ (allocations, 0);
    plugin->releaseResources();
}

TEST (ChainHost, ActivationAndItsOwnStateAnnounceNoParameterChangeAndAStateOnlyWhatItChanges)
{
    auto plugin = PluginHost::load (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    // Registered before the first prepare so that anything announced by the activation is
    // recorded; its rows are compared with parameter indices.
    NotificationCounter counter;
    plugin->addListener (&counter);

    PluginHost::prepare (*plugin, rate, blockSize);
    // Each check follows a settle so that announcements queued for the message thread have been
    // delivered.
    settle();
    EXPECT_EQ (counter.rows, std::vector<int> {}) << "activation";

    plugin->releaseResources();
    PluginHost::prepare (*plugin, rate, blockSize);
    settle();
    EXPECT_EQ (counter.rows, std::vector<int> {}) << "release, then activation";

    juce::MemoryBlock own;
    plugin->getStateInformation (own);
    plugin->setStateInformation (own.getData(), (int) own.getSize());
    settle();
    EXPECT_EQ (counter.rows, std::vector<int> {}) << "reloading its own state";

    // Another instance whose host moved three values: loading its state tells of those three alone.
    auto other = PluginHost::load (rate, blockSize);
    ASSERT_NE (other, nullptr);
    PluginHost::prepare (*other, rate, blockSize);
    const std::vector<juce::String> moved { "EQ 1: Band 0 Gain", "Comp 1: Threshold", "Vorn: Bypass" };
    std::vector<int> movedRows;

    for (const auto& name : moved)
    {
        auto* parameter = parameterNamed (*other, name);
        ASSERT_NE (parameter, nullptr);
        // Moves each value to the other side of 0.5, so it always changes; a value of 0.3 goes to
        // 0.75, and 0.6 goes to 0.25.
        parameter->setValue (parameter->getValue() < 0.5f ? 0.75f : 0.25f);
        movedRows.push_back (parameter->getParameterIndex());
    }

    PluginHost::render (*other, juce::AudioBuffer<float> (2, blockSize), blockSize); // delivers the changes
    juce::MemoryBlock changed;
    other->getStateInformation (changed);

    plugin->setStateInformation (changed.getData(), (int) changed.getSize());
    settle();
    // Both lists are sorted, and the heard rows are de-duplicated, so a parameter announced
    // several times still counts once; the test compares the sets only.
    std::sort (movedRows.begin(), movedRows.end());
    auto heard = counter.rows;
    std::sort (heard.begin(), heard.end());
    heard.erase (std::unique (heard.begin(), heard.end()), heard.end());
    EXPECT_EQ (heard, movedRows);

    plugin->removeListener (&counter);
    plugin->releaseResources();
    other->releaseResources();
}
