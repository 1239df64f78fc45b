// The EQ inside the chain takes its parameter snapshot again only when a value it reads may have
// changed. Every way a value changes between blocks must still reach the audio: two chains run the same
// noise and the same operations, one setting the EQ's output gain to +6 dB and the other to 0 dB.

#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using qn::vorn::VornV3Processor;

constexpr qn::vorn::schema::Identity eq1 { 0, 1 };
constexpr int blockSize = 256;

void setHostGain (VornV3Processor& chain, float gainDb)
{
    auto* parameter = chain.hostParameterForId ("eq.out_gain");
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (gainDb));
}

/** Runs f on the chain's EQ processor, reached as its editor reaches it. */
void withEq (VornV3Processor& chain, const std::function<void (qn::plugin::QuarnelEqAudioProcessor&)>& f)
{
    auto lease = chain.leaseEditor (eq1);
    ASSERT_TRUE (lease);
    auto* eq = dynamic_cast<qn::plugin::QuarnelEqAudioProcessor*> (&lease.module->processor());
    ASSERT_NE (eq, nullptr);
    f (*eq);
}

/** One way of changing the EQ's output gain: what is set up before the blocks run, then the change. */
struct Route
{
    const char* name;
    std::function<void (VornV3Processor&, float gainDb)> setUp;
    std::function<void (VornV3Processor&, float gainDb)> change;
    bool heardInTheNextBlock; // false where the chain fades to the new frame first
};

struct RunningChain
{
    explicit RunningChain (bool prepareNow = true)
    {
        if (prepareNow)
            prepare();
    }

    void prepare()
    {
        chain.setRateAndBufferSizeDetails (48000.0, blockSize);
        chain.prepareToPlay (48000.0, blockSize);
    }

    /** The next block of deterministic noise, processed. */
    juce::AudioBuffer<float> block()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);
        return buffer;
    }

    VornV3Processor chain;
    juce::Random random { 42 };
};

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float result = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            result = std::max (result, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return result;
}

std::vector<Route> routes()
{
    const auto none = [] (VornV3Processor&, float) {};

    return {
        { "host parameter", none, setHostGain, true },
        { "editor parameter", none,
          [] (VornV3Processor& chain, float gainDb)
          {
              withEq (chain, [&] (auto& eq)
              {
                  auto* parameter = eq.findParameter ("out_gain");
                  ASSERT_NE (parameter, nullptr);
                  parameter->setValueNotifyingHost (parameter->convertTo0to1 (gainDb));
              });
          },
          true },
        { "module A/B",
          [] (VornV3Processor& chain, float gainDb)
          {
              setHostGain (chain, gainDb);
              withEq (chain, [] (auto& eq) { eq.copyAB(); });
              setHostGain (chain, 0.0f);
          },
          [] (VornV3Processor& chain, float) { withEq (chain, [] (auto& eq) { ASSERT_TRUE (eq.toggleAB()); }); },
          true },
        { "chain A/B",
          [] (VornV3Processor& chain, float gainDb)
          {
              ASSERT_TRUE (chain.toggleAB());
              setHostGain (chain, gainDb);
              ASSERT_TRUE (chain.toggleAB());
          },
          [] (VornV3Processor& chain, float) { ASSERT_TRUE (chain.toggleAB()); },
          false },
        { "state load", none,
          [] (VornV3Processor& chain, float gainDb)
          {
              VornV3Processor source;
              setHostGain (source, gainDb);
              juce::MemoryBlock state;
              source.getStateInformation (state);
              chain.setStateInformation (state.getData(), (int) state.getSize());
          },
          false },
    };
}
} // namespace

TEST (EqInChain, AValueChangedBetweenBlocksReachesTheAudioWhicheverWayItChanged)
{
    for (const auto& route : routes())
    {
        SCOPED_TRACE (route.name);
        RunningChain louder, same;
        route.setUp (louder.chain, 6.0f);
        route.setUp (same.chain, 0.0f);

        // Blocks in which nothing changes, so that the EQ has a snapshot it could keep.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (maxDifference (louder.block(), same.block()), 0.0f);

        route.change (louder.chain, 6.0f);
        route.change (same.chain, 0.0f);

        const auto difference = maxDifference (louder.block(), same.block());

        if (route.heardInTheNextBlock)
        {
            EXPECT_GT (difference, 1.0e-3f);
        }

        // Well past every fade: the louder chain is 6 dB up.
        juce::AudioBuffer<float> a, b;

        for (int i = 0; i < 60; ++i)
        {
            a = louder.block();
            b = same.block();
        }

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (a.getRMSLevel (ch, 0, blockSize) / b.getRMSLevel (ch, 0, blockSize), std::pow (10.0f, 6.0f / 20.0f), 1.0e-3f);
    }
}

TEST (EqInChain, AValueChangedBeforeOrAfterPrepareIsHeardInTheFirstBlock)
{
    // The EQ takes its values in prepare and keeps them while nothing changes: the first block must play
    // the values set before the prepare and take those set after it. Prepared again, the chain keeps its
    // modules and prepares them in place.
    enum class When { beforeFirstPrepare, beforeSecondPrepare, afterFirstPrepare, afterSecondPrepare };

    for (const auto when : { When::beforeFirstPrepare, When::beforeSecondPrepare, When::afterFirstPrepare, When::afterSecondPrepare })
    {
        constexpr std::array names { "before the first prepare", "before a second prepare", "after the first prepare",
                                     "after a second prepare" };
        SCOPED_TRACE (names[(size_t) when]);
        const auto twice = when == When::beforeSecondPrepare || when == When::afterSecondPrepare;
        RunningChain louder (false), same (false);

        if (when == When::beforeFirstPrepare)
            setHostGain (louder.chain, 6.0f);

        louder.prepare();
        same.prepare();

        if (twice)
        {
            for (int i = 0; i < 4; ++i)
            {
                louder.block();
                same.block();
            }

            if (when == When::beforeSecondPrepare)
                setHostGain (louder.chain, 6.0f);

            louder.prepare();
            same.prepare();
        }

        if (when == When::afterFirstPrepare || when == When::afterSecondPrepare)
            setHostGain (louder.chain, 6.0f);

        const auto a = louder.block();
        const auto b = same.block();

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (a.getRMSLevel (ch, 0, blockSize) / b.getRMSLevel (ch, 0, blockSize), std::pow (10.0f, 6.0f / 20.0f), 1.0e-3f);
    }
}

TEST (EqInChain, OnlyItsOwnChainsWritesMakeItTakeItsSnapshotAgain)
{
    // A session inserting a chain (thousands of value writes) or automating one must not make every
    // other chain's EQ take its snapshot again at each block.
    qn::test::TestChain mine, other;
    const auto source = mine.newestSource (eq1);
    qn::parameters::ReadStamp stamp;
    ASSERT_TRUE (source->readsChangedSince (stamp));
    ASSERT_FALSE (source->readsChangedSince (stamp));

    other.newestValue (other.rowOf (eq1, "out_gain")).setValue (0.7f);
    const VornV3Processor inserted;
    EXPECT_FALSE (source->readsChangedSince (stamp)) << "other chains' writes";

    mine.newestValue (mine.rowOf (eq1, "out_gain")).setValue (0.7f);
    EXPECT_TRUE (source->readsChangedSince (stamp)) << "its own chain's write";
}
