#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qn::dsp
{

/** Decibel conversions for per-sample loops that round to float: each gives exactly the float that the
    library expression in its comment gives, at a fraction of its cost. A series within 1e-14 of the
    exact value is rounded; only when the exact value might round the other way (a few in 100000) does
    the library call decide.
*/
namespace decibels_detail
{
    // Far wider than the series' error, far narrower than half a float step.
    inline constexpr double tolerance = 1.0e-12;

    /** The float that every value within tolerance of y rounds to, or NaN when they do not agree. */
    [[nodiscard]] inline float settledFloat (double y) noexcept
    {
        const auto spread = tolerance * std::abs (y);
        const auto low = (float) (y - spread);
        return low == (float) (y + spread) ? low : std::numeric_limits<float>::quiet_NaN();
    }

    /** 2^t for |t| <= 1000. */
    [[nodiscard]] inline double exp2 (double t) noexcept
    {
        constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
        const auto whole = (t + roundingShift) - roundingShift;
        const auto r = (t - whole) * 0.69314718055994530942;
        const auto p = 1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0 + r * (1.0 / 5040.0
                       + r * (1.0 / 40320.0 + r * (1.0 / 362880.0 + r * (1.0 / 3628800.0 + r * (1.0 / 39916800.0)))))))))));
        return p * std::bit_cast<double> ((std::uint64_t) ((std::int64_t) whole + 1023) << 52);
    }

    /** log2 (x) for a positive normal finite x. */
    [[nodiscard]] inline double log2 (double x) noexcept
    {
        const auto bits = std::bit_cast<std::uint64_t> (x);
        auto exponent = (double) ((std::int64_t) (bits >> 52) - 1023);
        auto m = std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

        // Folded to [sqrt 1/2, sqrt 2), where the atanh series converges fast.
        if (m > 1.4142135623730951)
        {
            m *= 0.5;
            exponent += 1.0;
        }

        const auto t = (m - 1.0) / (m + 1.0);
        const auto t2 = t * t;
        const auto series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0 + t2 * (1.0 / 13.0
                            + t2 * (1.0 / 15.0 + t2 * (1.0 / 17.0 + t2 * (1.0 / 19.0)))))))));
        return exponent + 2.8853900817779268147 * t * series; // 2 / ln 2
    }
} // namespace decibels_detail

/** (float) std::pow (10.0, db / 20.0) */
[[nodiscard]] inline float gainFromDb (double db) noexcept
{
    const auto t = db / 20.0;

    if (std::abs (t) < 300.0)
        if (const auto g = decibels_detail::settledFloat (decibels_detail::exp2 (t * 3.32192809488736234787)); g == g)
            return g;

    return (float) std::pow (10.0, t);
}

/** (float) (scale * std::log10 (x)) for x > 0: scale 20 gives the dB of an amplitude, 10 of a power. */
[[nodiscard]] inline float dbFromLevel (double x, double scale) noexcept
{
    if (x >= 2.2250738585072014e-308 && x < 1.0e300)
        if (const auto db = decibels_detail::settledFloat (scale * 0.30102999566398119521 * decibels_detail::log2 (x)); db == db)
            return db;

    return (float) (scale * std::log10 (x));
}

} // namespace qn::dsp
