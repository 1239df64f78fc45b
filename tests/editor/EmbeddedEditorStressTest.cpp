#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace qn::vorn::ui::test
{
namespace
{

/** The chain editor's cache under every thread a host drives the chain from: the audio thread renders,
    a host thread loads states, flips A/B and automates, and the message thread edits the chain and ticks
    a shown editor. Run it under both sanitizers.
*/
TEST (EmbeddedEditorStress, TicksWhileAudioLoadsAndFlipsRun)
{
    VornV3Processor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::MemoryBlock factoryState;
    processor.getStateInformation (factoryState);

    std::vector<juce::String> ids { "vorn.bypass" };
    for (int slot = 0; slot < schema::numSlots; ++slot)
        ids.push_back (schema::powerParameterId (schema::identityOfSlot (slot)));

    auto window = std::make_unique<VornV3Editor> (processor);
    window->setVisible (true);
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);
        }
    });

    std::thread host ([&]
    {
        std::mt19937 random (17);
        auto state = factoryState;

        while (running.load())
        {
            const auto roll = std::uniform_int_distribution (0, 99) (random);

            if (roll < 4)
                processor.getStateInformation (state);
            else if (roll < 10)
                processor.setStateInformation (state.getData(), (int) state.getSize());
            else if (roll < 14)
                processor.toggleAB();
            else
                processor.hostParameterForId (ids[(size_t) roll % ids.size()])->setValueNotifyingHost (roll < 50 ? 0.0f : 1.0f);

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    std::mt19937 random (5);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);

    while (std::chrono::steady_clock::now() < end)
    {
        const auto live = processor.liveModules();
        const auto roll = std::uniform_int_distribution (0, 99) (random);

        if (roll < 10)
            processor.addModule (roll % 6);
        else if (roll < 18 && ! live.empty())
            processor.removeModule (live[(size_t) roll % live.size()]);
        else if (roll < 60 && ! live.empty())
            processor.setFocus (live[(size_t) roll % live.size()]);

        window->tick();

        // Every cached editor belongs to the module its slot leases now, or the next tick with a new
        // publish drops it; none is ever shown while another module has the focus.
        for (auto& [slot, entry] : window->content().editors)
        {
            if (entry.lease.editor != nullptr && entry.lease.editor->isVisible())
            {
                EXPECT_EQ (slot, schema::slotIndex (window->focusedIdentity()));
            }
        }

        qn::test::runMessageLoopUntil ([] { return false; }, 2);
    }

    running = false;
    audio.join();
    host.join();
    window.reset();
    processor.releaseResources();
}

/** A host thread holding the chain's lock (as a state load does from start to end) makes the editor's
    tick skip its refresh rather than wait; the next tick after the lock is free catches up. */
TEST (EmbeddedEditorStress, ATickSkipsTheRefreshWhileAHostThreadHoldsTheChain)
{
    VornV3Processor processor;
    auto window = std::make_unique<VornV3Editor> (processor);
    window->setVisible (true);
    window->tick();
    const auto cardsBefore = window->content().cards.size();
    ASSERT_TRUE (processor.addModule (2));

    std::atomic<bool> started { false }, held { false }, ticked { false }, heldThroughTick { false };
    std::thread host ([&]
    {
        const auto chain = processor.tryLockChain();
        held = chain.owns_lock();
        started = true;

        // Gives up after a while, so that a tick that waits ends and fails below instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (! ticked.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        heldThroughTick = ticked.load();
    });

    while (! started.load())
        std::this_thread::yield();

    window->tick();
    ticked = true;
    host.join();

    ASSERT_TRUE (held.load()) << "nothing else holds the chain here";
    EXPECT_TRUE (heldThroughTick.load()) << "the tick waited for the host thread";
    EXPECT_EQ (window->content().cards.size(), cardsBefore) << "skipped";

    window->tick();
    EXPECT_EQ (window->content().cards.size(), cardsBefore + 1);
}

} // namespace
} // namespace qn::vorn::ui::test
