#include "modules/common/HistoryFifo.h"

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

TEST (HistoryFifo, RatesWithoutRoomGiveAnEmptyChannel)
{
    for (const auto rate : { 0.0, -48000.0, 1.0e12 })
    {
        HistoryFifo fifo;
        fifo.prepare (rate);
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
    std::atomic<bool> done { false };
    std::atomic<long> itemsRead { 0 };

    std::thread reader ([&] {
        std::vector<float> a (64), b (64);
        while (! done.load())
        {
            const auto got = fifo.pop (a.data(), b.data(), 64);
            for (int i = 0; i < got; ++i)
                if (b[(size_t) i] != -a[(size_t) i] || (i > 0 && a[(size_t) i] != a[(size_t) i - 1] + 1.0f && a[(size_t) i] != 0.0f))
                    ADD_FAILURE() << "torn item " << a[(size_t) i] << " / " << b[(size_t) i];
            itemsRead += got;
        }
    });

    for (int round = 0; round < 400; ++round)
    {
        fifo.prepare (round % 2 == 0 ? 100.0 : 50.0);
        for (int k = 0, next = 0; k < 30; ++k)
        {
            if (pushRun (fifo, next, 37))
                next += 37;
            std::this_thread::yield();
        }
    }

    done = true;
    reader.join();
    EXPECT_GT (itemsRead.load(), 0);
}

} // namespace
} // namespace qn::dsp
