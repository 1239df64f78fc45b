#include "modules/color/PreampShaper.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{

void PreampShaper::prepare (double rate) noexcept
{
    sampleRate = saturatorRate (rate);
    cachedDrive = cachedCharacter = -2.0;
    clearStates();
}

void PreampShaper::clearStates() noexcept
{
    prevInput = prevDryInput = prevLogCosh = 0.0;
    prevLogCoshValid = false;
    wetState = dryState = 0.0;
}

void PreampShaper::setParams (float drive, float character) noexcept
{
    const auto c = saturatorDrive (drive);
    const auto d = saturatorCharacter (character);

    if (c != cachedDrive)
    {
        cachedDrive = c;
        preGain = driveBoostGain (c) * (7.0 * c * c + 0.65);
        prevLogCoshValid = false;
    }

    if (d != cachedCharacter)
    {
        cachedCharacter = d;
        bias = 0.12 * d + 0.06;
        tanhBias = std::tanh (bias);
        slope = 1.0 - tanhBias * tanhBias;
        lowPass = onePoleCoefficient (24000.0 - 9000.0 * d, sampleRate);
        prevLogCoshValid = false;
    }
}

float PreampShaper::process (float x) noexcept
{
    const auto u = clampFinite (x);
    const auto s = preGain * u + bias;
    const auto p = preGain * prevInput + bias;

    // The remembered logCosh belongs to the previous gain and bias; recompute it after a change.
    if (! prevLogCoshValid)
        prevLogCosh = logCosh (p);

    const auto m = (p + s) * 0.5;
    const auto logCoshS = logCosh (s);
    const auto y = std::abs (s - p) > (std::abs (m) + 1.0) * 1.0e-5 ? (logCoshS - prevLogCosh) / (s - p)
                                                                  : std::tanh (m);
    prevInput = u;
    prevLogCosh = logCoshS;
    prevLogCoshValid = true;

    wetState += ((y - tanhBias) / slope / preGain - wetState) * lowPass;
    return (float) wetState;
}

float PreampShaper::processDry (float x) noexcept
{
    const auto u = clampFinite (x);
    dryState += ((u + prevDryInput) * 0.5 - dryState) * lowPass;
    prevDryInput = u;
    return (float) dryState;
}

} // namespace qn::color
