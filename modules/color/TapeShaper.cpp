#include "modules/color/TapeShaper.h"

#include "modules/color/ColorMath.h"
#include "modules/color/LaneVector.h"
#include "modules/color/TapeBlockMath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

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

// Bit j set where the j-th of count <= 64 values is NaN, or with Nonzero where it is not 0: the few samples
// that need a second pass found in a loop that vectorises.
template <bool Nonzero>
[[gnu::always_inline]] inline std::uint64_t flagMask (const double* __restrict values, std::size_t count) noexcept
{
    std::uint64_t mask = 0;

    for (std::size_t j = 0; j < count; ++j)
        mask |= (std::uint64_t) ((Nonzero ? values[j] != 0.0 : std::isnan (values[j])) ? 1 : 0) << j;

    return mask;
}

// The turning point of the parabola through g, f, v at -1, 0, 1 (where at and value), and whether it lies
// strictly inside (0, 1); at and value mean nothing when it does not. Without a curvature at is not
// finite, so the range check alone tells inside. Branch-free, so that block loops vectorise.
struct TurningPoint
{
    double at = 0.0;
    double value = 0.0;

    [[nodiscard]] bool inside() const noexcept { return (at > 0.0) & (at < 1.0); }
};

[[gnu::always_inline]] inline TurningPoint turningPoint (double g, double f, double v) noexcept
{
    const auto twiceH = v - 2.0 * f + g;
    const auto minusSlope = (g - v) * 0.5;
    const auto t = minusSlope / twiceH;
    return { t, ((twiceH * 0.5) * t - minusSlope) * t + f };
}

// The mean of the driven signal over one sample, split at a turning point inside it.
[[gnu::always_inline]] inline double averageOver (double before, double a, double v) noexcept
{
    const auto turn = turningPoint (before, a, v);
    const auto split = ((turn.value + v) * (1.0 - turn.at) + (turn.value + a) * turn.at) * 0.5;
    return turn.inside() ? split : (a + v) * 0.5;
}

// Where each sample's step from driven[i + 1] to driven[i + 2] turns, if it does inside it: the turning
// point's place in the sample (0 for none, so that it is also the first segment's weight where there is
// one) and value.
[[gnu::always_inline]] inline void turnsOf (const double* __restrict driven, std::size_t n, double* __restrict at,
                                            double* __restrict value) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto turn = turningPoint (driven[i], driven[i + 1], driven[i + 2]);
        at[i] = turn.inside() ? turn.at : 0.0;
        value[i] = turn.value;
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

// Vector types pass only between functions inlined into one another (see LaneVector.h).
#pragma GCC diagnostic ignored "-Wpsabi"

// clampFinite on each lane, without branches: the emphasis's recursion takes it every sample.
template <std::size_t Lanes>
[[gnu::always_inline]] inline LaneVec<Lanes> clampFiniteLanes (LaneVec<Lanes> x) noexcept
{
    if constexpr (Lanes == 1)
    {
        return clampFinite (x);
    }
    else if constexpr (Lanes == 2)
    {
        // maxpd (low, x) is x < low ? low : x, and minpd (high, c) high < c ? high : c, to the bit (NaN included).
        const LaneVec<Lanes> zero {}, low = zero - 1.0e6, high = zero + 1.0e6;
        const LaneVec<Lanes> clamped = simd::minOf (high, simd::maxOf (low, x));
        return x - x == zero ? clamped : zero; // x - x is NaN for inf and NaN
    }
    else
    {
        const LaneVec<Lanes> zero {}, low = zero - 1.0e6, high = zero + 1.0e6;
        auto clamped = x < low ? low : x;
        clamped = high < clamped ? high : clamped;
        return x - x == zero ? clamped : zero; // x - x is NaN for inf and NaN
    }
}

// The emphasis filter's step and the driven signal, for scalars and lanes alike.
template <typename Value>
[[gnu::always_inline]] inline Value emphasisStep (Value u, Value& state, Value coeff, Value emphasis, Value gain) noexcept
{
    state = onePoleStep (state, u, coeff);
    return ((u - state) * emphasis + u) * gain;
}

// The de-emphasis, low-pass and DC removal after the saturation, for scalars and lanes alike.
template <typename Value>
struct FilterCoefficients
{
    Value deEmphasis, emphasis, deEmphasisScale, lowPass, dc;
};

