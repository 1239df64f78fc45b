/*
 * Repeats a step for at least a minimum time and then until a condition holds, giving up one
 * minute after that time. On top of it, a reader thread runs beside rounds on the calling thread,
 * and a round counts when the reader made progress during it.
 */
#include "tests/support/Soak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qn::test
{

bool soak (std::chrono::duration<double> atLeast, const std::function<bool()>& enough, const std::function<void()>& step)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration> (atLeast);
    const auto giveUp = end + std::chrono::minutes (1);

    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();

        // enough() is consulted only once the minimum time has passed; before that each pass just
        // steps.
        if (now >= end && enough())
            return true;

        if (now >= giveUp)
            return false;

        step();
    }
}

long runRoundsBesideReader (const std::function<int()>& read, const std::function<void()>& round, int minRounds, int minReadRounds)
{
    std::atomic<bool> done { false };
    std::atomic<long> itemsRead { 0 };
    std::thread reader ([&] {
        while (! done.load())
            itemsRead += read();
    });

    int rounds = 0, readRounds = 0;
    const auto enough = [&] { return rounds >= minRounds && readRounds >= minReadRounds; };

    // With no minimum time, the soak ends once enough rounds have overlapped reads, or fails a
    // minute on.
    EXPECT_TRUE (soak ({}, enough, [&] {
        const auto before = itemsRead.load();
        round();
        ++rounds;

        // A round counts as overlapped when the reader's total changed while it ran.
        if (itemsRead.load() != before)
            ++readRounds;
    })) << "the reader read during " << readRounds << " of " << rounds << " rounds, wanted " << minReadRounds;

    // The reader is stopped and joined before returning, so the locals it captures by reference
    // outlive it.
    done = true;
    reader.join();
    return itemsRead.load();
}

} // namespace qn::test
