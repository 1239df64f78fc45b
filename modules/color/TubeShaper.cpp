#include "modules/color/TubeShaper.h"

#include "modules/color/ColorMath.h"
#include "modules/color/LaneVector.h"

#include <array>
#include <cstdint>

namespace qn::color
{
namespace
{
// The dry companion after its input smoothing: both half-sample averages, the 12 Hz coupling high-pass
// and the DC removal, shared by the sample and block forms so that they round alike.
// For a scalar or for lanes.
template <typename Value>
[[gnu::always_inline]] inline Value dryAfterSmoothing (Value u, Value& prevInput, Value& lowFreq, Value& prevStage2, Value& dc,
                                                       Value lowFreqCoeff, Value dcCoeff) noexcept
{
    const auto e = (u + prevInput) * 0.5;
    prevInput = u;
    lowFreq = onePoleStep (lowFreq, e, lowFreqCoeff);
    const auto k = e - lowFreq;
    const auto e2 = (k + prevStage2) * 0.5;
    prevStage2 = k;
    dc = onePoleStep (dc, e2, dcCoeff);
    return e2 - dc;
}

// The second stage's output, its slope at the bias taken out: (y - tanh b) / (1 - tanh^2 b) as
// (y cosh b - sinh b) cosh b, both by their series, exact to double precision for |b| <= 0.5 (the bias
// stays within +-0.44), so that no division or exponential is left per sample.
[[gnu::always_inline]] inline double secondStageOutput (double y, double b, double inverseGain) noexcept
{
    const auto b2 = b * b;
    const auto b4 = b2 * b2;
    const auto b8 = b4 * b4;
    const auto sinhB = b * (((1.0 + b2 * (1.0 / 6.0)) + (1.0 / 120.0 + b2 * (1.0 / 5040.0)) * b4)
                            + ((1.0 / 362880.0 + b2 * (1.0 / 39916800.0)) + (1.0 / 6227020800.0) * b4) * b8);
    const auto coshB = ((1.0 + b2 * 0.5) + (1.0 / 24.0 + b2 * (1.0 / 720.0)) * b4)
                     + ((1.0 / 40320.0 + b2 * (1.0 / 3628800.0)) + (1.0 / 479001600.0 + b2 * (1.0 / 87178291200.0)) * b4) * b8;
    return (y * coshB - sinhB) * coshB * inverseGain;
}

// Vector types pass only between functions inlined into one another (see LaneVector.h).
#pragma GCC diagnostic ignored "-Wpsabi"

// Louder programme pulls the second stage's operating point down, as a sagging supply would: what the
// sag follows for a first-stage output m.
[[gnu::always_inline]] inline double sagTarget (double m, double sagGain) noexcept
{
    const auto q = (m * sagGain) * (m * sagGain);
    return q / (q + 1.0);
}

// logCosh of n values x, and where tanhs is given their tanh. The exponentials run in a loop of their own:
// such loops are bound by their dependency chains more than by their operations, and two short chains ran
// faster than one long. Out of line, so that they take fused multiply-adds where the processor has them;
// logCosh stays within a few units in the last place either way.
[[gnu::noinline]] QN_FUSED_WIDEST_VECTORS void logCoshesOf (const double* __restrict x, double* __restrict logCoshes,
                                                           double* __restrict tanhs, std::size_t n) noexcept
{
    auto* const exps = tanhs != nullptr ? tanhs : logCoshes;

    for (std::size_t i = 0; i < n; ++i)
        exps[i] = expMinusTwiceAbs (x[i]);

    if (tanhs == nullptr)
    {
        for (std::size_t i = 0; i < n; ++i)
            logCoshes[i] = logCoshFrom (std::abs (x[i]), logCoshes[i]);

        return;
    }

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto t = tanhs[i];
        logCoshes[i] = logCoshFrom (std::abs (x[i]), t);
        tanhs[i] = tanhOf (x[i], t);
    }
}
} // namespace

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

void TubeShaper::resumeCompanion() noexcept
{
    // Its smoother follows the wet one's input; its high-passes restart from no offset, which audio
    // without one (the companion's input is not saturated, so not biased) leaves them near anyway.
    if (companionStale)
    {
        drySmoothState = smoothState;
        dryPrevInput = prevStage1Input;
        dryLowFreqState = 0.0;
        dryPrevStage2 = prevStage1Input;
        dryDcState = 0.0;
    }

    companionStale = false;
}

void TubeShaper::clearStates() noexcept
{
    companionStale = false;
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
    deriveCoefficients (c, d, [this] (double g, double r, double b1, double t1, double s1, double sg, double b2, double sd, double ig)
    {
        preGain = g;
        smoothBlend = r;
        bias1 = b1;
        tanhBias1 = t1;
        scale1 = s1;
        sagGain = sg;
        bias2Base = b2;
        sagDepth = sd;
        inverseGain = ig;
    });
}

