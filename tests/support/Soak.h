#pragma once

#include <chrono>
#include <functional>

namespace qn::test
{

/** Repeats step() for at least atLeast and then until enough() holds: enough() says that every thread of
    a soak has done its share (rendered some blocks, read something). On a busy machine a thread may get
    no time to run for a while, and that then makes the soak longer rather than fail it. Returns false
    when enough() still did not hold a minute after atLeast. */
bool soak (std::chrono::duration<double> atLeast, const std::function<bool()>& enough, const std::function<void()>& step);

/** Runs read() over and over on a thread of its own while this thread runs round() (a re-prepare and its
    writes), until at least minRounds rounds have run and read() returned items during at least
    minReadRounds of them, so that the reads really overlap the re-prepares (a soak). Fails the test when
    that does not happen within a minute. Returns the items read. */
long runRoundsBesideReader (const std::function<int()>& read, const std::function<void()>& round, int minRounds, int minReadRounds);

} // namespace qn::test
