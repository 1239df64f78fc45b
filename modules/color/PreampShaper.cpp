#include "modules/color/PreampShaper.h"

#include "modules/color/ColorMath.h"

#include <array>

namespace qn::color
{
namespace
{
[[gnu::always_inline]] inline double preGainFor (double drive) noexcept
{
    return driveBoostGain (drive) * (7.0 * drive * drive + 0.65);
}

constexpr std::size_t stride = 8;

/** The one-pole low-pass w = w (1 - c) + x c over n targets from state w, into out; returns the last w.
    The first stride steps run as onePoleStep does; every later one as w[i] = (1 - c)^stride w[i - stride]
    plus the last stride targets' weighted sum, so that stride steps run side by side instead of one
    after another, within a few units in the last place of the step-by-step form. even and odd are
    scratch of n doubles each.
*/
[[gnu::always_inline]] inline double onePoleRun (double w, const double* __restrict x, float* __restrict out, std::size_t n, double c,
                                                 double* __restrict even, double* __restrict odd) noexcept
{
    const auto head = std::min (n, stride);
    std::array<double, stride> first {};

    for (std::size_t i = 0; i < head; ++i)
    {
        w = onePoleStep (w, x[i], c);
        first[i] = w;
        out[i] = (float) w;
    }

    if (n <= stride)
        return w;

    // The weighted sums by doubling: two, four, then eight targets each.
    const auto a = 1.0 - c;
    const auto a2 = a * a;
    const auto a4 = a2 * a2;
    const auto a8 = a4 * a4;

    const auto ac = a * c;

    for (std::size_t i = 1; i < n; ++i)
        odd[i] = x[i] * c + ac * x[i - 1];

    for (std::size_t i = 3; i < n; ++i)
        even[i] = odd[i] + a2 * odd[i - 2];

    for (std::size_t i = stride; i < n; ++i)
        odd[i] = even[i] + a4 * even[i - 4];

    std::copy (first.begin(), first.end(), even);

    for (std::size_t i = stride; i < n; ++i)
    {
        even[i] = a8 * even[i - stride] + odd[i];
        out[i] = (float) even[i];
    }

    return even[n - 1];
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
    companionStale = false;
}

void PreampShaper::resumeCompanion() noexcept
{
    // Its low-pass taken as settled on the last input: it follows within a few samples.
    if (companionStale)
        dryState = prevDryInput;

    companionStale = false;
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
        tanhBias = expTanh (bias);
        slope = 1.0 - tanhBias * tanhBias;
        // 1 - exp (-x) with x about 0.25 at the engine's rates: no cancellation to fear, and no library call
        // while the character ramps.
        lowPass = 1.0 - qn::dsp::fastExp2 (-1.4426950408889634 * twoPi * (24000.0 - 9000.0 * d) / sampleRate);
        prevLogCoshValid = false;
    }

