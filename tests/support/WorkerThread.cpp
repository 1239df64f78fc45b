/*
 * Runs test work on a separate thread while the calling thread pumps its message loop, with a
 * watchdog ending the process on a stall. It also counts directory announcements around such a
 * run.
 */
#include "tests/support/WorkerThread.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/Watchdog.h"

#include "engine/InstanceDirectory.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace qn::test
{

void runOnWorker (const std::function<void()>& work, bool holdMessageManagerLock, int timeoutMs)
{
    const Watchdog watchdog (std::chrono::milliseconds (timeoutMs), "a worker");
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        if (holdMessageManagerLock)
        {
            // Obtainable only because the calling thread keeps running its message loop meanwhile;
            // the lock is released before done is set.
            const juce::MessageManagerLock lock;
            work();
        }
        else
        {
            work();
        }

        done = true;
    });

    runMessageLoopUntil ([&] { return done.load(); }, timeoutMs);
    worker.join();
}

int directoryChangesDuringWorker (qn::directory::InstanceDirectory& directory,
                                  const std::function<void()>& lifetime,
                                  bool holdMessageManagerLock)
{
    std::atomic<int> changes { 0 };
    const auto listener = directory.addListener ([&changes] { ++changes; });
    runOnWorker (lifetime, holdMessageManagerLock);
    // Removed only after the worker has joined, so announcements made while the lifetime ends are
    // still counted.
    directory.removeListener (listener);
    return changes.load();
}

} // namespace qn::test
