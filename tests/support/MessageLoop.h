#pragma once

#include <functional>

namespace qn::test
{

/** Runs the message loop on the calling thread, which must be the message thread, until done()
    holds or timeoutMs have passed. Returns done().

    Whatever is already posted when the time runs out is still delivered (and what that posts in turn,
    up to a bound), so that a thread that got no time to run meanwhile, as on a busy machine, never
    returns with the message it waited for still queued. A timer's message is posted only when it is
    due: to see a timer fire, wait for what it does, not for a fixed time. */
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace qn::test
