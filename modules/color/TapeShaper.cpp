#include "modules/color/TapeShaper.h"

#include "modules/color/ColorMath.h"

namespace qn::color
{
namespace
{
// 1 - exp (-x) by its Taylor series through x^11, accurate to double precision for x <= 0.125.
[[gnu::always_inline]] inline double oneMinusExpSeries (double x) noexcept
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

// The turning point of the parabola through g, f, v at -1, 0, 1 (its curvature h, where at and value),
// and whether it lies strictly inside (0, 1); at and value mean nothing when it does not. Branch-free,
// so that block loops vectorise.
struct TurningPoint
{
    double h = 0.0;
    double at = 0.0;
    double value = 0.0;

    [[nodiscard]] bool inside() const noexcept { return (h != 0.0) & (at > 0.0) & (at < 1.0); }
};

[[gnu::always_inline]] inline TurningPoint turningPoint (double g, double f, double v) noexcept
{
    const auto h = (v - 2.0 * f + g) * 0.5;
    const auto slope = (v - g) * 0.5;
    const auto t = -slope / (2.0 * h);
    return { h, t, (h * t + slope) * t + f };
}

// The mean of the driven signal over one sample, split at a turning point inside it.
[[gnu::always_inline]] inline double averageOver (double before, double a, double v) noexcept
{
    const auto turn = turningPoint (before, a, v);
    const auto split = ((turn.value + v) * (1.0 - turn.at) + (turn.value + a) * turn.at) * 0.5;
    return turn.inside() ? split : (a + v) * 0.5;
}

// Where each sample's step from driven[i + 1] to driven[i + 2] ends its first segment (at a turning
// point inside it, else at the sample), and the two segments' weights (0 for none).
[[gnu::always_inline]] inline void splitSteps (const double* __restrict driven, std::size_t n, double* __restrict end,
                                               double* __restrict firstWeight, double* __restrict secondWeight) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto turn = turningPoint (driven[i], driven[i + 1], driven[i + 2]);
        end[i] = turn.inside() ? turn.value : driven[i + 2];
        firstWeight[i] = turn.inside() ? turn.at : 1.0;
        secondWeight[i] = turn.inside() ? 1.0 - turn.at : 0.0;
    }
}

// The dry companion's averages over each sample, divided by the pre-gain (per sample while it ramps).
template <bool Ramping>
[[gnu::always_inline]] inline void dryAverages (const double* __restrict driven, std::size_t n, const double* __restrict gains,
                                                double fixedGain, double* __restrict averages) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        averages[i] = averageOver (driven[i], driven[i + 1], driven[i + 2]) / (Ramping ? gains[i] : fixedGain);
}

// The segment maths. Their branches have no side effects, so that the loops over segments still vectorise
// (both sides evaluated, one selected) while the sample-by-sample form evaluates only the side it takes.

// A step's length in units of the scale.
[[gnu::always_inline]] inline double distanceOf (double a, double b, double scale) noexcept
{
    return std::abs (b - a) / scale;
}

// The magnetisation's decay 1 - exp (-x) over a step of length x.
[[gnu::always_inline]] inline double decayOf (double x) noexcept
{
    return x <= 0.125 ? oneMinusExpSeries (x) : 1.0 - qn::dsp::fastExp2 (-1.4426950408889634 * x);
}

// What the magnetisation relaxes towards over a step from a to b: tanh where it effectively samples the
// step (phiWeight t). For short steps tanh (a + t l) = tanh (b - z), from tanh (b) and a short series for
// tanh (z). Both sides evaluated: a ternary here keeps its loop from vectorising.
[[gnu::always_inline]] inline double targetOf (double a, double b, double t) noexcept
{
    const auto l = b - a;
    const auto shortStep = std::abs (l) <= 0.12;
    const auto tanhAt = fastTanh (shortStep ? b : a + t * l);
    const auto z = (1.0 - t) * l;
    const auto z2 = z * z;
    const auto w = z * (1.0 + z2 * (-1.0 / 3.0 + z2 * (2.0 / 15.0 + z2 * (-17.0 / 315.0 + z2 * 62.0 / 2835.0))));
    const auto shortTarget = std::clamp ((tanhAt - w) / (1.0 - w * tanhAt), -1.0, 1.0);
    return shortStep ? shortTarget : tanhAt;
}

