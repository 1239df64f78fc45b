#include "modules/common/HistoryFifo.h"
#include "tests/support/Soak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qn::dsp
{
namespace
{
/** Pushes count items whose lane B mirrors lane A, numbered from first. */
bool pushRun (HistoryFifo& fifo, int first, int count)
{
    std::vector<float> a ((size_t) count), b ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        a[(size_t) i] = (float) (first + i);
        b[(size_t) i] = -(float) (first + i);
    }
    return fifo.push (a.data(), b.data(), count);
}

/** Drains the FIFO in scratch-sized calls and checks the items continue from first. Returns the count. */
int drainChecked (HistoryFifo& fifo, int first, int scratch = 1000)
{
    std::vector<float> a ((size_t) scratch), b ((size_t) scratch);
    int total = 0;

    for (int got = scratch; got == scratch;)
    {
        got = fifo.pop (a.data(), b.data(), scratch);
        for (int i = 0; i < got; ++i)
        {
            EXPECT_EQ (a[(size_t) i], (float) (first + total + i));
            EXPECT_EQ (b[(size_t) i], -a[(size_t) i]);
        }
        total += got;
    }

    return total;
}

TEST (HistoryFifo, HoldsEightSecondsAndTakesBlocksWhole)
{
    HistoryFifo fifo;
    EXPECT_FALSE (pushRun (fifo, 0, 1)) << "before prepare";
    EXPECT_FALSE (pushRun (fifo, 0, 0)) << "before prepare, even for 0 items";
    float a = 0.0f, b = 0.0f;
    EXPECT_EQ (fifo.pop (&a, &b, 1), 0);

    fifo.prepare (48000.0);
    fifo.open();
    EXPECT_EQ (HistoryFifo::capacityFor (48000.0), 384000);
    EXPECT_TRUE (fifo.push (nullptr, nullptr, 0));

    // 384000 items fit in blocks; one more does not, and the refused block leaves nothing behind.
    for (int k = 0; k < 384; ++k)
        ASSERT_TRUE (pushRun (fifo, k * 1000, 1000));
    EXPECT_FALSE (pushRun (fifo, 384000, 1));
    EXPECT_EQ (drainChecked (fifo, 0), 384000);
}

TEST (HistoryFifo, BlocksThatWrapLandAlikeInBothLanes)
{
    HistoryFifo fifo;
    fifo.prepare (100.0); // 800 items
    fifo.open();

    // Blocks that do not divide the size wrap in two pieces; a block beyond the free space is refused.
    int written = 0, read = 0;
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE (pushRun (fifo, written, 333));
        written += 333;
        ASSERT_TRUE (pushRun (fifo, written, 333));
        written += 333;
        EXPECT_FALSE (pushRun (fifo, written, 135));
        read += drainChecked (fifo, read, 97);
        EXPECT_EQ (read, written);
    }

    // A new prepare starts empty.
    ASSERT_TRUE (pushRun (fifo, 0, 10));
    fifo.prepare (100.0);
    EXPECT_EQ (drainChecked (fifo, 0), 0);
}

TEST (HistoryFifo, NoChannelUntilAReaderAsksThenOneAtEveryPrepare)
{
    HistoryFifo fifo;
    fifo.open(); // asked before any rate: the first prepare makes it
    fifo.prepare (100.0);
    EXPECT_TRUE (pushRun (fifo, 0, 10));
    EXPECT_EQ (drainChecked (fifo, 0), 10);

    HistoryFifo unread;
    unread.prepare (100.0);
    EXPECT_TRUE (unread.push (nullptr, nullptr, 0));
    EXPECT_FALSE (pushRun (unread, 0, 10)) << "skipped while nobody reads";

    // The reader's first pop makes the channel; what follows arrives, and a prepare starts it afresh.
    EXPECT_EQ (drainChecked (unread, 0), 0);
    EXPECT_TRUE (pushRun (unread, 0, 10));
    EXPECT_EQ (drainChecked (unread, 0), 10);
    EXPECT_TRUE (pushRun (unread, 10, 5));
    unread.prepare (50.0);
    EXPECT_EQ (drainChecked (unread, 0), 0);
    EXPECT_TRUE (pushRun (unread, 0, 400));
    EXPECT_FALSE (pushRun (unread, 400, 1)) << "the fresh channel holds 8 s at the new rate";
}

TEST (HistoryFifoStress, ReaderMakesTheChannelWhileTheWriterPushes)
{
    for (int round = 0; round < 50; ++round)
    {
        HistoryFifo fifo;
        fifo.prepare (100.0);
        std::atomic<bool> done { false };

        std::thread writer ([&] {
            for (int next = 0; ! done.load();)
            {
                if (pushRun (fifo, next, 7))
                    next += 7;
                std::this_thread::yield();
            }
        });

        // Whatever the writer skipped before the channel existed, the items read continue one another.
        std::vector<float> a (64), b (64);
        long read = 0;
        float last = -1.0f;

        while (read < 200)
        {
            const auto got = fifo.pop (a.data(), b.data(), 64);

            for (int i = 0; i < got; ++i)
            {
                EXPECT_EQ (b[(size_t) i], -a[(size_t) i]);
                EXPECT_TRUE (last < 0.0f || a[(size_t) i] == last + 1.0f) << a[(size_t) i] << " after " << last;
                last = a[(size_t) i];
            }

            read += got;
        }

        done = true;
        writer.join();
    }
}

TEST (HistoryFifo, RatesWithoutRoomGiveAnEmptyChannel)
{
    for (const auto rate : { 0.0, -48000.0, 1.0e12 })
    {
        HistoryFifo fifo;
        fifo.prepare (rate);
        fifo.open();
        EXPECT_FALSE (pushRun (fifo, 0, 1)) << rate;
        EXPECT_TRUE (pushRun (fifo, 0, 0)) << rate;
    }
}

TEST (HistoryFifoStress, ReaderSurvivesPreparesWhileItDrains)
{
    // A reader drains without pause while the other thread re-prepares (as prepare-to-play does)
    // and pushes; the items of one read must be whole and consecutive (each channel counts from 0).
    HistoryFifo fifo;
    fifo.prepare (100.0);
    fifo.open();
    std::vector<float> a (64), b (64);

    const auto read = [&]
    {
        const auto got = fifo.pop (a.data(), b.data(), 64);
        for (int i = 0; i < got; ++i)
            if (b[(size_t) i] != -a[(size_t) i] || (i > 0 && a[(size_t) i] != a[(size_t) i - 1] + 1.0f && a[(size_t) i] != 0.0f))
                ADD_FAILURE() << "torn item " << a[(size_t) i] << " / " << b[(size_t) i];
        return got;
    };

    // One yield a round, not one a push: on a loaded machine each yield may wait a whole time slice.
    int round = 0;
    const auto prepareAndPush = [&]
    {
        fifo.prepare (round++ % 2 == 0 ? 100.0 : 50.0);
        for (int k = 0, next = 0; k < 30; ++k)
            if (pushRun (fifo, next, 37))
                next += 37;
        std::this_thread::yield();
    };

    EXPECT_GT (qn::test::runRoundsBesideReader (read, prepareAndPush, 400, 100), 0);
}

} // namespace
} // namespace qn::dsp
