/*
 * Models a tape stage one sample at a time: pre-emphasis and pre-gain, a magnetisation state
 * chasing a tanh target, a blend of antialiased tanh and that state, then de-emphasis, a 14 kHz
 * low pass and a 7 Hz DC blocker. Each step fits a parabola through the last three driven values
 * and, where it turns inside the step, splits the step at the turn, weighting each part by its
 * share. processDry runs the same emphasis, split and finishing filters on its own states but
 * averages the driven values linearly.
 */
#pragma once

#include "tests/modules/color/ReferenceColorMath.h"

namespace qn::color::reference
{

/** The Tape saturator's sample form as it was before its faster maths: the reference of the bound tests. */
class ReferenceTapeShaper final
{
public:
    void prepare (double rate) noexcept
    {
        sampleRate = saturatorRate (rate);
        cachedDrive = cachedCharacter = -2.0;
        lowPassCoeff = onePoleCoefficient (14000.0, sampleRate);
        dcCoeff = onePoleCoefficient (7.0, sampleRate);
        clearStates();
    }

    void clearStates() noexcept
    {
        magnetisation = prevDriven = prevPrevDriven = dryPrevDriven = dryPrevPrevDriven = 0.0;
        emphasisState = deEmphasisState = dryEmphasisState = dryDeEmphasisState = 0.0;
        lowPassState = dryLowPassState = dcState = dryDcState = 0.0;
    }

    void setParams (float drive, float character) noexcept
    {
        const auto c = saturatorDrive (drive);
        const auto d = saturatorCharacter (character);

        if (c != cachedDrive)
        {
            cachedDrive = c;
            preGain = driveBoostGain (c) * (6.0 * c * c + 0.65);
        }

        if (d != cachedCharacter)
        {
            cachedCharacter = d;
            scale = 0.12 * d + 0.12;
            blend = 0.82 - 0.1 * d;
            emphasis = 1.65 * d + 0.35;
            const auto p = std::exp (-twoPi * (3000.0 - 1200.0 * d) / sampleRate);
            emphasisCoeff = 1.0 - p;
            // With this coefficient the de-emphasis in finish exactly undoes emphasised's boost of
            // emphasis times the part above pole p, so a linear stage between them would hand back
            // its input, apart from the low pass and DC blocker.
            deEmphasisCoeff = (1.0 - p) / (p * emphasis + 1.0);
        }
    }

    float process (float x) noexcept
    {
        const auto v = emphasised (clampFinite (x), emphasisState);
        const auto a = prevDriven;
        const auto before = prevPrevDriven;
        double tanhAverage = 0.0, stateAverage = 0.0;

        const auto accumulate = [&] (double from, double to, double weight)
        {
            const auto distance = std::abs (to - from) / scale;
            // e is 1 - exp(-distance); below 0.125 the series avoids the cancellation of
            // subtracting a value near 1.
            const auto e = distance <= 0.125 ? oneMinusExpSeries (distance) : 1.0 - fastExp2 (-1.4426950408889634 * distance);
            const auto target = targetOf (from, to, phiWeight (distance, e));
            const auto slope = adaaSlopeOrNaN (from, to, logCosh (from), logCosh (to));
            const auto g = std::isnan (slope) ? expTanh ((from + to) * 0.5) : slope;
            const auto start = magnetisation;
            magnetisation += (target - magnetisation) * e;
            tanhAverage += g * weight;
            // For very short steps the difference quotient would divide by a near-zero distance,
            // so the state's midpoint stands in.
            stateAverage += (distance > 0.0001 ? g - (magnetisation - start) / distance : (magnetisation + start) * 0.5) * weight;
        };

        // h and slope give the parabola f(t) = h t² + slope t + a through before, a and v at t =
        // -1, 0 and 1, and t is its turning point. Example: before 0, a 1, v 1 give h -0.5, slope
        // 0.5, t 0.5 and turn 1.125, so the step runs 1 to 1.125 and 1.125 to 1 with weight 0.5
        // each.
        const auto h = (v - 2.0 * a + before) * 0.5;
        const auto slope = (v - before) * 0.5;
        const auto t = -slope / (2.0 * h);
        const auto turn = (h * t + slope) * t + a;

        // The non-short-circuit & keeps all three tests; with h 0, t is infinite or NaN, the
        // comparisons fail and the step is taken whole.
        if ((h != 0.0) & (t > 0.0) & (t < 1.0))
        {
            accumulate (a, turn, t);
            accumulate (turn, v, 1.0 - t);
        }
        else
        {
            accumulate (a, v, 1.0);
        }

        prevPrevDriven = prevDriven;
        prevDriven = v;
        return (float) finish ((blend * tanhAverage + (1.0 - blend) * stateAverage) / (blend * preGain), deEmphasisState, lowPassState,
                               dcState);
    }

