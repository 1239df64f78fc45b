#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qn::dsp
{

/** A one-pole level follower. It has no unit of its own: it follows whatever its owner feeds it
    (magnitudes, squared samples, decibels). The owner stores the rate, times and mode, then calls
    setTimes(); resetting means storing 0 in state.
*/
struct EnvelopeFollower
{
    double sampleRate = 48000.0;
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    std::int32_t releaseMode = 0; // 0 exponential, 1 mean of exponential and linear, 2 linear
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double linearReleasePerSample = 1.0;
    double state = 0.0;

    /** Derives the per-sample coefficients from the stored fields; the state stays. The linear release
        falls by 60 over the release time.
    */
    void setTimes() noexcept;

    /** One sample step; a non-finite input leaves the state unchanged. */
    void process (double x) noexcept;
};

/** process() of an exponential follower (mode 0) for a finite input and an attack no slower than the
    release (attackCoeff <= releaseCoeff), without a branch, so that a loop over it keeps its recursion
    short. The result is the same: a release step never lands below its target (the difference and the
    coefficient are not negative), so the rounding guard has nothing to do; and as the difference is
    positive exactly when the release applies, the larger of the two products is the one the branch
    takes.
*/
[[nodiscard]] inline double exponentialStep (double state, double x, double attackCoeff, double releaseCoeff) noexcept
{
    const auto difference = state - x;
    return std::max (difference * attackCoeff, difference * releaseCoeff) + x;
}

// Inline: followers step every sample.
inline void EnvelopeFollower::process (double x) noexcept
{
    if (! std::isfinite (x))
        return;

    if (x >= state)
    {
        state = (state - x) * attackCoeff + x;
        return;
    }

    const auto exponential = [&] { return (state - x) * releaseCoeff + x; };
    const auto linear = [&] { return std::max (state - linearReleasePerSample, x); };

    switch (releaseMode)
    {
        case 0: state = exponential(); break;
        case 1: state = (exponential() + linear()) * 0.5; break;
        case 2: state = linear(); break;
        default: break;
    }

    // Rounding must never carry a release below its target.
    if (x > state)
        state = x;
}

} // namespace qn::dsp
