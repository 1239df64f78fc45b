#include "modules/common/HalfBandOversampler.h"

#include <algorithm>
#include <cmath>

#include "modules/common/Simd.h"

// The fused loops hold more states and coefficients than SSE's 16 registers take, and spill some to the
// stack on every step. Where the processor has AVX-512VL the same loops also run built for its 32
// registers: the same operations in the same order (no fused multiply-adds: our sources are compiled
// with -ffp-contract=off), so the same results bit for bit.
#define QN_HALF_BAND_WIDE_REGISTERS QN_SIMD_X86

namespace qn::dsp
{

HalfBandStageDesign maximumQualityStage (int index) noexcept
{
    const auto first = index == 0 ? 0.5f : 1.0f;
    const auto step = (float) index;
    return { 0.10f * first, -90.0f + 10.0f * step, 0.12f * first, -75.0f + 10.0f * step };
}

std::vector<HalfBandStageDesign> maximumQualityStages (int numStages)
{
    std::vector<HalfBandStageDesign> designs;

    for (int j = 0; j < numStages; ++j)
        designs.push_back (maximumQualityStage (j));

    return designs;
}

namespace
{
    void designFilter (HalfBandOversampler::Filter& filter, float width, float stopbandDb)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stopbandDb);
        filter.alphas.clear();

        // The framework's order: every direct-path section, then the delayed path's without its pure delay.
        for (int i = 0; i < structure.directPath.size(); ++i)
            filter.alphas.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

        for (int i = 1; i < structure.delayedPath.size(); ++i)
            filter.alphas.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

        const auto count = (std::int32_t) filter.alphas.size();
        filter.delayed = count / 2;
        filter.direct = count - filter.delayed;
        filter.laneAlphas.assign ((std::size_t) filter.direct * 4, 0.0f);
        filter.laneStates.assign ((std::size_t) filter.direct * 4, 0.0f);

        for (std::int32_t k = 0; k < filter.direct; ++k)
        {
            const auto a = filter.alphas[(std::size_t) k];
            const auto b = k < filter.delayed ? filter.alphas[(std::size_t) (filter.direct + k)] : 0.0f;
            std::copy_n (std::array { a, a, b, b }.begin(), 4, filter.laneAlphas.begin() + 4 * k);
        }
    }

    /** One channel's allpass sections in a row, the framework's operations in its order; states sit
        four floats apart (one lane of each section pair).
    */
    inline float cascade (const float* alphas, float* states, std::int32_t sections, float input) noexcept
    {
        for (std::int32_t n = 0; n < sections; ++n)
        {
            const auto alpha = alphas[n];
            auto& state = states[4 * n];
            const auto output = alpha * input + state;
            state = input - alpha * output;
            input = output;
        }

        return input;
    }
} // namespace

#if QN_SIMD_X86
/** A few 4-lane vectors; std::array would drop their alignment attributes. */
template <std::size_t N>
struct Quads
{
    simd::F32x4 v[N > 0 ? N : 1];

    simd::F32x4& operator[] (std::size_t i) noexcept { return v[i]; }
    const simd::F32x4& operator[] (std::size_t i) const noexcept { return v[i]; }
};

/** A stage's allpass sections as four lanes (direct path on channels 0 and 1, delayed path on channels
    0 and 1), coefficients and states held in registers through a loop. A direct path one section longer
    than the delayed path leaves the delayed lanes untouched in its last section.
*/
template <int Direct, int Delayed>
struct LaneCascade
{
    static_assert (Direct == Delayed || Direct == Delayed + 1);

    Quads<(std::size_t) Direct> a {}, s {};

    void load (const HalfBandOversampler::Filter& filter) noexcept
    {
        for (std::size_t k = 0; k < (std::size_t) Direct; ++k)
        {
            a[k] = simd::load<simd::F32x4> (filter.laneAlphas.data() + 4 * k);
            s[k] = simd::load<simd::F32x4> (filter.laneStates.data() + 4 * k);
        }
    }

    void store (HalfBandOversampler::Filter& filter) const noexcept
    {
        for (std::size_t k = 0; k < (std::size_t) Direct; ++k)
            simd::store (filter.laneStates.data() + 4 * k, s[k]);
    }

    [[nodiscard, gnu::always_inline]] simd::F32x4 run (simd::F32x4 x) noexcept
    {
        for (std::size_t k = 0; k < (std::size_t) Direct; ++k)
        {
            auto out = a[k] * x + s[k];
            s[k] = x - a[k] * out;

            if constexpr (Direct > Delayed)
                if (k + 1 == (std::size_t) Direct)
                    out = simd::lowHalfThenHigh (out, x);

            x = out;
        }

        return x;
    }
};

