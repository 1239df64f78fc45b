#include "engine/Identity.h"
#include "tests/support/StandInProcessor.h"
#include "engine/VornV3Processor.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/StandInChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using qn::vorn::StandInProcessor;
using Identity = qn::vorn::schema::Identity;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr Identity eq1 { 0, 1 }, comp1 { 1, 1 }, deess1 { 2, 1 }, gate1 { 3, 1 }, eq2 { 0, 2 };

/** A prepared chain of eight stand-ins, every one on and delaying by its own latency, and the audio it renders. */
struct Rig : qn::test::StandInChain
{
    explicit Rig (juce::AudioChannelSet sidechain)
    {
        // The chain must be prepared before modules are added and configured, because these
        // settings are made on the prepared processor.
        prepare (rate, blockSize, sidechain);

        // Each of the four additions must succeed; the test later expects eight live modules.
        for (const auto type : { 2, 3, 0, 1 })
            EXPECT_TRUE (processor.addModule (type));

        // The delays double along the chain: 3, 6, 12, 24, 48, 96, 192 and 384 samples for eight
        // modules.
        int delaySamples = 3;

        for (const auto& id : processor.liveModules())
        {
            power (id, true);
            standIn (id).setDelaySamples (delaySamples);
            delaySamples *= 2; // up to 384: beyond the line of some modules
        }

        // The buffers span every input channel, so a sidechain layout widens them too.
        const auto width = processor.getTotalNumInputChannels();
        input.setSize (width, 1000);
        buffer.setSize (width, 1000);
        // A fixed seed gives every Rig the same noise.
        juce::Random random (3);

        for (int ch = 0; ch < width; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);
    }

    /** Renders blocks of a length, counting allocations only inside processBlock; between(block) runs
        before each block, uncounted, on this thread.
    */
    long render (int blocks, int length, const std::function<void (int)>& between = {})
    {
        long counted = 0;

        for (int block = 0; block < blocks; ++block)
        {
            if (between)
                between (block);

            // The input is copied in again before each block, so each block starts from the same
            // noise rather than from the previous output.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, length);

            // The view aliases the first length samples of buffer without copying, so length must
            // not exceed its 1000 samples.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), length);
            qn::test::startCountingAllocations();
            processor.processBlock (view, midi);
            counted += qn::test::stopCountingAllocations();

            // finite stays false once any output sample has been non-finite, across all blocks of
            // all render calls.
            for (int ch = 0; ch < view.getNumChannels(); ++ch)
                for (int i = 0; i < length; ++i)
                    finite = finite && std::isfinite (view.getSample (ch, i));
        }

        return counted;
    }

    juce::AudioBuffer<float> input, buffer;
    juce::MidiBuffer midi;
    bool finite = true;
};

struct AllocationCase
{
    // Printed with failed expectations, so the failing scenario can be told apart.
    const char* name;
    juce::AudioChannelSet sidechain;
    // Block length passed to render for the counted blocks.
    int hostBlock;
    // Runs before each counted block with the block index.
    std::function<void (Rig&, int block)> between;
    std::function<void (Rig&)> check; ///< shows that the scenario really ran
};

TEST (ChainAllocation, TheCounterSeesAnAllocation)
{
    // Shows that the counter is live: if it never counted, the zero expected below would prove
    // nothing.
    qn::test::startCountingAllocations();
    const auto text = juce::String::repeatedString ("abc", 100);
    // Streaming the length keeps the string in use.
    EXPECT_GE (qn::test::stopCountingAllocations(), 1) << text.length();
}

TEST (ChainAllocation, ProcessBlockAllocatesNothingOncePrepared)
{
    // The saved state comes from a fresh Rig, which is destroyed at the end of the block before
    // the cases run.
    juce::MemoryBlock savedChain;

    {
        Rig source (juce::AudioChannelSet::disabled());
        source.processor.getStateInformation (savedChain);
    }

    const AllocationCase cases[] {
        { "steady, all eight on", juce::AudioChannelSet::disabled(), blockSize, {}, {} },
        { "host blocks of 1000", juce::AudioChannelSet::disabled(), 1000, {}, {} },
        { "power and listen toggles",
          juce::AudioChannelSet::disabled(),
          blockSize,
          [] (Rig& rig, int block)
          {
              // Block 0 turns comp1 off, block 10 turns it on, block 20 off again, and so on.
              if (block % 10 == 0)
                  rig.power (comp1, block % 20 != 0);

              // Listening turns on at block 0, off at 25 and on again at 50.
              if (block % 25 == 0)
                  rig.standIn (deess1).setListening (block % 50 == 0);
          },
          {} },
        { "bypass on and off",
          juce::AudioChannelSet::disabled(),
          blockSize,
          [] (Rig& rig, int block)
          {
              // Bypass goes on at block 0, off at 15 and on at 30.
              if (block % 15 == 0)
                  rig.set ("vorn.bypass", block % 30 == 0 ? 1.0f : 0.0f);
          },
          {} },
        { "remove, add, reorder and state load",
          juce::AudioChannelSet::disabled(),
          blockSize,
          [&] (Rig& rig, int block)
          {
              if (block == 5)
              {
                  // A removal at block 5 followed by an add at block 30 restores the count of
                  // eight that the check expects.
                  EXPECT_TRUE (rig.processor.removeModule (eq2));
              }

              if (block == 30)
              {
                  EXPECT_TRUE (rig.processor.addModule (0));
              }

              if (block == 55)
              {
                  auto order = rig.processor.liveModules();
                  std::reverse (order.begin(), order.end());
                  // Passing the current layout revision lets the reorder be accepted.
                  EXPECT_TRUE (rig.processor.reorderModules (order, rig.processor.layoutRevision()));
              }

              if (block == 80)
              {
                  const auto generation = rig.processor.publishGeneration();
                  // savedChain is captured by reference; it outlives the cases array.
                  rig.processor.setStateInformation (savedChain.getData(), (int) savedChain.getSize());
                  EXPECT_GT (rig.processor.publishGeneration(), generation) << "the state was loaded";
              }
          },
          [] (Rig& rig)
          {
              // The loaded chain has fresh instances; one that processed proves the plan was adopted.
              EXPECT_FALSE (std::isnan (rig.standIn (eq1).lastFirstParameterValue()));
              EXPECT_EQ (rig.processor.liveModules().size(), 8u);
          } },
        { "mono sidechain",
          juce::AudioChannelSet::mono(),
          blockSize,
          {},
          [] (Rig& rig)
          {
              EXPECT_GT (rig.standIn (gate1).sidechainPeaks()[1], 0.0f);
          } },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.sidechain);
        EXPECT_EQ (rig.processor.liveModules().size(), 8u) << c.name;

        // Warm-up: the fades settle and the thread's first touches happen uncounted.
        rig.render (20, blockSize);

        // The 150 counted blocks cover every scheduled action, including the state load at block
        // 80.
        EXPECT_EQ (rig.render (150, c.hostBlock, [&] (int block) { if (c.between) c.between (rig, block); }), 0) << c.name;
        EXPECT_TRUE (rig.finite) << c.name;

        if (c.check)
            c.check (rig);
    }
}

} // namespace