// Inlined and handing over plain values, so that the drive ramp's loop over it vectorises. tanhBias1 is
// rounded as expTanh rounds it, so that a first stage at rest leaves exactly nothing; scale1 and
// 1 / gain share one division (the drive ramp runs this for every sample): with e = exp (-2 bias1) and
// p = 1 + e, 1 - tanh^2 (bias1) = 4 e / p^2, so scale1 = p^2 / (4 e gain) and 1 / gain = p 4 e / (p 4 e gain).
// bias1 lies within 0.12 .. 0.59 and the gain within 0.89 .. 12.5, so nothing there under- or overflows.
template <typename Sink>
[[gnu::always_inline]] inline void TubeShaper::deriveCoefficients (double c, double d, Sink&& sink) noexcept
{
    const auto b = driveBoostShape (c);
    const auto gain = boostGainOfShape (b) * std::sqrt (9.0 * c * c + 0.8);
    const auto r = smoothStep (std::clamp ((c - 0.2) * (1.0 / 0.45), 0.0, 1.0));
    const auto newBias1 = lerp (0.22 * d + 0.12, 0.34 * d + 0.25, r);
    const auto e = expMinusTwiceAbs (newBias1);
    const auto p = 1.0 + e;
    const auto fourE = 4.0 * e;
    const auto reciprocal = 1.0 / (p * (fourE * gain));

    sink (gain, r, newBias1, tanhOf (newBias1, e), p * p * p * reciprocal, lerp (1.0, gain, b),
          lerp (lerp (-0.1 - 0.16 * d, 0.16 * d - 0.08, b), 0.34 * d + 0.1, r), lerp (0.18, 0.02 * d + 0.04, b), p * fourE * reciprocal);
}

// Each sample's coefficients, one column per value in deriveCoefficients' order, each column n long.
enum { gainAt, blendAt, bias1At, tanhBias1At, scale1At, sagGainAt, bias2BaseAt, sagDepthAt, inverseGainAt, perSample };

// The columns come in as restrict parameters of a function of their own: the loop writing them
// vectorises only when they cannot overlap.
QN_COLOR_WIDEST_VECTORS void TubeShaper::fillCoefficients (const float* drive, double d, std::size_t n, double* __restrict gain,
                                                         double* __restrict blend, double* __restrict bias1,
                                                         double* __restrict tanhBias1, double* __restrict scale1,
                                                         double* __restrict sagGain, double* __restrict bias2Base,
                                                         double* __restrict sagDepth, double* __restrict inverseGain) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        deriveCoefficients (saturatorDrive (drive[i]), d, [&] (double g, double r, double b1, double t1, double s1, double sg, double b2, double sd, double ig)
        {
            gain[i] = g;
            blend[i] = r;
            bias1[i] = b1;
            tanhBias1[i] = t1;
            scale1[i] = s1;
            sagGain[i] = sg;
            bias2Base[i] = b2;
            sagDepth[i] = sd;
            inverseGain[i] = ig;
        });
    }
}

void TubeShaper::driveRampCoefficients (const float* drive, float character, int n, double* coefficients) noexcept
{
    const auto count = (std::size_t) std::max (n, 0);
    const auto column = [&] (int c) { return coefficients + (std::size_t) c * count; };

    fillCoefficients (drive, saturatorCharacter (character), count, column (gainAt), column (blendAt), column (bias1At),
                      column (tanhBias1At), column (scale1At), column (sagGainAt), column (bias2BaseAt), column (sagDepthAt),
                      column (inverseGainAt));
}

// What shape reads of the coefficients: the same for every sample when settled, else a column per value.
struct TubeShaper::SettledCoefficients
{
    static constexpr bool settled = true;
    double gain, blend, bias1, tanhBias1, scale1, sagGain, bias2Base, sagDepth, inverseGain;

    static SettledCoefficients of (const TubeShaper& s) noexcept
    {
        return { s.preGain, s.smoothBlend, s.bias1, s.tanhBias1, s.scale1, s.sagGain, s.bias2Base, s.sagDepth, s.inverseGain };
    }

    double at (int column, std::size_t) const noexcept
    {
        const double values[] { gain, blend, bias1, tanhBias1, scale1, sagGain, bias2Base, sagDepth, inverseGain };
        return values[column];
    }
};

struct TubeShaper::RampCoefficients
{
    static constexpr bool settled = false;
    const double* columns;
    std::size_t n;

    double at (int column, std::size_t i) const noexcept { return columns[(std::size_t) column * n + i]; }
};