/** Up: each 4-lane result holds two consecutive samples of both channels; the next stage takes them in
    turn. Down: each input holds an even and an odd sample of both channels, and the output of the pair is
    (previous delayed + direct) / 2, the delayed result kept for the next pair.
*/
template <std::size_t Count, typename Cascade>
[[gnu::always_inline]] inline Quads<2 * Count> upLevel (Cascade& cascade, const Quads<Count>& pairs) noexcept
{
    Quads<2 * Count> result;

    for (std::size_t m = 0; m < Count; ++m)
    {
        result[2 * m] = cascade.run (simd::lowHalves (pairs[m], pairs[m]));
        result[2 * m + 1] = cascade.run (simd::highHalves (pairs[m], pairs[m]));
    }

    return result;
}

template <std::size_t Count, typename Cascade>
[[gnu::always_inline]] inline Quads<Count / 2 + Count % 2> downLevel (Cascade& cascade, simd::F32x4& delay, const Quads<Count>& pairs) noexcept
{
    const auto half = simd::F32x4 {} + 0.5f;
    Quads<Count> outputs;

    for (std::size_t m = 0; m < Count; ++m)
    {
        const auto r = cascade.run (pairs[m]);
        outputs[m] = (delay + r) * half;
        delay = simd::highHalves (r, r);
    }

    // Consecutive outputs become the next stage's even and odd inputs.
    Quads<Count / 2 + Count % 2> next;

    if constexpr (Count == 1)
        next[0] = outputs[0];
    else
        for (std::size_t m = 0; m < Count / 2; ++m)
            next[m] = simd::lowHalves (outputs[2 * m], outputs[2 * m + 1]);

    return next;
}

template <int Channels, int Stages, int D0, int X0, int D1, int X1, int D2, int X2>
struct FusedLoops
{
    static constexpr auto maxChannels = (std::size_t) HalfBandOversampler::maxChannels;
    static constexpr std::size_t factor = std::size_t { 1 } << Stages;

    static void up (HalfBandOversampler& o, const float* const* input, float* const* output, int numSamples) noexcept
    {
        upLoop (o, input, output, numSamples);
    }

    static void down (HalfBandOversampler& o, const float* const* input, float* const* output, int numSamples) noexcept
    {
        downLoop (o, input, output, numSamples);
    }

   #if QN_HALF_BAND_WIDE_REGISTERS
    // Three-operand forms for processors with AVX but not AVX-512: no copies to keep the operands the
    // two-operand forms overwrite, and memory operands without alignment. Still without fused
    // multiply-adds, so the bits stay those of the plain build.
    QN_SIMD_AVX_BUILD static void upAvx (HalfBandOversampler& o, const float* const* input, float* const* output, int numSamples) noexcept
    {
        upLoop (o, input, output, numSamples);
    }

    QN_SIMD_AVX_BUILD static void downAvx (HalfBandOversampler& o, const float* const* input, float* const* output, int numSamples) noexcept
    {
        downLoop (o, input, output, numSamples);
    }

    QN_SIMD_ALL_REGISTERS_BUILD static void upWide (HalfBandOversampler& o, const float* const* input, float* const* output,
                                                             int numSamples) noexcept
    {
        upLoop (o, input, output, numSamples);
    }

    QN_SIMD_ALL_REGISTERS_BUILD static void downWide (HalfBandOversampler& o, const float* const* input, float* const* output,
                                                               int numSamples) noexcept
    {
        downLoop (o, input, output, numSamples);
    }
   #endif

    // Host sample i's oversampled samples, as (left, right) pairs in r, into both channels' outputs.
    [[gnu::always_inline]] static void storeUp (float* outL, float* outR, int i, const Quads<factor / 2>& r) noexcept
    {
        auto* l = outL + factor * (std::size_t) i;
        auto* rr = outR + factor * (std::size_t) i;

        if constexpr (Stages == 1)
        {
            const auto t = simd::evenThenOdd (r[0]);
            simd::storeLowHalf (l, t);

            if constexpr (Channels > 1)
                simd::storeHighHalf (rr, t);
        }
        else
        {
            for (std::size_t q = 0; q < factor / 4; ++q)
            {
                simd::store (l + 4 * q, simd::evenLanes (r[2 * q], r[2 * q + 1]));

                if constexpr (Channels > 1)
                    simd::store (rr + 4 * q, simd::oddLanes (r[2 * q], r[2 * q + 1]));
            }
        }
    }

    // At 8x each direction runs its stages one host sample apart, so that within a pass the three stages'
    // recursions do not wait on each other: the stage between 4x and 8x (the longest chain, four steps a
    // host sample) interleaves with the middle stage's two steps and the outer stage's one. Every stage
    // still takes its samples in order, so the results are the same; the processor no longer has to find
    // the independent work further ahead. A pass comes in four phases, one step of the long chain each,
    // so that a down pass and an up pass can also interleave.
    // A direction's three stages and the first and last channels' samples it reads and writes.
    struct Pipeline
    {
        LaneCascade<D0, X0> c0;
        LaneCascade<D1, X1> c1;
        LaneCascade<D2, X2> c2;
        const float* inL;
        const float* inR;
        float* outL;
        float* outR;

        Pipeline (HalfBandOversampler& o, bool up, const float* const* input, float* const* output) noexcept
            : inL (input[0]), inR (input[Channels - 1]), outL (output[0]), outR (output[Channels - 1])
        {
            loadAll (o, c0, c1, c2, up);
        }
    };

