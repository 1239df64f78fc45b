#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gate
{

/** The gate's dB-to-gain conversion for its sample loop that round to float: it gives exactly the float that the
    library expression in its comment gives, at a fraction of its cost. A series within 1e-14 of the
    exact value is rounded; only when the exact value might round the other way (a few in 100000) does
    the library call decide.
*/
namespace exact_gain_detail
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
} // namespace exact_gain_detail

/** (float) std::pow (10.0, db / 20.0) */
[[nodiscard]] inline float gainFromDb (double db) noexcept
{
    const auto t = db / 20.0;

    if (std::abs (t) < 300.0)
        if (const auto g = exact_gain_detail::settledFloat (exact_gain_detail::exp2 (t * 3.32192809488736234787)); g == g)
            return g;

    return (float) std::pow (10.0, t);
}

} // namespace gate