template <typename Value>
[[gnu::always_inline]] inline Value filterStep (Value o, Value& deEmphasis, Value& lowPass, Value& dc,
                                                const FilterCoefficients<Value>& k) noexcept
{
    deEmphasis = onePoleStep (deEmphasis, o, k.deEmphasis);
    const auto y = (deEmphasis * k.emphasis + o) * k.deEmphasisScale;
    lowPass = onePoleStep (lowPass, y, k.lowPass);
    dc = onePoleStep (dc, lowPass, k.dc);
    return lowPass - dc;
}

// The magnetisation's averages over each sample into the saturated signal, from the magnetisation at each
// sample's end (ends[i] before sample i, ends[i + 1] after it), as for a sample of one segment; the few
// split samples are done again after.
template <bool Ramping>
[[gnu::always_inline]] inline void saturatedSignal (const double* __restrict g, const double* __restrict distance,
                                                    const double* __restrict inverse, const double* __restrict ends, std::size_t n,
                                                    double blend, const double* __restrict scales, double fixedScale,
                                                    double* __restrict out) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = saturatedOf (g[i], stateTermOf (g[i], distance[i], inverse[i], ends[i], ends[i + 1]), blend,
                              Ramping ? scales[i] : fixedScale);
}

[[gnu::always_inline]] inline double preGainFor (double drive) noexcept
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

// The pre-gains, then each one's output scale, in columns of n (the inverses only the dry companion takes,
// where it runs).
QN_FUSED_WIDEST_VECTORS void TapeShaper::driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept
{
    const auto count = (std::size_t) std::max (n, 0);
    const auto blend = 0.82 - 0.1 * saturatorCharacter (character);

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto gain = preGainFor (saturatorDrive (drive[i]));
        coefficients[i] = gain;
        coefficients[count + i] = gainScalesFor (gain, blend).outputScale;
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
    return filterStep (o, deEmphasis, lowPass, dc, FilterCoefficients<Value> { deEmphasisCoeff, emphasis, deEmphasisScale, lowPassCoeff, dcCoeff });
}

double TapeShaper::emphasised (double u, double& state) const noexcept
{
    return emphasisStep (u, state, emphasisCoeff, emphasis, preGain);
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

// segmentOf's quantities for the block forms, within the budget TapeBlockMath.h works out, in passes short
// enough that several segments' long chains overlap: the decay's shorter exponential; one division for the step's three
// reciprocals (1 / x, 1 / e and 1 / (b - a), all but the last two dividing out of 1 / (x e); where x e is 0
// or tiny the step is short, and what the division gives there goes unused); and the target
// tanh (a + phi d) as tanh (b - z), z = (1 - phi) d, by the addition formula from tanh b and w = tanh z,
// (tanh b - w) / (1 - w tanh b) with both sides times 1 + t, where t = exp (-2 |b|) comes with b's log cosh
// (expB). |z| = scale (1 - x / (exp (x) - 1)) stays below the scale (0.24 at most), where smallTanh holds,
// and the denominator at least 0.76 (1 + t).
QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS void TapeShaper::segmentsOf (const double* __restrict a, const double* __restrict b,
                                                             const double* __restrict logCoshA, const double* __restrict logCoshB,
                                                             const double* __restrict expB, std::size_t n, double inverseScale,
                                                             const SegmentColumns& out) noexcept
{
    constexpr double log2E = 1.4426950408889634;
    auto* const __restrict keep = out.keep;
    auto* const __restrict drive = out.drive;
    auto* const __restrict g = out.g;
    auto* const __restrict distance = out.distance;
    auto* const __restrict inverseDistance = out.inverseDistance;

    const auto minusLog2EOverScale = -log2E * inverseScale;

    for (std::size_t i = 0; i < n; ++i)
        keep[i] = tapeBlock::exp2OfNegative (std::abs (b[i] - a[i]) * minusLog2EOverScale);

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto d = b[i] - a[i];
        const auto x = std::abs (d) * inverseScale;
        const auto k = keep[i];
        const auto e = 1.0 - k;
        const auto r = 1.0 / (x * e);
        const auto inverseX = e * r;
        const auto rest = tapeBlock::oneLessPhi (x, inverseX, k * (x * r));

        // Short as adaaSlopeOrNaN takes it, up to the threshold's rounding (either form holds there).
        const auto shortStep = std::abs (d) <= std::abs (a[i] + b[i]) * 0.5e-5 + 1.0e-5;
        const auto slope = (logCoshB[i] - logCoshA[i]) * std::copysign (inverseScale * inverseX, d);

        drive[i] = rest * d; // z, until the target's pass
        g[i] = shortStep ? std::numeric_limits<double>::quiet_NaN() : slope;
        distance[i] = x;
        inverseDistance[i] = inverseX;
    }

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto w = tapeBlock::smallTanh (drive[i]);
        const auto t = expB[i];
        const auto tb = std::copysign (1.0 - t, b[i]);
        const auto target = (tb - w * (1.0 + t)) / ((1.0 + t) - w * tb);
        drive[i] = target * (1.0 - keep[i]);
    }

    // A segment that ends near a turning point is short, a few in most blocks: only they take the
    // midpoint form, one by one.
    for (std::size_t base = 0; base < n; base += 64)
    {
        for (auto mask = flagMask<false> (g + base, std::min (std::size_t { 64 }, n - base)); mask != 0; mask &= mask - 1)
        {
            const auto i = base + (std::size_t) std::countr_zero (mask);
            g[i] = shortStepMean (a[i], b[i]);
        }
    }
}

