#pragma once

namespace qn::comp
{

/** One channel's saturation stage at one processing rate: a blend of an asymmetric polynomial and a
    normalised tanh by character, soft-clipped, mixed with the dry sample by amount, level-corrected from
    a fixed table and freed of DC by a 5 Hz one-pole high-pass.
*/
struct Saturator
{
    double sampleRate = 48000.0;
    double previousInput = 0.0;
    double previousOutput = 0.0;

    /** amount 0..1, character -1..1, clamped. An amount of 0 or less returns x untouched and leaves the
        DC blocker's memory alone.
    */
    [[nodiscard]] float processSample (float x, float amount, float character) noexcept;

    void reset() noexcept { previousInput = previousOutput = 0.0; }
};

/** The level-correcting gain for amount 0..1 and character -1..1, read bilinearly from the table. */
[[nodiscard]] float saturatorTableGain (float amount, float character) noexcept;

/** The DC blocker's pole at this rate: a 5 Hz corner. */
[[nodiscard]] double dcBlockerPole (double sampleRate) noexcept;

} // namespace qn::comp
