/*
 * Drives the older chain from three threads at once for a short soak and checks that audio keeps
 * rendering finite samples. The audio thread calls processBlock in a loop over a cycle of block
 * lengths. A host thread saves, reloads and automates parameters at random. The test thread,
 * through soak, reorders, toggles Color and powers, and moves focus, pumping the message loop
 * after each step.
 */
#include "legacy/VornProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Soak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{

using qn::vorn::VornProcessor;

/** Seconds to run; VORN_STRESS_SECONDS lengthens a run by hand. */
double stressSeconds()
{
    // Only a positive number from the environment counts. Missing text, text atof cannot read (it
    // yields 0) and non-positive values fall back to 2 seconds.
    if (const auto* text = std::getenv ("VORN_STRESS_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;

    return 2.0;
}

/** The three threads a host drives the older chain from, all at once: the audio thread renders without
    pause, the message thread reorders, adds and removes Color and switches powers, and a host thread
    saves, loads and automates. Run it in the ThreadSanitizer build to check the order word and the
    parameter paths for races. */
TEST (LegacyStress, OrderEditsLoadsAndAutomationWhileAudioRuns)
{
    VornProcessor chain;
    // Prepared for 256-sample blocks, but the audio thread also sends 1000-sample blocks, longer
    // than the prepared size.
    chain.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int64_t> blocks { 0 };
    std::atomic<int64_t> nonFinite { 0 };

    std::thread audio ([&] {
        // The lengths repeat in this cycle, which includes an empty block and a one-sample block.
        constexpr int lengths[] { 256, 1000, 64, 0, 1, 300 };
        juce::AudioBuffer<float> buffer (2, 1000);
        juce::MidiBuffer midi;
        juce::Random random (7);
        int64_t count = 0;

        while (running.load())
        {
            const auto length = lengths[count % (int64_t) std::size (lengths)];

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            // Wraps the first `length` samples of the 1000-sample buffer so processBlock sees a
            // block of exactly that size.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
            chain.processBlock (view, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    if (! std::isfinite (view.getSample (ch, i)))
                        nonFinite.fetch_add (1);

            // Published for the soak's start condition of more than ten rendered blocks.
            blocks.store (++count);
        }
    });

    std::thread host ([&] {
        std::mt19937 random (11);
        std::vector<juce::MemoryBlock> states (1);
        chain.getStateInformation (states[0]);
        const auto& parameters = chain.getParameters();

        while (running.load())
        {
            // A roll of 0 to 4 saves, 5 to 9 loads a saved state, and the other 90 values set a
            // random parameter.
            const auto roll = std::uniform_int_distribution (0, 99) (random);

            if (roll < 5)
            {
                states.emplace_back();
                chain.getStateInformation (states.back());
            }
            else if (roll < 10)
            {
                // states begins with one initial save, so this range is never empty.
                const auto& state = states[std::uniform_int_distribution<size_t> (0, states.size() - 1) (random)];
                chain.setStateInformation (state.getData(), (int) state.getSize());
            }
            else
            {
                auto* parameter = parameters[std::uniform_int_distribution (0, parameters.size() - 1) (random)];
                parameter->setValueNotifyingHost (std::uniform_real_distribution (0.0f, 1.0f) (random));
            }
        }
    });

    std::mt19937 random (5);
    qn::test::soak (std::chrono::duration<double> (stressSeconds()), [&] { return blocks.load() > 10; }, [&]
    {
        // Each step picks one of five edits with equal chance.
        switch (std::uniform_int_distribution (0, 4) (random))
        {
            case 0: chain.addColorExtension(); break;
            case 1: chain.removeColorExtension(); break;
            case 2:
            {
                auto order = chain.orderSnapshot();
                std::shuffle (order.begin(), order.end(), random);
                // The shuffled order goes with the revision read just before it. The result is
                // ignored, since a load on the host thread may change the layout in between.
                chain.reorder (order, chain.orderState().layoutRevision);
                break;
            }
            case 3: chain.setModulePower (std::uniform_int_distribution (0, 5) (random), random() % 2 == 0); break;
            default: chain.focusedModule.store (std::uniform_int_distribution (0, 5) (random)); break;
        }

        // The predicate never holds, so the loop runs for its full limit of 2, letting queued
        // asynchronous work run between edits.
        qn::test::runMessageLoopUntil ([] { return false; }, 2);
    });

    // Stops both worker loops before joining, so neither thread touches the chain after the test
    // ends.
    running.store (false);
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_EQ (nonFinite.load(), 0);
}

} // namespace