// A sample's step splits at a turning point inside it: every sample's first segment (to the turning point
// or to the sample) is evaluated in one pass, the few second segments, gathered, in another. Only the
// emphasis, the magnetisation and the filters run sample by sample, each shaper's (and the wet and dry
// filters) as the lanes of one vector, and in stretches pipelined so that the three recursions' latencies
// overlap: the emphasis of one stretch beside the magnetisation of the one before and the filters of the
// one before that, the loops that vectorise in between. Every step is forced inline, as the loops it
// runs in are.
template <std::size_t Lanes, bool Ramping>
class TapeShaper::Block
{
public:
    // The columns hold one stretch (the dry signal two, as the filters take it a stretch later), indexed from
    // its start, so that a chunk's work stays in the first-level cache; the driven signal, its log coshes and
    // exponentials carry the two values before the stretch, and ends the magnetisation at its start.
    struct Columns
    {
        double *driven, *dryDriven, *logCoshes, *exps, *turnAt, *turnValue, *drySignal;
        // Every sample's step as one segment; for a split sample its keep and drive, once its segments are in,
        // the whole sample's, and the rest unused.
        SegmentColumns steps;
        double *wetSignal, *ends;
        // One stretch's split samples (places) and both their segments, gathered: the first ones, then the
        // second ones.
        double *places, *from, *to, *logCoshFrom, *logCoshTo, *expTo;
        SegmentColumns split;
        std::size_t splits;
        bool sharedEmphasis;
    };

    // The recursions' states and coefficients in lanes: the emphasis and the magnetisation one per shaper,
    // the filters one per shaper's wet path and, after them, one per dry path.
    using Vector = LaneVec<Lanes>;

    // The lanes' columns and the emphasis and magnetisation states: locals of the caller, not members, so
    // that the states stay in registers on the recursions' paths.
    using LaneColumns = std::array<Columns, Lanes>;

    [[gnu::always_inline]] Block (TapeShaper* shapers, const float* const* in, float* const* wet, float* const* dry, std::size_t n,
                                  const double* gains, LaneColumns& lanes, Vector& emphasisState, Vector& magnetisation) noexcept
        : shapers (shapers), in (in), wet (wet), dry (dry), n (n), gains (gains), withDry (dry[0] != nullptr), lanes (lanes),
          emphasisState (emphasisState), m (magnetisation)
    {
    }