    struct UpPipeline : Pipeline
    {
        using Pipeline::c0, Pipeline::c1, Pipeline::c2, Pipeline::inL, Pipeline::inR, Pipeline::outL, Pipeline::outR;
        simd::F32x4 first {}, nextLow {}, nextHigh {};
        Quads<2> second {};
        Quads<4> r {};

        UpPipeline (HalfBandOversampler& o, const float* const* input, float* const* output) noexcept
            : Pipeline (o, true, input, output)
        {
        }

        void save (HalfBandOversampler& o) const noexcept { storeAll (o, c0, c1, c2, true); }

        [[gnu::always_inline]] simd::F32x4 in (int i) const noexcept { return simd::F32x4 { inL[i], inR[i], inL[i], inR[i] }; }

        [[gnu::always_inline]] void store (int i, const Quads<4>& v) const noexcept { storeUp (outL, outR, i, v); }

        // Samples 0 and 1 into the first stages, for count (at least 1) samples.
        [[gnu::always_inline]] void begin (int count) noexcept
        {
            first = c0.run (in (0));
            second = { { c1.run (simd::lowHalves (first, first)), c1.run (simd::highHalves (first, first)) } };

            if (count > 1)
                first = c0.run (in (1));
        }

        // Pass i (while i + 2 < count): sample i out of the last stage, i + 1 through the middle one, i + 2
        // into the first.
        [[gnu::always_inline]] void phase0 (int) noexcept
        {
            r[0] = c2.run (simd::lowHalves (second[0], second[0]));
            nextLow = c1.run (simd::lowHalves (first, first));
        }

        [[gnu::always_inline]] void phase1 (int) noexcept
        {
            r[1] = c2.run (simd::highHalves (second[0], second[0]));
            nextHigh = c1.run (simd::highHalves (first, first));
        }

        [[gnu::always_inline]] void phase2 (int i) noexcept
        {
            r[2] = c2.run (simd::lowHalves (second[1], second[1]));
            first = c0.run (in (i + 2));
        }

        [[gnu::always_inline]] void phase3 (int i) noexcept
        {
            r[3] = c2.run (simd::highHalves (second[1], second[1]));
            second = { { nextLow, nextHigh } };
            store (i, r);
        }

        // The passes from i on that have nothing left to take in.
        [[gnu::always_inline]] void end (int i, int count) noexcept
        {
            for (; i < count; ++i)
            {
                store (i, upLevel (c2, second));

                if (i + 1 < count)
                    second = upLevel (c1, Quads<1> { { first } });
            }
        }
    };

    struct DownPipeline : Pipeline
    {
        using Pipeline::c0, Pipeline::c1, Pipeline::c2, Pipeline::inL, Pipeline::inR, Pipeline::outL, Pipeline::outR;
        Quads<3> delays {};

        // A fractional delay of less than two samples runs here, the current and previous outputs being its
        // delay line's two taps.
        bool delayHere;
        simd::F32x4 thiranAlpha, previous, thiran;
        Quads<2> third {};
        Quads<1> second {};
        Quads<4> pairs {};
        simd::F32x4 a {}, b {}, c {}, nextLow {}, nextHigh {}, result {};

        DownPipeline (HalfBandOversampler& o, const float* const* input, float* const* output) noexcept
            : Pipeline (o, false, input, output), delayHere (o.fractionalDelayInline),
              thiranAlpha (simd::F32x4 {} + o.thiranAlpha), previous (simd::F32x4 { o.thiranPrevious[0], o.thiranPrevious[1], 0.0f, 0.0f }),
              thiran (simd::F32x4 { o.thiranState[0], o.thiranState[1], 0.0f, 0.0f })
        {
            for (std::size_t k = 0; k < (std::size_t) Stages; ++k)
                delays[k] = simd::F32x4 { o.stages[k].downDelay[0], o.stages[k].downDelay[1], 0.0f, 0.0f };
        }

        void save (HalfBandOversampler& o) const noexcept
        {
            storeAll (o, c0, c1, c2, false);

            const auto firstTwo = [] (simd::F32x4 v)
            {
                alignas (16) std::array<float, 4> lanes {};
                simd::store (lanes.data(), v);
                return std::array<float, maxChannels> { lanes[0], lanes[1] };
            };

            for (std::size_t k = 0; k < (std::size_t) Stages; ++k)
                o.stages[k].downDelay = firstTwo (delays[k]);

            o.thiranPrevious = firstTwo (previous);
            o.thiranState = firstTwo (thiran);
        }