// The block runs in sub-blocks through three recursive passes (input smoothing with the whole dry path,
// the sag and coupling high-pass, the DC removal) with vectorising loops between them (both tanh stages,
// the divisions). Each recursion is latency-bound, so the three run interleaved in one loop, each on its
// own sub-block: the smoothing on sub-block t while the sag follows t - 1 and the DC removal t - 2.
// Several shapers (channels) run at once with their recursions as the lanes of one vector, each lane doing
// what it would do alone; the loops over the block run lane by lane.
// Every step is forced inline: one left outlined would miss the wide-vector build.
template <std::size_t Lanes, bool WithDry, typename Coefficients>
class TubeShaper::Block
{
public:
    using Value = LaneVec<Lanes>;

    struct Columns
    {
        double* u;         // the clamped inputs, then the smoothed ones, after the last block's
        double* y1;        // the first stage's mean tanh, then its output
        double* sag;       // the sag target, then the second stage's bias
        double* m2;        // the second stage's inputs, after the last block's
        double* y2;        // the second stage's mean tanh, then the output before DC removal
        double* ends;      // settled: the first stage's arguments; ramping: tanh at its steps' ends
        double* logCoshes; // exp (-2 |x|) at the first stage's steps' ends x, then their logCosh
        double* tanhs2;    // exp (-2 |x|) at the second stage's steps' ends x, then their tanh
        double* logCoshes2; // logCosh at the second stage's steps' ends
    };

    // The lanes' columns, and the recursions' states: the wet smoothing, the dry companion (smoothing,
    // previous input, coupling high-pass, previous second-stage input, DC removal), the sag, the coupling
    // high-pass and the DC removal. Locals of the caller, not members, on the recursions' paths: the
    // stores into work could alias members, which would then be reloaded every sample.
    using LaneColumns = std::array<Columns, Lanes>;

    struct States
    {
        Value &s, &ds, &dp, &dlf, &dk, &ddc, &sagged, &low, &dc;
    };

    [[gnu::always_inline]] Block (TubeShaper* shapers, const float* const* in, float* const* wet, float* const* dry, std::size_t n,
                                  const std::array<Coefficients, Lanes>& k, LaneColumns& lanes, const States& states) noexcept
        : shapers (shapers), in (in), wet (wet), dry (dry), n (n), k (k), lanes (lanes), s (states.s), ds (states.ds), dp (states.dp),
          dlf (states.dlf), dk (states.dk), ddc (states.ddc), sagged (states.sagged), low (states.low), dc (states.dc)
    {
    }

    // The columns laid out in work, the dry companions resumed, the recursions' states and coefficients
    // taken into lanes.
    [[gnu::always_inline]] void start (double* work) noexcept
    {
        const auto stride = n + 1;

        for (std::size_t l = 0; l < Lanes; ++l)
        {
            auto* const base = work + l * columns * stride;
            lanes[l] = { base, base + stride, base + 2 * stride, base + 3 * stride, base + 4 * stride, base + 5 * stride, base + 6 * stride,
                         base + 7 * stride, base + 8 * stride };
        }

        // The wet and dry smoothers follow the same input: once they agree (as they do unless one path ran
        // without the other), one serves both. The caller runs lanes together only where they agree on it.
        for (std::size_t l = 0; l < Lanes; ++l)
        {
            auto& shaper = shapers[l];

            if constexpr (WithDry)
                shaper.resumeCompanion();

            lanes[l].u[0] = shaper.prevStage1Input;
            lanes[l].m2[0] = shaper.prevStage2Input;
        }

        sharedSmoothing = shapers[0].smoothState == shapers[0].drySmoothState;
        takeStates();

        if constexpr (Coefficients::settled)
        {
            for (std::size_t l = 0; l < Lanes; ++l)
            {
                lanes[l].ends[0] = k[l].gain * lanes[l].u[0] + k[l].bias1;
                lanes[l].logCoshes[0] = logCosh (lanes[l].ends[0]);
            }
        }
    }