    // The columns laid out in work, each shaper's driven signal picked up, the recursions' states taken
    // into lanes.
    [[gnu::always_inline]] void start (double* work) noexcept
    {
        auto* next = work;
        const auto take = [&next] (std::size_t count)
        {
            auto* const p = next;
            next += count;
            return p;
        };

        for (auto& c : lanes)
        {
            c.driven = take (stretch + 2);
            c.dryDriven = take (n + 2);
            c.logCoshes = take (stretch + 2);
            c.exps = take (stretch + 2);
            c.turnAt = take (stretch);
            c.turnValue = take (stretch);
            c.drySignal = take (2 * stretch);
            c.steps = { take (stretch), take (stretch), take (stretch), take (stretch), take (stretch) };
            c.wetSignal = take (stretch);
            c.ends = take (stretch + 1);
            c.places = take (stretch);
            c.from = take (2 * stretch);
            c.to = take (2 * stretch);
            c.logCoshFrom = take (2 * stretch);
            c.logCoshTo = take (2 * stretch);
            c.expTo = take (2 * stretch);
            c.split = { take (2 * stretch), take (2 * stretch), take (2 * stretch), take (2 * stretch), take (2 * stretch) };
            c.splits = 0;
        }

        outputScales = Ramping ? gains + n : nullptr;

        // The ramp's inverse pre-gains only the companion takes: worked out here where it runs, once for all
        // lanes, as gainScalesFor takes them.
        inverseGains = Ramping && withDry ? take (n) : nullptr;

        if (inverseGains != nullptr)
            for (std::size_t i = 0; i < n; ++i)
                inverseGains[i] = 1.0 / gains[i];

        for (std::size_t l = 0; l < Lanes; ++l)
            startLane (l);

        emphasisState = perLane (&TapeShaper::emphasisState);
        emphasisCoeff = perLane (&TapeShaper::emphasisCoeff);
        emphasis = perLane (&TapeShaper::emphasis);
        preGain = perLane (&TapeShaper::preGain);
        m = perLane (&TapeShaper::magnetisation);
    }

    // The pipeline, with the filters of each shaper's wet path and, where it runs, its dry one.
    [[gnu::always_inline]] void run() noexcept
    {
        if (withDry)
            runWithDry();
        else
            runWet();
    }

    // The magnetisation, the emphasis and the driven signal's last two values back into the shapers.
    [[gnu::always_inline]] void finish() noexcept
    {
        for (std::size_t l = 0; l < Lanes; ++l)
        {
            auto& s = shapers[l];
            const auto& c = lanes[l];
            s.magnetisation = laneOf<Lanes> (m, l);
            s.emphasisState = laneOf<Lanes> (emphasisState, l);

            const auto* const last = c.driven + (n - (n - 1) / stretch * stretch);
            s.prevPrevDriven = last[0];
            s.prevDriven = last[1];

            if (c.sharedEmphasis)
            {
                s.dryEmphasisState = s.emphasisState;
                s.dryPrevPrevDriven = last[0];
                s.dryPrevDriven = last[1];
            }
            else
            {
                s.dryPrevPrevDriven = c.dryDriven[n];
                s.dryPrevDriven = c.dryDriven[n + 1];
            }
        }
    }

private:
    TapeShaper* const shapers;
    const float* const* const in;
    float* const* const wet;
    float* const* const dry;
    const std::size_t n;
    const double* const gains;
    const double* outputScales;
    double* inverseGains;

    // Without the dry companion its states wait for resumeCompanion.
    const bool withDry;
    LaneColumns& lanes;
    Vector& emphasisState;
    Vector& m;
    Vector emphasisCoeff, emphasis, preGain;

    // Where each stretch's emphasis, magnetisation and filters have got to, and where the stretches start.
    struct Cursors
    {
        std::size_t e, mi, f, e0, m0, f0;
    };

    [[gnu::always_inline]] Vector perLane (double TapeShaper::*member) const noexcept
    {
        return lanesOf<Lanes> ([&] (std::size_t k) { return shapers[k].*member; });
    }

    // The wet and dry emphasis follow the same input: once they agree (as they do unless one path ran
    // without the other), one serves both; else the dry one runs first, on its own.
    [[gnu::always_inline]] void startLane (std::size_t l) noexcept
    {
        auto& s = shapers[l];
        auto& c = lanes[l];

        if (withDry)
            s.resumeCompanion();

        c.driven[0] = s.prevPrevDriven;
        c.driven[1] = s.prevDriven;
        c.dryDriven[0] = s.dryPrevPrevDriven;
        c.dryDriven[1] = s.dryPrevDriven;

        const auto sharedEmphasis = ! withDry
                                 || (s.emphasisState == s.dryEmphasisState && s.prevDriven == s.dryPrevDriven
                                     && s.prevPrevDriven == s.dryPrevPrevDriven);
        c.sharedEmphasis = sharedEmphasis;

        if (! sharedEmphasis)
        {
            auto state = s.dryEmphasisState;

            for (std::size_t i = 0; i < n; ++i)
                c.dryDriven[i + 2] = emphasisStep (clampFinite (in[l][i]), state, s.emphasisCoeff, s.emphasis, Ramping ? gains[i] : s.preGain);

            s.dryEmphasisState = state;
        }
    }

