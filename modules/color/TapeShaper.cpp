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
double preGainFor (double drive) noexcept
{
    return driveBoostGain (drive) * (6.0 * drive * drive + 0.65);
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
        preGain = preGainFor (c);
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

void TapeShaper::driveRampCoefficients (const float* drive, float, int n, double* coefficients) noexcept
{
    for (int i = 0; i < n; ++i)
        coefficients[i] = preGainFor (saturatorDrive (drive[i]));
}

TapeShaper::Segment TapeShaper::segmentOf (double a, double b, double logCoshA, double logCoshB) const noexcept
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

    const auto slope = adaaSlopeOrNaN (a, b, logCoshA, logCoshB);
    const auto g = std::isnan (slope) ? expTanh ((a + b) * 0.5) : slope;
    return { e, target, g, std::abs (l) / scale };
}

void TapeShaper::accumulate (const Segment& segment, double weight, Averages& averages) noexcept
{
    const auto s0 = magnetisation;
    magnetisation += (segment.target - magnetisation) * segment.e;

    const auto distance = segment.distance;
    const auto stateTerm = distance > 0.0001 ? segment.g - (magnetisation - s0) / distance : (magnetisation + s0) * 0.5;

    averages.tanhAverage += segment.g * weight;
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

double TapeShaper::driven (float x) noexcept
{
    const auto u = clampFinite (x);
    emphasisState += (u - emphasisState) * emphasisCoeff;
    return ((u - emphasisState) * emphasis + u) * preGain;
}

float TapeShaper::output (const Averages& averages) noexcept
{
    const auto o = (blend * averages.tanhAverage + (1.0 - blend) * averages.stateAverage) / (blend * preGain);
    return (float) finish (o, deEmphasisState, lowPassState, dcState);
}

TapeShaper::Averages TapeShaper::averagesOver (double before, double a, double v, double logCoshA, double logCoshV) noexcept
{
    Averages averages;
    const auto turn = turningPoint (before, a, v);

    if (turn.inside)
    {
        const auto logCoshTurn = logCosh (turn.value);
        accumulate (segmentOf (a, turn.value, logCoshA, logCoshTurn), turn.at, averages);
        accumulate (segmentOf (turn.value, v, logCoshTurn, logCoshV), 1.0 - turn.at, averages);
    }
    else
    {
        accumulate (segmentOf (a, v, logCoshA, logCoshV), 1.0, averages);
    }

    return averages;
}

float TapeShaper::process (float x) noexcept
{
    const auto v = driven (x);
    const auto averages = averagesOver (prevPrevDriven, prevDriven, v, logCosh (prevDriven), logCosh (v));
    prevPrevDriven = prevDriven;
    prevDriven = v;
    return output (averages);
}

void TapeShaper::processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept
{
    if (n < 1)
        return;

    const auto count = (std::size_t) n;
    auto* const drivenValues = work;
    auto* const logCoshes = work + count + 2;
    auto* const segments = work + 2 * (count + 2);

    // Each sample's one or two segments, five values each; a second weight of 0 marks "none".
    const auto store = [segments] (std::size_t k, const Segment& s, double weight)
    {
        auto* const at = segments + 5 * k;
        at[0] = s.e;
        at[1] = s.target;
        at[2] = s.g;
        at[3] = s.distance;
        at[4] = weight;
    };

    drivenValues[0] = prevPrevDriven;
    drivenValues[1] = prevDriven;

    for (std::size_t i = 0; i < count; ++i)
        drivenValues[i + 2] = driven (in[i]);

    for (std::size_t i = 0; i < count + 2; ++i)
        logCoshes[i] = logCosh (drivenValues[i]);

    // Everything that does not depend on the magnetisation, sample by sample without recursion.
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto a = drivenValues[i + 1];
        const auto v = drivenValues[i + 2];
        const auto turn = turningPoint (drivenValues[i], a, v);

        if (turn.inside)
        {
            const auto logCoshTurn = logCosh (turn.value);
            store (2 * i, segmentOf (a, turn.value, logCoshes[i + 1], logCoshTurn), turn.at);
            store (2 * i + 1, segmentOf (turn.value, v, logCoshTurn, logCoshes[i + 2]), 1.0 - turn.at);
        }
        else
        {
            store (2 * i, segmentOf (a, v, logCoshes[i + 1], logCoshes[i + 2]), 1.0);
            store (2 * i + 1, {}, 0.0);
        }
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        Averages averages;

        for (std::size_t k = 2 * i; k < 2 * i + 2; ++k)
        {
            const auto* const at = segments + 5 * k;

            if (at[4] != 0.0)
                accumulate ({ at[0], at[1], at[2], at[3] }, at[4], averages);
        }

        wet[i] = output (averages);
        dry[i] = processDry (in[i]);
    }

    prevPrevDriven = drivenValues[count];
    prevDriven = drivenValues[count + 1];
}

void TapeShaper::processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive, float character,
                                   const double* gains, double* work) noexcept
{
    if (n < 1)
        return;

    const auto count = (std::size_t) n;
    auto* const values = work;
    auto* const logCoshes = values + count + 2;
    setParams (drive[0], character);

    values[0] = prevPrevDriven;
    values[1] = prevDriven;

    for (std::size_t i = 0; i < count; ++i)
    {
        preGain = gains[i];
        values[i + 2] = driven (in[i]);
    }

    for (std::size_t i = 0; i < count + 2; ++i)
        logCoshes[i] = logCosh (values[i]);

    for (std::size_t i = 0; i < count; ++i)
    {
        preGain = gains[i];
        wet[i] = output (averagesOver (values[i], values[i + 1], values[i + 2], logCoshes[i + 1], logCoshes[i + 2]));
        dry[i] = processDry (in[i]);
    }

    prevPrevDriven = values[count];
    prevDriven = values[count + 1];
    cachedDrive = saturatorDrive (drive[count - 1]);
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
