#pragma once

#include <cmath>

namespace qn::dsp
{

/** Where a changed value's straight line reaches the new value: on the block's last sample, or on the
    first sample after the block, so that the block starts on the last block's value.
*/
enum class RampEnd
{
    lastSample,
    afterBlock
};

/** A gain or mix that takes a new value once per block. A changed value moves in a straight line across
    the block, from the last block's value to the new one (arriving where end says), so that a host's
    automation does not step at block boundaries. An unchanged value is not ramped: callers keep their
    constant path, and the steady state stays exactly what it was.
*/
template <typename T, RampEnd end = RampEnd::lastSample>
class BlockRamp
{
public:
    /** Forgets the last value: the next block starts on its own value, so that a new or reset
        instance does not ramp from a stale one.
    */
    void reset() noexcept { primed = false; }

    /** Takes the value for a block of n samples; true when it moves across this block. A non-finite
        value on either side jumps, as an unramped value would. A block of no samples takes the value
        without moving, so that the next block starts from it.
    */
    bool start (T value, int n) noexcept
    {
        from = primed ? to : value;
        to = value;
        primed = true;
        length = n;
        moving = n > arrival && from != to && std::isfinite (from) && std::isfinite (to);
        return moving;
    }

    [[nodiscard]] bool isMoving() const noexcept { return moving; }

    /** The value at sample i (0 .. n - 1) of the block: the new value itself where the line has arrived,
        and on every sample of a block that does not move.
    */
    [[nodiscard]] T at (int i) const noexcept
    {
        return ! moving || i + arrival >= length ? to : from + (to - from) * ((T) (i + arrival) / (T) length);
    }

private:
    // Samples into the block at which the line has moved a whole step.
    static constexpr int arrival = end == RampEnd::lastSample ? 1 : 0;

    T from {}, to {};
    int length = 0;
    bool primed = false, moving = false;
};

} // namespace qn::dsp
