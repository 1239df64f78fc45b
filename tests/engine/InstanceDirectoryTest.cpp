/*
 * Tests InstanceDirectory. Registering a processor returns an id and a sequence label such as
 * "#1", and listeners run on each change. Rows report label, colour and whether a row is the
 * asking processor, with a user rename shown ahead of the host track name. registerOnMessageThread
 * and unregisterOnMessageThread act directly on the message thread, or in a worker holding the
 * message manager lock. From any other worker they post the change and block until the loop has
 * run it and its listeners. The Vorn chain's global directory throws when a registration post
 * fails, and leaves the entry in place without throwing when an unregistration post fails.
 */
#include "engine/InertAudioProcessor.h"
#include "engine/InstanceDirectory.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
using qn::directory::InstanceDirectory;
using qn::test::runOnWorker;
using qn::directory::InstanceRow;

/** A processor that only has to exist: the directory never calls it. */
class IdleProcessor final : public qn::vorn::runtime::InertAudioProcessor
{
public:
    const juce::String getName() const override { return "Idle"; }
};

// Collects each row's label, in row order, for whole-list comparisons.
std::vector<juce::String> labels (const std::vector<InstanceRow>& rows)
{
    std::vector<juce::String> result;
    for (const auto& row : rows)
        result.push_back (row.label);
    return result;
}

/** Accepts a message and destroys it undelivered, as a message queue torn down under it would. */
bool dropMessage (juce::MessageManager::MessageBase* message)
{
    // Wrapping the message in a Ptr ends its life at scope exit, so it is destroyed undelivered
    // while the post still reports success.
    juce::MessageManager::MessageBase::Ptr drop (message);
    return true;
}

/** Refuses the message, as a message manager that is shutting down does. */
bool refuseMessage (juce::MessageManager::MessageBase* message)
{
    // The message is released as in dropMessage, but returning false reports the post as refused.
    juce::MessageManager::MessageBase::Ptr drop (message);
    return false;
}

} // namespace

TEST (InstanceDirectory, RowsNumberInstancesInRegistrationOrder)
{
    InstanceDirectory directory;
    IdleProcessor first, second, third;

    const auto id1 = directory.registerProcessor (first);
    const auto id2 = directory.registerProcessor (second);
    const auto id3 = directory.registerProcessor (third);
    // rows lists every registered instance in registration order, whichever processor asks.
    EXPECT_EQ (labels (directory.rows (&third)), (std::vector<juce::String> { "#1", "#2", "#3" }));

    directory.unregisterProcessor (id2);
    // Unregistering the same id a second time must change nothing.
    directory.unregisterProcessor (id2);

    const auto rows = directory.rows (&first);
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (labels (rows), (std::vector<juce::String> { "#1", "#3" }));
    EXPECT_EQ (rows[0].id, id1);
    EXPECT_EQ (rows[1].id, id3);
    EXPECT_TRUE (rows[0].isThisInstance);
    EXPECT_FALSE (rows[1].isThisInstance);
    // No track colour was set for this instance, so its colour reads 0.
    EXPECT_EQ (rows[1].colour, 0u);
    EXPECT_EQ (directory.findProcessor (id3), &third);
    EXPECT_EQ (directory.findProcessor (id2), nullptr);

    // Sequence numbers are never reused.
    IdleProcessor fourth;
    directory.registerProcessor (fourth);
    // Asking with nullptr still lists every row, and the new processor takes #4 rather than the
    // freed #2.
    EXPECT_EQ (labels (directory.rows (nullptr)), (std::vector<juce::String> { "#1", "#3", "#4" }));
}

