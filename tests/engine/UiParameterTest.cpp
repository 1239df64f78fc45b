/*
 * Tests the parameters a module source hands out for editor controls. Writes and gestures on them
 * go through to the chain's host parameter, and reads follow the chain's newest frame. Cases cover
 * an ordinary gesture edit and a drag cut short by a module state load. They also cover writes
 * after the module is removed or rebuilt, and a control that outlives its host parameter. Two more
 * check the thread on which listener callbacks arrive and what happens when a source is destroyed
 * on a worker thread. A NotificationCounter registered on the chain counts the host's gesture
 * begins, gesture ends and value changes.
 */
#include "tests/support/MessageLoop.h"
#include "tests/support/TestChain.h"

#include "engine/UiParameter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using qn::test::NotificationCounter;
using qn::test::TestChain;
using qn::vorn::schema::Identity;

// The module whose ratio these tests edit; the host knows the same parameter as "comp.ratio".
const Identity comp { 1, 1 };

/** Records what an editor attachment would be told, and on which thread. */
struct AttachmentProbe final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override
    {
        lastValue = newValue;
        ++calls;
        // Turns false at the first call made off the message thread and stays false after that.
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    void parameterGestureChanged (int, bool) override {}

    // Starts at -1, outside the normalised 0 to 1 range, so an unset value cannot look like a real
    // one.
    float lastValue = -1.0f;
    int calls = 0;
    bool allOnMessageThread = true;
};

float ratioOf (TestChain& chain)
{
    // Returns the host parameter's normalised value, which is what the host sees.
    return chain.hostParameterForId ("comp.ratio")->getValue();
}

TEST (UiParameter, EditsReachTheFrameAndTheHostAsGestures)
{
    TestChain chain;
    NotificationCounter host;
    chain.addListener (&host);
    auto* ratio = chain.newestSource (comp)->parameterForId ("ratio");

    ratio->beginChangeGesture();
    // A normalised 0.25 reads back through the source below as the raw ratio 6.0.
    ratio->setValueNotifyingHost (0.25f);
    ratio->endChangeGesture();

    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_GE (host.changes, 1);
    EXPECT_FLOAT_EQ (ratioOf (chain), 0.25f);
    EXPECT_FLOAT_EQ (ratio->getValue(), 0.25f);
    EXPECT_EQ (chain.newestSource (comp)->rawParameter ("ratio")(), 6.0f);
    EXPECT_TRUE (chain.valuesChanged());

    chain.removeListener (&host);
}

TEST (UiParameter, ADragCutByTheModulesStateLoadDropsItsRestAndTheNextGestureWorks)
{
    TestChain chain;
    NotificationCounter host;
    chain.addListener (&host);
    const auto source = chain.newestSource (comp);
    auto* ratio = source->parameterForId ("ratio");

    ratio->beginChangeGesture();
    ratio->setValueNotifyingHost (0.25f);

    auto loaded = source->parameterState();
    // A raw ratio of 16.0 reads on the host as a normalised 0.75, which is why 0.75 is expected
    // below.
    loaded.getChildWithProperty ("id", "ratio").setProperty ("value", 16.0, nullptr);
    ASSERT_TRUE (source->setParameterState (loaded));
    // The load ends the host gesture even though the control never called endChangeGesture.
    EXPECT_EQ (host.gestureEnds, 1) << "the load ends the host gesture";

    ratio->setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (ratioOf (chain), 0.75f) << "the rest of the drag is dropped";
    ratio->endChangeGesture();
    // The control's own end after the cut sends no second end to the host.
    EXPECT_EQ (host.gestureEnds, 1);

    ratio->beginChangeGesture();
    ratio->setValueNotifyingHost (0.5f);
    ratio->endChangeGesture();
    // The next gesture counts normally, taking both totals to 2.
    EXPECT_EQ (host.gestureBegins, 2);
    EXPECT_EQ (host.gestureEnds, 2);
    EXPECT_FLOAT_EQ (ratioOf (chain), 0.5f);

    chain.removeListener (&host);
}

