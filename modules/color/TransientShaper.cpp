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

double follow (double state, double input, double attack, double release) noexcept
{
    return (state - input) * (input > state ? attack : release) + input;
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

float TransientShaper::process (float preL, float preR, float postL, float postR) noexcept
{
    const auto in = channels == 2 ? std::max (magnitude (preL), magnitude (preR)) : magnitude (preL);
    const auto out = channels == 2 ? std::max (magnitude (postL), magnitude (postR)) : magnitude (postL);

    if (out >= peak * 0.9999)
    {
        holdLeft = holdLength;
        peak = std::max (out, peak);
    }
    else if (holdLeft > 0)
    {
        --holdLeft;
    }
    else
    {
        peak = std::max (peak * peakRelease, out);
    }

    fast = follow (fast, in, fastAttack, fastRelease);
    slow = follow (slow, in, slowAttack, slowRelease);

    const auto riseDb = slow * 1.18 >= fast ? 0.0 : 20.0 * std::log10 (std::max (1.0e-9, fast) / std::max (1.0e-9, slow));

    // Nothing below -80 dBFS counts as an attack; the gate opens smoothly up to -60 dBFS.
    double gate = 1.0;

    if (fast < 1.0e-4)
        gate = 0.0;
    else if (fast < 0.001)
        gate = smoothStep ((20.0 * std::log10 (fast) + 80.0) / 20.0);

    const auto v = gate * std::clamp ((riseDb - 1.5) / 10.5, 0.0, 1.0);
    transient = follow (transient, v, transientAttack, transientRelease);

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
        const auto g = peak / 0.07943282347242814;
        const auto r = std::clamp (3.5 / std::sqrt (g * g + 1.0), 0.5011872336272722, 1.9952623149688795);
        softenMode = true;
        gainLinear = (float) (1.0 - (r - 1.0) * on * amount);
        return gainLinear;
    }

    gainDb = (float) std::clamp (6.0 * amount * transient * on, -6.0, 6.0);

    if (gainDb >= -2.5e-7f && gainDb <= 5.0e-7f)
        return 1.0f;

    return (float) std::pow (10.0, (double) gainDb / 20.0);
}

float TransientShaper::displayDb() const noexcept
{
    return softenMode ? 20.0f * std::log10 (gainLinear) : gainDb;
}

} // namespace qn::color
