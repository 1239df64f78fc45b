#pragma once

#include <functional>

namespace qn::test
{

/** Runs the message loop on the calling thread, which must be the message thread, until done()
    holds or timeoutMs have passed. Returns done(). */
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace qn::test
