#include "modules/color/TapeShaper.h"

#include "modules/color/ColorMath.h"

#include <algorithm>

namespace qn::color
{
namespace
{
// adaaShortStep kept out of line, so that the loop calling it for the rare short segments stays a plain
// loop that evaluates it only for them.
[[gnu::noinline]] double shortStepMean (double a, double b) noexcept
{
    return adaaShortStep (a, b);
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

// The dry companion's averages over each sample, times the inverse pre-gain (per sample while it ramps).
template <bool Ramping>
[[gnu::always_inline]] inline void dryAverages (const double* __restrict driven, std::size_t n, const double* __restrict inverseGains,
                                                double inverseGain, double* __restrict averages) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        averages[i] = averageOver (driven[i], driven[i + 1], driven[i + 2]) * (Ramping ? inverseGains[i] : inverseGain);
}

// The segment maths. Their branches have no side effects, so that the loops over segments still vectorise
// (both sides evaluated, one selected) while the sample-by-sample form evaluates only the side it takes.

// A segment's share of the magnetisation's average: the mean of tanh less the state's relaxation over
// the distance, or for a step too short to divide by the state's mean.
[[gnu::always_inline]] inline double stateTermOf (double g, double distance, double inverseDistance, double before, double after) noexcept
{
    const auto relaxation = g - (after - before) * inverseDistance;
    return distance > 0.0001 ? relaxation : (after + before) * 0.5;
}

// The saturated signal ahead of the de-emphasis, from one sample's averages; outputScale is
// 1 / (blend x pre-gain).
[[gnu::always_inline]] inline double saturatedOf (double tanhAverage, double stateAverage, double blend, double outputScale) noexcept
{
    return (blend * tanhAverage + (1.0 - blend) * stateAverage) * outputScale;
}

// The stretches in which run interleaves the magnetisation's recursion with the filters'.
constexpr std::size_t stretch = 64;

// The magnetisation's averages over each sample into the saturated signal, from the magnetisation at each
// sample's end (ends[i] before sample i, ends[i + 1] after it) and after its first segment (middles).
template <bool Ramping>
[[gnu::always_inline]] inline void saturatedSignal (const double* __restrict firstG, const double* __restrict firstDistance,
                                                    const double* __restrict firstInverse, const double* __restrict firstWeight,
                                                    const double* __restrict secondG, const double* __restrict secondDistance,
                                                    const double* __restrict secondInverse, const double* __restrict secondWeight,
                                                    const double* __restrict ends, const double* __restrict middles, std::size_t n,
                                                    double blend, const double* __restrict scales, double fixedScale,
                                                    double* __restrict out) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto tanh1 = 0.0 + firstG[i] * firstWeight[i];
        const auto state1 = 0.0 + stateTermOf (firstG[i], firstDistance[i], firstInverse[i], ends[i], middles[i]) * firstWeight[i];
        const auto tanh2 = tanh1 + secondG[i] * secondWeight[i];
        const auto state2 = state1
                          + stateTermOf (secondG[i], secondDistance[i], secondInverse[i], middles[i], ends[i + 1]) * secondWeight[i];
        const auto split = secondWeight[i] != 0.0;
        out[i] = saturatedOf (split ? tanh2 : tanh1, split ? state2 : state1, blend, Ramping ? scales[i] : fixedScale);
    }
}

double preGainFor (double drive) noexcept
{
    return driveBoostGain (drive) * (6.0 * drive * drive + 0.65);
}

// The per-sample values a pre-gain gives: the dry companion's inverse gain and the wet output's scale.
struct GainScales
{
    double inverseGain, outputScale;
};

[[gnu::always_inline]] inline GainScales gainScalesFor (double gain, double blend) noexcept
{
    return { 1.0 / gain, 1.0 / (blend * gain) };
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

void TapeShaper::resumeCompanion() noexcept
{
    // Its emphasis follows the wet one's input, its filters taken from the wet path's: they agree as far as
    // the saturation is small, and any difference dies away with the filters.
    if (companionStale)
    {
        dryEmphasisState = emphasisState;
        dryPrevDriven = prevDriven;
        dryPrevPrevDriven = prevPrevDriven;
        dryDeEmphasisState = deEmphasisState;
        dryLowPassState = lowPassState;
        dryDcState = dcState;
    }

    companionStale = false;
}

void TapeShaper::clearStates() noexcept
{
    companionStale = false;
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
        inverseScale = 1.0 / (0.12 * d + 0.12);
        blend = 0.82 - 0.1 * d;
        emphasis = 1.65 * d + 0.35;
        const auto p = std::exp (-twoPi * (3000.0 - 1200.0 * d) / sampleRate);
        emphasisCoeff = 1.0 - p;
        deEmphasisCoeff = (1.0 - p) / (p * emphasis + 1.0);
        deEmphasisScale = 1.0 / (emphasis + 1.0);
    }

    const auto scales = gainScalesFor (preGain, blend);
    inverseGain = scales.inverseGain;
    outputScale = scales.outputScale;
}