    // Sample i, at j in its stretch.
    [[gnu::always_inline]] void emphasise (std::size_t i, std::size_t j) noexcept
    {
        const auto u = clampFiniteLanes<Lanes> (lanesOf<Lanes> ([&] (std::size_t k) { return (double) in[k][i]; }));
        const auto v = emphasisStep (u, emphasisState, emphasisCoeff, emphasis, Ramping ? Vector {} + gains[i] : preGain);

        for (std::size_t k = 0; k < Lanes; ++k)
            lanes[k].driven[j + 2] = laneOf<Lanes> (v, k);
    }

    [[gnu::always_inline]] void magnetise (std::size_t j) noexcept
    {
        m = m * lanesOf<Lanes> ([&] (std::size_t k) { return lanes[k].steps.keep[j]; })
          + lanesOf<Lanes> ([&] (std::size_t k) { return lanes[k].steps.drive[j]; });

        for (std::size_t k = 0; k < Lanes; ++k)
            lanes[k].ends[j + 1] = laneOf<Lanes> (m, k);
    }

    // The loops that vectorise, per shaper: the segments of a stretch once its driven signal is known...
    [[gnu::always_inline]] void segments (std::size_t l, std::size_t from, std::size_t to) noexcept
    {
        const auto& s = shapers[l];
        auto& c = lanes[l];
        const auto length = to - from;

        // Each sample's exp (-2 |v|), which the targets take too, in a loop of its own: the log cosh's long chain
        // is shorter after it. The two before the stretch are the last stretch's.
        std::size_t first = 0;

        if (from != 0)
        {
            for (std::size_t j = 0; j < 2; ++j)
            {
                c.exps[j] = c.exps[stretch + j];
                c.logCoshes[j] = c.logCoshes[stretch + j];
            }

            first = 2;
        }

        for (auto j = first; j < length + 2; ++j)
            c.exps[j] = tapeBlock::expMinusTwiceAbs (c.driven[j]);

        for (auto j = first; j < length + 2; ++j)
            c.logCoshes[j] = tapeBlock::logCoshFrom (std::abs (c.driven[j]), c.exps[j]);

        turnsOf (c.driven, length, c.turnAt, c.turnValue);

        if (withDry)
            dryAverages<Ramping> (c.sharedEmphasis ? c.driven : c.dryDriven + from, length, Ramping ? inverseGains + from : nullptr,
                                  s.inverseGain, c.drySignal + from % (2 * stretch));

        // Every sample's step as one segment, then the split samples' two.
        segmentsOf (c.driven + 1, c.driven + 2, c.logCoshes + 1, c.logCoshes + 2, c.exps + 2, length, s.inverseScale, c.steps);
        splitSegments (s, c, length);
    }

    // The split samples' two segments, gathered: the few samples with a turning point inside found as the
    // bits of a mask per 64 samples, built in a loop that vectorises.
    [[gnu::always_inline]] static void splitSegments (const TapeShaper& s, Columns& c, std::size_t length) noexcept
    {
        std::size_t splits = 0;

        for (std::size_t base = 0; base < length; base += 64)
            for (auto mask = flagMask<true> (c.turnAt + base, std::min (std::size_t { 64 }, length - base)); mask != 0; mask &= mask - 1)
                c.places[splits++] = (double) (base + (std::size_t) std::countr_zero (mask));

        for (std::size_t k = 0; k < splits; ++k)
        {
            const auto j = (std::size_t) c.places[k];
            c.from[k] = c.driven[j + 1];
            c.to[k] = c.turnValue[j];
            c.logCoshFrom[k] = c.logCoshes[j + 1];
            c.from[splits + k] = c.turnValue[j];
            c.to[splits + k] = c.driven[j + 2];
            c.logCoshTo[splits + k] = c.logCoshes[j + 2];
            c.expTo[splits + k] = c.exps[j + 2];
        }

        // Only the turning points need a logCosh (and its exponential) of their own.
        for (std::size_t k = 0; k < splits; ++k)
        {
            const auto magnitude = std::abs (c.to[k]);
            c.expTo[k] = tapeBlock::expMinusTwiceAbs (magnitude);
            c.logCoshTo[k] = tapeBlock::logCoshFrom (magnitude, c.expTo[k]);
            c.logCoshFrom[splits + k] = c.logCoshTo[k];
        }

        segmentsOf (c.from, c.to, c.logCoshFrom, c.logCoshTo, c.expTo, 2 * splits, s.inverseScale, c.split);

        // A split sample's step of the magnetisation as endOf takes it, so that its recursion takes one multiply
        // and one add per sample.
        for (std::size_t k = 0; k < splits; ++k)
        {
            const auto j = (std::size_t) c.places[k];
            c.steps.keep[j] = c.split.keep[k] * c.split.keep[splits + k];
            c.steps.drive[j] = c.split.drive[k] * c.split.keep[splits + k] + c.split.drive[splits + k];
        }

        c.splits = splits;
    }