    wetScale = outputScale (slope, preGain);
}

QN_COLOR_WIDEST_VECTORS void PreampShaper::driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept
{
    // The pre-gains, then the wet scales the slope at this character gives with them.
    const auto count = (std::size_t) std::max (n, 0);
    const auto tanhBias = expTanh (0.12 * saturatorCharacter (character) + 0.06);
    const auto slope = 1.0 - tanhBias * tanhBias;

    for (std::size_t i = 0; i < count; ++i)
        coefficients[i] = preGainFor (saturatorDrive (drive[i]));

    for (std::size_t i = 0; i < count; ++i)
        coefficients[count + i] = outputScale (slope, coefficients[i]);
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
    const auto y = adaaTanhFrom (p, s, prevLogCosh, logCoshS);
    prevInput = u;
    prevLogCosh = logCoshS;
    prevLogCoshValid = true;
    wetState = onePoleStep (wetState, (y - tanhBias) * wetScale, lowPass);
    return (float) wetState;
}

float PreampShaper::processDry (float x) noexcept
{
    resumeCompanion();
    const auto u = clampFinite (x);
    dryState = onePoleStep (dryState, (u + prevDryInput) * 0.5, lowPass);
    prevDryInput = u;
    return (float) dryState;
}

// The block forms: every sample's driven value, logCosh and wet target in loops that vectorise, then
// the wet and dry low-passes, the only recursions, eight samples apart.
template <bool Ramping>
[[gnu::always_inline]] inline void PreampShaper::findTargets (const float* in, std::size_t n, const double* gains, const double* scales,
                                                              double* work) noexcept
{
    auto* const inputs = work;
    auto* const driven = inputs + n + 1;
    auto* const targets = driven + n + 1;
    auto* const logCoshes = targets + n + 1;

    inputs[0] = prevInput;

    for (std::size_t i = 0; i < n; ++i)
        inputs[i + 1] = clampFiniteOfFloat (in[i]);

    const auto gainAt = [&] (std::size_t i) { return Ramping ? gains[i] : preGain; };
    const auto scaleAt = [&] (std::size_t i) { return Ramping ? scales[i] : wetScale; };

    if constexpr (Ramping)
    {
        // Every step starts from the previous input under this sample's gain: both ends need their logCosh,
        // the exponentials again in a loop of their own.
        const auto ends = [&] (std::size_t i) { return std::pair { gains[i] * inputs[i] + bias, gains[i] * inputs[i + 1] + bias }; };
        auto* const startLogCoshes = driven;

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto [a, b] = ends (i);
            startLogCoshes[i] = expMinusTwiceAbs (a);
            logCoshes[i] = expMinusTwiceAbs (b);
        }

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto [a, b] = ends (i);
            startLogCoshes[i] = logCoshFrom (std::abs (a), startLogCoshes[i]);
            logCoshes[i] = logCoshFrom (std::abs (b), logCoshes[i]);
        }

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto [a, b] = ends (i);
            targets[i] = adaaSlopeOrNaN (a, b, startLogCoshes[i], logCoshes[i]);
        }
    }
    else
    {
        // Consecutive steps share an end, so each end's logCosh is taken once; by the shorter series
        // (1.2e-14), which the division by a step lifts to at most 2.4e-9 of a target. The exponentials run
        // in a loop of their own: one loop's long dependency chain left the processor waiting.
        for (std::size_t i = 0; i <= n; ++i)
        {
            driven[i] = preGain * inputs[i] + bias;
            targets[i] = expMinusTwiceAbs (driven[i]);
        }

        for (std::size_t i = 0; i <= n; ++i)
            logCoshes[i] = logCoshFrom<15> (std::abs (driven[i]), targets[i]);

        if (prevLogCoshValid)
            logCoshes[0] = prevLogCosh;

        for (std::size_t i = 0; i < n; ++i)
            targets[i] = adaaSlopeOrNaN (driven[i], driven[i + 1], logCoshes[i], logCoshes[i + 1]);

        prevLogCosh = logCoshes[n];
    }

    // Short steps are rare while a signal moves: only theirs come out NaN (every input is finite), the
    // scaling carries it, and their midpoint form runs only for a block that has one (found by or-ing
    // the NaNs' bits, which vectorises in every build).
    std::uint64_t shortSteps = 0;

    for (std::size_t i = 0; i < n; ++i)
    {
        targets[i] = (targets[i] - tanhBias) * scaleAt (i);
        shortSteps |= simd::bitsOf (std::isnan (targets[i]) ? targets[i] : 0.0);
    }

    if (shortSteps != 0)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const auto a = gainAt (i) * inputs[i] + bias;
            const auto b = gainAt (i) * inputs[i + 1] + bias;
            targets[i] = std::isnan (targets[i]) ? (adaaShortStep (a, b) - tanhBias) * scaleAt (i) : targets[i];
        }
    }
}

template <bool Ramping>
[[gnu::always_inline]] inline void PreampShaper::run (const float* in, float* wet, float* dry, std::size_t n, const double* gains,
                                                      const double* scales, double* work) noexcept
{
    findTargets<Ramping> (in, n, gains, scales, work);
    const auto* const inputs = work;
    auto* const targets = work + 2 * (n + 1);
    // The driven values and logCoshes are spent: the low-passes' scratch.
    auto* const even = work + n + 1;
    auto* const odd = work + 3 * (n + 1);

    wetState = onePoleRun (wetState, targets, wet, n, lowPass, even, odd);

    if (dry == nullptr)
    {
        companionStale = true;
    }
    else
    {
        // The dry targets take the wet ones' place.
        resumeCompanion();
        targets[0] = (inputs[1] + prevDryInput) * 0.5;

        for (std::size_t i = 1; i < n; ++i)
            targets[i] = (inputs[i + 1] + inputs[i]) * 0.5;

        dryState = onePoleRun (dryState, targets, dry, n, lowPass, even, odd);
    }

    prevInput = prevDryInput = inputs[n];
}

QN_FUSED_WIDEST_VECTORS void PreampShaper::processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept
{
    if (n < 1)
        return;

    run<false> (in, wet, dry, (std::size_t) n, nullptr, nullptr, work);
    prevLogCoshValid = true;
}

QN_FUSED_WIDEST_VECTORS void PreampShaper::processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive,
                                                           float character, const double* coefficients, double* work) noexcept
{
    if (n < 1)
        return;

    setParams (drive[0], character);
    const auto count = (std::size_t) n;
    run<true> (in, wet, dry, count, coefficients, coefficients + count, work);

    // Left as setParams (drive[n - 1], character) and process would leave them.
    preGain = coefficients[count - 1];
    wetScale = coefficients[2 * count - 1];
    prevLogCosh = logCosh (preGain * prevInput + bias);
    prevLogCoshValid = true;
    cachedDrive = saturatorDrive (drive[count - 1]);
}

} // namespace qn::color