        [[gnu::always_inline]] Quads<factor / 2> pairsAt (int i) const noexcept
        {
            const auto* l = inL + factor * (std::size_t) i;
            const auto* rr = inR + factor * (std::size_t) i;
            Quads<factor / 2> p;

            if constexpr (Stages == 1)
            {
                p[0] = simd::loadInterleaved (l, rr);
            }
            else
            {
                for (std::size_t q = 0; q < factor / 4; ++q)
                {
                    const auto left = simd::load<simd::F32x4> (l + 4 * q);
                    const auto right = simd::load<simd::F32x4> (rr + 4 * q);
                    p[2 * q] = simd::interleaveLows (left, right);
                    p[2 * q + 1] = simd::interleaveHighs (left, right);
                }
            }

            return p;
        }

        [[gnu::always_inline]] void emit (int i, simd::F32x4 v) noexcept
        {
            if (delayHere)
            {
                const auto delayed = previous + thiranAlpha * (v - thiran);
                previous = v;
                thiran = delayed;
                v = delayed;
            }

            outL[i] = simd::firstLane (v);

            if constexpr (Channels > 1)
                outR[i] = simd::secondLane (v);
        }

        // One step of a stage, as downLevel takes it.
        template <typename Cascade>
        [[gnu::always_inline]] static simd::F32x4 step (Cascade& cascade, simd::F32x4& delay, simd::F32x4 pair) noexcept
        {
            const auto r = cascade.run (pair);
            const auto out = (delay + r) * (simd::F32x4 {} + 0.5f);
            delay = simd::highHalves (r, r);
            return out;
        }

        // Samples 0 and 1 into the first stages, for count (at least 1) samples.
        [[gnu::always_inline]] void begin (int count) noexcept
        {
            third = downLevel (c2, delays[2], pairsAt (0));

            if (count > 1)
            {
                second = downLevel (c1, delays[1], third);
                third = downLevel (c2, delays[2], pairsAt (1));
            }
        }

        // Pass i (from 2 while i < count): sample i into the first stage, i - 1 through the middle one,
        // i - 2 out of the last.
        [[gnu::always_inline]] void phase0 (int i) noexcept
        {
            pairs = pairsAt (i);
            a = step (c2, delays[2], pairs[0]);
            nextLow = step (c1, delays[1], third[0]);
        }

        [[gnu::always_inline]] void phase1 (int) noexcept
        {
            b = step (c2, delays[2], pairs[1]);
            nextHigh = step (c1, delays[1], third[1]);
        }

        [[gnu::always_inline]] void phase2 (int) noexcept
        {
            c = step (c2, delays[2], pairs[2]);
            result = step (c0, delays[0], second[0]);
        }

        [[gnu::always_inline]] void phase3 (int i) noexcept
        {
            const auto d = step (c2, delays[2], pairs[3]);
            third = { { simd::lowHalves (a, b), simd::lowHalves (c, d) } };
            second = { { simd::lowHalves (nextLow, nextHigh) } };
            emit (i - 2, result);
        }

        // The last two samples out, nothing left to take in.
        [[gnu::always_inline]] void end (int count) noexcept
        {
            if (count > 1)
                emit (count - 2, downLevel (c0, delays[0], second)[0]);

            emit (count - 1, downLevel (c0, delays[0], downLevel (c1, delays[1], third))[0]);
        }
    };

    [[gnu::always_inline]] static inline void upLoop (HalfBandOversampler& o, const float* const* input, float* const* output,
                                                      int numSamples) noexcept
    {
        if constexpr (Stages == 3)
        {
            UpPipeline u (o, input, output);

            if (numSamples > 0)
            {
                u.begin (numSamples);
                int i = 0;

                for (; i + 2 < numSamples; ++i)
                {
                    u.phase0 (i);
                    u.phase1 (i);
                    u.phase2 (i);
                    u.phase3 (i);
                }

                u.end (i, numSamples);
            }

            u.save (o);
        }
        else
        {
            LaneCascade<D0, X0> c0;
            LaneCascade<D1, X1> c1;
            LaneCascade<D2, X2> c2;
            loadAll (o, c0, c1, c2, true);

            const auto* inL = input[0];
            const auto* inR = input[Channels - 1];
            auto* outL = output[0];
            auto* outR = output[Channels - 1];

            for (int i = 0; i < numSamples; ++i)
            {
                const Quads<1> first { { c0.run (simd::F32x4 { inL[i], inR[i], inL[i], inR[i] }) } };
                Quads<factor / 2> r;

                if constexpr (Stages == 1)
                    r = first;
                else
                    r = upLevel (c1, first);

                storeUp (outL, outR, i, r);
            }

            storeAll (o, c0, c1, c2, true);
        }
    }

    [[gnu::always_inline]] static inline void downLoop (HalfBandOversampler& o, const float* const* input, float* const* output,
                                                        int numSamples) noexcept
    {
        DownPipeline d (o, input, output);

        if constexpr (Stages == 3)
        {
            if (numSamples > 0)
            {
                d.begin (numSamples);

                for (int i = 2; i < numSamples; ++i)
                {
                    d.phase0 (i);
                    d.phase1 (i);
                    d.phase2 (i);
                    d.phase3 (i);
                }

                d.end (numSamples);
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                if constexpr (Stages == 1)
                    d.emit (i, downLevel (d.c0, d.delays[0], d.pairsAt (i))[0]);
                else
                    d.emit (i, downLevel (d.c0, d.delays[0], downLevel (d.c1, d.delays[1], d.pairsAt (i)))[0]);
            }
        }

        d.save (o);
    }