TEST (InstanceDirectory, LabelFollowsTrackNameAndUserLabel)
{
    InstanceDirectory directory;
    IdleProcessor processor;
    const auto id = directory.registerProcessor (processor);

    // notified counts listener calls; each of the four label or colour changes below must fire
    // exactly once.
    int notified = 0;
    directory.addListener ([&] { ++notified; });

    const auto show = [&] { return directory.rows (&processor).front(); };
    const auto red = juce::Colour (0xffff0000);

    directory.updateTrackProperties (id, juce::String ("Vox"), std::nullopt);
    EXPECT_EQ (show().label, "Vox");

    directory.rename (id, "Lead");
    EXPECT_EQ (show().label, "Lead");

    // An empty rename clears the user label, so the track name shows again.
    directory.rename (id, {});
    EXPECT_EQ (show().label, "Vox");

    // A nullopt name leaves the track name alone while the colour updates.
    directory.updateTrackProperties (id, std::nullopt, red);
    EXPECT_EQ (show().label, "Vox");
    EXPECT_EQ (show().colour, red.getARGB());
    EXPECT_EQ (notified, 4);

    // An unknown id changes nothing and tells nobody.
    const juce::Uuid stranger;
    directory.rename (stranger, "Ghost");
    directory.updateTrackProperties (stranger, juce::String ("Ghost"), red);
    directory.unregisterProcessor (stranger);
    EXPECT_EQ (notified, 4);
    EXPECT_EQ (show().label, "Vox");
}

TEST (InstanceDirectory, ListenerMayRemoveItselfOrAddAnotherWhileCalled)
{
    InstanceDirectory directory;
    std::vector<int> calls;
    int selfRemoving = 0;

    directory.addListener ([&] { calls.push_back (1); });
    selfRemoving = directory.addListener ([&] {
        calls.push_back (2);
        directory.removeListener (selfRemoving);
        directory.addListener ([&] { calls.push_back (4); });
    });
    directory.addListener ([&] { calls.push_back (3); });

    directory.notifyListeners();
    // Listener 2 removing itself mid-call does not stop listener 3, and listener 4, added during
    // this notify, does not run yet.
    EXPECT_EQ (calls, (std::vector<int> { 1, 2, 3 }));

    calls.clear();
    directory.notifyListeners();
    // On the next notify, listener 2 is gone and the listener it added runs last.
    EXPECT_EQ (calls, (std::vector<int> { 1, 3, 4 }));

    // Removing an unknown handle must do nothing.
    directory.removeListener (12345);
}

TEST (InstanceDirectory, AWorkerHoldingTheMessageManagerLockChangesTheDirectoryItself)
{
    // Posting there would deadlock: the message thread is parked until the lock is released.
    InstanceDirectory directory;
    IdleProcessor processor;
    std::optional<juce::Uuid> id;
    std::size_t entriesWhileRegistered = 0;
    bool unregistered = false;

    // Both calls must change the directory on the worker itself, and changes must count exactly
    // the registration and the unregistration.
    const auto changes = qn::test::directoryChangesDuringWorker (directory, [&] {
        id = qn::directory::registerOnMessageThread (directory, processor);
        entriesWhileRegistered = directory.snapshot().size();
        unregistered = qn::directory::unregisterOnMessageThread (directory, *id);
    }, true);

    ASSERT_TRUE (id.has_value());
    EXPECT_EQ (entriesWhileRegistered, 1u);
    EXPECT_TRUE (unregistered);
    EXPECT_TRUE (directory.snapshot().empty());
    EXPECT_EQ (changes, 2);
}

TEST (InstanceDirectory, RegistrationFromAWorkerWaitsForTheMessageThread)
{
    InstanceDirectory directory;
    IdleProcessor processor;
    std::atomic<bool> listenerOnMessageThread { false };
    directory.addListener ([&] { listenerOnMessageThread = juce::MessageManager::existsAndIsCurrentThread(); });

    std::atomic<bool> registered { false };
    std::optional<juce::Uuid> id;
    std::thread worker ([&] {
        id = qn::directory::registerOnMessageThread (directory, processor);
        registered = true;
    });

    // While this (the message) thread does not run its loop, the worker stays blocked.
    juce::Thread::sleep (100);
    EXPECT_FALSE (registered.load());
    EXPECT_TRUE (directory.snapshot().empty());

    // Running the loop delivers the posted registration, and the listener then records that it ran
    // on the message thread.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return registered.load(); }));
    worker.join();

    ASSERT_TRUE (id.has_value());
    ASSERT_EQ (directory.snapshot().size(), 1u);
    EXPECT_EQ (directory.snapshot().front().id, *id);
    EXPECT_EQ (directory.findProcessor (*id), &processor);
    EXPECT_TRUE (listenerOnMessageThread.load());

    bool unregistered = false;
    // Unregistering from a worker must likewise complete and leave the directory empty.
    runOnWorker ([&] { unregistered = qn::directory::unregisterOnMessageThread (directory, *id); });
    EXPECT_TRUE (unregistered);
    EXPECT_TRUE (directory.snapshot().empty());
}

