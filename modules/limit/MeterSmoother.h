#pragma once

namespace qn::limit::ui
{

/** One-pole smoothing of a meter reading: rises with the attack time, falls with the release time. */
struct MeterSmoother
{
    float attackSeconds = 0.02f;
    float releaseSeconds = 0.25f;
    float value = 0.0f;

    /** Moves value towards target over a time step of dt seconds; a zero step or time jumps. */
    void step (float target, double dt) noexcept;
};

/** The peak line of a meter: it holds for 1.5 s, then falls by 20 dB per second until a reading
    reaches it again. */
struct PeakHold
{
    float shown = -100.0f;
    float held = -100.0f;
    double timeMs = 0.0;

    /** Takes a reading at a millisecond time and returns the peak to draw. */
    float update (float level, double nowMs) noexcept;
    void reset() noexcept { *this = {}; }
};

} // namespace qn::limit::ui