// The mean of tanh over a step from a to b.
[[gnu::always_inline]] inline double meanTanhOf (double a, double b, double logCoshA, double logCoshB) noexcept
{
    const auto slope = adaaSlopeOrNaN (a, b, logCoshA, logCoshB);
    return std::isnan (slope) ? expTanh ((a + b) * 0.5) : slope;
}

// A segment's share of the magnetisation's average: the mean of tanh less the state's relaxation over
// the distance, or for a step too short to divide by the state's mean.
[[gnu::always_inline]] inline double stateTermOf (double g, double distance, double before, double after) noexcept
{
    const auto relaxation = g - (after - before) / distance;
    return distance > 0.0001 ? relaxation : (after + before) * 0.5;
}

// The saturated signal ahead of the de-emphasis, from one sample's averages.
[[gnu::always_inline]] inline double saturatedOf (double tanhAverage, double stateAverage, double blend, double gain) noexcept
{
    return (blend * tanhAverage + (1.0 - blend) * stateAverage) / (blend * gain);
}

// The magnetisation's averages over each sample into the saturated signal, from the magnetisation at each
// sample's end (ends[i] before sample i, ends[i + 1] after it) and after its first segment (middles).
template <bool Ramping>
[[gnu::always_inline]] inline void saturatedSignal (const double* __restrict firstG, const double* __restrict firstDistance,
                                                    const double* __restrict firstWeight, const double* __restrict secondG,
                                                    const double* __restrict secondDistance, const double* __restrict secondWeight,
                                                    const double* __restrict ends, const double* __restrict middles, std::size_t n,
                                                    double blend, const double* __restrict gains, double fixedGain,
                                                    double* __restrict out) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto tanh1 = 0.0 + firstG[i] * firstWeight[i];
        const auto state1 = 0.0 + stateTermOf (firstG[i], firstDistance[i], ends[i], middles[i]) * firstWeight[i];
        const auto tanh2 = tanh1 + secondG[i] * secondWeight[i];
        const auto state2 = state1 + stateTermOf (secondG[i], secondDistance[i], middles[i], ends[i + 1]) * secondWeight[i];
        const auto split = secondWeight[i] != 0.0;
        out[i] = saturatedOf (split ? tanh2 : tanh1, split ? state2 : state1, blend, Ramping ? gains[i] : fixedGain);
    }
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

QN_COLOR_WIDEST_VECTORS void TapeShaper::driveRampCoefficients (const float* drive, float, int n, double* coefficients) noexcept
{
    for (int i = 0; i < n; ++i)
        coefficients[i] = preGainFor (saturatorDrive (drive[i]));
}

TapeShaper::Segment TapeShaper::segmentOf (double a, double b, double logCoshA, double logCoshB, double scale) noexcept
{
    const auto x = distanceOf (a, b, scale);
    const auto e = decayOf (x);
    return { e, targetOf (a, b, phiWeight (x, e)), meanTanhOf (a, b, logCoshA, logCoshB), x };
}

void TapeShaper::accumulate (const Segment& segment, double weight, Averages& averages) noexcept
{
    const auto before = magnetisation;
    magnetisation += (segment.target - magnetisation) * segment.e;
    averages.tanhAverage += segment.g * weight;
    averages.stateAverage += stateTermOf (segment.g, segment.distance, before, magnetisation) * weight;
}

template <typename Value>
Value TapeShaper::finish (Value o, Value& deEmphasis, Value& lowPass, Value& dc) const noexcept
{
    deEmphasis += (o - deEmphasis) * deEmphasisCoeff;
    const auto y = (deEmphasis * emphasis + o) / (emphasis + 1.0);
    lowPass += (y - lowPass) * lowPassCoeff;
    dc += (lowPass - dc) * dcCoeff;
    return lowPass - dc;
}

double TapeShaper::emphasised (double u, double& state) const noexcept
{
    state += (u - state) * emphasisCoeff;
    return ((u - state) * emphasis + u) * preGain;
}

float TapeShaper::output (const Averages& averages) noexcept
{
    return (float) finish (saturatedOf (averages.tanhAverage, averages.stateAverage, blend, preGain), deEmphasisState, lowPassState,
                           dcState);
}

