#include "engine/MessageThreadRelease.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

using qn::vorn::runtime::MessageThreadPtr;

/** Notes whether it died where message-thread work may run. */
struct DeathProbe
{
    enum Where : int { alive, elsewhere, messageThread };

    explicit DeathProbe (std::atomic<int>& whereTo) : where (whereTo) {}
    ~DeathProbe() { where = qn::vorn::runtime::actsAsMessageThread() ? messageThread : elsewhere; }

    std::atomic<int>& where;
};

// A host without a run loop deletes plug-ins on a thread of its own, holding the message manager's lock
// or not; an object with framework timers must not die there while the message thread may run them.
TEST (MessageThreadRelease, APointerLetGoOnAWorkerFreesWhereTheMessageThreadRunsNothingElse)
{
    for (const bool holdMessageManagerLock : { false, true })
    {
        std::atomic<int> where { DeathProbe::alive };
        qn::test::runOnWorker ([&] { MessageThreadPtr<DeathProbe> probe (new DeathProbe (where)); }, holdMessageManagerLock);
        EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return where.load() != DeathProbe::alive; }));
        EXPECT_EQ (where.load(), DeathProbe::messageThread) << holdMessageManagerLock;
    }
}

} // namespace
