#pragma once

#include <cstdint>

namespace qn::vorn
{

/** When the audio path takes up a newer frame's plan. A plan that sounds the same as the running one is
    taken at once; any other waits behind a fade of the whole chain: fade out to the delayed dry signal,
    adopt, wait one sub-block plus the new plan's latency so the modules' delay lines refill, fade in.
    A newer frame arriving mid-change starts the fade out again. Audio thread only; no allocation.
*/
class PlanChange final
{
public:
    enum class Stage
    {
        steady,
        fadingOut,
        waiting,
        fadingIn,
    };

    enum class Adoption
    {
        none,
        /** Take the newer plan now; nothing else changes. */
        atOnce,
        /** Take the newer plan now and report the wait through adoptedAfterFade(). */
        afterFade,
    };

    /** What the audio path sees at the start of a sub-block. */
    struct Inputs
    {
        /** A frame newer than the running one is published. */
        bool newerFrame = false;
        /** It has the same chain bypass and its plan matches; only asked for while steady. */
        bool soundsSame = false;
        /** The chain's crossfader sits at, and heads for, all dry. */
        bool chainFullyDry = false;
        /** The chain's crossfader sits at, and heads for, all processed. */
        bool chainFullyWet = false;
        /** The chain bypass is on: the fade in cannot finish and need not. */
        bool forceDry = false;
    };

    /** Back to steady with no wait (the chain was just prepared). */
    void reset() noexcept;

    /** True when a sounds-the-same plan may be taken at once. */
    [[nodiscard]] bool takesPlansAtOnce() const noexcept { return stage == Stage::steady; }

    /** Advances at the start of a sub-block and says whether to take the newer plan. */
    [[nodiscard]] Adoption begin (const Inputs& inputs) noexcept;

    /** After an Adoption::afterFade: wait this many samples (the sub-block plus the new plan's latency). */
    void adoptedAfterFade (int32_t samples) noexcept;

    /** Whether the chain may head for the processed signal (when its bypass is off). */
    [[nodiscard]] bool letsChainSound() const noexcept { return stage == Stage::steady || stage == Stage::fadingIn; }

    /** Counts a finished sub-block of this many samples off the wait. */
    void end (int32_t samples) noexcept;

    [[nodiscard]] Stage currentStage() const noexcept { return stage; }
    [[nodiscard]] int32_t samplesToWait() const noexcept { return waitSamples; }

private:
    Stage stage = Stage::steady;
    int32_t waitSamples = 0;
};

} // namespace qn::vorn