TapeShaper::Averages TapeShaper::averagesOver (double before, double a, double v, double logCoshA, double logCoshV) noexcept
{
    Averages averages;
    const auto turn = turningPoint (before, a, v);

    if (turn.inside())
    {
        const auto logCoshTurn = logCosh (turn.value);
        accumulate (segmentOf (a, turn.value, logCoshA, logCoshTurn, scale), turn.at, averages);
        accumulate (segmentOf (turn.value, v, logCoshTurn, logCoshV, scale), 1.0 - turn.at, averages);
    }
    else
    {
        accumulate (segmentOf (a, v, logCoshA, logCoshV, scale), 1.0, averages);
    }

    return averages;
}

float TapeShaper::process (float x) noexcept
{
    const auto v = emphasised (clampFinite (x), emphasisState);
    const auto averages = averagesOver (prevPrevDriven, prevDriven, v, logCosh (prevDriven), logCosh (v));
    prevPrevDriven = prevDriven;
    prevDriven = v;
    return output (averages);
}

float TapeShaper::processDry (float x) noexcept
{
    const auto v = emphasised (clampFinite (x), dryEmphasisState);
    const auto average = averageOver (dryPrevPrevDriven, dryPrevDriven, v);
    dryPrevPrevDriven = dryPrevDriven;
    dryPrevDriven = v;
    return (float) finish (average / preGain, dryDeEmphasisState, dryLowPassState, dryDcState);
}

// segmentOf in stages, each its own loop: one step's long chain of dependent operations would leave the
// processor waiting, a short loop keeps several steps in flight.
QN_COLOR_WIDEST_VECTORS void TapeShaper::segmentsOf (const double* __restrict a, const double* __restrict b,
                                                      const double* __restrict logCoshA, const double* __restrict logCoshB,
                                                      std::size_t n, double scale, const SegmentColumns& out) noexcept
{
    auto* const __restrict e = out.e;
    auto* const __restrict target = out.target;
    auto* const __restrict g = out.g;
    auto* const __restrict distance = out.distance;

    for (std::size_t i = 0; i < n; ++i)
    {
        distance[i] = distanceOf (a[i], b[i], scale);
        e[i] = decayOf (distance[i]);
    }

    // The weight goes where the target will be.
    for (std::size_t i = 0; i < n; ++i)
        target[i] = phiWeight (distance[i], e[i]);

    for (std::size_t i = 0; i < n; ++i)
        target[i] = targetOf (a[i], b[i], target[i]);

    for (std::size_t i = 0; i < n; ++i)
        g[i] = meanTanhOf (a[i], b[i], logCoshA[i], logCoshB[i]);
}