// The pre-gains, then each one's inverse and output scale, in columns of n.
QN_COLOR_WIDEST_VECTORS void TapeShaper::driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept
{
    const auto count = (std::size_t) std::max (n, 0);
    const auto blend = 0.82 - 0.1 * saturatorCharacter (character);

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto gain = preGainFor (saturatorDrive (drive[i]));
        const auto scales = gainScalesFor (gain, blend);
        coefficients[i] = gain;
        coefficients[count + i] = scales.inverseGain;
        coefficients[2 * count + i] = scales.outputScale;
    }
}

TapeShaper::Segment TapeShaper::segmentOf (double a, double b, double logCoshA, double logCoshB, double inverseScale) noexcept
{
    // The decay 1 - exp (-x) over the step's length x in units of the scale, and the tanh the
    // magnetisation relaxes towards: where it effectively samples the step (phiWeight).
    const auto x = std::abs (b - a) * inverseScale;
    const auto keep = qn::dsp::fastExp2 (-1.4426950408889634 * x);
    const auto e = 1.0 - keep;
    const auto target = expTanh (a + phiWeight (x, e) * (b - a));
    return { keep, target * e, adaaTanhFrom (a, b, logCoshA, logCoshB), x, 1.0 / x };
}

void TapeShaper::accumulate (const Segment& segment, double weight, double before, double after, Averages& averages) noexcept
{
    averages.tanhAverage += segment.g * weight;
    averages.stateAverage += stateTermOf (segment.g, segment.distance, segment.inverseDistance, before, after) * weight;
}

// The magnetisation after both segments of a sample in one step, so that its recursion takes one multiply
// and one add per sample; a sample without a second segment passes a default one (keep 1, drive 0).
double TapeShaper::endOf (double start, const Segment& first, const Segment& second) noexcept
{
    return start * (first.keep * second.keep) + (first.drive * second.keep + second.drive);
}

template <typename Value>
Value TapeShaper::finish (Value o, Value& deEmphasis, Value& lowPass, Value& dc) const noexcept
{
    // One-pole steps as onePoleStep takes them, for scalars and pairs alike.
    deEmphasis = deEmphasis * (1.0 - deEmphasisCoeff) + o * deEmphasisCoeff;
    const auto y = (deEmphasis * emphasis + o) * deEmphasisScale;
    lowPass = lowPass * (1.0 - lowPassCoeff) + y * lowPassCoeff;
    dc = dc * (1.0 - dcCoeff) + lowPass * dcCoeff;
    return lowPass - dc;
}

double TapeShaper::emphasised (double u, double& state) const noexcept
{
    state = onePoleStep (state, u, emphasisCoeff);
    return ((u - state) * emphasis + u) * preGain;
}

float TapeShaper::output (const Averages& averages) noexcept
{
    return (float) finish (saturatedOf (averages.tanhAverage, averages.stateAverage, blend, outputScale), deEmphasisState, lowPassState,
                           dcState);
}

TapeShaper::Averages TapeShaper::averagesOver (double before, double a, double v, double logCoshA, double logCoshV) noexcept
{
    Averages averages;
    const auto turn = turningPoint (before, a, v);
    const auto start = magnetisation;

    if (turn.inside())
    {
        const auto logCoshTurn = logCosh (turn.value);
        const auto first = segmentOf (a, turn.value, logCoshA, logCoshTurn, inverseScale);
        const auto second = segmentOf (turn.value, v, logCoshTurn, logCoshV, inverseScale);
        const auto middle = start * first.keep + first.drive;
        magnetisation = endOf (start, first, second);
        accumulate (first, turn.at, start, middle, averages);
        accumulate (second, 1.0 - turn.at, middle, magnetisation, averages);
    }
    else
    {
        const auto only = segmentOf (a, v, logCoshA, logCoshV, inverseScale);
        magnetisation = endOf (start, only, Segment {});
        accumulate (only, 1.0, start, magnetisation, averages);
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
    resumeCompanion();

    const auto v = emphasised (clampFinite (x), dryEmphasisState);
    const auto average = averageOver (dryPrevPrevDriven, dryPrevDriven, v);
    dryPrevPrevDriven = dryPrevDriven;
    dryPrevDriven = v;
    return (float) finish (average * inverseGain, dryDeEmphasisState, dryLowPassState, dryDcState);
}

// segmentOf over columns: the decay and target in one loop, the mean tanh in another, each a short loop
// that keeps several steps in flight.
QN_COLOR_WIDEST_VECTORS void TapeShaper::segmentsOf (const double* __restrict a, const double* __restrict b,
                                                      const double* __restrict logCoshA, const double* __restrict logCoshB,
                                                      std::size_t n, double inverseScale, const SegmentColumns& out) noexcept
{
    auto* const __restrict keep = out.keep;
    auto* const __restrict drive = out.drive;
    auto* const __restrict g = out.g;
    auto* const __restrict distance = out.distance;
    auto* const __restrict inverseDistance = out.inverseDistance;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto segment = segmentOf (a[i], b[i], logCoshA[i], logCoshB[i], inverseScale);
        keep[i] = segment.keep;
        drive[i] = segment.drive;
        distance[i] = segment.distance;
        inverseDistance[i] = segment.inverseDistance;
    }

    for (std::size_t i = 0; i < n; ++i)
        g[i] = adaaSlopeOrNaN (a[i], b[i], logCoshA[i], logCoshB[i]);

    // A segment that ends near a turning point is short, a few in most blocks: only they take the
    // midpoint form, one by one.
    for (std::size_t i = 0; i < n; ++i)
        if (std::isnan (g[i]))
            g[i] = shortStepMean (a[i], b[i]);
}