    // ...and its saturated signal once the magnetisation over it is.
    [[gnu::always_inline]] void saturate (std::size_t l, std::size_t from, std::size_t to) noexcept
    {
        const auto& s = shapers[l];
        const auto& c = lanes[l];

        saturatedSignal<Ramping> (c.steps.g, c.steps.distance, c.steps.inverseDistance, c.ends, to - from, s.blend,
                                  Ramping ? outputScales + from : nullptr, s.outputScale, c.wetSignal);

        // The split samples again, each segment's share weighted.
        const auto splits = c.splits;
        const auto& split = c.split;

        for (std::size_t k = 0; k < splits; ++k)
        {
            const auto i = (std::size_t) c.places[k];
            const auto first = c.turnAt[i];
            const auto second = 1.0 - first;
            const auto middle = c.ends[i] * split.keep[k] + split.drive[k];
            const auto tanh1 = 0.0 + split.g[k] * first;
            const auto state1 = 0.0 + stateTermOf (split.g[k], split.distance[k], split.inverseDistance[k], c.ends[i], middle) * first;
            const auto tanh2 = tanh1 + split.g[splits + k] * second;
            const auto state2 = state1
                              + stateTermOf (split.g[splits + k], split.distance[splits + k], split.inverseDistance[splits + k], middle,
                                             c.ends[i + 1])
                                    * second;
            c.wetSignal[i] = saturatedOf (tanh2, state2, s.blend, Ramping ? outputScales[from + i] : s.outputScale);
        }
    }

    // Stretch t's emphasis, t - 1's magnetisation and t - 2's filters in one loop where they overlap.
    template <typename Filter>
    [[gnu::always_inline]] void pipeline (const Filter& filter) noexcept
    {
        const auto stretches = (n + stretch - 1) / stretch;
        const auto bounds = [this] (std::size_t t) { return std::pair { std::min (t * stretch, n), std::min ((t + 1) * stretch, n) }; };

        for (std::size_t t = 0; t < stretches + 2; ++t)
        {
            const auto [e0, e1] = t < stretches ? bounds (t) : std::pair { n, n };
            const auto [m0, m1] = t >= 1 && t <= stretches ? bounds (t - 1) : std::pair { n, n };
            const auto [f0, f1] = t >= 2 ? bounds (t - 2) : std::pair { n, n };
            Cursors at { e0, m0, f0, e0, m0, f0 };

            // The columns move on to the next stretch: the driven signal's two values before it and the
            // magnetisation at its start.
            for (std::size_t l = 0; l < Lanes; ++l)
            {
                auto& c = lanes[l];

                if (e0 < e1 && e0 != 0)
                {
                    c.driven[0] = c.driven[stretch];
                    c.driven[1] = c.driven[stretch + 1];
                }

                if (m0 < m1)
                    c.ends[0] = laneOf<Lanes> (m, l);
            }

            interleave (filter, at, e1, m1, f1);

            // The stretch before's saturated signal first: the next stretch's segments take its gathered columns.
            for (std::size_t l = 0; l < Lanes; ++l)
            {
                if (m0 < m1)
                    saturate (l, m0, m1);

                if (e0 < e1)
                    segments (l, e0, e1);
            }
        }
    }

