#pragma once

#include <functional>

namespace qn::directory
{
class InstanceDirectory;
}

namespace qn::test
{

/** Runs work on a worker thread while this thread, the message thread, runs its message loop, and returns
    once work has finished. With holdMessageManagerLock the worker takes the message manager's lock first
    and holds it through work, as a host without a run loop does when it creates or deletes a plug-in.
    A worker still busy after timeoutMs is taken as deadlocked and ends the process (Watchdog).
*/
void runOnWorker (const std::function<void()>& work, bool holdMessageManagerLock = false, int timeoutMs = 20000);

/** Runs lifetime (which constructs and destroys a registering processor) through runOnWorker and returns
    how many changes the directory announced meanwhile: 2 when the processor registered and unregistered.
*/
int directoryChangesDuringWorker (qn::directory::InstanceDirectory& directory,
                                  const std::function<void()>& lifetime,
                                  bool holdMessageManagerLock);

} // namespace qn::test