    template <typename C0, typename C1, typename C2>
    static void loadAll (HalfBandOversampler& o, C0& c0, C1& c1, C2& c2, bool up) noexcept
    {
        const auto& f = [&o, up] (std::size_t k) -> const HalfBandOversampler::Filter& { return up ? o.stages[k].up : o.stages[k].down; };
        c0.load (f (0));

        if constexpr (Stages > 1)
            c1.load (f (1));

        if constexpr (Stages > 2)
            c2.load (f (2));
    }

    template <typename C0, typename C1, typename C2>
    static void storeAll (HalfBandOversampler& o, const C0& c0, const C1& c1, const C2& c2, bool up) noexcept
    {
        const auto& f = [&o, up] (std::size_t k) -> HalfBandOversampler::Filter& { return up ? o.stages[k].up : o.stages[k].down; };
        c0.store (f (0));

        if constexpr (Stages > 1)
            c1.store (f (1));

        if constexpr (Stages > 2)
            c2.store (f (2));
    }
};

#if QN_HALF_BAND_WIDE_REGISTERS
/** An 8x block's down direction over one piece and the up direction over the next piece in one loop,
    their passes interleaved phase by phase so that the two directions' long chains overlap; each
    direction's filters take their samples in order, so the results are those of the separate loops.
    Built for 32 registers only: with 16 the two directions' states and coefficients spill, and the loop
    measured slower than the separate ones.
*/
template <int Channels, typename Up, typename Down>
struct FusedPair
{
    QN_SIMD_ALL_REGISTERS_BUILD static void run (HalfBandOversampler& o, const float* const* downInput, float* const* downOutput,
                                                          const float* const* upInput, float* const* upOutput, int numSamples) noexcept
    {
        loop (o, downInput, downOutput, upInput, upOutput, numSamples);
    }

    [[gnu::always_inline]] static inline void loop (HalfBandOversampler& o, const float* const* downInput, float* const* downOutput,
                                                    const float* const* upInput, float* const* upOutput, int numSamples) noexcept
    {
        typename Down::DownPipeline d (o, downInput, downOutput);
        typename Up::UpPipeline u (o, upInput, upOutput);

        if (numSamples > 0)
        {
            d.begin (numSamples);
            u.begin (numSamples);
            int i = 0;

            for (; i + 2 < numSamples; ++i)
            {
                d.phase0 (i + 2);
                u.phase0 (i);
                d.phase1 (i + 2);
                u.phase1 (i);
                d.phase2 (i + 2);
                u.phase2 (i);
                d.phase3 (i + 2);
                u.phase3 (i);
            }

            d.end (numSamples);
            u.end (i, numSamples);
        }

        d.save (o);
        u.save (o);
    }
};
#endif

namespace
{
    /** The designs the Color engine runs (direct, delayed sections per stage), each with a fused loop. */
    struct FusedShape
    {
        std::array<std::int32_t, 6> sections;
        int stages;
        bool up;
        HalfBandOversampler::Loop mono, stereo, monoAvx, stereoAvx, monoWide, stereoWide;
    };

    template <bool Up, int Stages, int D0, int X0, int D1 = 0, int X1 = 0, int D2 = 0, int X2 = 0>
    constexpr FusedShape fusedShape() noexcept
    {
        using Mono = FusedLoops<1, Stages, D0, X0, D1, X1, D2, X2>;
        using Stereo = FusedLoops<2, Stages, D0, X0, D1, X1, D2, X2>;
       #if QN_HALF_BAND_WIDE_REGISTERS
        return { { D0, X0, D1, X1, D2, X2 },
                 Stages,
                 Up,
                 Up ? &Mono::up : &Mono::down,
                 Up ? &Stereo::up : &Stereo::down,
                 Up ? &Mono::upAvx : &Mono::downAvx,
                 Up ? &Stereo::upAvx : &Stereo::downAvx,
                 Up ? &Mono::upWide : &Mono::downWide,
                 Up ? &Stereo::upWide : &Stereo::downWide };
       #else
        return { { D0, X0, D1, X1, D2, X2 }, Stages, Up, Up ? &Mono::up : &Mono::down, Up ? &Stereo::up : &Stereo::down, nullptr, nullptr,
                 nullptr, nullptr };
       #endif
    }

    constexpr std::array fusedShapes {
        // Upsampling: the same first three stages for every rate.
        fusedShape<true, 1, 4, 3>(),
        fusedShape<true, 2, 4, 3, 3, 2>(),
        fusedShape<true, 3, 4, 3, 3, 2, 2, 2>(),
        // Downsampling with the framework's stages, and with the hand-built steep first stage.
        fusedShape<false, 1, 3, 3>(),
        fusedShape<false, 2, 3, 3, 2, 2>(),
        fusedShape<false, 3, 3, 3, 2, 2, 2, 1>(),
        fusedShape<false, 3, 9, 9, 2, 2, 2, 1>(),
    };