    // Sub-block t's input, its smoothing beside t - 1's sag and t - 2's DC removal, then t's first and
    // t - 1's second stage.
    [[gnu::always_inline]] void run() noexcept
    {
        constexpr std::size_t subBlock = 256;
        const auto subBlocks = (n + subBlock - 1) / subBlock;
        const auto range = [&] (std::size_t t, std::size_t lag)
        {
            if (t < lag || t - lag >= subBlocks)
                return std::pair<std::size_t, std::size_t> { n, n };

            const auto begin = (t - lag) * subBlock;
            return std::pair { begin, std::min (n, begin + subBlock) };
        };

        for (std::size_t t = 0; t < subBlocks + 2; ++t)
        {
            const auto [begin1, end1] = range (t, 0);
            const auto [begin2, end2] = range (t, 1);
            const auto [begin3, end3] = range (t, 2);

            for (std::size_t l = 0; l < Lanes; ++l)
                for (auto i = begin1; i < end1; ++i)
                    lanes[l].u[i + 1] = clampFiniteOfFloat (in[l][i]);

            // Only the last sub-block is short, and it is the newest: the others run on past it one by one.
            const auto common = std::min ({ end1 > begin1 ? end1 - begin1 : subBlock, end2 > begin2 ? end2 - begin2 : subBlock,
                                            end3 > begin3 ? end3 - begin3 : subBlock });
            const auto active = (end1 > begin1 ? 1 : 0) | (end2 > begin2 ? 2 : 0) | (end3 > begin3 ? 4 : 0);

            switch (active)
            {
                case 1: recursions<true, false, false> (begin1, begin2, begin3, end1 - begin1); break;
                case 2: recursions<false, true, false> (begin1, begin2, begin3, end2 - begin2); break;
                case 3: recursions<true, true, false> (begin1, begin2, begin3, common); break;
                case 4: recursions<false, false, true> (begin1, begin2, begin3, end3 - begin3); break;
                case 6: recursions<false, true, true> (begin1, begin2, begin3, common); break;
                case 7: recursions<true, true, true> (begin1, begin2, begin3, common); break;
                default: break;
            }

            if (active == 3 || active == 6 || active == 7)
            {
                for (auto i = begin1 + common; i < end1; ++i)
                    smoothAndDry (i);

                for (auto i = begin2 + common; i < end2; ++i)
                    sagAndCoupling (i);

                for (auto i = begin3 + common; i < end3; ++i)
                    dcRemoval (i);
            }

            for (std::size_t l = 0; l < Lanes; ++l)
            {
                firstStage (lanes[l], k[l], begin1, end1);
                secondStage (lanes[l], k[l], begin2, end2);
            }
        }
    }

    // The states back into the shapers.
    [[gnu::always_inline]] void finish() noexcept
    {
        for (std::size_t l = 0; l < Lanes; ++l)
        {
            auto& shaper = shapers[l];
            shaper.smoothState = laneOf<Lanes> (s, l);
            shaper.drySmoothState = laneOf<Lanes> (sharedSmoothing ? s : ds, l);
            shaper.dryPrevInput = laneOf<Lanes> (dp, l);
            shaper.dryLowFreqState = laneOf<Lanes> (dlf, l);
            shaper.dryPrevStage2 = laneOf<Lanes> (dk, l);
            shaper.dryDcState = laneOf<Lanes> (ddc, l);
            shaper.companionStale = shaper.companionStale || ! WithDry;
            shaper.prevStage1Input = lanes[l].u[n];
            shaper.sagState = laneOf<Lanes> (sagged, l);
            shaper.lowFreqState = laneOf<Lanes> (low, l);
            shaper.prevStage2Input = lanes[l].m2[n];
            shaper.dcState = laneOf<Lanes> (dc, l);
        }
    }

private:
    TubeShaper* const shapers;
    const float* const* const in;
    float* const* const wet;
    float* const* const dry;
    const std::size_t n;
    const std::array<Coefficients, Lanes>& k;
    LaneColumns& lanes;
    bool sharedSmoothing;

    Value &s, &ds, &dp, &dlf, &dk, &ddc, &sagged, &low, &dc;

    // onePoleStep's 1 - c, taken once.
    Value smoothCoefficient, smoothPole, sagCoefficient, sagPole, lowCoefficient, lowPole, dcCoefficient, dcPole;
    Value smoothPole2, smoothCoefficientPole, sagPole2, sagCoefficientPole, lowPole2, lowCoefficientPole, dcPole2, dcCoefficientPole;

    [[gnu::always_inline]] Value get (double* Columns::*column, std::size_t i) const noexcept
    {
        return lanesOf<Lanes> ([&] (std::size_t l) { return (lanes[l].*column)[i]; });
    }

    [[gnu::always_inline]] void set (double* Columns::*column, std::size_t i, Value v) noexcept
    {
        for (std::size_t l = 0; l < Lanes; ++l)
            (lanes[l].*column)[i] = laneOf<Lanes> (v, l);
    }

    [[gnu::always_inline]] static void emit (float* const* out, std::size_t i, Value v) noexcept
    {
        for (std::size_t l = 0; l < Lanes; ++l)
            out[l][i] = (float) laneOf<Lanes> (v, l);
    }

    // A ramp's columns serve every lane.
    [[gnu::always_inline]] Value coefficient (int column, std::size_t i) const noexcept
    {
        if constexpr (Coefficients::settled)
            return lanesOf<Lanes> ([&] (std::size_t l) { return k[l].at (column, i); });
        else
            return lanesOf<Lanes> ([v = k[0].at (column, i)] (std::size_t) { return v; });
    }

    [[gnu::always_inline]] Value perLane (double TubeShaper::*member) const noexcept
    {
        return lanesOf<Lanes> ([&] (std::size_t l) { return shapers[l].*member; });
    }

