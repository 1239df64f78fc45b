/*
 * Moves a meter value exponentially towards its target, using the attack time while rising and the
 * release time otherwise.
 */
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


} // namespace qn::limit::ui
