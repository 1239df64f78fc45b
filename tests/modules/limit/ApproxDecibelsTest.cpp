/*
 * Measures the approximate decibel and gain functions against the exact std::log10 and std::pow.
 * The tests sweep their whole input range and check the special values: floors for zero or
 * negative input, and exact unity gain.
 */
#include "modules/limit/ApproxDecibels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qn::limit
{
namespace
{
TEST (ApproxDecibels, LevelsStayWithinTheirBoundOverTheWholeRange)
{
    for (const auto scale : { 20.0f, 10.0f })
    {
        // Subnormal to huge, in an irregular step.
        for (double x = 1.0e-310; x < 1.0e300; x *= 1.000731)
        {
            const auto exact = (double) scale * std::log10 (x);
            const auto error = std::abs ((double) approx::decibels (x, scale) - exact);
            // The allowed error is 1e-6 dB plus 3e-7 of the exact value. For example, at -6000 dB
            // the bound is about 0.0018 dB.
            ASSERT_LE (error, 1.0e-6 + 3.0e-7 * std::abs (exact)) << x << " x" << scale;
        }

        // Zero and negative levels return the -200 dB floor.
        EXPECT_EQ (approx::decibels (0.0, scale), -200.0f);
        EXPECT_EQ (approx::decibels (-1.0, scale), -200.0f);
    }
}

TEST (ApproxDecibels, GainsStayWithinTheirBoundAndUnityIsExact)
{
    for (double db = 0.0; db <= 120.0; db += 0.000731)
    {
        const auto exact = std::pow (10.0, -db / 20.0);
        ASSERT_NEAR (approx::gainForReduction (db) / exact, 1.0, 1.0e-6) << db;
    }

    // Both +0 and -0 dB of reduction must give a gain of exactly 1.
    EXPECT_EQ (approx::gainForReduction (0.0), 1.0f);
    EXPECT_EQ (approx::gainForReduction (-0.0), 1.0f);
}

} // namespace
} // namespace qn::limit