    // The recursions each up to its stretch's end (e1, m1, f1), together while more than one runs.
    template <typename Filter>
    [[gnu::always_inline]] void interleave (const Filter& filter, Cursors& at, std::size_t e1, std::size_t m1, std::size_t f1) noexcept
    {
        for (;;)
        {
            const auto ae = at.e < e1, am = at.mi < m1, af = at.f < f1;
            auto count = n;
            count = ae ? std::min (count, e1 - at.e) : count;
            count = am ? std::min (count, m1 - at.mi) : count;
            count = af ? std::min (count, f1 - at.f) : count;

            if (ae && am && af)
                joint<true, true, true> (filter, at, count);
            else if (ae && am)
                joint<true, true, false> (filter, at, count);
            else if (am && af)
                joint<false, true, true> (filter, at, count);
            else if (ae && af)
                joint<true, false, true> (filter, at, count);
            else if (ae)
                joint<true, false, false> (filter, at, count);
            else if (am)
                joint<false, true, false> (filter, at, count);
            else if (af)
                joint<false, false, true> (filter, at, count);
            else
                break;
        }
    }

    template <bool E, bool M, bool F, typename Filter>
    [[gnu::always_inline]] void joint (const Filter& filter, Cursors& at, std::size_t count) noexcept
    {
        for (std::size_t j = 0; j < count; ++j)
        {
            if constexpr (E)
                emphasise (at.e + j, at.e - at.e0 + j);

            if constexpr (M)
                magnetise (at.mi - at.m0 + j);

            if constexpr (F)
                filter (at.f + j, at.f - at.f0 + j);
        }

        at.e += E ? count : 0;
        at.mi += M ? count : 0;
        at.f += F ? count : 0;
    }

    // Lane k filters shaper k % Lanes.
    template <std::size_t N>
    [[gnu::always_inline]] FilterCoefficients<LaneVec<N>> filterCoefficients() const noexcept
    {
        const auto of = [this] (auto member) __attribute__ ((always_inline))
        {
            return lanesOf<N> ([&] (std::size_t k) { return shapers[k % Lanes].*member; });
        };

        return FilterCoefficients<LaneVec<N>> { of (&TapeShaper::deEmphasisCoeff), of (&TapeShaper::emphasis), of (&TapeShaper::deEmphasisScale),
                                                of (&TapeShaper::lowPassCoeff), of (&TapeShaper::dcCoeff) };
    }

    [[gnu::always_inline]] void runWithDry() noexcept
    {
        constexpr auto N = 2 * Lanes;
        const auto k = filterCoefficients<N>();
        const auto state = [this] (auto wetMember, auto dryMember) __attribute__ ((always_inline))
        {
            return lanesOf<N> ([&] (std::size_t j) { return j < Lanes ? shapers[j].*wetMember : shapers[j - Lanes].*dryMember; });
        };

        auto deEmphasis = state (&TapeShaper::deEmphasisState, &TapeShaper::dryDeEmphasisState);
        auto lowPass = state (&TapeShaper::lowPassState, &TapeShaper::dryLowPassState);
        auto dc = state (&TapeShaper::dcState, &TapeShaper::dryDcState);

        pipeline ([&] (std::size_t i, std::size_t local) __attribute__ ((always_inline))
        {
            const auto o = lanesOf<N> ([&] (std::size_t j)
                                       { return j < Lanes ? lanes[j].wetSignal[local] : lanes[j - Lanes].drySignal[i % (2 * stretch)]; });
            const auto y = filterStep (o, deEmphasis, lowPass, dc, k);

            for (std::size_t j = 0; j < Lanes; ++j)
            {
                wet[j][i] = (float) laneOf<N> (y, j);
                dry[j][i] = (float) laneOf<N> (y, j + Lanes);
            }
        });

        for (std::size_t j = 0; j < Lanes; ++j)
        {
            auto& s = shapers[j];
            s.deEmphasisState = laneOf<N> (deEmphasis, j);
            s.dryDeEmphasisState = laneOf<N> (deEmphasis, j + Lanes);
            s.lowPassState = laneOf<N> (lowPass, j);
            s.dryLowPassState = laneOf<N> (lowPass, j + Lanes);
            s.dcState = laneOf<N> (dc, j);
            s.dryDcState = laneOf<N> (dc, j + Lanes);
        }
    }