    [[gnu::always_inline]] void takeStates() noexcept
    {
        s = perLane (&TubeShaper::smoothState), ds = perLane (&TubeShaper::drySmoothState);
        dp = perLane (&TubeShaper::dryPrevInput), dlf = perLane (&TubeShaper::dryLowFreqState);
        dk = perLane (&TubeShaper::dryPrevStage2), ddc = perLane (&TubeShaper::dryDcState);
        sagged = perLane (&TubeShaper::sagState), low = perLane (&TubeShaper::lowFreqState), dc = perLane (&TubeShaper::dcState);

        smoothCoefficient = perLane (&TubeShaper::smoothCoeff), smoothPole = 1.0 - smoothCoefficient;
        sagCoefficient = perLane (&TubeShaper::sagCoeff), sagPole = 1.0 - sagCoefficient;
        lowCoefficient = perLane (&TubeShaper::lowFreqCoeff), lowPole = 1.0 - lowCoefficient;
        dcCoefficient = perLane (&TubeShaper::dcCoeff), dcPole = 1.0 - dcCoefficient;

        // Two steps of each wet recursion at a time, the second straight from the state before the first
        // (s p^2 + (x1 c p + x2 c)), so that each recursion's latency covers two samples. The recursions are
        // latency-bound, and while one or two of them run alone (as each block starts and ends) nothing hides it.
        smoothPole2 = smoothPole * smoothPole, smoothCoefficientPole = smoothCoefficient * smoothPole;
        sagPole2 = sagPole * sagPole, sagCoefficientPole = sagCoefficient * sagPole;
        lowPole2 = lowPole * lowPole, lowCoefficientPole = lowCoefficient * lowPole;
        dcPole2 = dcPole * dcPole, dcCoefficientPole = dcCoefficient * dcPole;
    }

    // The dry companion of sample i, x its input before the smoothing.
    [[gnu::always_inline]] void dryStep (std::size_t i, Value x, Value blend) noexcept
    {
        if constexpr (WithDry)
        {
            auto du = get (&Columns::u, i + 1);

            if (! sharedSmoothing)
            {
                ds = ds * smoothPole + x * smoothCoefficient;
                du = blend != 0.0 ? x + (ds - x) * blend : x;
            }

            emit (dry, i, dryAfterSmoothing (du, dp, dlf, dk, ddc, lowCoefficient, dcCoefficient));
        }
    }

    [[gnu::always_inline]] void smoothAndDry (std::size_t i) noexcept
    {
        const auto x = get (&Columns::u, i + 1);
        const auto blend = coefficient (blendAt, i);
        s = s * smoothPole + x * smoothCoefficient;
        const auto blended = x + (s - x) * blend;
        set (&Columns::u, i + 1, blend != 0.0 ? blended : x);
        dryStep (i, x, blend);
    }

    // Louder programme pulls the second stage's operating point down, as a sagging supply would.
    [[gnu::always_inline]] void sagAndCoupling (std::size_t i) noexcept
    {
        sagged = sagged * sagPole + get (&Columns::sag, i) * sagCoefficient;
        set (&Columns::sag, i, coefficient (bias2BaseAt, i) - sagged * coefficient (sagDepthAt, i));
        const auto y = get (&Columns::y1, i);
        low = low * lowPole + y * lowCoefficient;
        set (&Columns::m2, i + 1, y - low);
    }

    [[gnu::always_inline]] void dcRemoval (std::size_t i) noexcept
    {
        const auto y = get (&Columns::y2, i);
        dc = dc * dcPole + y * dcCoefficient;
        emit (wet, i, y - dc);
    }

    [[gnu::always_inline]] void smoothTwice (std::size_t i) noexcept
    {
        const auto x = get (&Columns::u, i + 1), x2 = get (&Columns::u, i + 2);
        const auto blend = coefficient (blendAt, i), blend2 = coefficient (blendAt, i + 1);
        const auto s1 = s * smoothPole + x * smoothCoefficient;
        s = s * smoothPole2 + (x * smoothCoefficientPole + x2 * smoothCoefficient);
        set (&Columns::u, i + 1, blend != 0.0 ? x + (s1 - x) * blend : x);
        set (&Columns::u, i + 2, blend2 != 0.0 ? x2 + (s - x2) * blend2 : x2);
        dryStep (i, x, blend);
        dryStep (i + 1, x2, blend2);
    }

    [[gnu::always_inline]] void sagAndCouplingTwice (std::size_t i) noexcept
    {
        const auto target = get (&Columns::sag, i), target2 = get (&Columns::sag, i + 1);
        const auto sagged1 = sagged * sagPole + target * sagCoefficient;
        sagged = sagged * sagPole2 + (target * sagCoefficientPole + target2 * sagCoefficient);
        set (&Columns::sag, i, coefficient (bias2BaseAt, i) - sagged1 * coefficient (sagDepthAt, i));
        set (&Columns::sag, i + 1, coefficient (bias2BaseAt, i + 1) - sagged * coefficient (sagDepthAt, i + 1));
        const auto y = get (&Columns::y1, i), y2 = get (&Columns::y1, i + 1);
        const auto low1 = low * lowPole + y * lowCoefficient;
        low = low * lowPole2 + (y * lowCoefficientPole + y2 * lowCoefficient);
        set (&Columns::m2, i + 1, y - low1);
        set (&Columns::m2, i + 2, y2 - low);
    }

