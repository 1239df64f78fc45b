/*
 * Saturates one sample at a time through a biased tanh with first-order antiderivative
 * antialiasing, then a one-pole low pass, and gives a dry companion that shares the low pass and
 * the half-sample delay but not the curve. prepare sets the rate and clears the states; setParams
 * derives gains, bias and filter coefficient; process and processDry each keep states of their
 * own.
 */
#pragma once

#include "tests/modules/color/ReferenceColorMath.h"

namespace qn::color::reference
{

/** The Preamp saturator's sample form as it was before its faster maths: the reference of the bound tests. */
class ReferencePreampShaper final
{
public:
    void prepare (double rate) noexcept
    {
        sampleRate = saturatorRate (rate);
        cachedDrive = cachedCharacter = -2.0;
        clearStates();
    }

    void clearStates() noexcept
    {
        prevInput = prevDryInput = prevLogCosh = 0.0;
        prevLogCoshValid = false;
        wetState = dryState = 0.0;
    }

    void setParams (float drive, float character) noexcept
    {
        const auto c = saturatorDrive (drive);
        const auto d = saturatorCharacter (character);

        if (c != cachedDrive)
        {
            cachedDrive = c;
            preGain = driveBoostGain (c) * (7.0 * c * c + 0.65);
            // p in process is built from prevInput with the current preGain and bias, so a cached
            // logCosh of it is stale once either changes.
            prevLogCoshValid = false;
        }

        if (d != cachedCharacter)
        {
            cachedCharacter = d;
            bias = 0.12 * d + 0.06;
            tanhBias = std::tanh (bias);
            slope = 1.0 - tanhBias * tanhBias;
            // The cutoff falls as character rises: 24 kHz at character 0, 15 kHz at 1.
            lowPass = onePoleCoefficient (24000.0 - 9000.0 * d, sampleRate);
            prevLogCoshValid = false;
        }
    }

    float process (float x) noexcept
    {
        const auto u = clampFinite (x);
        const auto s = preGain * u + bias;
        const auto p = preGain * prevInput + bias;

        if (! prevLogCoshValid)
            prevLogCosh = logCosh (p);

        const auto logCoshS = logCosh (s);
        const auto slopeOrNaN = adaaSlopeOrNaN (p, s, prevLogCosh, logCoshS);
        prevInput = u;
        prevLogCosh = logCoshS;
        prevLogCoshValid = true;
        const auto y = std::isnan (slopeOrNaN) ? expTanh ((p + s) * 0.5) : slopeOrNaN;
        // tanh has slope 1 - tanh(bias)² at the bias, so removing tanhBias and dividing by slope
        // and preGain brings small inputs out at about unity gain.
        wetState += ((y - tanhBias) / slope / preGain - wetState) * lowPass;
        return (float) wetState;
    }

    float processDry (float x) noexcept
    {
        const auto u = clampFinite (x);
        // Averaging two inputs matches the half-sample delay of the wet path's antiderivative
        // difference.
        dryState += ((u + prevDryInput) * 0.5 - dryState) * lowPass;
        prevDryInput = u;
        return (float) dryState;
    }

private:
    double prevInput = 0.0, prevDryInput = 0.0, prevLogCosh = 0.0;
    bool prevLogCoshValid = false;
    double cachedDrive = -2.0, cachedCharacter = -2.0;
    double preGain = 1.0, bias = 0.0, tanhBias = 0.0, slope = 1.0, lowPass = 1.0;
    double sampleRate = 48000.0;
    double wetState = 0.0, dryState = 0.0;
};

} // namespace qn::color::reference
