#include "modules/color/PreampShaper.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{
namespace
{
double preGainFor (double drive) noexcept
{
    return driveBoostGain (drive) * (7.0 * drive * drive + 0.65);
}

struct StepEnds
{
    double from, to, gain;
};

/** The wet low-pass's targets (y - tanhBias) / slope / gain, y each step's antiderivative slope. Short
    steps are rare while a signal moves, so their midpoint tanh gets a second pass, run only for a block
    that has one; a NaN target marks them, since every other target is finite.
*/
template <typename EndsAt, typename SlopeOrNaNAt>
[[gnu::always_inline]] inline void wetTargets (std::size_t count, EndsAt endsAt, SlopeOrNaNAt slopeOrNaNAt, double biasOut,
                                               double slopeOut, double* targets) noexcept
{
    int shortSteps = 0;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto e = endsAt (i);
        const auto slopeOrNaN = slopeOrNaNAt (i, e);
        targets[i] = (slopeOrNaN - biasOut) / slopeOut / e.gain;
        shortSteps |= std::isnan (slopeOrNaN) ? 1 : 0;
    }

    if (shortSteps == 0)
        return;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto e = endsAt (i);
        const auto midpoint = (expTanh ((e.from + e.to) * 0.5) - biasOut) / slopeOut / e.gain;
        targets[i] = std::isnan (targets[i]) ? midpoint : targets[i];
    }
}
} // namespace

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
        preGain = preGainFor (c);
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

QN_COLOR_WIDE_VECTORS void PreampShaper::driveRampCoefficients (const float* drive, float, int n, double* coefficients) noexcept
{
    for (int i = 0; i < n; ++i)
        coefficients[i] = preGainFor (saturatorDrive (drive[i]));
}

QN_COLOR_WIDE_VECTORS void PreampShaper::processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive,
                                                           float character, const double* gains, double* work) noexcept
{
    if (n < 1)
        return;

    setParams (drive[0], character);

    const auto count = (std::size_t) n;
    auto* const inputs = work;
    auto* const targets = inputs + count + 1;
    auto* const dryTargets = targets + count;

    inputs[0] = prevInput;

    for (std::size_t i = 0; i < count; ++i)
        inputs[i + 1] = clampFinite (in[i]);

    // Every step starts from the previous input under this sample's gain: both ends need their logCosh.
    const auto offset = bias;
    const auto biasOut = tanhBias;
    const auto slopeOut = slope;

    wetTargets (
        count,
        [&] (std::size_t i) { return StepEnds { gains[i] * inputs[i] + offset, gains[i] * inputs[i + 1] + offset, gains[i] }; },
        [] (std::size_t, const StepEnds& e) { return adaaSlopeOrNaN (e.from, e.to, logCosh (e.from), logCosh (e.to)); },
        biasOut, slopeOut, targets);

    dryTargets[0] = (inputs[1] + prevDryInput) * 0.5;

    for (std::size_t i = 1; i < count; ++i)
        dryTargets[i] = (inputs[i + 1] + inputs[i]) * 0.5;

    filterBlock (targets, dryTargets, wet, dry, count);

    prevInput = inputs[count];
    prevDryInput = inputs[count];
    preGain = gains[count - 1];
    prevLogCosh = logCosh (preGain * inputs[count] + offset);
    prevLogCoshValid = true;
    cachedDrive = saturatorDrive (drive[count - 1]);
}

void PreampShaper::filterBlock (const double* targets, const double* dryTargets, float* wet, float* dry,
                                std::size_t count) noexcept
{
    // Two independent recursions in one loop, so that each fills the other's latency.
    auto w = wetState;
    auto d = dryState;
    const auto c = lowPass;

    for (std::size_t i = 0; i < count; ++i)
    {
        w += (targets[i] - w) * c;
        d += (dryTargets[i] - d) * c;
        wet[i] = (float) w;
        dry[i] = (float) d;
    }

    wetState = w;
    dryState = d;
}

float PreampShaper::process (float x) noexcept
{
    const auto u = clampFinite (x);
    const auto s = preGain * u + bias;
    const auto p = preGain * prevInput + bias;

    // The remembered logCosh belongs to the previous gain and bias; recompute it after a change.
    if (! prevLogCoshValid)
        prevLogCosh = logCosh (p);

    const auto logCoshS = logCosh (s);
    const auto slopeOrNaN = adaaSlopeOrNaN (p, s, prevLogCosh, logCoshS);
    prevInput = u;
    prevLogCosh = logCoshS;
    prevLogCoshValid = true;
    return wetFrom (slopeOrNaN, p, s);
}

float PreampShaper::wetFrom (double slopeOrNaN, double p, double s) noexcept
{
    // A step too short for the antiderivative takes the midpoint tanh.
    const auto y = std::isnan (slopeOrNaN) ? expTanh ((p + s) * 0.5) : slopeOrNaN;
    wetState += ((y - tanhBias) / slope / preGain - wetState) * lowPass;
    return (float) wetState;
}

void PreampShaper::processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept
{
    if (n < 1)
        return;

    prepareBlock (in, n, work);
    const auto count = (std::size_t) n;
    const auto* const driven = work;
    const auto* const slopes = work + 2 * (count + 1);

    for (std::size_t i = 0; i < count; ++i)
    {
        wet[i] = wetFrom (slopes[i], driven[i], driven[i + 1]);
        dry[i] = processDry (in[i]);
    }
}

QN_COLOR_WIDE_VECTORS void PreampShaper::prepareBlock (const float* in, int n, double* work) noexcept
{
    const auto count = (std::size_t) n;
    auto* const driven = work;
    auto* const logCoshes = work + count + 1;
    auto* const slopes = work + 2 * (count + 1);

    driven[0] = preGain * prevInput + bias;

    for (std::size_t i = 0; i < count; ++i)
        driven[i + 1] = preGain * clampFinite (in[i]) + bias;

    for (std::size_t i = 0; i <= count; ++i)
        logCoshes[i] = logCosh (driven[i]);

    if (prevLogCoshValid)
        logCoshes[0] = prevLogCosh;

    for (std::size_t i = 0; i < count; ++i)
        slopes[i] = adaaSlopeOrNaN (driven[i], driven[i + 1], logCoshes[i], logCoshes[i + 1]);

    prevInput = clampFinite (in[count - 1]);
    prevLogCosh = logCoshes[count];
    prevLogCoshValid = true;
}

float PreampShaper::processDry (float x) noexcept
{
    const auto u = clampFinite (x);
    dryState += ((u + prevDryInput) * 0.5 - dryState) * lowPass;
    prevDryInput = u;
    return (float) dryState;
}

} // namespace qn::color
