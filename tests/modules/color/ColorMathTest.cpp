#include "modules/color/ColorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using namespace qn::color;

long double referenceLogCosh (long double x)
{
    const auto a = std::fabs (x);
    return a + std::log1p (std::exp (-2.0L * a)) - 0.693147180559945309417232121458176568L;
}

// Dense near 0, where the antialiased saturators divide small differences of logCosh, then out to the
// clamp the saturators apply (+-1e6 times their largest gain).
std::vector<double> arguments()
{
    std::vector<double> xs { 0.0, -0.0, 1.0e-300, 1.0e-12, 0.34657359027997264, 0.4406867935097715, 3.0e7 };

    for (int k = -40000; k <= 40000; ++k)
        xs.push_back (k * 5.0e-4 + 1.0e-7 * (k % 7));

    for (double x = 20.0; x < 1.0e7; x *= 1.37)
        xs.insert (xs.end(), { x, -x });

    return xs;
}

TEST (ColorMath, LogCoshAndTanhStayWithinAFewUnitsInTheLastPlace)
{
    double worstLogCosh = 0.0, worstTanh = 0.0;

    for (const auto x : arguments())
    {
        const auto logCoshRef = referenceLogCosh (x);
        const auto logCoshError = (double) std::fabs ((long double) logCosh (x) - logCoshRef);
        worstLogCosh = std::max (worstLogCosh, logCoshError / std::max (1.0, std::abs ((double) logCoshRef)));

        const auto tanhError = (double) std::fabs ((long double) expTanh (x) - std::tanh ((long double) x));
        worstTanh = std::max (worstTanh, tanhError);

        ASSERT_EQ (std::signbit (expTanh (x)), std::signbit (x)) << x;
        ASSERT_LE (std::abs (expTanh (x)), 1.0) << x;
    }

    // Absolute below 1 and relative beyond: the saturators' outputs are floats, 6e-8 per unit.
    EXPECT_LT (worstLogCosh, 6.0e-16);
    EXPECT_LT (worstTanh, 4.0e-16);
    EXPECT_EQ (logCosh (0.0), 0.0);
}

TEST (ColorMath, AntialiasedTanhAgreesWithItsDefinitionOnBothBranches)
{
    // Long steps use the slope of log cosh, short ones the corrected midpoint; both approximate the
    // mean of tanh over the step.
    for (const auto a : { -3.0, -0.5, 0.0, 0.2, 1.5, 12.0 })
        for (const auto d : { 1.0, 1.0e-2, 1.0e-4, 1.0e-6, 0.0, -1.0e-6, -0.3 })
        {
            const auto b = a + d;
            long double mean = 0.0L;

            for (int k = 0; k < 20000; ++k)
                mean += std::tanh ((long double) a + (long double) d * (k + 0.5L) / 20000.0L);

            mean /= 20000.0L;
            EXPECT_NEAR (adaaTanh (a, b), (double) mean, 2.0e-10) << a << " + " << d;
        }
}

// The drive ramps' boost gain against 10^(12 b / 20) in long double, over its whole shape and at both
// ends (0 dB and 12 dB), where its series is farthest from the middle it is taken about.
TEST (ColorMath, BoostGainOfShapeStaysWithinItsStatedBound)
{
    double worst = 0.0;

    for (int k = 0; k <= 100000; ++k)
    {
        const auto b = k / 100000.0;
        const auto reference = std::pow (10.0L, 12.0L * (long double) b / 20.0L);
        worst = std::max (worst, (double) std::fabs ((long double) boostGainOfShape (b) / reference - 1.0L));
    }

    EXPECT_LT (worst, 5.0e-11);
    EXPECT_NEAR (boostGainOfShape (0.0), 1.0, 5.0e-11);
    EXPECT_NEAR (boostGainOfShape (1.0), 3.9810717055349722, 4.0 * 5.0e-11);
}

// The float form must give the double form's value for every input, in a loop that vectorises as the
// saturators' do and in its scalar tail: non-finite ones, the clamp's edges, denormals, both signs.
TEST (ColorMath, ClampFiniteOfFloatGivesClampFinitesValue)
{
    const auto inf = std::numeric_limits<float>::infinity();
    std::vector<float> xs { 0.0f, -0.0f, 1.0e-45f, -1.0e-45f, 1.17e-38f, 0.5f, -1.0f, 999999.94f, 1.0e6f, -1.0e6f,
                            1000000.06f, -1000000.06f, 3.0e38f, std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(), inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN() };

    for (int k = -300; k <= 300; ++k)
        xs.push_back (std::ldexp (1.37f, k / 2) * (k % 2 == 0 ? 1.0f : -1.0f));

    std::vector<double> clamped (xs.size());

    for (std::size_t i = 0; i < xs.size(); ++i)
        clamped[i] = clampFiniteOfFloat (xs[i]);

    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ (std::bit_cast<std::uint64_t> (clamped[i]), std::bit_cast<std::uint64_t> (clampFinite ((double) xs[i])))
            << "x = " << xs[i];
}
} // namespace
