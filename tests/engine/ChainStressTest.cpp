#include "engine/Identity.h"
#include "tests/support/StandInProcessor.h"
#include "engine/VornV3Processor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Soak.h"
#include "tests/support/StandInChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{

using qn::vorn::StandInProcessor;
using Identity = qn::vorn::schema::Identity;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** Seconds to run; VORN_STRESS_SECONDS lengthens a run by hand. */
double stressSeconds()
{
    // A missing, unreadable or non-positive value keeps the 3-second default; atof yields 0 for
    // text it cannot parse.
    if (const auto* text = std::getenv ("VORN_STRESS_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;

    return 3.0;
}

template <typename Items>
decltype (auto) pick (const Items& items, std::mt19937& random)
{
    // Draws uniformly over every index; items must not be empty, and each caller checks or
    // guarantees that.
    return items[std::uniform_int_distribution<size_t> (0, items.size() - 1) (random)];
}

using Compressor = qn::test::StandInChain::Compressor;

class ChainStress : public testing::TestWithParam<Compressor>
{
};

/** The three threads a host may drive the chain from, all at once: the audio thread renders without pause,
    the message thread edits the chain and ticks, and a host thread saves, loads and automates. Once with
    stand-ins only, once with the real compressor, which reports latency from its audio thread.
*/
TEST_P (ChainStress, EditsLoadsAndAutomationWhileAudioRuns)
{
    const auto compressor = GetParam();
    qn::test::StandInChain chain (compressor);
    chain.prepare (rate, blockSize);
    auto& processor = chain.processor;

    std::vector<juce::String> parameterIds;

    // A parameter that is not a RangedAudioParameter makes this reference cast throw
    // std::bad_cast.
    for (auto* parameter : processor.getParameters())
        parameterIds.push_back (dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID());

    std::vector<juce::String> powerIds;

    // There is one power id per slot, whether or not a module is live there.
    for (int slot = 0; slot < qn::vorn::schema::numSlots; ++slot)
        powerIds.push_back (qn::vorn::schema::powerParameterId (qn::vorn::schema::identityOfSlot (slot)));

    // This state seeds the host thread's pool of states to load.
    std::vector<juce::MemoryBlock> initialStates (1);
    processor.getStateInformation (initialStates[0]);

    std::atomic<bool> running { true };
    std::atomic<int64_t> blocks { 0 };
    // Only the audio thread writes these, and they are read after join, so they need no atomics.
    int64_t nonFinite = 0;
    float peak = 0.0f;

    std::thread audio ([&]
    {
        // Sizes and signal made before the loop: the loop itself only renders.
        constexpr int lengths[] { 256, 256, 1000, 64, 0, 256, 1, 300 };
        juce::AudioBuffer<float> input (2, 1000), buffer (2, 1000);
        juce::MidiBuffer midi;
        juce::Random random (7);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);

        while (running.load())
        {
            const auto length = lengths[blocks % std::size (lengths)];

            // Each pass copies fresh input, since processBlock overwrites the buffer in place.
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, length);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
            processor.processBlock (view, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < length; ++i)
                {
                    const auto x = view.getSample (ch, i);
                    nonFinite += std::isfinite (x) ? 0 : 1;
                    peak = std::max (peak, std::abs (x));
                }
            }

            ++blocks;
        }
    });

    std::thread host ([&]
    {
        std::mt19937 random (11);
        auto states = initialStates;
        juce::MemoryBlock truncated;

        while (running.load())
        {
            // Rolls 0-4 save, 5-9 load, 10 loads the truncated state, 11-29 move bypass, 30-59 a
            // power switch, and 60-99 any parameter.
            const auto roll = std::uniform_int_distribution (0, 99) (random);

            if (roll < 5)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                // Half of the latest save, loaded on roll 10, so a cut-short load is exercised.
                truncated = juce::MemoryBlock (state.getData(), state.getSize() / 2);

                // The pool holds at most six states. Since roll is 0 to 4 here, only slots 0 to 4
                // are ever replaced.
                if (states.size() < 6)
                    states.push_back (std::move (state));
                else
                    states[(size_t) (roll % 6)] = std::move (state);
            }
            else if (roll < 10)
            {
                const auto& state = pick (states, random);
                processor.setStateInformation (state.getData(), (int) state.getSize());
            }
            else if (roll < 11)
            {
                processor.setStateInformation (truncated.getData(), (int) truncated.getSize());
            }
            else
            {
                const auto& id = roll < 30 ? juce::String ("vorn.bypass") : roll < 60 ? pick (powerIds, random) : pick (parameterIds, random);
                processor.hostParameterForId (id)->setValueNotifyingHost (std::uniform_real_distribution (0.0f, 1.0f) (random));
            }

            // Pausing on a quarter of the rolls varies how the threads interleave.
            if (roll % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The message thread: structure edits, module settings through leases, and the 30 Hz tick.
    std::mt19937 random (5);
    int64_t edits = 0;
    const auto everyThreadRan = [&] { return blocks.load() > 10 && edits > 10; };

    qn::test::soak (std::chrono::duration<double> (stressSeconds()), everyThreadRan, [&]
    {
        const auto live = processor.liveModules();
        const auto removed = processor.removedModules();
        // Rolls 0-14 add, up to 24 remove, up to 34 restore, up to 49 reorder, up to 59 focus,
        // 60-65 flip A/B, 66-69 copy, and the rest edit through a lease. A case whose list is
        // empty falls through to the next.
        const auto roll = std::uniform_int_distribution (0, 99) (random);

        if (roll < 15)
        {
            processor.addModule (std::uniform_int_distribution (0, 5) (random));
        }
        else if (roll < 25 && ! live.empty())
        {
            processor.removeModule (pick (live, random));
        }
        else if (roll < 35 && ! removed.empty())
        {
            processor.restoreModule (pick (removed, random));
        }
        else if (roll < 50)
        {
            auto order = live;
            std::shuffle (order.begin(), order.end(), random);
            const auto revision = processor.layoutRevision();
            // A revision one below the current one must be refused.
            EXPECT_FALSE (processor.reorderModules (order, revision - 1)) << "a stale revision is refused";
            processor.reorderModules (order, revision);
        }
        else if (roll < 60 && ! live.empty())
        {
            processor.setFocus (pick (live, random));
        }
        else if (roll < 66)
        {
            processor.toggleAB();
        }
        else if (roll < 70)
        {
            processor.copyABToOtherSide();
        }
        else if (! live.empty())
        {
            if (const auto lease = processor.leaseEditor (pick (live, random)))
            {
                auto* standIn = dynamic_cast<StandInProcessor*> (&lease.module->processor());

                if (roll < 85 && standIn != nullptr)
                    standIn->setDelaySamples (std::uniform_int_distribution (0, 2000) (random));
                else if (roll >= 85)
                    lease.module->setListen (roll % 3 == 0 ? 1 : 0);
            }
        }

        ++edits;
        // Pumps the message loop briefly so the tick and any queued work run between edits.
        qn::test::runMessageLoopUntil ([] { return false; }, 2);
    });

    running.store (false);
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 10) << "the audio thread kept rendering";
    EXPECT_GT (edits, 10) << "the message thread kept editing";
    EXPECT_EQ (nonFinite, 0);
    // Every crossfader blends two signals of at most 0.5 by an equal-power law (at most 3 dB up each); nine
    // of them in series give less than 12. A compressor's makeup may add more.
    if (compressor == Compressor::standIn)
    {
        EXPECT_LT (peak, 12.0f);
    }

    const auto live = processor.liveModules();
    // After all the edits, the live list holds at most eight modules, each once and each leasable.
    EXPECT_LE (live.size(), 8u);

    for (const auto& id : live)
    {
        EXPECT_EQ (std::count (live.begin(), live.end(), id), 1);
        EXPECT_TRUE (processor.leaseEditor (id)) << qn::vorn::schema::slotKey (id) << " has a module";
    }

    // No identity is both removed and live.
    for (const auto& id : processor.removedModules())
        EXPECT_EQ (std::count (live.begin(), live.end(), id), 0);

    // The reported latency settles at the sum of the powered modules' delays.
    int expectedLatency = 0;

    for (const auto& id : live)
    {
        if (! processor.isModulePowered (id))
            continue;

        auto& moduleProcessor = processor.leaseEditor (id).module->processor();
        const auto* standIn = dynamic_cast<StandInProcessor*> (&moduleProcessor);
        expectedLatency += standIn != nullptr ? standIn->delaySamples() : moduleProcessor.getLatencySamples();
    }

    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return processor.getLatencySamples() == expectedLatency; }, 2000))
        << processor.getLatencySamples() << " reported, " << expectedLatency << " expected";

    // The final state round-trips, on this chain and on a fresh one.
    juce::MemoryBlock saved, again, fresh;
    processor.getStateInformation (saved);
    // Loading a state and saving again must give the same bytes.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.getStateInformation (again);
    EXPECT_EQ (saved, again);

    // A new chain of the same kind must also reproduce the saved state exactly.
    qn::test::StandInChain other (compressor);
    other.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    other.processor.getStateInformation (fresh);
    EXPECT_EQ (saved, fresh);
}

// Names the two instantiations after the compressor kind.
INSTANTIATE_TEST_SUITE_P (Modules, ChainStress, testing::Values (Compressor::standIn, Compressor::real),
                          [] (const auto& info) { return info.param == Compressor::real ? std::string ("RealCompressor") : std::string ("StandInsOnly"); });

} // namespace
