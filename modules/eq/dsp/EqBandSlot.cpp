/*
 * Drives one band's per-sample transitions. beginTransition arms a countdown of fadeLength
 * samples, and processSample spends one count per sample through nextFadePosition. finishChunk,
 * run at the end of each chunk, retires the transition once the count reaches zero and makes a
 * crossfade's target the active set. A fade in or out mixes the active set's filtered signal
 * against dry in the placement domain. clearState returns both sets to zeroed state, playing set
 * 0.
 */
#include "modules/eq/dsp/EqBandSlot.h"

#include <algorithm>

namespace qn::plugin
{

void EqBandSlot::beginTransition (BandTransition kind, int lengthSamples) noexcept
{
    transition = kind;
    // A length of 0 or less becomes 1, so nextFadePosition never divides by zero; with length 1
    // the only counted sample sees e = 0.
    fadeLength = std::max (1, lengthSamples);
    fadeRemaining = fadeLength;
}

void EqBandSlot::clearState() noexcept
{
    sets[0].clearState();
    sets[1].clearState();
    activeSet = 0;
    targetSet = -1;
    transition = BandTransition::steady;
}

bool EqBandSlot::hasNonFiniteState() const noexcept
{
    // The target set is checked only during a crossfade, the one case in which it ran; masking
    // with & 1 keeps the index within the two sets.
    return sets[(size_t) activeSet].hasNonFiniteState()
           || (transition == BandTransition::crossfade && sets[(size_t) (targetSet & 1)].hasNonFiniteState());
}

void EqBandSlot::finishChunk() noexcept
{
    // A transition still counting samples carries over into the next chunk; only a spent count
    // ends it here.
    if (transition == BandTransition::steady || fadeRemaining > 0)
        return;

    if (transition == BandTransition::crossfade)
    {
        // The crossfade target becomes the sounding set, and -1 marks that no target is pending.
        activeSet = targetSet & 1;
        targetSet = -1;
    }

    transition = BandTransition::steady;
}

DoublePair EqBandSlot::fade (DoublePair lr, bool mono) noexcept
{
    const auto e = nextFadePosition();
    auto& set = sets[(size_t) activeSet];
    // A mono bus always runs with stereo placement, whatever placement the set holds.
    const auto placement = mono ? (int) EqPlacement::stereo : set.placement;

    const auto dry = BandFilterSet::toPlacementDomain (lr, placement);
    const auto filtered = set.filterPlaced (dry, mono);
    // fadeIn weighs the filtered path by e and fadeOut by 1 - e, with dry taking the rest. With
    // fadeLength 4 the counted samples get e = 0, 0.25, 0.5 and 0.75, and any later samples of the
    // same chunk get e = 1.
    const auto wetGain = DoublePair::broadcast (transition == BandTransition::fadeIn ? e : 1.0 - e);
    const auto dryGain = DoublePair::broadcast (transition == BandTransition::fadeIn ? 1.0 - e : e);
    const auto mixed = filtered * wetGain + dry * dryGain;

    // A lane the placement leaves alone keeps its input bit for bit.
    const bool usesLane0 = mono || placement == EqPlacement::stereo || placement == EqPlacement::left || placement == EqPlacement::mid;
    const bool usesLane1 = ! mono && (placement == EqPlacement::stereo || placement == EqPlacement::right || placement == EqPlacement::side);
    const auto out = DoublePair::of (usesLane0 ? mixed.lane0() : dry.lane0(), usesLane1 ? mixed.lane1() : dry.lane1());

    // The mix is converted back from the placement domain to left/right.
    return BandFilterSet::fromPlacementDomain (out, placement);
}

} // namespace qn::plugin
