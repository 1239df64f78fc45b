#pragma once

#include <functional>

namespace qn::test
{

/** Runs the message loop on the calling thread, which must be the message thread, until done()
    holds or timeoutMs have passed. Returns done().

    Whatever is already posted when the time runs out is still delivered (and what that posts in turn,
    up to a bound), so that a thread that got no time to run meanwhile, as on a busy machine, never
    returns with the message it waited for still queued. A timer's message is posted only when it is
    due: to see a timer fire, wait for what it does, not for a fixed time.

    One step of the loop returns only once the queue is empty. Timers that are due again before a round
    of them ends (slow painting on a busy machine) keep it from ever being so: stop them from a callback
    on the message thread, and wait for that. */
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 10000);

/** Delivers every message posted before the call, and returns once it has (false if that took longer
    than timeoutMs): to see that something posted did nothing, without waiting a fixed time. Timers
    that are not yet due post nothing. */
bool deliverPostedMessages (int timeoutMs = 10000);

} // namespace qn::test