    HalfBandOversampler::Loop findFusedLoop (const std::vector<HalfBandOversampler::Stage>& stages, int channels, bool up,
                                             bool wideRegisters) noexcept
    {
        for (const auto& shape : fusedShapes)
        {
            if (shape.up != up || shape.stages != (int) stages.size())
                continue;

            auto matches = true;

            for (std::size_t k = 0; k < stages.size(); ++k)
            {
                const auto& filter = up ? stages[k].up : stages[k].down;
                matches = matches && filter.direct == shape.sections[2 * k] && filter.delayed == shape.sections[2 * k + 1];
            }

            if (matches)
            {
               #if QN_HALF_BAND_WIDE_REGISTERS
                if (wideRegisters && simd::processorHas (simd::Feature::avx512vl))
                    return channels == 1 ? shape.monoWide : shape.stereoWide;

                if (wideRegisters && simd::processorHas (simd::Feature::avx))
                    return channels == 1 ? shape.monoAvx : shape.stereoAvx;
               #endif

                return channels == 1 ? shape.mono : shape.stereo;
            }
        }

        return nullptr;
    }

    /** The 8x designs whose down and up directions also run as one loop, where the processor has 32
        registers: the up stages with the framework's down stages or with the hand-built steep first one.
    */
    template <int Channels, int DownD0, int DownX0>
    HalfBandOversampler::PairLoop pairLoopOf() noexcept
    {
       #if QN_HALF_BAND_WIDE_REGISTERS
        return &FusedPair<Channels, FusedLoops<Channels, 3, 4, 3, 3, 2, 2, 2>, FusedLoops<Channels, 3, DownD0, DownX0, 2, 2, 2, 1>>::run;
       #else
        return nullptr;
       #endif
    }

    HalfBandOversampler::PairLoop findPairLoop (const std::vector<HalfBandOversampler::Stage>& stages, int channels,
                                                bool wideRegisters) noexcept
    {
        const auto shaped = [&stages] (bool up, std::array<std::int32_t, 6> sections)
        {
            for (std::size_t k = 0; k < stages.size(); ++k)
            {
                const auto& filter = up ? stages[k].up : stages[k].down;

                if (filter.direct != sections[2 * k] || filter.delayed != sections[2 * k + 1])
                    return false;
            }

            return true;
        };

        if (stages.size() != 3 || ! shaped (true, { 4, 3, 3, 2, 2, 2 }))
            return nullptr;

        if (! wideRegisters || ! simd::processorHas (simd::Feature::avx512vl))
            return nullptr;

        if (shaped (false, { 3, 3, 2, 2, 2, 1 }))
            return channels == 1 ? pairLoopOf<1, 3, 3>() : pairLoopOf<2, 3, 3>();

        if (shaped (false, { 9, 9, 2, 2, 2, 1 }))
            return channels == 1 ? pairLoopOf<1, 9, 9>() : pairLoopOf<2, 9, 9>();

        return nullptr;
    }
} // namespace
#else
namespace
{
    HalfBandOversampler::Loop findFusedLoop (const std::vector<HalfBandOversampler::Stage>&, int, bool, bool) noexcept
    {
        return nullptr;
    }

    HalfBandOversampler::PairLoop findPairLoop (const std::vector<HalfBandOversampler::Stage>&, int, bool) noexcept
    {
        return nullptr;
    }
} // namespace
#endif

