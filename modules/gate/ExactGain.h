#pragma once

#include "modules/common/FastMath.h"

#include <cmath>
#include <limits>

namespace gate
{

/** The gate's dB-to-gain conversion for its sample loop that round to float: it gives exactly the float that the
    library expression in its comment gives, at a fraction of its cost. fastExp2, within 1e-14 of the
    exact value, is rounded; only when the exact value might round the other way (a few in 100000) does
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
} // namespace exact_gain_detail

/** (float) std::pow (10.0, db / 20.0) */
[[nodiscard]] inline float gainFromDb (double db) noexcept
{
    const auto t = db / 20.0;

    if (std::abs (t) < 300.0)
        if (const auto g = exact_gain_detail::settledFloat (qn::dsp::fastExp2 (t * 3.32192809488736234787)); g == g)
            return g;

    return (float) std::pow (10.0, t);
}

} // namespace gate
