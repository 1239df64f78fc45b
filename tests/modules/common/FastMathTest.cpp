#include "modules/common/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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

// The shorter exp2 forms beside fastExp2, each over its own range: the worst relative error against the
// exact power (of the float input, for the float form), the values at the ends and beyond them, and the
// inputs at and just below halfway between two integers, where the reduced argument is largest.
TEST (FastMath, ShorterExp2FormsStayWithinTheirBoundsAndClampAtTheirEnds)
{
    using Long = long double;

    struct Form
    {
        const char* name;
        Long (*value) (double x);
        Long (*exact) (double x);
        double from, to, step, bound;
        std::vector<std::pair<double, Long>> exactly; // inputs and the value each must give exactly
    };

    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const auto power = [] (int n) { return std::ldexp (Long (1), n); };

    const Form forms[] {
        { "fastExp2 (float)", [] (double x) { return (Long) fastExp2 ((float) x); }, [] (double x) { return std::exp2 ((Long) (float) x); },
          -126.0, 127.0, 0.00137, 2.5e-7,
          { { 0.0, 1.0L }, { -3.0, 0.125L }, { -126.0, power (-126) }, { 127.0, power (127) }, { -500.0, power (-126) },
            { 500.0, power (127) }, { -infinity, power (-126) }, { infinity, power (127) } } },
        { "fastExp2WithinTwo", [] (double x) { return (Long) fastExp2WithinTwo (x); }, [] (double x) { return std::exp2 ((Long) x); },
          -2.0, 2.0, 0.0000137, 1.0e-11, { { 0.0, 1.0L }, { -2.0, 0.25L }, { 2.0, 4.0L }, { 1.0, 2.0L }, { -1.0, 0.5L } } },
        // The split alone, its fraction within +-1/2 and its scale a power of two (else NaN): 2^fraction x
        // scale is 2^x to the long double library's rounding.
        { "splitExp2Fraction",
          [] (double x)
          {
              const auto [fraction, scale] = splitExp2Fraction (x);
              const auto split = std::abs (fraction) <= 0.5 && std::ldexp (1.0, std::ilogb (scale)) == scale;
              return split ? std::exp2 ((Long) fraction) * scale : std::numeric_limits<Long>::quiet_NaN();
          },
          [] (double x) { return std::exp2 ((Long) std::max (x, -1022.0)); }, -1030.0, 0.0, 0.000731, 1.0e-18,
          { { 0.0, 1.0L }, { -1.0, 0.5L }, { -1022.0, power (-1022) }, { -5000.0, power (-1022) }, { -infinity, power (-1022) } } },
    };

    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);
        Long worst = 0.0L;

        const auto measure = [&] (double x)
        {
            const auto error = std::abs (form.value (x) / form.exact (x) - 1.0L);
            worst = error <= worst ? worst : error; // a NaN sticks
        };

        for (auto x = form.from; x <= form.to; x += form.step)
            measure (x);

        for (auto n = std::ceil (form.from); n < form.to; ++n)
        {
            measure (n + 0.5);
            measure (std::nextafter (n + 0.5, n));
        }

        EXPECT_LT (worst, form.bound);

        for (const auto& [x, expected] : form.exactly)
            EXPECT_EQ (form.value (x), expected) << x;
    }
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