    [[gnu::always_inline]] void dcRemovalTwice (std::size_t i) noexcept
    {
        const auto y = get (&Columns::y2, i), y2 = get (&Columns::y2, i + 1);
        const auto dc1 = dc * dcPole + y * dcCoefficient;
        dc = dc * dcPole2 + (y * dcCoefficientPole + y2 * dcCoefficient);
        emit (wet, i, y - dc1);
        emit (wet, i + 1, y2 - dc);
    }

    // The three recursions over count samples from their own starts, with no test per sample.
    template <bool Smoothing, bool Sag, bool Dc>
    [[gnu::always_inline]] void recursions (std::size_t begin1, std::size_t begin2, std::size_t begin3, std::size_t count) noexcept
    {
        std::size_t paired = 0;

        for (; paired + 1 < count; paired += 2)
            steps<Smoothing, Sag, Dc, true> (begin1 + paired, begin2 + paired, begin3 + paired);

        for (auto i = paired; i < count; ++i)
            steps<Smoothing, Sag, Dc, false> (begin1 + i, begin2 + i, begin3 + i);
    }

    // The active recursions' steps from the given samples, two at a time or one.
    template <bool Smoothing, bool Sag, bool Dc, bool Twice>
    [[gnu::always_inline]] void steps (std::size_t i1, std::size_t i2, std::size_t i3) noexcept
    {
        if constexpr (Smoothing)
            Twice ? smoothTwice (i1) : smoothAndDry (i1);

        if constexpr (Sag)
            Twice ? sagAndCouplingTwice (i2) : sagAndCoupling (i2);

        if constexpr (Dc)
            Twice ? dcRemovalTwice (i3) : dcRemoval (i3);
    }

    // The mean tanh of steps whose start lies close to the previous step's end (a bias or a gain moving
    // by little per sample): each end's logCosh and tanh from one exponential, each start's logCosh stepped
    // from the previous end's by logCoshStep (see there for its bound; rounding adds a few units in the last
    // place of logCosh, as a direct evaluation has). The block's first step, whose previous end is gone,
    // steps starting farther than logCoshStepReach from the previous end and short steps are taken whole
    // as the sample form takes them, the latter two marked NaN for a pass that runs only where one is.
    // The ends' logCosh and tanh come from logCoshesOf.
    [[gnu::always_inline]] static void antialiased (const auto& from, const auto& to, double* logCoshes, double* tanhs, double* y,
                                                    std::size_t begin, std::size_t end) noexcept
    {
        const auto endOf = [&] (std::size_t i) __attribute__ ((always_inline)) { return y[i + 1]; };

        // Each step's end to (i) waits in y[i + 1] until that takes its own step's result, so that the loops
        // below load it: y[begin] still holds to (begin - 1) from the sub-block before, whose results end at
        // y[begin - 1].
        for (auto i = begin; i < end; ++i)
            y[i + 1] = to (i);

        logCoshesOf (y + begin + 1, logCoshes + begin + 1, tanhs + begin + 1, end - begin);

        auto stepped = begin;

        if (begin == 0 && begin < end)
        {
            y[0] = adaaTanh (from (0), to (0));
            stepped = 1;
        }

        // A count rather than a flag: a 64-bit sum vectorises beside the doubles.
        std::uint64_t marked = 0;

        for (auto i = stepped; i < end; ++i)
        {
            const auto a = from (i), b = endOf (i);
            const auto d = a - endOf (i - 1);
            const auto slope = adaaSlopeOfDifferenceOrNaN (a, b, (logCoshes[i + 1] - logCoshes[i]) - logCoshStep (tanhs[i], d));
            const auto whole = ! (std::abs (d) <= logCoshStepReach) || std::isnan (slope);
            y[i] = whole ? std::numeric_limits<double>::quiet_NaN() : slope;
            marked += whole ? 1 : 0;
        }

        if (marked != 0)
            for (auto i = stepped; i < end; ++i)
                if (std::isnan (y[i]))
                    y[i] = adaaTanh (from (i), to (i));
    }