    float processDry (float x) noexcept
    {
        const auto v = emphasised (clampFinite (x), dryEmphasisState);
        const auto a = dryPrevDriven;
        const auto before = dryPrevPrevDriven;
        const auto h = (v - 2.0 * a + before) * 0.5;
        const auto slope = (v - before) * 0.5;
        const auto t = -slope / (2.0 * h);
        const auto turn = (h * t + slope) * t + a;
        const auto inside = (h != 0.0) & (t > 0.0) & (t < 1.0);
        const auto average = inside ? ((turn + v) * (1.0 - t) + (turn + a) * t) * 0.5 : (a + v) * 0.5;
        dryPrevPrevDriven = dryPrevDriven;
        dryPrevDriven = v;
        return (float) finish (average / preGain, dryDeEmphasisState, dryLowPassState, dryDcState);
    }

    [[nodiscard]] double getMagnetisation() const noexcept { return magnetisation; }

private:
    static double oneMinusExpSeries (double x) noexcept
    {
        auto term = x;
        auto sum = x;

        for (int n = 2; n <= 11; ++n)
        {
            // Each term is the previous times -x/n, so the sum is x - x²/2! + x³/3! - … up to the
            // eleventh power, a truncation of 1 - exp(-x).
            term *= -x / n;
            sum += term;
        }

        return sum;
    }

    // Returns tanh at a + t(b - a); for steps of 0.12 or less it starts from tanh(b) and removes z
    // = (1 - t)(b - a) by the tanh subtraction formula, w being a series for tanh(z).
    static double targetOf (double a, double b, double t) noexcept
    {
        const auto l = b - a;

        if (std::abs (l) > 0.12)
            return fastTanh (a + t * l);

        const auto tanhAt = fastTanh (b);
        const auto z = (1.0 - t) * l;
        const auto z2 = z * z;
        const auto w = z * (1.0 + z2 * (-1.0 / 3.0 + z2 * (2.0 / 15.0 + z2 * (-17.0 / 315.0 + z2 * 62.0 / 2835.0))));
        return std::clamp ((tanhAt - w) / (1.0 - w * tanhAt), -1.0, 1.0);
    }

    double emphasised (double u, double& state) const noexcept
    {
        state += (u - state) * emphasisCoeff;
        return ((u - state) * emphasis + u) * preGain;
    }

    double finish (double o, double& deEmphasis, double& lowPass, double& dc) const noexcept
    {
        deEmphasis += (o - deEmphasis) * deEmphasisCoeff;
        const auto y = (deEmphasis * emphasis + o) / (emphasis + 1.0);
        lowPass += (y - lowPass) * lowPassCoeff;
        dc += (lowPass - dc) * dcCoeff;
        return lowPass - dc;
    }

    double cachedDrive = -2.0, cachedCharacter = -2.0;
    double preGain = 1.0, scale = 0.18, blend = 0.77, emphasis = 1.175, sampleRate = 48000.0;
    double emphasisCoeff = 0.0, deEmphasisCoeff = 0.0, lowPassCoeff = 0.0, dcCoeff = 0.0;
    double magnetisation = 0.0, prevDriven = 0.0, prevPrevDriven = 0.0, dryPrevDriven = 0.0, dryPrevPrevDriven = 0.0;
    double emphasisState = 0.0, deEmphasisState = 0.0, dryEmphasisState = 0.0, dryDeEmphasisState = 0.0;
    double lowPassState = 0.0, dryLowPassState = 0.0, dcState = 0.0, dryDcState = 0.0;
};

} // namespace qn::color::reference
