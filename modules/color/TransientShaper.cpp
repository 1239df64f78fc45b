#include "modules/color/TransientShaper.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{
namespace
{
double magnitude (float x) noexcept
{
    return std::isfinite (x) ? std::abs ((double) x) : 0.0;
}

double smoothTowards (double state, double input, double attack, double release) noexcept
{
    return (state - input) * (input > state ? attack : release) + input;
}

// How far the fast envelope stands above the slow one, 0..1; inlined so that block loops vectorise.
[[gnu::always_inline]] inline double attackAmount (double fast, double slow) noexcept
{
    const auto ratioDb = qn::dsp::fastDecibels (std::max (1.0e-9, fast) / std::max (1.0e-9, slow), 20.0, 0.0);
    const auto riseDb = slow * 1.18 >= fast ? 0.0 : ratioDb;

    // Nothing below -80 dBFS counts as an attack; the gate opens smoothly up to -60 dBFS.
    const auto opening = smoothStep ((qn::dsp::fastDecibels (fast, 20.0, -80.0) + 80.0) / 20.0);
    const auto gate = fast < 1.0e-4 ? 0.0 : (fast < 0.001 ? opening : 1.0);
    return gate * std::clamp ((riseDb - 1.5) / 10.5, 0.0, 1.0);
}
} // namespace

void TransientShaper::prepare (double osRate, std::int32_t numChannels) noexcept
{
    const auto rate = std::isfinite (osRate) && osRate >= 1000.0 && osRate <= 10000000.0 ? osRate : 48000.0;
    channels = numChannels == 1 ? 1 : 2;
    const auto s = rate / 1000.0;
    rampLength = std::max (1, (std::int32_t) std::lround (0.02 * rate));
    holdLength = std::max (1, (std::int32_t) std::lround (0.01 * rate));
    fastAttack = std::exp (-1.0 / (0.5 * s));
    fastRelease = std::exp (-1.0 / (35.0 * s));
    slowAttack = std::exp (-1.0 / (20.0 * s));
    slowRelease = std::exp (-1.0 / (150.0 * s));
    transientAttack = std::exp (-1.0 / (3.0 * s));
    transientRelease = std::exp (-1.0 / (40.0 * s));
    peakRelease = std::exp (-1.0 / (100.0 * s));
    reset();
}

void TransientShaper::reset() noexcept
{
    amountRamp.setAll (0.0);
    switchRamp.setAll (0.0);
    fast = slow = transient = peak = 0.0;
    holdLeft = 0;
    gainDb = 0.0f;
    gainLinear = 1.0f;
    softenMode = false;
}

void TransientShaper::setTargets (float dynamics, bool dynamicsOn) noexcept
{
    const auto amount = std::isfinite (dynamics) ? std::clamp ((double) dynamics, -1.0, 1.0) : 0.0;
    amountRamp.setTarget (amount, rampLength);
    switchRamp.setTarget (dynamicsOn ? 1.0 : 0.0, rampLength);
}

void TransientShaper::follow (float preL, float preR, float postL, float postR) noexcept
{
    const auto in = channels == 2 ? std::max (magnitude (preL), magnitude (preR)) : magnitude (preL);
    const auto out = channels == 2 ? std::max (magnitude (postL), magnitude (postR)) : magnitude (postL);

    // Selects rather than branches: on noise these conditions flip at random and mispredict.
    const auto rising = out >= peak * 0.9999;
    const auto holding = holdLeft > 0;
    const auto released = std::max (peak * peakRelease, out);
    peak = rising ? std::max (out, peak) : (holding ? peak : released);
    holdLeft = rising ? holdLength : (holding ? holdLeft - 1 : holdLeft);

    fast = smoothTowards (fast, in, fastAttack, fastRelease);
    slow = smoothTowards (slow, in, slowAttack, slowRelease);
}

float TransientShaper::gainFor (double v, double heldPeak) noexcept
{
    transient = smoothTowards (transient, v, transientAttack, transientRelease);

    if (transient < 1.0e-15)
        transient = 0.0;

    const auto amount = amountRamp.next();
    const auto on = switchRamp.next();
    softenMode = false;

    if (amount == 0.0 || on == 0.0)
    {
        gainDb = 0.0f;
        return 1.0f;
    }

    if (amount < 0.0)
    {
        const auto g = heldPeak / 0.07943282347242814;
        const auto r = std::clamp (3.5 / std::sqrt (g * g + 1.0), 0.5011872336272722, 1.9952623149688795);
        softenMode = true;
        gainLinear = (float) (1.0 - (r - 1.0) * on * amount);
        return gainLinear;
    }

    gainDb = (float) std::clamp (6.0 * amount * transient * on, -6.0, 6.0);

    if (gainDb >= -2.5e-7f && gainDb <= 5.0e-7f)
        return 1.0f;

    return (float) qn::dsp::fastGainFromDb ((double) gainDb);
}

float TransientShaper::process (float preL, float preR, float postL, float postR) noexcept
{
    follow (preL, preR, postL, postR);
    return gainFor (attackAmount (fast, slow), peak);
}

void TransientShaper::processBlock (const std::array<const float*, 4>& signals, float* gains, int n, double* work) noexcept
{
    const auto count = (std::size_t) n;
    auto* const fasts = work;
    auto* const slows = work + count;
    auto* const peaks = work + 2 * count;

    // The envelopes first, then the attack amounts in a loop without recursion that vectorises.
    for (std::size_t i = 0; i < count; ++i)
    {
        follow (signals[0][i], signals[1][i], signals[2][i], signals[3][i]);
        fasts[i] = fast;
        slows[i] = slow;
        peaks[i] = peak;
    }

    for (std::size_t i = 0; i < count; ++i)
        fasts[i] = attackAmount (fasts[i], slows[i]);

    for (std::size_t i = 0; i < count; ++i)
        gains[i] = gainFor (fasts[i], peaks[i]);
}

float TransientShaper::displayDb() const noexcept
{
    return softenMode ? 20.0f * std::log10 (gainLinear) : gainDb;
}

} // namespace qn::color