    [[gnu::always_inline]] static void firstStage (const Columns& c, const Coefficients& kl, std::size_t begin, std::size_t end) noexcept
    {
        auto* const u = c.u;
        auto* const y1 = c.y1;
        auto* const sag = c.sag;

        if constexpr (Coefficients::settled)
        {
            auto* const driven = c.ends;
            auto* const logCoshes = c.logCoshes;

            // Consecutive steps share an end, so each end's logCosh is taken once.
            for (auto i = begin; i < end; ++i)
                driven[i + 1] = kl.gain * u[i + 1] + kl.bias1;

            logCoshesOf (driven + begin + 1, logCoshes + begin + 1, nullptr, end - begin);

            std::uint64_t shortSteps = 0;

            for (auto i = begin; i < end; ++i)
            {
                y1[i] = adaaSlopeOfDifferenceOrNaN (driven[i], driven[i + 1], logCoshes[i + 1] - logCoshes[i]);
                shortSteps += std::isnan (y1[i]) ? 1 : 0;
            }

            if (shortSteps != 0)
                for (auto i = begin; i < end; ++i)
                    if (std::isnan (y1[i]))
                        y1[i] = adaaShortStep (driven[i], driven[i + 1]);
        }
        else
        {
            const auto from = [&] (std::size_t i) __attribute__ ((always_inline)) { return kl.at (gainAt, i) * u[i] + kl.at (bias1At, i); };
            const auto to = [&] (std::size_t i) __attribute__ ((always_inline)) { return kl.at (gainAt, i) * u[i + 1] + kl.at (bias1At, i); };
            antialiased (from, to, c.logCoshes, c.ends, y1, begin, end);
        }

        for (auto i = begin; i < end; ++i)
        {
            const auto m = (y1[i] - kl.at (tanhBias1At, i)) * kl.at (scale1At, i);
            y1[i] = m;
            sag[i] = sagTarget (m, kl.at (sagGainAt, i));
        }
    }

    // The second stage's bias moves every sample (the sag), so a step's start is not the previous step's end.
    [[gnu::always_inline]] static void secondStage (const Columns& c, const Coefficients& kl, std::size_t begin, std::size_t end) noexcept
    {
        auto* const m2 = c.m2;
        auto* const sag = c.sag;
        auto* const y2 = c.y2;
        const auto from = [&] (std::size_t i) __attribute__ ((always_inline)) { return kl.at (gainAt, i) * m2[i] + sag[i]; };
        const auto to = [&] (std::size_t i) __attribute__ ((always_inline)) { return kl.at (gainAt, i) * m2[i + 1] + sag[i]; };
        antialiased (from, to, c.logCoshes2, c.tanhs2, y2, begin, end);

        for (auto i = begin; i < end; ++i)
            y2[i] = secondStageOutput (y2[i], sag[i], kl.at (inverseGainAt, i));
    }
};

template <std::size_t Lanes, bool WithDry, typename Coefficients>
[[gnu::always_inline]] inline void TubeShaper::shape (TubeShaper* shapers, const float* const* in, float* const* wet, float* const* dry,
                                                      std::size_t n, const std::array<Coefficients, Lanes>& k, double* work) noexcept
{
    using Steps = Block<Lanes, WithDry, Coefficients>;
    typename Steps::LaneColumns lanes;
    typename Steps::Value s, ds, dp, dlf, dk, ddc, sagged, low, dc;
    Steps block { shapers, in, wet, dry, n, k, lanes, { s, ds, dp, dlf, dk, ddc, sagged, low, dc } };
    block.start (work);
    block.run();
    block.finish();
}

// Where lanes may not run together (see processBlockPair): their dry paths' forms differ.
bool TubeShaper::pairRunsApart (TubeShaper* pair, const float* const* dry) noexcept
{
    if ((dry[0] == nullptr) != (dry[1] == nullptr))
        return true;

    if (dry[0] == nullptr)
        return false;

    for (std::size_t c = 0; c < 2; ++c)
        pair[c].resumeCompanion();

    return (pair[0].smoothState == pair[0].drySmoothState) != (pair[1].smoothState == pair[1].drySmoothState);
}

void TubeShaper::settleAfterRamp (const float* drive, float character, const double* coefficients, std::size_t count) noexcept
{
    // Left as setParams (drive[n - 1], character) would leave them.
    const auto last = [&] (int column) { return coefficients[(std::size_t) column * count + count - 1]; };
    preGain = last (gainAt);
    smoothBlend = last (blendAt);
    bias1 = last (bias1At);
    tanhBias1 = last (tanhBias1At);
    scale1 = last (scale1At);
    sagGain = last (sagGainAt);
    bias2Base = last (bias2BaseAt);
    sagDepth = last (sagDepthAt);
    inverseGain = last (inverseGainAt);
    cachedDrive = saturatorDrive (drive[count - 1]);
    cachedCharacter = saturatorCharacter (character);
}

