#include "modules/common/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qn::dsp
{
namespace
{
// Levels and gains pass through these per sample: their error must stay far below anything a level,
// gain or timing figure resolves (0.01 dB and finer).
TEST (FastMath, LogAndExpStayWithinTheirBoundsOverTheirRanges)
{
    double worstLog = 0.0, worstExp = 0.0;

    // Every binade of the normal doubles, 4096 mantissas each.
    for (int e = -1022; e <= 1023; ++e)
        for (int k = 0; k < 4096; ++k)
        {
            const auto x = std::ldexp (1.0 + (double) k / 4096.0, e);
            worstLog = std::max (worstLog, std::abs (fastLog2 (x) - std::log2 (x)));
        }

    for (double x = -1022.0; x <= 1023.0; x += 0.0137)
        worstExp = std::max (worstExp, std::abs (fastExp2 (x) / std::exp2 (x) - 1.0));

    EXPECT_LT (worstLog, 1.0e-12);
    EXPECT_LT (worstExp, 1.0e-14);

    // The values a gain of exactly unity and exact octaves depend on.
    EXPECT_EQ (fastExp2 (0.0), 1.0);
    EXPECT_EQ (fastGainFromDb (0.0), 1.0);
    EXPECT_EQ (fastLog2 (1.0), 0.0);
    EXPECT_EQ (fastExp2 (-3.0), 0.125);
    EXPECT_EQ (fastExp2 (-2000.0), std::ldexp (1.0, -1022));
}

TEST (FastMath, DecibelsMatchTheLibraryAndFallToTheFloorOutsideTheirRange)
{
    double worstDb = 0.0, worstGain = 0.0;

    for (double db = -200.0; db <= 24.0; db += 0.001)
    {
        const auto gain = std::pow (10.0, db / 20.0);
        worstGain = std::max (worstGain, std::abs (fastGainFromDb (db) / gain - 1.0));
        worstDb = std::max (worstDb, std::abs (fastDecibels (gain, 20.0, -300.0) - db));
        worstDb = std::max (worstDb, std::abs (fastDecibels (gain * gain, 10.0, -300.0) - db));
    }

    EXPECT_LT (worstDb, 1.0e-9);
    EXPECT_LT (worstGain, 1.0e-13);

    // The single-precision gain, over the gains a compressor applies.
    double worstFloatGain = 0.0;

    for (float db = -100.0f; db <= 24.0f; db += 0.0007f)
        worstFloatGain = std::max (worstFloatGain, std::abs ((double) fastGainFromDb (db) / std::pow (10.0, (double) db / 20.0) - 1.0));

    EXPECT_LT (worstFloatGain, 1.5e-6);
    EXPECT_EQ (fastGainFromDb (0.0f), 1.0f);
    EXPECT_EQ (fastExp2 (-3.0f), 0.125f);
    EXPECT_EQ (fastExp2 (-500.0f), std::ldexp (1.0f, -126));

    for (const auto outside : { 0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1.0e301 })
        EXPECT_EQ (fastDecibels (outside, 10.0, -200.0), -200.0) << outside;
}

} // namespace
} // namespace qn::dsp