//==============================================================================
bool HalfBandOversampler::prepare (juce::dsp::Oversampling<float>& design, std::span<const HalfBandStageDesign> designs,
                                   int numChannels, int maxBlock, HalfBandLatency latency)
{
    prepared = false;

    const auto numStages = (int) designs.size();

    if (numStages < 1 || numStages > 5 || numChannels < 1 || numChannels > maxChannels || maxBlock < 1
        || design.getOversamplingFactor() != (std::size_t { 1 } << numStages))
        return false;

    // The filters, loops and buffers depend on the stages and channels alone (the design is normalised to
    // the rate): a host prepares again and again, so what was built stays for as long as it fits.
    if (channels != numChannels || wideRegisters != builtWide || ! std::ranges::equal (designs, builtDesigns))
    {
        channels = numChannels;
        oversamplingFactor = 1 << numStages;
        stages.resize ((std::size_t) numStages);

        for (std::size_t k = 0; k < stages.size(); ++k)
        {
            designFilter (stages[k].up, designs[k].widthUp, designs[k].stopbandUpDb);
            designFilter (stages[k].down, designs[k].widthDown, designs[k].stopbandDownDb);
        }

        upLoop = findFusedLoop (stages, channels, true, wideRegisters);
        downLoop = findFusedLoop (stages, channels, false, wideRegisters);
        pairLoop = upLoop != nullptr && downLoop != nullptr ? findPairLoop (stages, channels, wideRegisters) : nullptr;
        builtDesigns.assign (designs.begin(), designs.end());
        builtWide = wideRegisters;
        capacity = 0;
    }

    // The buffers are written before they are read, so a larger block than the last needs them anew and
    // a smaller one nothing.
    if (maxBlock > capacity)
    {
        // The fused loops keep no intermediate rate; stage by stage, every stage writes its own buffer.
        const auto stageByStage = upLoop == nullptr || downLoop == nullptr;
        buffers.resize ((std::size_t) numStages);

        for (std::size_t k = 0; k < buffers.size(); ++k)
        {
            const auto needed = stageByStage || k + 1 == buffers.size();
            const auto length = needed ? (std::size_t) maxBlock << (k + 1) : 0;

            for (std::size_t c = 0; c < buffers[k].size(); ++c)
            {
                buffers[k][c].assign (c < (std::size_t) channels ? length : 0, 0.0f);
                buffers[k][c].shrink_to_fit();
            }
        }

        for (std::size_t c = 0; c < upPointers.size(); ++c)
            upPointers[c] = buffers.back()[std::min (c, (std::size_t) channels - 1)].data();

        capacity = maxBlock;
    }

    maxSamples = maxBlock;

    // The framework's compensation for integer latency: a Thiran allpass delay of the fraction that
    // rounds its latency up, worked out as its oversampler and delay line do.
    design.setUsingIntegerLatency (false);
    const auto uncompensated = design.getLatencyInSamples();
    design.setUsingIntegerLatency (latency == HalfBandLatency::integer);

    auto fractional = 1.0f - (uncompensated - std::floor (uncompensated));

    if (juce::approximatelyEqual (fractional, 1.0f))
        fractional = 0.0f;
    else if (fractional < 0.618f)
        fractional += 1.0f;

    fractionalDelayOn = latency == HalfBandLatency::integer && fractional > 0.0f;
    const auto delay = juce::jlimit (0.0f, (float) (delayRing - 2), fractional);
    delayInt = (std::int32_t) std::floor (delay);
    auto delayFrac = delay - (float) delayInt;

    if (delayFrac < 0.618f && delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }

    thiranAlpha = (1 - delayFrac) / (1 + delayFrac);
    thiranPassThrough = juce::approximatelyEqual (delayFrac, 0.0f);
    fractionalDelayInline = downLoop != nullptr && fractionalDelayOn && delayInt == 0 && ! thiranPassThrough;

    prepared = true;
    reset();
    return true;
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.up.laneStates.begin(), stage.up.laneStates.end(), 0.0f);
        std::fill (stage.down.laneStates.begin(), stage.down.laneStates.end(), 0.0f);
        stage.downDelay = {};
    }

    delayHistory = {};
    thiranState = {};
    thiranPrevious = {};
    delayPos = 0;
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processUp (const float* const* input, int numSamples) noexcept
{
    if (! prepared || input == nullptr || numSamples < 0 || numSamples > maxSamples)
        return {};

    if (upLoop != nullptr)
        upLoop (*this, input, upPointers.data(), numSamples);
    else
        upStageByStage (input, numSamples);

    snapStates (true);
    return { upPointers.data(), (std::size_t) channels, (std::size_t) numSamples * (std::size_t) oversamplingFactor };
}

void HalfBandOversampler::processDown (float* const* output, int numSamples) noexcept
{
    if (! prepared || output == nullptr || numSamples < 0 || numSamples > maxSamples)
        return;

    if (downLoop != nullptr)
        downLoop (*this, upPointers.data(), output, numSamples);
    else
        downStageByStage (output, numSamples);

    snapStates (false);

    if (fractionalDelayOn && ! fractionalDelayInline)
        applyFractionalDelay (output, numSamples);
}

juce::dsp::AudioBlock<float> HalfBandOversampler::upBlock (int numSamples) noexcept
{
    if (! prepared || numSamples < 0 || numSamples > maxSamples)
        return {};

    return { upPointers.data(), (std::size_t) channels, (std::size_t) numSamples * (std::size_t) oversamplingFactor };
}

bool HalfBandOversampler::pieceFits (const void* pointers, int offset, int count) const noexcept
{
    return pairLoop != nullptr && pointers != nullptr && offset >= 0 && count >= 0 && offset <= maxSamples - count;
}

HalfBandOversampler::Pointers HalfBandOversampler::upAt (int offset) const noexcept
{
    Pointers at {};

    for (std::size_t c = 0; c < at.size(); ++c)
        at[c] = upPointers[c] + (std::size_t) offset * (std::size_t) oversamplingFactor;

    return at;
}

HalfBandOversampler::Pointers HalfBandOversampler::hostAt (const float* const* samples, int offset) const noexcept
{
    Pointers at {};

    for (std::size_t c = 0; c < at.size(); ++c)
        at[c] = const_cast<float*> (samples[std::min (c, (std::size_t) channels - 1)]) + offset;

    return at;
}

void HalfBandOversampler::upPiece (const float* const* input, int offset, int count) noexcept
{
    if (! pieceFits (input, offset, count))
        return;

    const auto in = hostAt (input, offset);
    const auto out = upAt (offset);
    upLoop (*this, in.data(), out.data(), count);
}

