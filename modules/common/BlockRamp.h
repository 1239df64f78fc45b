#pragma once

#include <cmath>

namespace qn::dsp
{

/** A gain or mix that takes a new value once per block. A changed value moves in a straight line across
    the block, from the last block's value to the new one on the block's last sample, so that a host's
    automation does not step at block boundaries. An unchanged value is not ramped: callers keep their
    constant path, and the steady state stays exactly what it was.
*/
template <typename T>
class BlockRamp
{
public:
    /** Forgets the last value: the next block starts on its own value, so that a new or reset
        instance does not ramp from a stale one.
    */
    void reset() noexcept { primed = false; }

    /** Takes the value for a block of n samples; true when it moves across this block. A non-finite
        value on either side jumps, as an unramped value would.
    */
    bool start (T value, int n) noexcept
    {
        from = primed ? to : value;
        to = value;
        primed = true;
        length = n;
        moving = n > 1 && from != to && std::isfinite (from) && std::isfinite (to);
        return moving;
    }

    [[nodiscard]] bool isMoving() const noexcept { return moving; }

    /** The value at sample i (0 .. n - 1) of the block: the new value itself on the last sample, and on
        every sample of a block that does not move.
    */
    [[nodiscard]] T at (int i) const noexcept
    {
        return ! moving || i + 1 >= length ? to : from + (to - from) * ((T) (i + 1) / (T) length);
    }

private:
    T from {}, to {};
    int length = 0;
    bool primed = false, moving = false;
};

} // namespace qn::dsp
