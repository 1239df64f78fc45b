/*
 * Checks that per-sample and per-block work in EnvelopeFollower, DelayBuffer, SidechainFilter and
 * HistoryFifo makes no heap allocation. It uses the counting allocator's start and stop window,
 * with all prepare calls kept outside it. Inside the window the settings change on every block,
 * and the input carries NaN and infinities, so the redesign and recovery paths are counted as
 * well.
 */
#include "modules/common/DelayBuffer.h"
#include "modules/common/EnvelopeFollower.h"
#include "modules/common/HistoryFifo.h"
#include "modules/common/SidechainFilter.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::dsp
{
// Outlives the test, so the measured work cannot be optimised away.
float allocationTestSink = 0.0f;

namespace
{
TEST (DynamicsBlocksAllocation, ProcessingAllocatesNothing)
{
    // The counter itself must see an allocation.
    qn::test::startCountingAllocations();
    // One new and delete must count as one. Without this check, a counter that never counts would
    // pass every zero check below.
    delete new int (1);
    ASSERT_EQ (qn::test::stopCountingAllocations(), 1);

    EnvelopeFollower follower;
    DelayBuffer delay;
    delay.prepare (48000.0, 25.0f, 2);
    SidechainFilter filter;
    filter.prepare (48000.0);
    HistoryFifo fifo;
    fifo.prepare (48000.0);
    std::vector<float> a (512, 0.25f), b (512, -0.25f);

    qn::test::startCountingAllocations();
    // Before open, the push is refused and returns false, and the refusal must not allocate
    // either.
    EXPECT_FALSE (fifo.push (a.data(), b.data(), 512)) << "no reader yet: skipped";
    EXPECT_EQ (qn::test::stopCountingAllocations(), 0);

    fifo.open();
    qn::test::startCountingAllocations();

    for (int block = 0; block < 200; ++block)
    {
        // Settings move every block, as they do under automation.
        follower.releaseMode = block % 3;
        follower.attackMs = (float) (block % 7);
        follower.releaseMs = (float) (block % 11) * 10.0f;
        follower.setTimes();
        delay.setDelay (block * 7);
        filter.highPassHz = 20.0 + block;
        // Every fifth block the low-pass corner is NaN, so update designs again on those blocks.
        filter.lowPassHz = block % 5 == 0 ? std::nan ("") : 20000.0 - block;
        filter.update();

        for (int i = 0; i < 512; ++i)
        {
            // At i = 0 this is 0 × inf, a NaN. At 97, 194 and so on it is an infinity.
            const auto x = (float) std::sin (0.01 * i) * (i % 97 == 0 ? INFINITY : 1.0f);
            follower.process (x);
            allocationTestSink += delay.processSample (i % 2, x) + (float) filter.processSample (x);
        }

        (void) fifo.push (a.data(), b.data(), 512);
        // clear runs inside the window too, once per block.
        delay.clear();
    }

    EXPECT_EQ (qn::test::stopCountingAllocations(), 0);
    // The follower's state is read after the window closes, so its work is used.
    allocationTestSink += (float) follower.state;
}

} // namespace
} // namespace qn::dsp
