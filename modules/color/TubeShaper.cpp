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
        tanhBias1 = expTanh (bias1);
        slope1 = 1.0 - tanhBias1 * tanhBias1;
    }

    sagGain = lerp (1.0, preGain, b);
    bias2Base = lerp (lerp (-0.1 - 0.16 * d, 0.16 * d - 0.08, b), 0.34 * d + 0.1, r);
    sagDepth = lerp (0.18, 0.02 * d + 0.04, b);
}

double TubeShaper::smoothed (double u) noexcept
{
    smoothState += (u - smoothState) * smoothCoeff;

    if (smoothBlend != 0.0)
        u += (smoothState - u) * smoothBlend;

    return u;
}

double TubeShaper::firstStageOutput (double y1) const noexcept
{
    return (y1 - tanhBias1) / slope1 / preGain;
}

TubeShaper::SecondStage TubeShaper::secondStageInput (double m) noexcept
{
    // Louder programme pulls the second stage's operating point down, as a sagging supply would.
    const auto q = (m * sagGain) * (m * sagGain);
    sagState += (q / (q + 1.0) - sagState) * sagCoeff;
    const auto bias2 = bias2Base - sagState * sagDepth;

    lowFreqState += (m - lowFreqState) * lowFreqCoeff;
    const auto m2 = m - lowFreqState;
    const SecondStage stage { preGain * prevStage2Input + bias2, preGain * m2 + bias2, bias2 };
    prevStage2Input = m2;
    return stage;
}

float TubeShaper::output (double y2, double tanhBias2) noexcept
{
    const auto v = (y2 - tanhBias2) / (1.0 - tanhBias2 * tanhBias2) / preGain;
    dcState += (v - dcState) * dcCoeff;
    return (float) (v - dcState);
}

float TubeShaper::process (float x) noexcept
{
    const auto u = smoothed (clampFinite (x));
    const auto y1 = adaaTanh (preGain * prevStage1Input + bias1, preGain * u + bias1);
    prevStage1Input = u;

    const auto stage = secondStageInput (firstStageOutput (y1));
    const auto y2 = adaaTanh (stage.from, stage.to);
    return output (y2, expTanh (stage.bias));
}

// Inlined into the block loop, so that the dry recursions overlap with the wet ones.
[[gnu::always_inline]] inline float TubeShaper::dryStep (float x) noexcept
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

float TubeShaper::processDry (float x) noexcept
{
    return dryStep (x);
}

QN_COLOR_WIDE_VECTORS void TubeShaper::processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept
{
    if (n < 1)
        return;

    const auto count = (std::size_t) n;
    const auto stride = count + 1;
    auto* const driven1 = work;
    auto* const logCosh1 = work + stride;
    auto* const from2 = work + 2 * stride;
    auto* const to2 = work + 3 * stride;
    auto* const bias2 = work + 4 * stride;
    auto* const slope2 = work + 5 * stride;
    auto* const tanhBias2 = work + 6 * stride;

    driven1[0] = preGain * prevStage1Input + bias1;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto u = smoothed (clampFinite (in[i]));
        driven1[i + 1] = preGain * u + bias1;
        prevStage1Input = u;
    }

    for (std::size_t i = 0; i <= count; ++i)
        logCosh1[i] = logCosh (driven1[i]);

    // Each step's first-stage slope goes where its second-stage bias will be written.
    for (std::size_t i = 0; i < count; ++i)
        bias2[i] = adaaSlopeOrNaN (driven1[i], driven1[i + 1], logCosh1[i], logCosh1[i + 1]);

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto y1 = std::isnan (bias2[i]) ? adaaShortStep (driven1[i], driven1[i + 1]) : bias2[i];
        const auto stage = secondStageInput (firstStageOutput (y1));
        from2[i] = stage.from;
        to2[i] = stage.to;
        bias2[i] = stage.bias;
    }

    // The second stage's bias moves every sample, so both ends of each step need their own logCosh.
    for (std::size_t i = 0; i < count; ++i)
    {
        slope2[i] = adaaSlopeOrNaN (from2[i], to2[i], logCosh (from2[i]), logCosh (to2[i]));
        tanhBias2[i] = expTanh (bias2[i]);
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto y2 = std::isnan (slope2[i]) ? adaaShortStep (from2[i], to2[i]) : slope2[i];
        wet[i] = output (y2, tanhBias2[i]);
        dry[i] = dryStep (in[i]);
    }
}

} // namespace qn::color
