#include "modules/common/DelayBuffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>
#include <limits>

namespace qn::dsp
{
namespace
{
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

TEST (DelayBuffer, PrepareSizesTheRings)
{
    struct Case
    {
        double rate;
        float maxMs;
        int channels;
        int capacity;
        int numChannels;
    };

    const Case cases[] {
        { 48000.0, 0.0f, 2, 2, 2 },           // the largest delay is 1 sample
        { 48000.0, 25.0f, 2, 1201, 2 },
        { 44100.0, 0.5f, 1, 23, 1 },          // 22.05 rounds to 22
        { 48000.0, 0.03125f, 1, 3, 1 },       // 1.5 rounds away from zero
        { 1000.0, 2.5f, 1, 4, 1 },            // 2.5 rounds away from zero
        { 0.0, 10.0f, 3, 2, 3 },
        { -48000.0, 10.0f, 1, 2, 1 },
        { 48000.0, -5.0f, 0, 2, 1 },          // at least one channel
        { 48000.0, nan, 1, 2, 1 },
        { 48000.0, 1.0e30f, 1, 2, 1 },        // does not fit an int
    };

    for (const auto& c : cases)
    {
        DelayBuffer d;
        d.prepare (c.rate, c.maxMs, c.channels);
        EXPECT_EQ (d.capacity(), c.capacity) << c.rate << " Hz, " << c.maxMs << " ms";
        EXPECT_EQ (d.numChannels(), c.numChannels);
    }
}

TEST (DelayBuffer, DelaysEachChannelBySetSamples)
{
    DelayBuffer d;
    d.prepare (48000.0, 1.0f, 2);
    d.setDelay (3);

    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ (d.processSample (0, (float) (i + 1)), i < 3 ? 0.0f : (float) (i - 2));
        EXPECT_EQ (d.processSample (1, (float) -(i + 1)), i < 3 ? 0.0f : (float) -(i - 2));
    }

    // clear() empties the rings and keeps the delay.
    d.clear();
    EXPECT_EQ (d.delay(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (d.processSample (0, 9.0f), 0.0f);
    EXPECT_EQ (d.processSample (0, 9.0f), 9.0f);
}

TEST (DelayBuffer, NonFiniteInputsComeOutAsZeroOnlyWithADelay)
{
    DelayBuffer d;
    d.prepare (48000.0, 0.0f, 1);

    // Delay 0, or a channel that was not prepared: the input comes back untouched.
    EXPECT_TRUE (std::isnan (d.processSample (0, nan)));
    d.setDelay (1);
    EXPECT_TRUE (std::isnan (d.processSample (1, nan)));
    EXPECT_TRUE (std::isinf (d.processSample (5, std::numeric_limits<float>::infinity())));

    EXPECT_EQ (d.processSample (0, nan), 0.0f);
    EXPECT_EQ (d.processSample (0, std::numeric_limits<float>::infinity()), 0.0f); // the NaN, stored as 0
    EXPECT_EQ (d.processSample (0, 1.0f), 0.0f);                                     // the infinity
    EXPECT_EQ (d.processSample (0, 0.0f), 1.0f);
}

TEST (DelayBuffer, TheBlockFormIsTheSampleFormBitForBit)
{
    // Delays from none to the whole ring, blocks shorter and longer than the delay and the ring, with
    // NaN and infinity on the way, on the second of two channels.
    for (const auto delay : { 0, 1, 3, 47, 48 })
    {
        DelayBuffer block, sample;
        block.prepare (48000.0, 1.0f, 2);
        sample.prepare (48000.0, 1.0f, 2);
        block.setDelay (delay);
        sample.setDelay (delay);
        int counter = 0;

        for (const auto length : { 1, 5, 47, 48, 49, 100, 2, 200, 0, 17 })
        {
            std::vector<float> input ((size_t) length), output ((size_t) length);

            for (auto& x : input)
            {
                ++counter;
                x = counter % 13 == 0 ? nan : (counter % 29 == 0 ? std::numeric_limits<float>::infinity() : (float) counter);
            }

            block.process (1, input.data(), output.data(), length);

            for (int i = 0; i < length; ++i)
            {
                const auto expected = sample.processSample (1, input[(size_t) i]);
                ASSERT_EQ (std::bit_cast<std::uint32_t> (output[(size_t) i]), std::bit_cast<std::uint32_t> (expected)) << delay << " " << length << " " << i;
            }
        }
    }
}

TEST (DelayBuffer, DelayIsClampedToTheCapacity)
{
    DelayBuffer d;
    d.prepare (48000.0, 10.0f, 1);
    d.setDelay (100000);
    EXPECT_EQ (d.delay(), 480);
    d.setDelay (-3);
    EXPECT_EQ (d.delay(), 0);

    // A shorter re-prepare clamps the delay; a longer one keeps it.
    d.setDelay (400);
    d.prepare (48000.0, 1.0f, 1);
    EXPECT_EQ (d.delay(), 48);
    d.prepare (96000.0, 10.0f, 1);
    EXPECT_EQ (d.delay(), 48);
}

} // namespace
} // namespace qn::dsp
