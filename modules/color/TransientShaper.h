#pragma once

#include "modules/color/ColorMath.h"
#include "modules/color/LinearRamp.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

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
        but unused in mono); the same gains as process. work holds at least workSize (n) doubles.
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
        run<true> (signals, gains, n, work, alongside);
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
        run<false> (signals, nullptr, n, work, alongside);
    }

    void followBlock (const std::array<const float*, 4>& signals, int n, double* work) noexcept
    {
        Nothing nothing;
        run<false> (signals, nullptr, n, work, nothing);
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

    template <bool Gains, typename Alongside>
    void run (const std::array<const float*, 4>& signals, float* gains, int n, double* work, Alongside& alongside) noexcept;

    // The steps of process around the attack amount: the level envelopes and the gain from the amount
    // and the peak held at that sample.
    void follow (float preL, float preR, float postL, float postR) noexcept;
    [[nodiscard]] double largest (float left, float right) const noexcept;
    void followStep (double in, double out, double& f, double& s, double& p, std::int32_t& left) const noexcept;
    float gainFor (double attack, double heldPeak) noexcept;

    using Lanes = double __attribute__ ((vector_size (16)));

    // The recursive state of processBlock with its constants, held in locals for the block.
    struct Recursion
    {
        Lanes levels, attacks, releases; // the fast and the slow envelope
        double peak, peakRelease;
        std::int32_t holdLeft, holdLength;
        double transient, transientAttack, transientRelease;

        [[gnu::always_inline]] void envelopes (double in, double out, double* fasts, double* slows, double* peaks, std::size_t i) noexcept;
        [[gnu::always_inline]] void transientStep (const double* amounts, double* transients, std::size_t i) noexcept;
    };

    // Frames per batch: the envelopes of one batch run alongside the transient envelope of the one before.
    static constexpr std::size_t batchLength = 32;

    [[nodiscard]] Recursion startRecursion() const noexcept;
    void endRecursion (const Recursion& r) noexcept;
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

[[gnu::always_inline]] inline void TransientShaper::Recursion::envelopes (double in, double out, double* fasts, double* slows, double* peaks,
                                                                      std::size_t i) noexcept
{
    // Selects rather than branches: on noise these conditions flip at random and mispredict.
    const auto rising = out >= peak * 0.9999;
    const auto holding = holdLeft > 0;
    const auto released = std::max (peak * peakRelease, out);
    const auto held = holding ? peak : released;
    peak = rising ? std::max (out, peak) : held;
    holdLeft = rising ? holdLength : holdLeft - (holding ? 1 : 0);

    const Lanes input { in, in };
    const auto coefficients = input > levels ? attacks : releases;
    levels = (levels - input) * coefficients + input;
    fasts[i] = levels[0];
    slows[i] = levels[1];
    peaks[i] = peak;
}

[[gnu::always_inline]] inline void TransientShaper::Recursion::transientStep (const double* amounts, double* transients, std::size_t i) noexcept
{
    const auto v = amounts[i];
    const Lanes state { transient, transient };
    const Lanes input { v, v };
    transient = ((state - input) * (input > state ? Lanes { transientAttack, transientAttack } : Lanes { transientRelease, transientRelease }) + input)[0];

    // Rarely taken, so a branch keeps the flush off the recursion's critical path.
    if (transient < 1.0e-15) [[unlikely]]
        transient = 0.0;

    transients[i] = transient;
}

template <bool Gains, typename Alongside>
QN_COLOR_WIDE_VECTORS void TransientShaper::run (const std::array<const float*, 4>& signals, float* gains, int n, double* work,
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
    auto r = startRecursion();
    std::size_t start = 0;

    for (; start < count; start += batchLength)
    {
        const auto end = std::min (count, start + batchLength);
        auto i = start;

        if (settled && start > 0)
        {
            auto j = start - batchLength;

            for (; i < end; ++i, ++j)
            {
                r.envelopes (ins[i], outs[i], fasts, slows, peaks, i);
                r.transientStep (slows, fasts, j);
                alongside ((int) i);
            }

            for (; j < start; ++j)
                r.transientStep (slows, fasts, j);
        }
        else
        {
            for (; i < end; ++i)
            {
                r.envelopes (ins[i], outs[i], fasts, slows, peaks, i);
                alongside ((int) i);
            }
        }

        attackAmounts (fasts + start, slows + start, end - start);
    }

    if (settled)
        for (auto j = start - batchLength; j < count; ++j)
            r.transientStep (slows, fasts, j);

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