// Flattened: the loops over the block vectorise only with every helper inlined.
[[gnu::flatten]] QN_COLOR_WIDEST_VECTORS void TubeShaper::processDriveRamp (const float* in, float* wet, float* dry, int n, const float* drive, float character,
                                                         const double* coefficients, double* work) noexcept
{
    if (n < 1)
        return;

    const auto count = (std::size_t) n;
    const std::array<RampCoefficients, 1> k { { { coefficients, count } } };

    if (dry != nullptr)
        shape<1, true> (this, &in, &wet, &dry, count, k, work);
    else
        shape<1, false> (this, &in, &wet, &dry, count, k, work);

    settleAfterRamp (drive, character, coefficients, count);
}

[[gnu::flatten]] QN_COLOR_WIDEST_VECTORS void TubeShaper::processDriveRampPair (TubeShaper* pair, const float* const* in, float* const* wet,
                                                                              float* const* dry, int n, const float* drive, float character,
                                                                              const double* coefficients, double* work) noexcept
{
    if (n < 1)
        return;

    if (pairRunsApart (pair, dry))
    {
        for (std::size_t c = 0; c < 2; ++c)
            pair[c].processDriveRamp (in[c], wet[c], dry[c], n, drive, character, coefficients, work);

        return;
    }

    const auto count = (std::size_t) n;
    const RampCoefficients shared { coefficients, count };
    const std::array k { shared, shared };

    if (dry[0] != nullptr)
        shape<2, true> (pair, in, wet, dry, count, k, work);
    else
        shape<2, false> (pair, in, wet, dry, count, k, work);

    for (std::size_t c = 0; c < 2; ++c)
        pair[c].settleAfterRamp (drive, character, coefficients, count);
}

double TubeShaper::smoothed (double u) noexcept
{
    smoothState = onePoleStep (smoothState, u, smoothCoeff);

    if (smoothBlend != 0.0)
        u += (smoothState - u) * smoothBlend;

    return u;
}

double TubeShaper::firstStageOutput (double y1) const noexcept
{
    return (y1 - tanhBias1) * scale1;
}

TubeShaper::SecondStage TubeShaper::secondStageInput (double m) noexcept
{
    sagState = onePoleStep (sagState, sagTarget (m, sagGain), sagCoeff);
    const auto bias2 = bias2Base - sagState * sagDepth;

    lowFreqState = onePoleStep (lowFreqState, m, lowFreqCoeff);
    const auto m2 = m - lowFreqState;
    const SecondStage stage { preGain * prevStage2Input + bias2, preGain * m2 + bias2, bias2 };
    prevStage2Input = m2;
    return stage;
}

float TubeShaper::output (double y2, double bias2) noexcept
{
    const auto v = secondStageOutput (y2, bias2, inverseGain);
    dcState = onePoleStep (dcState, v, dcCoeff);
    return (float) (v - dcState);
}

float TubeShaper::process (float x) noexcept
{
    const auto u = smoothed (clampFinite (x));
    const auto y1 = adaaTanh (preGain * prevStage1Input + bias1, preGain * u + bias1);
    prevStage1Input = u;

    const auto stage = secondStageInput (firstStageOutput (y1));
    const auto y2 = adaaTanh (stage.from, stage.to);
    return output (y2, stage.bias);
}

float TubeShaper::processDry (float x) noexcept
{
    resumeCompanion();

    auto u = clampFinite (x);
    drySmoothState = onePoleStep (drySmoothState, u, smoothCoeff);

    if (smoothBlend != 0.0)
        u += (drySmoothState - u) * smoothBlend;

    return (float) dryAfterSmoothing (u, dryPrevInput, dryLowFreqState, dryPrevStage2, dryDcState, lowFreqCoeff, dcCoeff);
}

[[gnu::flatten]] QN_COLOR_WIDEST_VECTORS void TubeShaper::processBlock (const float* in, float* wet, float* dry, int n, double* work) noexcept
{
    if (n < 1)
        return;

    const std::array k { SettledCoefficients::of (*this) };

    if (dry != nullptr)
        shape<1, true> (this, &in, &wet, &dry, (std::size_t) n, k, work);
    else
        shape<1, false> (this, &in, &wet, &dry, (std::size_t) n, k, work);
}

[[gnu::flatten]] QN_COLOR_WIDEST_VECTORS void TubeShaper::processBlockPair (TubeShaper* pair, const float* const* in, float* const* wet,
                                                                          float* const* dry, int n, double* work) noexcept
{
    if (n < 1)
        return;

    if (pairRunsApart (pair, dry))
    {
        for (std::size_t c = 0; c < 2; ++c)
            pair[c].processBlock (in[c], wet[c], dry[c], n, work);

        return;
    }

    const std::array k { SettledCoefficients::of (pair[0]), SettledCoefficients::of (pair[1]) };

    if (dry[0] != nullptr)
        shape<2, true> (pair, in, wet, dry, (std::size_t) n, k, work);
    else
        shape<2, false> (pair, in, wet, dry, (std::size_t) n, k, work);
}

} // namespace qn::color