    [[gnu::always_inline]] void runWet() noexcept
    {
        const auto k = filterCoefficients<Lanes>();
        auto deEmphasis = perLane (&TapeShaper::deEmphasisState);
        auto lowPass = perLane (&TapeShaper::lowPassState);
        auto dc = perLane (&TapeShaper::dcState);

        pipeline ([&] (std::size_t i, std::size_t local) __attribute__ ((always_inline))
        {
            const auto o = lanesOf<Lanes> ([&] (std::size_t j) { return lanes[j].wetSignal[local]; });
            const auto y = filterStep (o, deEmphasis, lowPass, dc, k);

            for (std::size_t j = 0; j < Lanes; ++j)
                wet[j][i] = (float) laneOf<Lanes> (y, j);
        });

        for (std::size_t j = 0; j < Lanes; ++j)
        {
            auto& s = shapers[j];
            s.deEmphasisState = laneOf<Lanes> (deEmphasis, j);
            s.lowPassState = laneOf<Lanes> (lowPass, j);
            s.dcState = laneOf<Lanes> (dc, j);
            s.companionStale = true;
        }
    }
};

template <std::size_t Lanes, bool Ramping>
[[gnu::always_inline]] inline void TapeShaper::run (TapeShaper* shapers, const float* const* in, float* const* wet, float* const* dry,
                                                    std::size_t n, const double* gains, double* work) noexcept
{
    using Steps = Block<Lanes, Ramping>;
    typename Steps::LaneColumns lanes;
    typename Steps::Vector emphasisState, magnetisation;
    Steps block { shapers, in, wet, dry, n, gains, lanes, emphasisState, magnetisation };
    block.start (work);
    block.run();
    block.finish();
}

// The block forms (and the coefficient and segment loops they call) are held to the sample form within a
// bound, not bit for bit: their builds with fused multiply-adds (AVX-512, x86-64-v3) take them, about 6 %
// of the Tape's cost, and so differ from the default build's in the last bits. The sample form, built for
// every processor alike, has none to take.
QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS void TapeShaper::processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept
{
    if (n > 0)
        run<1, false> (this, &in, &wet, &dry, (std::size_t) n, nullptr, work);
}

QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS void TapeShaper::processBlockPair (TapeShaper* pair, const float* const* in, float* const* wet, float* const* dry,
                                                                   int n, double* work) noexcept
{
    if (n < 1)
        return;

    if ((dry[0] == nullptr) != (dry[1] == nullptr))
    {
        for (std::size_t c = 0; c < 2; ++c)
            pair[c].processBlock (in[c], wet[c], dry[c], n, work);

        return;
    }

    run<2, false> (pair, in, wet, dry, (std::size_t) n, nullptr, work);
}

QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS void TapeShaper::processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive,
                                                                   float character, const double* gains, double* work) noexcept
{
    if (n < 1)
        return;

    setParams (drive[0], character);
    run<1, true> (this, &in, &wet, &dry, (std::size_t) n, gains, work);
    endDriveRamp (drive, (std::size_t) n, gains);
}

QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS void TapeShaper::processDriveRampPair (TapeShaper* pair, const float* const* in, float* const* wet,
                                                                       float* const* dry, int n, const float* drive, float character,
                                                                       const double* gains, double* work) noexcept
{
    if (n < 1)
        return;

    if ((dry[0] == nullptr) != (dry[1] == nullptr))
    {
        for (std::size_t c = 0; c < 2; ++c)
            pair[c].processDriveRamp (in[c], wet[c], dry[c], n, drive, character, gains, work);

        return;
    }

    for (std::size_t c = 0; c < 2; ++c)
        pair[c].setParams (drive[0], character);

    run<2, true> (pair, in, wet, dry, (std::size_t) n, gains, work);

    for (std::size_t c = 0; c < 2; ++c)
        pair[c].endDriveRamp (drive, (std::size_t) n, gains);
}

// Left as setParams (drive[n - 1], character) would leave them.
void TapeShaper::endDriveRamp (const float* drive, std::size_t n, const double* gains) noexcept
{
    cachedDrive = saturatorDrive (drive[n - 1]);
    preGain = gains[n - 1];
    inverseGain = gainScalesFor (preGain, blend).inverseGain;
    outputScale = gains[2 * n - 1];
}

} // namespace qn::color
