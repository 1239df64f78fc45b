#include "modules/color/TapeShaper.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{
namespace
{
// 1 - exp (-x) by its Taylor series through x^11, accurate to double precision for x <= 0.125.
double oneMinusExpSeries (double x) noexcept
{
    auto term = x;
    auto sum = x;

    for (int n = 2; n <= 11; ++n)
    {
        term *= -x / n;
        sum += term;
    }

    return sum;
}

// The turning point of the parabola through g, f, v at -1, 0, 1 when it lies strictly inside (0, 1).
struct TurningPoint
{
    bool inside = false;
    double at = 0.0;
    double value = 0.0;
};

TurningPoint turningPoint (double g, double f, double v) noexcept
{
    const auto h = (v - 2.0 * f + g) * 0.5;
    const auto slope = (v - g) * 0.5;

    if (h == 0.0)
        return {};

    const auto t = -slope / (2.0 * h);

    if (! (t > 0.0 && t < 1.0))
        return {};

    return { true, t, (h * t + slope) * t + f };
}
} // namespace

void TapeShaper::prepare (double rate) noexcept
{
    sampleRate = saturatorRate (rate);
    cachedDrive = cachedCharacter = -2.0;
    lowPassCoeff = onePoleCoefficient (14000.0, sampleRate);
    dcCoeff = onePoleCoefficient (7.0, sampleRate);
    clearStates();
}

void TapeShaper::clearStates() noexcept
{
    magnetisation = 0.0;
    prevDriven = prevPrevDriven = dryPrevDriven = dryPrevPrevDriven = 0.0;
    emphasisState = deEmphasisState = dryEmphasisState = dryDeEmphasisState = 0.0;
    lowPassState = dryLowPassState = dcState = dryDcState = 0.0;
}

void TapeShaper::setParams (float drive, float character) noexcept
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
        deEmphasisCoeff = (1.0 - p) / (p * emphasis + 1.0);
    }
}

void TapeShaper::integrateSegment (double a, double b, double weight, Averages& averages) noexcept
{
    const auto l = b - a;
    const auto x = std::abs (l) / scale;
    const auto e = x <= 0.125 ? oneMinusExpSeries (x) : 1.0 - qn::dsp::fastExp2 (-1.4426950408889634 * x);
    const auto t = phiWeight (x, e);

    double target;

    if (std::abs (l) <= 0.12)
    {
        // tanh (a + t l) = tanh (b - z) from tanh (b) and a short series for tanh (z).
        const auto tanhB = fastTanh (b);
        const auto z = (1.0 - t) * l;
        const auto z2 = z * z;
        const auto w = z * (1.0 + z2 * (-1.0 / 3.0 + z2 * (2.0 / 15.0 + z2 * (-17.0 / 315.0 + z2 * 62.0 / 2835.0))));
        target = std::clamp ((tanhB - w) / (1.0 - w * tanhB), -1.0, 1.0);
    }
    else
    {
        target = fastTanh (a + t * l);
    }

    const auto s0 = magnetisation;
    magnetisation += (target - magnetisation) * e;

    const auto g = std::abs (l) > (std::abs ((a + b) * 0.5) + 1.0) * 1.0e-5 ? (logCosh (b) - logCosh (a)) / l
                                                                          : expTanh ((a + b) * 0.5);
    const auto distance = std::abs (l) / scale;
    const auto stateTerm = distance > 0.0001 ? g - (magnetisation - s0) / distance : (magnetisation + s0) * 0.5;

    averages.tanhAverage += g * weight;
    averages.stateAverage += stateTerm * weight;
}

double TapeShaper::finish (double o, double& deEmphasis, double& lowPass, double& dc) const noexcept
{
    deEmphasis += (o - deEmphasis) * deEmphasisCoeff;
    const auto y = (deEmphasis * emphasis + o) / (emphasis + 1.0);
    lowPass += (y - lowPass) * lowPassCoeff;
    dc += (lowPass - dc) * dcCoeff;
    return lowPass - dc;
}

float TapeShaper::process (float x) noexcept
{
    const auto u = clampFinite (x);
    emphasisState += (u - emphasisState) * emphasisCoeff;
    const auto v = ((u - emphasisState) * emphasis + u) * preGain;

    Averages averages;
    const auto turn = turningPoint (prevPrevDriven, prevDriven, v);

    if (turn.inside)
    {
        integrateSegment (prevDriven, turn.value, turn.at, averages);
        integrateSegment (turn.value, v, 1.0 - turn.at, averages);
    }
    else
    {
        integrateSegment (prevDriven, v, 1.0, averages);
    }

    prevPrevDriven = prevDriven;
    prevDriven = v;

    const auto o = (blend * averages.tanhAverage + (1.0 - blend) * averages.stateAverage) / (blend * preGain);
    return (float) finish (o, deEmphasisState, lowPassState, dcState);
}

float TapeShaper::processDry (float x) noexcept
{
    const auto u = clampFinite (x);
    dryEmphasisState += (u - dryEmphasisState) * emphasisCoeff;
    const auto v = ((u - dryEmphasisState) * emphasis + u) * preGain;
    const auto a = dryPrevDriven;
    const auto turn = turningPoint (dryPrevPrevDriven, a, v);
    const auto average = turn.inside ? ((turn.value + v) * (1.0 - turn.at) + (turn.value + a) * turn.at) * 0.5
                                     : (a + v) * 0.5;
    dryPrevPrevDriven = a;
    dryPrevDriven = v;
    return (float) finish (average / preGain, dryDeEmphasisState, dryLowPassState, dryDcState);
}

} // namespace qn::color
