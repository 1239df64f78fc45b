/*
 * Keeps the stage of a plan change for the audio path. begin() runs at the start of each sub-block
 * and may ask for a newer plan to be adopted. After an afterFade adoption, adoptedAfterFade() sets
 * the wait, and end() counts each finished sub-block off it.
 */
#include "engine/PlanChange.h"

#include <algorithm>

namespace qn::vorn
{

void PlanChange::reset() noexcept
{
    stage = Stage::steady;
    waitSamples = 0;
}

PlanChange::Adoption PlanChange::begin (const Inputs& inputs) noexcept
{
    auto adoption = Adoption::none;

    if (inputs.newerFrame)
    {
        // A newer frame that arrives mid-change never takes the at-once path and restarts the fade
        // out, even from waiting or fadingIn.
        if (stage == Stage::steady && inputs.soundsSame)
            adoption = Adoption::atOnce;
        else
            stage = Stage::fadingOut;
    }

    switch (stage)
    {
        case Stage::fadingOut:
            // This can fire in the same call that entered fadingOut, when the chain is already
            // fully dry.
            if (inputs.chainFullyDry)
                adoption = Adoption::afterFade;
            break;

        case Stage::waiting:
            // The stage stays waiting until end() has counted the wait below one sample; the move
            // to fadingIn happens in the next begin().
            if (waitSamples < 1)
                stage = Stage::fadingIn;
            break;

        case Stage::fadingIn:
            if (inputs.chainFullyWet || inputs.forceDry)
                stage = Stage::steady;
            break;

        case Stage::steady:
            break;
    }

    return adoption;
}

void PlanChange::adoptedAfterFade (int32_t samples) noexcept
{
    waitSamples = samples;
    stage = Stage::waiting;
}

void PlanChange::end (int32_t samples) noexcept
{
    // The wait is clamped at zero and only counts down while waiting.
    if (stage == Stage::waiting)
        waitSamples = std::max (0, waitSamples - samples);
}

} // namespace qn::vorn