void HalfBandOversampler::downPiece (float* const* output, int offset, int count) noexcept
{
    if (! pieceFits (output, offset, count))
        return;

    const auto in = upAt (offset);
    const auto out = hostAt (output, offset);
    downLoop (*this, in.data(), out.data(), count);

    if (fractionalDelayOn && ! fractionalDelayInline)
        applyFractionalDelay (out.data(), count);
}

void HalfBandOversampler::downThenUpPiece (float* const* output, int downOffset, int downCount, const float* const* input, int upOffset,
                                          int upCount) noexcept
{
    if (! pieceFits (output, downOffset, downCount) || ! pieceFits (input, upOffset, upCount))
        return;

    // Both directions together for as long as both have samples, then the longer one alone.
    const auto both = std::min (downCount, upCount);
    const auto downIn = upAt (downOffset), downOut = hostAt (output, downOffset);
    const auto upIn = hostAt (input, upOffset), upOut = upAt (upOffset);
    pairLoop (*this, downIn.data(), downOut.data(), upIn.data(), upOut.data(), both);

    if (downCount > both)
    {
        const auto in = upAt (downOffset + both);
        const auto out = hostAt (output, downOffset + both);
        downLoop (*this, in.data(), out.data(), downCount - both);
    }

    if (upCount > both)
    {
        const auto in = hostAt (input, upOffset + both);
        const auto out = upAt (upOffset + both);
        upLoop (*this, in.data(), out.data(), upCount - both);
    }

    if (fractionalDelayOn && ! fractionalDelayInline)
        applyFractionalDelay (downOut.data(), downCount);
}

void HalfBandOversampler::finishPieces() noexcept
{
    if (pairLoop == nullptr)
        return;

    snapStates (true);
    snapStates (false);
}

void HalfBandOversampler::upStageByStage (const float* const* input, int numSamples) noexcept
{
    auto count = (std::size_t) numSamples;

    for (std::size_t k = 0; k < stages.size(); ++k)
    {
        auto& filter = stages[k].up;
        const auto* alphas = filter.alphas.data();

        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
        {
            const auto* source = k == 0 ? input[c] : buffers[k - 1][c].data();
            auto* destination = buffers[k][c].data();
            auto* states = filter.laneStates.data() + c;

            for (std::size_t i = 0; i < count; ++i)
            {
                destination[2 * i] = cascade (alphas, states, filter.direct, source[i]);
                destination[2 * i + 1] = cascade (alphas + filter.direct, states + 2, filter.delayed, source[i]);
            }
        }

        count *= 2;
    }
}

void HalfBandOversampler::downStageByStage (float* const* output, int numSamples) noexcept
{
    for (auto k = stages.size(); k-- > 0;)
    {
        auto& stage = stages[k];
        const auto* alphas = stage.down.alphas.data();
        const auto count = (std::size_t) numSamples << k;

        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
        {
            const auto* source = buffers[k][c].data();
            auto* destination = k == 0 ? output[c] : buffers[k - 1][c].data();
            auto* states = stage.down.laneStates.data() + c;
            auto delay = stage.downDelay[c];

            for (std::size_t i = 0; i < count; ++i)
            {
                const auto directOut = cascade (alphas, states, stage.down.direct, source[2 * i]);
                const auto delayedOut = cascade (alphas + stage.down.direct, states + 2, stage.down.delayed, source[2 * i + 1]);
                destination[i] = (delay + directOut) * 0.5f;
                delay = delayedOut;
            }

            stage.downDelay[c] = delay;
        }
    }
}

void HalfBandOversampler::applyFractionalDelay (float* const* output, int numSamples) noexcept
{
    auto position = delayPos;

    for (std::size_t c = 0; c < (std::size_t) channels; ++c)
    {
        auto& history = delayHistory[c];
        auto v = thiranState[c];
        auto* samples = output[c];
        position = delayPos;

        for (int i = 0; i < numSamples; ++i)
        {
            history[(std::size_t) position] = samples[i];
            auto index1 = position + delayInt;
            auto index2 = index1 + 1;

            if (index2 >= delayRing)
            {
                index1 %= delayRing;
                index2 %= delayRing;
            }

            const auto value1 = history[(std::size_t) index1];
            const auto value2 = history[(std::size_t) index2];
            const auto out = thiranPassThrough ? value1 : value2 + thiranAlpha * (value1 - v);
            v = out;
            samples[i] = out;
            position = (position + delayRing - 1) % delayRing;
        }

        thiranState[c] = v;
    }

    delayPos = position;
}

void HalfBandOversampler::snapStates (bool up) noexcept
{
   #if JUCE_DSP_ENABLE_SNAP_TO_ZERO
    for (auto& stage : stages)
        for (auto& state : (up ? stage.up : stage.down).laneStates)
            juce::dsp::util::snapToZero (state);
   #else
    juce::ignoreUnused (up);
   #endif
}

} // namespace qn::dsp
