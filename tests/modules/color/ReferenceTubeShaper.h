/*
 * Saturates one sample at a time through two biased tanh stages with first-order antialiasing: the
 * input is blended toward a 32 kHz one-pole smoothing by an amount growing with drive, a 12 Hz
 * high pass sits between the stages, a 30 ms envelope of the first stage's level lowers the second
 * stage's bias, and a 7 Hz DC blocker ends the chain. processDry runs the smoothing, high pass and
 * DC blocker on states of its own, replacing each tanh stage by a two-sample average.
 */
#pragma once

#include "tests/modules/color/ReferenceColorMath.h"

namespace qn::color::reference
{

/** The Tube saturator's sample form as it was before its faster maths: the reference of the bound tests. */
class ReferenceTubeShaper final
{
public:
    void prepare (double rate) noexcept
    {
        sampleRate = saturatorRate (rate);
        cachedDrive = cachedCharacter = -2.0;
        smoothCoeff = onePoleCoefficient (32000.0, sampleRate);
        lowFreqCoeff = onePoleCoefficient (12.0, sampleRate);
        dcCoeff = onePoleCoefficient (7.0, sampleRate);
        // One-pole coefficient for a 30 ms time constant.
        sagCoeff = 1.0 - std::exp (-(1.0 / 0.03) / sampleRate);
        clearStates();
    }

    void clearStates() noexcept
    {
        sagState = prevStage1Input = prevStage2Input = dryPrevInput = dryPrevStage2 = 0.0;
        smoothState = drySmoothState = lowFreqState = dcState = dryLowFreqState = dryDcState = 0.0;
    }

    void setParams (float drive, float character) noexcept
    {
        const auto c = saturatorDrive (drive);
        const auto d = saturatorCharacter (character);

        // Only a change of either parameter recomputes; tanhBias1 and slope1 are further kept
        // while bias1 stays the same.
        if (c == cachedDrive && d == cachedCharacter)
            return;

        cachedDrive = c;
        cachedCharacter = d;
        preGain = driveBoostGain (c) * std::sqrt (9.0 * c * c + 0.8);
        const auto b = driveBoostShape (c);
        // The clamped ramp runs from 0 at drive 0.2 to 1 at 0.65; at 0.425 it is 0.5 before
        // smoothStep.
        smoothBlend = smoothStep (std::clamp ((c - 0.2) / 0.45, 0.0, 1.0));
        const auto r = smoothBlend;
        const auto newBias1 = lerp (0.22 * d + 0.12, 0.34 * d + 0.25, r);

        if (newBias1 != bias1)
        {
            bias1 = newBias1;
            tanhBias1 = expTanh (newBias1);
            slope1 = 1.0 - tanhBias1 * tanhBias1;
        }

        sagGain = lerp (1.0, preGain, b);
        bias2Base = lerp (lerp (-0.1 - 0.16 * d, 0.16 * d - 0.08, b), 0.34 * d + 0.1, r);
        sagDepth = lerp (0.18, 0.02 * d + 0.04, b);
    }

    float process (float x) noexcept
    {
        auto u = clampFinite (x);
        smoothState += (u - smoothState) * smoothCoeff;

        if (smoothBlend != 0.0)
            u += (smoothState - u) * smoothBlend;

        const auto y1 = adaaTanh (preGain * prevStage1Input + bias1, preGain * u + bias1);
        prevStage1Input = u;
        // Removing tanhBias1 and dividing by slope1, the curve's slope at the bias, and by preGain
        // gives the first stage unity gain for small inputs.
        const auto m = (y1 - tanhBias1) / slope1 / preGain;

        const auto q = (m * sagGain) * (m * sagGain);
        // q/(q + 1) maps the squared level into [0, 1), e.g. m·sagGain of 1 gives 0.5, so sagState
        // stays below 1.
        sagState += (q / (q + 1.0) - sagState) * sagCoeff;
        const auto bias2 = bias2Base - sagState * sagDepth;
        lowFreqState += (m - lowFreqState) * lowFreqCoeff;
        const auto m2 = m - lowFreqState;
        const auto y2 = adaaTanh (preGain * prevStage2Input + bias2, preGain * m2 + bias2);
        prevStage2Input = m2;

        // The second stage's bias moves with sagState, so its normalisation is found afresh each
        // sample.
        const auto tanhBias2 = expTanh (bias2);
        const auto v = (y2 - tanhBias2) / (1.0 - tanhBias2 * tanhBias2) / preGain;
        dcState += (v - dcState) * dcCoeff;
        return (float) (v - dcState);
    }

    float processDry (float x) noexcept
    {
        auto u = clampFinite (x);
        drySmoothState += (u - drySmoothState) * smoothCoeff;

        if (smoothBlend != 0.0)
            u += (drySmoothState - u) * smoothBlend;

        // Averaging consecutive values stands in for each antialiased stage's half-sample delay,
        // keeping dry aligned with wet.
        const auto e = (u + dryPrevInput) * 0.5;
        dryPrevInput = u;
        dryLowFreqState += (e - dryLowFreqState) * lowFreqCoeff;
        const auto k = e - dryLowFreqState;
        const auto e2 = (k + dryPrevStage2) * 0.5;
        dryPrevStage2 = k;
        dryDcState += (e2 - dryDcState) * dcCoeff;
        return (float) (e2 - dryDcState);
    }

private:
    double cachedDrive = -2.0, cachedCharacter = -2.0;
    double preGain = 1.0, bias1 = 0.0, tanhBias1 = 0.0, slope1 = 1.0, bias2Base = 0.0;
    double sampleRate = 48000.0, lowFreqCoeff = 0.0, dcCoeff = 0.0, sagCoeff = 0.0, sagState = 0.0;
    double smoothCoeff = 0.0, smoothBlend = 0.0, sagGain = 1.0, sagDepth = 0.0;
    double prevStage1Input = 0.0, prevStage2Input = 0.0, dryPrevInput = 0.0, dryPrevStage2 = 0.0;
    double smoothState = 0.0, drySmoothState = 0.0, lowFreqState = 0.0, dcState = 0.0, dryLowFreqState = 0.0, dryDcState = 0.0;
};

} // namespace qn::color::reference
