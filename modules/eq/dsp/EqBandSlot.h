#pragma once

#include "modules/eq/dsp/BandFilterSet.h"

#include <array>

namespace qn::plugin
{

/** What a band's slot is doing: playing one set, crossfading between its sets, or fading in or out against dry. */
enum class BandTransition : int
{
    steady = 0,
    crossfade = 1,
    fadeIn = 2,
    fadeOut = 3
};

/** One band's place in a chain: two filter sets, so that a change of type, placement or slope can
    crossfade from the sounding set to a freshly designed one, and the fades that switch the band on and off.
*/
class EqBandSlot final
{
public:
    std::array<BandFilterSet, 2> sets {};
    int activeSet = 0;
    int targetSet = -1; // the set a crossfade moves to
    BandTransition transition = BandTransition::steady;
    int fadeRemaining = 0; // samples
    int fadeLength = 1;    // samples, at least 1

    /** Starts a transition of the given length (at least 1 sample). */
    void beginTransition (BandTransition kind, int lengthSamples) noexcept;

    /** Zeroes every state word of both sets and returns to steady on set 0. */
    void clearState() noexcept;

    /** True when a state word in use of a set that ran this chunk is infinite or NaN; a set that did
        not run cannot have changed since its last check.
    */
    [[nodiscard]] bool hasNonFiniteState() const noexcept;

    /** Ends a crossfade or fade whose samples have all run; called at the end of each chunk. */
    void finishChunk() noexcept;

    /** Runs one stereo sample (lane 1 ignored when mono) through the slot in its current transition. */
    DoublePair processSample (DoublePair lr, bool mono) noexcept
    {
        switch (transition)
        {
            case BandTransition::steady:
                return sets[(size_t) activeSet].processSample (lr, mono);
            case BandTransition::crossfade:
                return crossfade (lr, mono);
            case BandTransition::fadeIn:
            case BandTransition::fadeOut:
                return fade (lr, mono);
        }

        return lr;
    }

private:
    /** The fade position e of this sample, 0 .. 1; counts the sample off. */
    double nextFadePosition() noexcept
    {
        const auto e = 1.0 - (double) fadeRemaining / (double) fadeLength;

        if (fadeRemaining > 0)
            --fadeRemaining;

        return e;
    }

    DoublePair crossfade (DoublePair lr, bool mono) noexcept
    {
        const auto e = nextFadePosition();
        const auto oldOut = sets[(size_t) activeSet].processSample (lr, mono);
        const auto newOut = sets[(size_t) (targetSet & 1)].processSample (lr, mono);
        return oldOut * DoublePair::broadcast (1.0 - e) + newOut * DoublePair::broadcast (e);
    }

    DoublePair fade (DoublePair lr, bool mono) noexcept;
};

} // namespace qn::plugin
