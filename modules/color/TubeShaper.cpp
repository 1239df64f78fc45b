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

    if (c == cachedDrive && d == cachedCharacter)
        return;

    cachedDrive = c;
    cachedCharacter = d;
    deriveCoefficients (c, d, [this] (double g, double r, double b1, double t1, double s1, double sg, double b2, double sd)
    {
        preGain = g;
        smoothBlend = r;

        // The first stage's tanh and slope belong to its bias: they change only with it.
        if (b1 != bias1)
        {
            bias1 = b1;
            tanhBias1 = t1;
            slope1 = s1;
        }

        sagGain = sg;
        bias2Base = b2;
        sagDepth = sd;
    });
}

// Inlined and handing over plain values, so that the drive ramp's loop over it vectorises.
template <typename Sink>
[[gnu::always_inline]] inline void TubeShaper::deriveCoefficients (double c, double d, Sink&& sink) noexcept
{
    const auto gain = driveBoostGain (c) * std::sqrt (9.0 * c * c + 0.8);
    const auto b = driveBoostShape (c);
    const auto r = smoothStep (std::clamp ((c - 0.2) / 0.45, 0.0, 1.0));
    const auto newBias1 = lerp (0.22 * d + 0.12, 0.34 * d + 0.25, r);
    const auto newTanhBias1 = expTanh (newBias1);

    sink (gain, r, newBias1, newTanhBias1, 1.0 - newTanhBias1 * newTanhBias1, lerp (1.0, gain, b),
          lerp (lerp (-0.1 - 0.16 * d, 0.16 * d - 0.08, b), 0.34 * d + 0.1, r), lerp (0.18, 0.02 * d + 0.04, b));
}

// Each sample's coefficients side by side (one array, so that the loop filling it needs no alias checks),
// in deriveCoefficients' order.
enum { gainAt, blendAt, bias1At, tanhBias1At, slope1At, sagGainAt, bias2BaseAt, sagDepthAt, perSample };

void TubeShaper::driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept
{
    const auto d = saturatorCharacter (character);

    for (int i = 0; i < n; ++i)
    {
        auto* const k = coefficients + perSample * i;
        deriveCoefficients (saturatorDrive (drive[i]), d, [k] (double g, double r, double b1, double t1, double s1, double sg, double b2, double sd)
        {
            k[gainAt] = g;
            k[blendAt] = r;
            k[bias1At] = b1;
            k[tanhBias1At] = t1;
            k[slope1At] = s1;
            k[sagGainAt] = sg;
            k[bias2BaseAt] = b2;
            k[sagDepthAt] = sd;
        });
    }
}

void TubeShaper::processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive, float character,
                                   const double* coefficients, double* work) noexcept
{
    if (n < 1)
        return;

    auto* const from1 = work;
    auto* const to1 = from1 + n;
    auto* const y1 = to1 + n;
    auto* const from2 = y1 + n;
    auto* const to2 = from2 + n;
    auto* const bias2 = to2 + n;
    auto* const y2 = bias2 + n;
    auto* const tanhBias2 = y2 + n;
    const auto count = (std::size_t) n;

    auto previous = prevStage1Input;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* const k = coefficients + perSample * i;
        smoothBlend = k[blendAt];
        const auto u = smoothed (clampFinite (in[i]));
        from1[i] = k[gainAt] * previous + k[bias1At];
        to1[i] = k[gainAt] * u + k[bias1At];
        previous = u;
    }

    prevStage1Input = previous;

    for (std::size_t i = 0; i < count; ++i)
        y1[i] = adaaSlopeOrNaN (from1[i], to1[i], logCosh (from1[i]), logCosh (to1[i]));

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* const k = coefficients + perSample * i;
        preGain = k[gainAt];
        tanhBias1 = k[tanhBias1At];
        slope1 = k[slope1At];
        sagGain = k[sagGainAt];
        bias2Base = k[bias2BaseAt];
        sagDepth = k[sagDepthAt];
        const auto stage = secondStageInput (firstStageOutput (std::isnan (y1[i]) ? adaaShortStep (from1[i], to1[i]) : y1[i]));
        bias2[i] = stage.bias;
        from2[i] = stage.from;
        to2[i] = stage.to;
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        tanhBias2[i] = expTanh (bias2[i]);
        y2[i] = adaaSlopeOrNaN (from2[i], to2[i], logCosh (from2[i]), logCosh (to2[i]));
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* const k = coefficients + perSample * i;
        preGain = k[gainAt];
        smoothBlend = k[blendAt];
        wet[i] = output (std::isnan (y2[i]) ? adaaShortStep (from2[i], to2[i]) : y2[i], tanhBias2[i]);
        dry[i] = processDry (in[i]);
    }

    cachedDrive = saturatorDrive (drive[count - 1]);
    cachedCharacter = saturatorCharacter (character);
    bias1 = coefficients[perSample * (count - 1) + bias1At];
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
