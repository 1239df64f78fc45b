#include "modules/limit/MeterSmoother.h"

#include <cmath>

namespace qn::limit::ui
{

void MeterSmoother::step (float target, double dt) noexcept
{
    const auto time = (double) (value < target ? attackSeconds : releaseSeconds);

    if (dt > 0.0 && time > 0.0)
        value = (float) (std::exp (-dt / time) * (double) (value - target) + (double) target);
    else
        value = target;
}

float PeakHold::update (float level, double nowMs) noexcept
{
    constexpr double holdMs = 1500.0;
    constexpr double fallDbPerSecond = 20.0;

    shown = held;

    if (nowMs - timeMs > holdMs)
        shown = (float) ((double) held - (nowMs - timeMs - holdMs) / 1000.0 * fallDbPerSecond);

    if (level >= shown)
    {
        held = level;
        timeMs = nowMs;
        shown = level;
    }

    return shown;
}

} // namespace qn::limit::ui
