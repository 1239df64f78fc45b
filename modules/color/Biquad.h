#pragma once

namespace qn::color
{

/** A second-order section in transposed direct form II with a0 = 1; passes signal unchanged until
    designed.
*/
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    [[nodiscard]] double process (double x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Clears the state and keeps the coefficients. */
    void clear() noexcept { s1 = s2 = 0.0; }
};

} // namespace qn::color