TEST (InstanceDirectory, ChainRegistrationOnTheMessageThreadRunsDirectly)
{
    IdleProcessor processor;
    // On the message thread, registration needs no post and takes effect before returning.
    const auto id = qn::vorn::registerVornInstance (processor);
    EXPECT_EQ (qn::vorn::vornInstanceDirectory().findProcessor (id), &processor);

    qn::vorn::unregisterVornInstance (id);
    EXPECT_EQ (qn::vorn::vornInstanceDirectory().findProcessor (id), nullptr);
}

TEST (InstanceDirectory, UndeliveredRegistrationFailsCleanly)
{
    // Both ways a post can fail are tried: the message accepted and then destroyed, and the post
    // refused outright.
    for (const auto post : { &dropMessage, &refuseMessage })
    {
        SCOPED_TRACE (post == &dropMessage ? "dropped" : "refused");
        IdleProcessor processor;
        auto& directory = qn::vorn::vornInstanceDirectory();
        const auto before = directory.snapshot().size();

        // A constructor off the message thread gets the chain's own error.
        std::string error;
        runOnWorker ([&] {
            try
            {
                qn::vorn::registerVornInstance (processor, post);
            }
            catch (const std::runtime_error& e)
            {
                error = e.what();
            }
        });
        // Either way the worker gets this runtime_error, and the global directory keeps its
        // earlier size.
        EXPECT_EQ (error, "Cannot register Vorn on the message thread");
        EXPECT_EQ (directory.snapshot().size(), before);

        // A destructor off the message thread gives its entry up without throwing.
        const auto id = qn::vorn::registerVornInstance (processor);
        bool unregistered = true;
        runOnWorker ([&] { unregistered = qn::directory::unregisterOnMessageThread (directory, id, post); });
        EXPECT_FALSE (unregistered);
        runOnWorker ([&] { qn::vorn::unregisterVornInstance (id, post); });
        // Neither failed unregistration removed the entry; only the message-thread call below
        // does.
        EXPECT_EQ (directory.findProcessor (id), &processor);

        qn::vorn::unregisterVornInstance (id);
        EXPECT_EQ (directory.snapshot().size(), before);
    }
}

TEST (InstanceDirectory, APostedChangeReleasesItsWaiterOnlyAfterTheListenersRan)
{
    // A listener may still use the processor that is going away; its destructor must wait for that.
    InstanceDirectory directory;
    IdleProcessor processor;
    std::atomic<bool> waiterDone { false };
    std::vector<bool> doneWhileNotified;
    // The listener sleeps 50 ms and then records whether the worker has already returned from its
    // call.
    directory.addListener ([&] {
        juce::Thread::sleep (50);
        doneWhileNotified.push_back (waiterDone.load());
    });

    std::optional<juce::Uuid> id;
    runOnWorker ([&] {
        id = qn::directory::registerOnMessageThread (directory, processor);
        waiterDone = true;
    });
    ASSERT_TRUE (id.has_value());

    // Reset so the second notification sees the unregistering worker, not the one that registered.
    waiterDone = false;
    runOnWorker ([&] {
        qn::directory::unregisterOnMessageThread (directory, *id);
        waiterDone = true;
    });

    // Both notifications, for registration and unregistration, saw their worker still blocked.
    EXPECT_EQ (doneWhileNotified, (std::vector<bool> { false, false }));
    EXPECT_TRUE (directory.snapshot().empty());
}
