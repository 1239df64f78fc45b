#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qn::color
{

/** A value moving in equal steps to its target over a given number of samples; the last step lands on
    the target exactly, so a finished ramp never drifts.
*/
struct LinearRamp
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    std::int32_t remaining = 0;
    std::int32_t length = 1;

    /** Starts a ramp of length samples (at least 1) to value; a value equal to the target changes
        nothing, while a NaN on either side always retargets.
    */
    void setTarget (double value, std::int32_t rampLength) noexcept
    {
        length = rampLength;

        if (value != target || std::isnan (value) || std::isnan (target))
        {
            target = value;
            remaining = rampLength;
            step = (value - current) / rampLength;
        }
    }

    /** Advances one sample and returns the new value. */
    double next() noexcept
    {
        if (remaining > 0)
        {
            current += step;

            if (--remaining == 0)
                current = target;
        }

        return current;
    }

    /** The next n values into values: the same as n calls of next(), in a tighter loop. */
    void advance (double* values, std::int32_t n) noexcept
    {
        // Locals, so that the running sum stays in a register rather than going through memory that
        // values might alias.
        auto value = current;
        const auto stride = step;
        const auto steps = std::min (n, remaining - 1);
        std::int32_t i = 0;

        for (; i < steps; ++i)
            values[i] = value += stride;

        remaining -= std::max (steps, 0);

        if (i < n && remaining == 1)
        {
            value = target;
            remaining = 0;
            values[i++] = value;
        }

        current = value;

        for (; i < n; ++i)
            values[i] = value;
    }

    /** Jumps to the target and stops. */
    void snap() noexcept
    {
        current = target;
        step = 0.0;
        remaining = 0;
    }

    /** Sets current and target to value, with nothing running. */
    void setAll (double value) noexcept
    {
        current = target = value;
        step = 0.0;
        remaining = 0;
    }

    [[nodiscard]] bool isRunning() const noexcept { return remaining > 0; }
};

} // namespace qn::color