TEST (UiParameter, WritesToARemovedOrRebuiltModuleAreDropped)
{
    TestChain chain;
    const auto source = chain.newestSource (comp); // what the editor's lease keeps alive
    auto* ratio = source->parameterForId ("ratio");
    ratio->setValueNotifyingHost (0.25f);

    // Removed: reads follow the newest frame, writes and gestures go nowhere.
    ASSERT_TRUE (chain.removeModule (comp));
    NotificationCounter host;
    chain.addListener (&host);
    // The host is set to 0.5 after removal. The control must read that value, and its own 0.75
    // write must go nowhere.
    chain.hostParameterForId ("comp.ratio")->setValueNotifyingHost (0.5f);
    ratio->beginChangeGesture();
    ratio->setValueNotifyingHost (0.75f);
    ratio->endChangeGesture();
    EXPECT_FLOAT_EQ (ratio->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (ratioOf (chain), 0.5f);
    EXPECT_EQ (host.gestureBegins, 0);
    EXPECT_EQ (host.gestureEnds, 0);

    // Rebuilt by a chain state load: the old control keeps its last value and changes nothing.
    ASSERT_TRUE (chain.restoreModule (comp));
    juce::ValueTree state;
    ASSERT_TRUE (chain.writeState (state));
    // Writing and then reading the chain state rebuilds the module, so this control now belongs to
    // a retired one.
    ASSERT_TRUE (chain.readState (state));
    chain.hostParameterForId ("comp.ratio")->setValueNotifyingHost (0.0f);
    ratio->setValueNotifyingHost (1.0f);
    // The old control keeps 0.5. It follows neither the host's new 0.0 nor its own 1.0.
    EXPECT_FLOAT_EQ (ratio->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (ratioOf (chain), 0.0f);

    chain.removeListener (&host);
}

TEST (UiParameter, OutlivesItsHostParameterForReadsOnly)
{
    // The chain processor's framework base deletes the host parameters before the authority goes; here a
    // separate processor owns them, so that window can be held open.
    TestChain chain (TestChain::Setup::bare);
    auto hostOwner = std::make_unique<TestChain> (TestChain::Setup::bare);
    // The host parameters belong to hostOwner, so resetting it deletes them while the chain and
    // the source live on.
    chain.registerHostParameters (*hostOwner);

    const auto source = chain.newestSource (comp);
    auto* ratio = source->parameterForId ("ratio");
    ratio->setValueNotifyingHost (0.25f);
    // The gesture is left open across the deletion of the host parameter.
    ratio->beginChangeGesture();

    hostOwner.reset();

    EXPECT_FLOAT_EQ (ratio->getValue(), 0.25f);
    ratio->setValueNotifyingHost (0.75f);
    ratio->endChangeGesture();
    ratio->beginChangeGesture();
    ratio->endChangeGesture();
    // With the host parameter gone, writes and gestures change nothing: the value stays at 0.25
    // and the raw ratio at 6.0.
    EXPECT_FLOAT_EQ (ratio->getValue(), 0.25f);
    EXPECT_EQ (source->rawParameter ("ratio")(), 6.0f);
}

TEST (UiParameter, HostChangesReachAttachmentsOnTheMessageThreadOnly)
{
    TestChain chain;
    auto* host = chain.hostParameterForId ("comp.ratio");
    auto* ratio = chain.newestSource (comp)->parameterForId ("ratio");
    AttachmentProbe probe;
    ratio->addListener (&probe);

    host->setValueNotifyingHost (0.3f);
    // A change made on the message thread is delivered to the listener at once.
    EXPECT_EQ (probe.calls, 1) << "on the message thread at once";
    EXPECT_FLOAT_EQ (probe.lastValue, 0.3f);

    // A change made on another thread reaches the listener only when the message loop runs.
    std::thread automation ([host] { host->setValueNotifyingHost (0.6f); });
    automation.join();
    EXPECT_EQ (probe.calls, 1) << "from another thread only later";

    // Runs the message loop until the deferred call has arrived, and fails if it never does.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return probe.calls == 2; }));
    EXPECT_FLOAT_EQ (probe.lastValue, 0.6f);
    EXPECT_TRUE (probe.allOnMessageThread);

    ratio->removeListener (&probe);
}

TEST (UiParameter, ASourceDestroyedOnAWorkerHandsItsParametersToTheMessageThread)
{
    TestChain chain;
    NotificationCounter hostGestures;
    chain.addListener (&hostGestures);
    auto source = chain.newestSource (comp);
    // A weak pointer lets the test see when the bank is freed without keeping it alive.
    std::weak_ptr<const qn::vorn::runtime::ParameterAuthority::BankValues> bank = source->bank();
    auto* ratio = source->parameterForId ("ratio");
    ratio->beginChangeGesture();
    ASSERT_EQ (hostGestures.gestureBegins, 1);

    // A state load and reclaim leave this test the source's last holder.
    juce::ValueTree state;
    ASSERT_TRUE (chain.writeState (state));
    ASSERT_TRUE (chain.readState (state));
    chain.reclaimRetiredFramesLocked();
    // A count of one means that the worker's reset below destroys the source.
    ASSERT_EQ (source.use_count(), 1);

    // The pointer is moved into the lambda, so the last reference is dropped on the worker thread.
    std::thread worker ([s = std::move (source)]() mutable { s.reset(); });
    worker.join();

    EXPECT_EQ (hostGestures.gestureEnds, 1) << "detached at once: its open gesture ended on the worker";
    EXPECT_FALSE (bank.expired()) << "the parameters and their bank wait for the message thread";
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return bank.expired(); }));

    chain.removeListener (&hostGestures);
}

} // namespace
