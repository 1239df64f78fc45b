#pragma once

#include "ui/PeakHold.h"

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

using PeakHold = qn::ui::PeakHold;

} // namespace qn::limit::ui
