#include "modules/color/TubeShaper.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{

void TubeShaper::prepare (double rate) noexcept
{
    sampleRate = saturatorRate (rate);
    cachedDrive = cachedCharacter = -2.0;
    smoothCoeff = onePoleCoefficient (32000.0, sampleRate);
    lowFreqCoeff = onePoleCoefficient (12.0, sampleRate);
    dcCoeff = onePoleCoefficient (7.0, sampleRate);
    sagCoeff = 1.0 - std::exp (-(1.0 / 0.03) / sampleRate);
    clearStates();
}

void TubeShaper::clearStates() noexcept
{
    sagState = 0.0;
    prevStage1Input = prevStage2Input = 0.0;
    dryPrevInput = dryPrevStage2 = 0.0;
    smoothState = drySmoothState = 0.0;
    lowFreqState = dcState = 0.0;
    dryLowFreqState = dryDcState = 0.0;
}

void TubeShaper::setParams (float drive, float character) noexcept
{
    const auto c = saturatorDrive (drive);
    const auto d = saturatorCharacter (character);
    const auto driveChanged = c != cachedDrive;

    if (driveChanged)
        preGain = driveBoostGain (c) * std::sqrt (9.0 * c * c + 0.8);

    if (! driveChanged && d == cachedCharacter)
        return;

    cachedDrive = c;
    cachedCharacter = d;

    const auto b = driveBoostShape (c);
    const auto r = smoothStep (std::clamp ((c - 0.2) / 0.45, 0.0, 1.0));
    smoothBlend = r;

    const auto newBias1 = lerp (0.22 * d + 0.12, 0.34 * d + 0.25, r);

    if (newBias1 != bias1)
    {
        bias1 = newBias1;
        tanhBias1 = std::tanh (bias1);
        slope1 = 1.0 - tanhBias1 * tanhBias1;
    }

    sagGain = lerp (1.0, preGain, b);
    bias2Base = lerp (lerp (-0.1 - 0.16 * d, 0.16 * d - 0.08, b), 0.34 * d + 0.1, r);
    sagDepth = lerp (0.18, 0.02 * d + 0.04, b);
}

float TubeShaper::process (float x) noexcept
{
    auto u = clampFinite (x);
    smoothState += (u - smoothState) * smoothCoeff;

    if (smoothBlend != 0.0)
        u += (smoothState - u) * smoothBlend;

    const auto y1 = adaaTanh (preGain * prevStage1Input + bias1, preGain * u + bias1);
    prevStage1Input = u;
    const auto m = (y1 - tanhBias1) / slope1 / preGain;

    // Louder programme pulls the second stage's operating point down, as a sagging supply would.
    const auto q = (m * sagGain) * (m * sagGain);
    sagState += (q / (q + 1.0) - sagState) * sagCoeff;
    const auto bias2 = bias2Base - sagState * sagDepth;

    lowFreqState += (m - lowFreqState) * lowFreqCoeff;
    const auto m2 = m - lowFreqState;

    const auto y2 = adaaTanh (preGain * prevStage2Input + bias2, preGain * m2 + bias2);
    prevStage2Input = m2;
    const auto tanhBias2 = std::tanh (bias2);
    const auto v = (y2 - tanhBias2) / (1.0 - tanhBias2 * tanhBias2) / preGain;

    dcState += (v - dcState) * dcCoeff;
    return (float) (v - dcState);
}

float TubeShaper::processDry (float x) noexcept
{
    auto u = clampFinite (x);
    drySmoothState += (u - drySmoothState) * smoothCoeff;

    if (smoothBlend != 0.0)
        u += (drySmoothState - u) * smoothBlend;

    const auto e = (u + dryPrevInput) * 0.5;
    dryPrevInput = u;
    dryLowFreqState += (e - dryLowFreqState) * lowFreqCoeff;
    const auto k = e - dryLowFreqState;
    const auto e2 = (k + dryPrevStage2) * 0.5;
    dryPrevStage2 = k;
    dryDcState += (e2 - dryDcState) * dcCoeff;
    return (float) (e2 - dryDcState);
}

} // namespace qn::color
