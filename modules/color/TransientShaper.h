#pragma once

#include "modules/color/LinearRamp.h"

#include <array>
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
    void processBlock (const std::array<const float*, 4>& signals, float* gains, int n, double* work) noexcept;

    [[nodiscard]] static constexpr int workSize (int n) noexcept { return 5 * n; }

    /** The gain shown to the user, in dB. */
    [[nodiscard]] float displayDb() const noexcept;

    /** The transient envelope, 0..1. */
    [[nodiscard]] double getTransientEnvelope() const noexcept { return transient; }

private:
    // The steps of process around the attack amount: the level envelopes and the gain from the amount
    // and the peak held at that sample.
    void follow (float preL, float preR, float postL, float postR) noexcept;
    [[nodiscard]] double largest (float left, float right) const noexcept;
    void followStep (double in, double out, double& f, double& s, double& p, std::int32_t& left) const noexcept;
    float gainFor (double attack, double heldPeak) noexcept;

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

} // namespace qn::color
