/*
 * Stress-tests frame lifetime. Two reader threads pin a frame, check it, release the pin and then
 * read again under a FrameReadGuard. Meanwhile a host thread sweeps the ratio parameter and a
 * module thread polls its own raw reader. The main thread soaks for three seconds, republishing or
 * reloading state and reclaiming retired frames each step. Once all threads join and the authority
 * mutex is held, a final reclaim must leave exactly one retained frame.
 */
#include "tests/support/Soak.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using qn::test::TestChain;
using qn::vorn::runtime::FramePin;
using qn::vorn::runtime::FrameReadGuard;
using qn::vorn::schema::Identity;

// Readers pin, read and release without pause while the writer publishes, loads states and reclaims; run
// under the thread and address sanitizers this catches any frame freed while still read.
TEST (FrameStress, ReadersNeverSeeAFreedFrame)
{
    TestChain chain;
    const Identity comp { 1, 1 };
    const auto ratioRow = chain.rowOfId ("comp.ratio");
    juce::ValueTree saved;
    // The state is saved before any thread starts, so every reload in the soak restores these same
    // starting values.
    ASSERT_TRUE (chain.writeState (saved));

    std::atomic<bool> running { true };
    std::atomic<int64_t> reads { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < 2; ++i)
        threads.emplace_back ([&]
        {
            while (running.load())
            {
                FramePin pin (chain);

                if (const auto* frame = pin.frame())
                {
                    // A torn or freed frame would show here as a ratio outside 1 to 21 or a live
                    // count above 8.
                    const auto value = frame->rowValues[(size_t) ratioRow]->snappedValue();
                    const auto live = frame->state.live.size();
                    EXPECT_TRUE (value >= 1.0f && value <= 21.0f && live <= 8);
                }

                // Releasing the pin before taking the guard makes each loop exercise both ways of
                // holding a frame in turn.
                pin.release();
                const FrameReadGuard guard (chain);

                if (const auto* frame = guard.frame())
                {
                    EXPECT_NE (frame->sources[0], nullptr);
                }

                reads.fetch_add (1);
            }
        });

    threads.emplace_back ([&]
    {
        auto* host = chain.hostParameterForId ("comp.ratio");
        auto x = 0.0f;

        while (running.load())
        {
            host->setValue (x);
            EXPECT_GE (host->getValue(), 0.0f);
            // Stepping by 0.01 and wrapping to 0 once x reaches 1 sweeps the ratio over its range
            // again and again.
            x = x >= 1.0f ? 0.0f : x + 0.01f;
        }
    });

    threads.emplace_back ([&]
    {
        // A module's own reader, kept across state loads that replace its slot's lineage.
        auto source = chain.newestSource (comp);
        const auto reader = source->rawParameter ("ratio");

        while (running.load())
        {
            const auto value = reader();
            EXPECT_TRUE (value >= 1.0f && value <= 21.0f);
        }
    });

    int publishes = 0;
    // readersRan turns true only after more than four publishes and at least one finished reader
    // loop; the checks after the join require the same.
    const auto readersRan = [&] { return publishes > 4 && reads.load() > 0; };

    qn::test::soak (std::chrono::seconds (3), readersRan, [&]
    {
        // Every fourth step (publishes 3, 7, 11, ...) reloads the saved state instead of
        // republishing, replacing slot lineages under the module reader.
        const auto published = publishes % 4 == 3 ? chain.readState (saved) : chain.republishAll();
        EXPECT_TRUE (published);

        chain.reclaimRetiredFramesLocked();
        ++publishes;
    });

    running.store (false);

    for (auto& thread : threads)
        thread.join();

    EXPECT_GT (publishes, 4);
    EXPECT_GT (reads.load(), 0);

    const std::lock_guard lock (chain.authorityMutex());
    chain.reclaimRetiredFrames();
    // With no reader left, only the newest frame may stay retained.
    EXPECT_EQ (chain.retainedFrameCount(), 1);
}

} // namespace
