#include "modules/common/PeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace qn::dsp
{
namespace
{
// The integer maximum must give exactly what the float compare gave: meters feed the editors and the
// gate's and de-esser's displays, and a NaN or an infinity in a block must not change its peak.
TEST (PeakMeter, BlockPeakIsTheFloatMaximumOfMagnitudesBitForBit)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto tiny = std::numeric_limits<float>::denorm_min();

    std::vector<std::vector<float>> blocks {
        {},
        { -0.0f },
        { 0.25f, -0.5f, 0.125f },
        { -tiny, tiny * 3.0f, -tiny * 2.0f },
        { 0.5f, nan, -0.75f, -nan },
        { nan, nan },
        { 1.0f, -inf, 0.5f },
        { std::numeric_limits<float>::max(), -std::numeric_limits<float>::lowest() },
    };

    // Long enough for the vectorised body and a tail: a sawtooth whose peak sits at an odd index.
    std::vector<float> saw (1003);

    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (float) (i % 97) / 97.0f;

    blocks.push_back (saw);
    saw[500] = nan;
    blocks.push_back (saw);

    for (const auto& block : blocks)
    {
        float expected = 0.0f;

        for (const auto x : block)
            expected = std::max (expected, std::abs (x));

        EXPECT_EQ (std::bit_cast<uint32_t> (blockPeak (block.data(), (int) block.size())), std::bit_cast<uint32_t> (expected));
    }
}
// The fall is worked out once per block length and rate; a held peak must decay exactly as with the
// power taken every block, through changes of block length and rate.
TEST (PeakMeter, HeldPeakFallsTwentyDecibelsPerSecondThroughLengthAndRateChanges)
{
    PeakFall fall;
    float held = 1.0f, expected = 1.0f;

    for (const auto& [samples, rate] : { std::pair { 64, 48000.0 }, { 64, 48000.0 }, { 512, 48000.0 }, { 512, 44100.0 }, { 64, 48000.0 } })
    {
        held = decayedPeak (held, 0.01f, samples, rate, fall);
        expected = std::max (0.01f, expected * (float) std::pow (10.0, -(double) samples / rate));
        EXPECT_EQ (std::bit_cast<uint32_t> (held), std::bit_cast<uint32_t> (expected));
    }

    EXPECT_EQ (decayedPeak (0.5f, 0.75f, 64, 48000.0, fall), 0.75f);
    EXPECT_EQ (decayedPeak (0.5f, 0.25f, 64, 0.0, fall), 0.5f);
}

// The gate, de-esser and EQ meter through one held-peak meter: only the prepared channels are held (a
// host may hand more), others read 0, and a new prepare clears what was held.
TEST (PeakMeter, HeldPeaksHoldOnlyThePreparedChannelsAndClearOnPrepare)
{
    const std::vector<float> left { 0.5f, -0.25f }, right { -0.75f, 0.0f }, third { 1.0f, 1.0f };
    const float* channels[] { left.data(), right.data(), third.data() };

    HeldPeaks peaks;
    peaks.hold (channels, 3, 2, 48000.0);
    EXPECT_EQ (peaks.peak (0), 0.0f) << "nothing is metered before a prepare";

    for (const auto& [prepared, expectedLeft, expectedRight] : { std::tuple { 1, 0.5f, 0.0f }, { 2, 0.5f, 0.75f }, { 5, 0.5f, 0.75f } })
    {
        peaks.prepare (prepared);
        EXPECT_EQ (peaks.peak (0), 0.0f);
        peaks.hold (channels, 3, 2, 48000.0);
        EXPECT_EQ (peaks.channelCount(), std::min (prepared, 2));
        EXPECT_EQ (peaks.peak (0), expectedLeft);
        EXPECT_EQ (peaks.peak (1), expectedRight);
        EXPECT_EQ (peaks.peak (2), 0.0f);
        EXPECT_EQ (peaks.peak (-1), 0.0f);
    }

    peaks.hold (channels, 1, 2, 48000.0);
    EXPECT_EQ (peaks.peak (1), 0.75f) << "a block with fewer channels leaves the others' peaks alone";
}
} // namespace
} // namespace qn::dsp
