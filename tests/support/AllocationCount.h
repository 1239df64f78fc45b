#pragma once

namespace qn::test
{

namespace detail
{
    inline thread_local bool isCountingAllocations = false;
    inline thread_local long countedAllocations = 0;
} // namespace detail

/** Starts counting, from zero, the allocations the calling thread makes. Other threads are never counted, so
    a message thread or the framework's timer thread cannot spoil a count taken around audio code. Counting
    works only in an executable that includes CountingAllocator.h once.
*/
inline void startCountingAllocations() noexcept
{
    detail::countedAllocations = 0;
    detail::isCountingAllocations = true;
}

/** Stops counting on the calling thread and returns the allocations it made since the start. */
inline long stopCountingAllocations() noexcept
{
    detail::isCountingAllocations = false;
    return detail::countedAllocations;
}

} // namespace qn::test
