#pragma once

#include "modules/color/ColorMath.h"
#include "modules/color/LinearRamp.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qn::color
{

/** The dynamics stage at the oversampled rate, one for both channels. Negative amounts ("Soften") pull
    the held output peak towards -22 dBFS by up to 6 dB x |amount| either way; positive amounts
    ("Preserve") lift attacks, where a fast envelope stands above a slow one, by up to 6 dB x amount.
    Below -80 dBFS nothing is lifted.
*/
class TransientShaper final
{
public:
    /** Sets the rate (1 kHz .. 10 MHz, else 48 kHz) and the channel count (1, else 2), derives the
        envelope constants and clears everything, the ramps included.
    */
    void prepare (double osRate, std::int32_t channels) noexcept;

    /** Clears the signal state and sets both ramps to 0; call setTargets afterwards. */
    void reset() noexcept;

    /** Ramps to a new amount (-1..1, non-finite as 0) and switch over 20 ms. */
    void setTargets (float dynamics, bool dynamicsOn) noexcept;

    /** One sample frame: pre is the signal before the saturator, post after it; returns the gain for
        the saturated signal. Mono callers pass 0 for the right-hand values.
    */
    [[nodiscard]] float process (float preL, float preR, float postL, float postR) noexcept;

    /** process over n sample frames: signals are preL, preR, postL, postR (the right-hand ones are read
        but unused in mono); process's gains within rounding (its envelopes round apart, its attack
        amounts take their logarithm in single precision, its held peak is the same). work holds at least
        workSize (n) doubles.
    */
    void processBlock (const std::array<const float*, 4>& signals, float* gains, int n, double* work) noexcept
    {
        Nothing nothing;
        processBlock (signals, gains, n, work, nothing);
    }

    /** processBlock, calling alongside (i) for every frame i in order from inside the stage's own
        recursive loop, so that a caller's recursion overlaps with the stage's. alongside is a copyable
        function object; it runs as a local copy, so that its state stays in registers, and is assigned
        back at the end.
    */
    template <typename Alongside>
    void processBlock (const std::array<const float*, 4>& signals, float* gains, int n, double* work, Alongside& alongside) noexcept
    {
        runForProcessor<true> (signals, gains, n, work, alongside);
    }

    /** Whether every gain of the next block is exactly 1: off or at amount 0, with nothing ramping. */
    [[nodiscard]] bool isUnity() const noexcept
    {
        return ! amountRamp.isRunning() && ! switchRamp.isRunning() && (amountRamp.current == 0.0 || switchRamp.current == 0.0);
    }

    /** processBlock for a block whose gains are all 1 (isUnity): the state and the display follow the
        signals as processBlock's do, and no gain is written.
    */
    template <typename Alongside>
    void followBlock (const std::array<const float*, 4>& signals, int n, double* work, Alongside& alongside) noexcept
    {
        runForProcessor<false> (signals, nullptr, n, work, alongside);
    }

    void followBlock (const std::array<const float*, 4>& signals, int n, double* work) noexcept
    {
        Nothing nothing;
        runForProcessor<false> (signals, nullptr, n, work, nothing);
    }

    [[nodiscard]] static constexpr int workSize (int n) noexcept { return 5 * n; }

    /** The gain shown to the user, in dB. */
    [[nodiscard]] float displayDb() const noexcept;

    /** The transient envelope, 0..1. */
    [[nodiscard]] double getTransientEnvelope() const noexcept { return transient; }

private:
    struct Nothing
    {
        void operator() (int) const noexcept {}
    };

    // Fused multiply-adds where the processor has them: each envelope step's multiply and add on the
    // recursion's path become one (the caller's steps alongside fuse too), within the block form's bound.
    template <bool Gains, bool Halves, typename Alongside>
    QN_FUSED_WIDEST_VECTORS void run (const std::array<const float*, 4>& signals, float* gains, int n, double* work, Alongside& alongside) noexcept;

    // run in the form for this processor's build (see Levels).
    template <bool Gains, typename Alongside>
    void runForProcessor (const std::array<const float*, 4>& signals, float* gains, int n, double* work, Alongside& alongside) noexcept
    {
        simd::withFourLanesForProcessor ([&] (auto halves) __attribute__ ((always_inline))
                                         { run<Gains, halves> (signals, gains, n, work, alongside); });
    }

    // The steps of process around the attack amount: the level envelopes and the gain from the amount
    // and the peak held at that sample.
    void follow (float preL, float preR, float postL, float postR) noexcept;
    [[nodiscard]] double largest (float left, float right) const noexcept;
    void followStep (double in, double out, double& f, double& s, double& p, std::int32_t& left) const noexcept;
    float gainFor (double attack, double heldPeak) noexcept;

    // The fast, slow and transient envelopes (and an idle fourth) as four lanes that step alike: one vector
    // where the build has four doubles to a register, else two two-lane halves (as one vector there the loop
    // took ten times the AVX2 build's time).
    template <bool Halves>
    using Levels = simd::FourLanes<Halves>;

    // One lane set's smoothing constants: c for a rising and a falling input, and 1 - c for each. A lane
    // with c = 1 and 1 - c = 0 holds still.
    template <bool Halves>
    struct Constants
    {
        Levels<Halves> attacks, releases, attackRests, releaseRests;
    };

    // The recursive state of the block forms, held in locals for the block. The fast and slow envelopes and
    // the transient envelope are three lanes of Levels, each stepping as c l + (1 - c) x with both
    // constants' results worked out and one selected, so that the select stays off the multiply's path;
    // within rounding of the sample form's steps. The held peak beside them steps exactly as the sample
    // form's.
    template <bool Halves>
    struct Recursion
    {
        Levels<Halves> levels;
        Constants<Halves> envelopesOnly, transientOnly, all;
        double peak, peakRelease;
        std::int32_t holdLeft, holdLength;

        [[gnu::always_inline]] void levelStep (const Constants<Halves>& k, const Levels<Halves>& input) noexcept
        {
            for (std::size_t h = 0; h < Levels<Halves>::parts; ++h)
                smooth (levels.part (h), input.part (h), k.attacks.part (h), k.attackRests.part (h), k.releases.part (h),
                        k.releaseRests.part (h));
        }

        template <typename V>
        [[gnu::always_inline]] static void smooth (V& l, const V& x, const V& attacks, const V& attackRests, const V& releases,
                                                   const V& releaseRests) noexcept
        {
            const auto attacked = l * attacks + x * attackRests;
            const auto released = l * releases + x * releaseRests;
            l = x > l ? attacked : released;
        }

        [[gnu::always_inline]] void peakStep (double out) noexcept;

        // The transient envelope's flush to 0 below 1e-15, once per batch rather than on its path.
        void flushTransient() noexcept
        {
            if (levels[2] < 1.0e-15)
                levels.set (2, 0.0);
        }
    };

    // Frames per batch: the envelopes of one batch run alongside the transient envelope of the one before.
    static constexpr std::size_t batchLength = 32;

    // Inline, so that the recursion's state never escapes and stays in registers through the loops.
    template <bool Halves>
    [[gnu::always_inline]] void startRecursion (Recursion<Halves>& r) const noexcept;
    template <bool Halves>
    [[gnu::always_inline]] void endRecursion (const Recursion<Halves>& r) noexcept;
    void magnitudes (const std::array<const float*, 4>& signals, std::size_t n, double* ins, double* outs) const noexcept;
    static void attackAmounts (const double* fasts, double* slowsToAmounts, std::size_t n) noexcept;
    void finishGains (float* gains, std::size_t n, const double* amounts, const double* transients, const double* peaks,
                      bool settled) noexcept;

    LinearRamp amountRamp, switchRamp;
    double fast = 0.0, slow = 0.0, transient = 0.0;
    double fastAttack = 0.0, fastRelease = 0.0, slowAttack = 0.0, slowRelease = 0.0;
    double transientAttack = 0.0, transientRelease = 0.0;
    std::int32_t rampLength = 960;
    std::int32_t channels = 2;
    std::int32_t holdLength = 480;
    std::int32_t holdLeft = 0;
    float gainDb = 0.0f;
    float gainLinear = 1.0f;
    double peak = 0.0, peakRelease = 0.0;
    bool softenMode = false;
};

template <bool Halves>
[[gnu::always_inline]] inline void TransientShaper::Recursion<Halves>::peakStep (double out) noexcept
{
    // Selects rather than branches: on noise these conditions flip at random and mispredict.
    const auto rising = out >= peak * 0.9999;
    const auto holding = holdLeft > 0;
    const auto released = std::max (peak * peakRelease, out);
    const auto held = holding ? peak : released;
    peak = rising ? std::max (out, peak) : held;
    holdLeft = rising ? holdLength : holdLeft - (holding ? 1 : 0);
}

template <bool Halves>
[[gnu::always_inline]] inline void TransientShaper::startRecursion (Recursion<Halves>& r) const noexcept
{
    using L = Levels<Halves>;
    const auto set = [] (Constants<Halves>& k, double fastAttackC, double slowAttackC, double transientAttackC, double fastReleaseC,
                         double slowReleaseC, double transientReleaseC)
    {
        k.attacks = L::of (fastAttackC, slowAttackC, transientAttackC, 1.0);
        k.attackRests = L::of (1.0 - fastAttackC, 1.0 - slowAttackC, 1.0 - transientAttackC, 0.0);
        k.releases = L::of (fastReleaseC, slowReleaseC, transientReleaseC, 1.0);
        k.releaseRests = L::of (1.0 - fastReleaseC, 1.0 - slowReleaseC, 1.0 - transientReleaseC, 0.0);
    };

    r.levels = L::of (fast, slow, transient, 0.0);
    set (r.envelopesOnly, fastAttack, slowAttack, 1.0, fastRelease, slowRelease, 1.0);
    set (r.transientOnly, 1.0, 1.0, transientAttack, 1.0, 1.0, transientRelease);
    set (r.all, fastAttack, slowAttack, transientAttack, fastRelease, slowRelease, transientRelease);
    r.peak = peak;
    r.peakRelease = peakRelease;
    r.holdLeft = holdLeft;
    r.holdLength = holdLength;
}

template <bool Halves>
[[gnu::always_inline]] inline void TransientShaper::endRecursion (const Recursion<Halves>& r) noexcept
{
    fast = r.levels[0];
    slow = r.levels[1];
    transient = r.levels[2];
    peak = r.peak;
    holdLeft = r.holdLeft;
}

template <bool Gains, bool Halves, typename Alongside>
QN_FUSED_WIDEST_VECTORS void TransientShaper::run (const std::array<const float*, 4>& signals, float* gains, int n, double* work,
                                                 Alongside& caller) noexcept
{
    if (n < 1)
        return;

    auto alongside = caller;

    const auto count = (std::size_t) n;
    auto* const fasts = work;
    auto* const slows = work + count;
    auto* const peaks = work + 2 * count;
    auto* const ins = work + 3 * count;
    auto* const outs = work + 4 * count;
    magnitudes (signals, count, ins, outs);

    // The attack amounts replace the slow envelope batch by batch. With the amount and switch settled the
    // transient envelope recurses here, each batch's alongside the next one's envelopes, into the fast
    // envelope's place; while they ramp, the gains step it sample by sample afterwards.
    const auto settled = ! (amountRamp.isRunning() || switchRamp.isRunning());
    using L = Levels<Halves>;
    Recursion<Halves> r;
    startRecursion (r);
    std::size_t start = 0;

    const auto transientsOf = [&r, slows, fasts] (std::size_t from, std::size_t to)
    {
        for (auto j = from; j < to; ++j)
        {
            r.levelStep (r.transientOnly, L::of (0.0, 0.0, slows[j], 0.0));
            fasts[j] = r.levels[2];
        }

        r.flushTransient();
    };

    for (; start < count; start += batchLength)
    {
        const auto end = std::min (count, start + batchLength);
        auto i = start;

        if (settled && start > 0)
        {
            auto j = start - batchLength;

            for (; i < end; ++i, ++j)
            {
                r.levelStep (r.all, L::of (ins[i], ins[i], slows[j], 0.0));
                r.peakStep (outs[i]);
                fasts[i] = r.levels[0];
                slows[i] = r.levels[1];
                fasts[j] = r.levels[2];

                if constexpr (Gains)
                    peaks[i] = r.peak;

                alongside ((int) i);
            }

            transientsOf (j, start);
        }
        else
        {
            for (; i < end; ++i)
            {
                r.levelStep (r.envelopesOnly, L::of (ins[i], ins[i], 0.0, 0.0));
                r.peakStep (outs[i]);
                fasts[i] = r.levels[0];
                slows[i] = r.levels[1];

                if constexpr (Gains)
                    peaks[i] = r.peak;

                alongside ((int) i);
            }
        }

        attackAmounts (fasts + start, slows + start, end - start);
    }

    if (settled)
        transientsOf (start - batchLength, count);

    endRecursion (r);
    caller = alongside;

    if constexpr (Gains)
    {
        finishGains (gains, count, slows, fasts, peaks, settled);
    }
    else
    {
        softenMode = false;
        gainDb = 0.0f;
    }
}

} // namespace qn::color