// A sample's step splits at a turning point inside it: every sample's first segment (to the turning point
// or to the sample) is evaluated in one pass, the few second segments, gathered, in another; only the
// magnetisation and the filters run sample by sample, the wet and dry filters side by side.
template <bool Ramping>
[[gnu::always_inline]] inline void TapeShaper::run (const float* in, float* wet, float* dry, std::size_t n, const double* gains,
                                                    double* work) noexcept
{
    auto* next = work;
    const auto take = [&next] (std::size_t count)
    {
        auto* const p = next;
        next += count;
        return p;
    };

    auto* const driven = take (n + 2);
    auto* const dryDriven = take (n + 2);
    auto* const logCoshes = take (n + 2);
    auto* const end = take (n);
    auto* const logCoshEnd = take (n);
    auto* const firstWeight = take (n);
    auto* const secondWeight = take (n);
    auto* const drySignal = take (n);
    const SegmentColumns first { take (n), take (n), take (n), take (n), take (n) };
    auto* const from = take (n);
    auto* const to = take (n);
    auto* const logCoshFrom = take (n);
    auto* const logCoshTo = take (n);
    const SegmentColumns second { take (n + 1), take (n + 1), take (n + 1), take (n + 1), take (n + 1) };
    auto* const ends = take (n + 1);
    auto* const places = take (n + 1);
    auto* const secondKeep = take (n);
    auto* const secondDrive = take (n);
    auto* const keeps = take (n);
    auto* const drives = take (n);

    // Once the second segments are evaluated, their inputs' room holds what follows them.
    auto* const middles = from;
    auto* const secondG = to;
    auto* const secondDistance = logCoshFrom;
    auto* const secondInverse = logCoshTo;
    auto* const wetSignal = end;

    const auto* const inverseGains = Ramping ? gains + n : nullptr;
    const auto* const outputScales = Ramping ? gains + 2 * n : nullptr;

    // Without the dry companion its states wait for resumeCompanion. The wet and dry emphasis follow the
    // same input: once they agree (as they do unless one path ran without the other), one serves both.
    const auto withDry = dry != nullptr;

    if (withDry)
        resumeCompanion();

    const auto sharedEmphasis = ! withDry
                             || (emphasisState == dryEmphasisState && prevDriven == dryPrevDriven && prevPrevDriven == dryPrevPrevDriven);
    const auto* const dryInput = sharedEmphasis ? driven : dryDriven;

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

        if (! sharedEmphasis)
            dryDriven[i + 2] = emphasised (u, dryState);
    }

    emphasisState = wetState;
    dryEmphasisState = sharedEmphasis ? wetState : dryState;

    for (std::size_t i = 0; i < n + 2; ++i)
        logCoshes[i] = logCosh (driven[i]);

    splitSteps (driven, n, end, firstWeight, secondWeight);

    if (withDry)
        dryAverages<Ramping> (dryInput, n, inverseGains, inverseGain, drySignal);

    // The second segments, from each turning point on to its sample.
    std::size_t splits = 0;

    for (std::size_t i = 0; i < n; ++i)
    {
        places[splits] = (double) i;
        splits += secondWeight[i] != 0.0 ? 1 : 0;
    }

    for (std::size_t k = 0; k < splits; ++k)
    {
        const auto i = (std::size_t) places[k];
        from[k] = end[i];
        to[k] = driven[i + 2];
        logCoshTo[k] = logCoshes[i + 2];
    }

    // Only the turning points need a logCosh of their own.
    for (std::size_t k = 0; k < splits; ++k)
        logCoshFrom[k] = logCosh (from[k]);

    std::copy (logCoshes + 2, logCoshes + n + 2, logCoshEnd);

    for (std::size_t k = 0; k < splits; ++k)
        logCoshEnd[(std::size_t) places[k]] = logCoshFrom[k];

    segmentsOf (driven + 1, end, logCoshes + 1, logCoshEnd, n, inverseScale, first);
    segmentsOf (from, to, logCoshFrom, logCoshTo, splits, inverseScale, second);

    // The second segments back at their samples (keep 1 and drive 0 where there is none; a sample without
    // one keeps whatever its other columns held, unused), scattered so that no branch follows the signal;
    // then each sample's step of the magnetisation as endOf takes it: the only recursion left, one multiply
    // and one add per sample.
    std::fill (secondKeep, secondKeep + n, 1.0);
    std::fill (secondDrive, secondDrive + n, 0.0);

    for (std::size_t k = 0; k < splits; ++k)
    {
        const auto i = (std::size_t) places[k];
        secondKeep[i] = second.keep[k];
        secondDrive[i] = second.drive[k];
        secondG[i] = second.g[k];
        secondDistance[i] = second.distance[k];
        secondInverse[i] = second.inverseDistance[k];
    }

    for (std::size_t i = 0; i < n; ++i)
    {
        keeps[i] = first.keep[i] * secondKeep[i];
        drives[i] = first.drive[i] * secondKeep[i] + secondDrive[i];
    }

    // The magnetisation's recursion over one stretch of the block side by side with the filters' over the
    // stretch before it, so that the two recursions' latencies overlap; in between, each stretch's saturated
    // signal in a loop that vectorises.
    auto m = magnetisation;
    ends[0] = m;

    const auto magnetise = [&m, ends, keeps, drives] (std::size_t i) __attribute__ ((always_inline))
    {
        m = m * keeps[i] + drives[i];
        ends[i + 1] = m;
    };

    // Inlined, as run is: the widest builds of processBlock and processDriveRamp are wanted here too.
    const auto interleave = [&] (const auto& filter) __attribute__ ((always_inline))
    {
        std::size_t filterFrom = 0, filterTo = 0;

        for (std::size_t from = 0;;)
        {
            const auto to = std::min (from + stretch, n);
            const auto common = std::min (to - from, filterTo - filterFrom);

            for (std::size_t j = 0; j < common; ++j)
            {
                magnetise (from + j);
                filter (filterFrom + j);
            }

            for (auto i = from + common; i < to; ++i)
                magnetise (i);

            for (auto i = filterFrom + common; i < filterTo; ++i)
                filter (i);

            if (from == to)
                break;

            for (auto i = from; i < to; ++i)
                middles[i] = ends[i] * first.keep[i] + first.drive[i];

            saturatedSignal<Ramping> (first.g + from, first.distance + from, first.inverseDistance + from, firstWeight + from,
                                      secondG + from, secondDistance + from, secondInverse + from, secondWeight + from, ends + from,
                                      middles + from, to - from, blend, Ramping ? outputScales + from : nullptr, outputScale,
                                      wetSignal + from);
            filterFrom = from;
            filterTo = to;
            from = to;
        }
    };

    if (withDry)
    {
        // The wet and dry filters as the two lanes of one vector.
        using Pair = double __attribute__ ((vector_size (16)));
        Pair deEmphasis { deEmphasisState, dryDeEmphasisState };
        Pair lowPass { lowPassState, dryLowPassState };
        Pair dc { dcState, dryDcState };

        interleave ([&] (std::size_t i) __attribute__ ((always_inline))
        {
            const auto y = finish (Pair { wetSignal[i], drySignal[i] }, deEmphasis, lowPass, dc);
            wet[i] = (float) y[0];
            dry[i] = (float) y[1];
        });

        deEmphasisState = deEmphasis[0];
        dryDeEmphasisState = deEmphasis[1];
        lowPassState = lowPass[0];
        dryLowPassState = lowPass[1];
        dcState = dc[0];
        dryDcState = dc[1];
    }
    else
    {
        auto deEmphasis = deEmphasisState, lowPass = lowPassState, dc = dcState;
        interleave ([&] (std::size_t i) __attribute__ ((always_inline)) { wet[i] = (float) finish (wetSignal[i], deEmphasis, lowPass, dc); });
        deEmphasisState = deEmphasis;
        lowPassState = lowPass;
        dcState = dc;
        companionStale = true;
    }

    magnetisation = m;

    prevPrevDriven = driven[n];
    prevDriven = driven[n + 1];
    dryPrevPrevDriven = dryInput[n];
    dryPrevDriven = dryInput[n + 1];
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
    const auto count = (std::size_t) n;
    run<true> (in, wet, dry, count, gains, work);

    // Left as setParams (drive[n - 1], character) would leave them.
    cachedDrive = saturatorDrive (drive[count - 1]);
    preGain = gains[count - 1];
    inverseGain = gains[2 * count - 1];
    outputScale = gains[3 * count - 1];
}

} // namespace qn::color