// A sample's step splits at a turning point inside it: every sample's first segment (to the turning point
// or to the sample) is evaluated in one pass, the few second segments, gathered, in another; only the
// magnetisation and the filters run sample by sample, the wet and dry filters side by side.
template <bool Ramping>
[[gnu::always_inline]] inline void TapeShaper::run (const float* in, float* wet, float* dry, std::size_t n, const double* gains,
                                                    double* work) noexcept
{
    auto* const driven = work;
    auto* const dryDriven = driven + n + 2;
    auto* const logCoshes = dryDriven + n + 2;
    auto* const end = logCoshes + n + 2;
    auto* const logCoshEnd = end + n;
    auto* const firstWeight = logCoshEnd + n;
    auto* const secondWeight = firstWeight + n;
    auto* const drySignal = secondWeight + n;
    const SegmentColumns first { drySignal + n, drySignal + 2 * n, drySignal + 3 * n, drySignal + 4 * n };
    auto* const from = first.distance + n;
    auto* const to = from + n;
    auto* const logCoshFrom = to + n;
    auto* const logCoshTo = logCoshFrom + n;
    const SegmentColumns second { logCoshTo + n, logCoshTo + 2 * n + 1, logCoshTo + 3 * n + 2, logCoshTo + 4 * n + 3 };
    auto* const ends = second.distance + n + 1;
    auto* const places = ends + n + 1;

    // Once the second segments are evaluated, their inputs' room holds what follows them.
    auto* const middles = from;
    auto* const secondG = to;
    auto* const secondDistance = logCoshFrom;
    auto* const wetSignal = logCoshTo;

    driven[0] = prevPrevDriven;
    driven[1] = prevDriven;
    dryDriven[0] = dryPrevPrevDriven;
    dryDriven[1] = dryPrevDriven;

    // The filter states in locals, which the stores into work cannot alias.
    auto wetState = emphasisState;
    auto dryState = dryEmphasisState;

    for (std::size_t i = 0; i < n; ++i)
    {
        if constexpr (Ramping)
            preGain = gains[i];

        const auto u = clampFinite (in[i]);
        driven[i + 2] = emphasised (u, wetState);
        dryDriven[i + 2] = emphasised (u, dryState);
    }

    emphasisState = wetState;
    dryEmphasisState = dryState;

    for (std::size_t i = 0; i < n + 2; ++i)
        logCoshes[i] = logCosh (driven[i]);

    splitSteps (driven, n, end, firstWeight, secondWeight);
    dryAverages<Ramping> (dryDriven, n, gains, preGain, drySignal);

    // The second segments, from each turning point on to its sample.
    std::size_t splits = 0;

    for (std::size_t i = 0; i < n; ++i)
    {
        from[splits] = end[i];
        to[splits] = driven[i + 2];
        logCoshTo[splits] = logCoshes[i + 2];
        places[splits] = (double) i;
        splits += secondWeight[i] != 0.0 ? 1 : 0;
    }

    // Only the turning points need a logCosh of their own.
    for (std::size_t k = 0; k < splits; ++k)
        logCoshFrom[k] = logCosh (from[k]);

    std::copy (logCoshes + 2, logCoshes + n + 2, logCoshEnd);

    for (std::size_t k = 0; k < splits; ++k)
        logCoshEnd[(std::size_t) places[k]] = logCoshFrom[k];

    segmentsOf (driven + 1, end, logCoshes + 1, logCoshEnd, n, scale, first);
    segmentsOf (from, to, logCoshFrom, logCoshTo, splits, scale, second);

    // The magnetisation; a sample without a second segment reads the next one's columns, unused.
    auto m = magnetisation;
    ends[0] = m;

    for (std::size_t i = 0, k = 0; i < n; ++i)
    {
        m += (first.target[i] - m) * first.e[i];
        middles[i] = m;
        secondG[i] = second.g[k];
        secondDistance[i] = second.distance[k];

        if (secondWeight[i] != 0.0)
        {
            m += (second.target[k] - m) * second.e[k];
            ++k;
        }

        ends[i + 1] = m;
    }

    magnetisation = m;
    saturatedSignal<Ramping> (first.g, first.distance, firstWeight, secondG, secondDistance, secondWeight, ends, middles, n, blend,
                              gains, preGain, wetSignal);

    // The wet and dry filters as the two lanes of one vector.
    using Pair = double __attribute__ ((vector_size (16)));
    Pair deEmphasis { deEmphasisState, dryDeEmphasisState };
    Pair lowPass { lowPassState, dryLowPassState };
    Pair dc { dcState, dryDcState };

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto y = finish (Pair { wetSignal[i], drySignal[i] }, deEmphasis, lowPass, dc);
        wet[i] = (float) y[0];
        dry[i] = (float) y[1];
    }

    deEmphasisState = deEmphasis[0];
    dryDeEmphasisState = deEmphasis[1];
    lowPassState = lowPass[0];
    dryLowPassState = lowPass[1];
    dcState = dc[0];
    dryDcState = dc[1];

    prevPrevDriven = driven[n];
    prevDriven = driven[n + 1];
    dryPrevPrevDriven = dryDriven[n];
    dryPrevDriven = dryDriven[n + 1];
}

QN_COLOR_WIDEST_VECTORS void TapeShaper::processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept
{
    if (n > 0)
        run<false> (in, wet, dry, (std::size_t) n, nullptr, work);
}

QN_COLOR_WIDEST_VECTORS void TapeShaper::processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive,
                                                           float character, const double* gains, double* work) noexcept
{
    if (n < 1)
        return;

    setParams (drive[0], character);
    run<true> (in, wet, dry, (std::size_t) n, gains, work);
    cachedDrive = saturatorDrive (drive[n - 1]);
}

} // namespace qn::color
