#include "modules/color/BiquadStateAdvance.h"

#include "modules/color/ColorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qn::color
{
namespace
{
// The lanes' vectors pass only into code inlined into its callers: no calling convention sees them.
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight samples of one channel against both responses as one eight-lane vector, for builds with AVX-512's
// registers.
struct EightLanes
{
    simd::F64x8 lanes {};

    [[gnu::always_inline]] static void add (EightLanes& first, EightLanes& second, const double* h1, const double* h2, const float* x) noexcept
    {
        simd::F64x8 r1, r2;
        simd::F32x8 f;
        std::memcpy (&r1, h1, sizeof (r1));
        std::memcpy (&r2, h2, sizeof (r2));
        std::memcpy (&f, x, sizeof (f));
        const auto v = simd::convert<simd::F64x8> (f);
        first.lanes += r1 * v;
        second.lanes += r2 * v;
    }

    [[gnu::always_inline]] static double sum (const EightLanes& a, const EightLanes& b) noexcept
    {
        const auto p = a.lanes + b.lanes;
        return ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
    }
};

// The same as two four-lane halves, lane for lane the same sums, for the others: GCC builds a vector wider
// than the target's registers through the stack, lane by lane, which made the AVX2 build four times
// slower (halves cost the AVX-512 build about 7 %).
struct FourLaneHalves
{
    simd::F64x4 low {}, high {};

    [[gnu::always_inline]] static void add (FourLaneHalves& first, FourLaneHalves& second, const double* h1, const double* h2,
                                            const float* x) noexcept
    {
        simd::F64x4 r1Low, r1High, r2Low, r2High;
        simd::F32x4 fLow, fHigh;
        std::memcpy (&r1Low, h1, sizeof (r1Low));
        std::memcpy (&r1High, h1 + 4, sizeof (r1High));
        std::memcpy (&r2Low, h2, sizeof (r2Low));
        std::memcpy (&r2High, h2 + 4, sizeof (r2High));
        std::memcpy (&fLow, x, sizeof (fLow));
        std::memcpy (&fHigh, x + 4, sizeof (fHigh));
        const auto vLow = simd::convert<simd::F64x4> (fLow);
        const auto vHigh = simd::convert<simd::F64x4> (fHigh);
        first.low += r1Low * vLow;
        first.high += r1High * vHigh;
        second.low += r2Low * vLow;
        second.high += r2High * vHigh;
    }

    [[gnu::always_inline]] static double sum (const FourLaneHalves& a, const FourLaneHalves& b) noexcept
    {
        const auto low = a.low + b.low, high = a.high + b.high;
        return ((low[0] + low[1]) + (low[2] + low[3])) + ((high[0] + high[1]) + (high[2] + high[3]));
    }
};

// The input-driven part of the state after n samples: each channel's samples against both responses, eight
// samples per step in every build, so that every build sums in the same order. The vector types stay
// local, out of every function's signature.
template <typename Octet, int Channels>
[[gnu::always_inline]] inline void driveBy (const double* r1, const double* r2, const std::array<const float*, 2>& x, int n,
                                            std::array<double, 2 * Channels>& out) noexcept
{
    // Two sets of sums, the steps taken into each in turn, so that each sum's additions wait on half as
    // many before them.
    Octet acc[2 * Channels] {}, other[2 * Channels] {};
    int i = 0;

    const auto step = [&] (Octet* sums, int at) __attribute__ ((always_inline))
    {
        for (int c = 0; c < Channels; ++c)
            Octet::add (sums[2 * c], sums[2 * c + 1], r1 + at, r2 + at, x[(std::size_t) c] + at);
    };

    for (; i + 16 <= n; i += 16)
    {
        step (acc, i);
        step (other, i + 8);
    }

    if (i + 8 <= n)
    {
        step (acc, i);
        i += 8;
    }

    for (int c = 0; c < Channels; ++c)
    {
        auto a = Octet::sum (acc[2 * c], other[2 * c]);
        auto b = Octet::sum (acc[2 * c + 1], other[2 * c + 1]);

        for (int k = i; k < n; ++k)
        {
            const auto v = (double) x[(std::size_t) c][k];
            a += r1[k] * v;
            b += r2[k] * v;
        }

        out[(std::size_t) (2 * c)] = a;
        out[(std::size_t) (2 * c + 1)] = b;
    }
}

template <int Channels>
[[gnu::always_inline]] inline void drive (const double* r1, const double* r2, const std::array<const float*, 2>& x, int n,
                                          std::array<double, 2 * Channels>& out) noexcept
{
    // The AVX-512 build runs wherever the processor has AVX-512, and only there.
    if (simd::processorHas (simd::Feature::avx512vl))
        driveBy<EightLanes, Channels> (r1, r2, x, n, out);
    else
        driveBy<FourLaneHalves, Channels> (r1, r2, x, n, out);
}

void applyPower (dsp::BiquadSection& f, const std::array<double, 4>& p, double driven1, double driven2) noexcept
{
    const auto s1 = f.s1, s2 = f.s2;
    f.s1 = p[0] * s1 + p[1] * s2 + driven1;
    f.s2 = p[2] * s1 + p[3] * s2 + driven2;
}
} // namespace

bool BiquadStateAdvance::fits (const dsp::BiquadSection& f) const noexcept
{
    return f.b0 == designed.b0 && f.b1 == designed.b1 && f.b2 == designed.b2 && f.a1 == designed.a1 && f.a2 == designed.a2;
}

void BiquadStateAdvance::design (const dsp::BiquadSection& f) noexcept
{
    if (fits (f))
        return;

    designed = { f.b0, f.b1, f.b2, f.a1, f.a2 };

    // s' = A s + B x with A = [-a1 1; -a2 0], B = (b1 - a1 b0, b2 - a2 b0).
    auto h1 = f.b1 - f.a1 * f.b0;
    auto h2 = f.b2 - f.a2 * f.b0;

    for (int j = 0; j < maxLength; ++j)
    {
        reversed1[(std::size_t) (maxLength - 1 - j)] = h1;
        reversed2[(std::size_t) (maxLength - 1 - j)] = h2;
        const auto next1 = -f.a1 * h1 + h2;
        h2 = -f.a2 * h1;
        h1 = next1;
    }

    auto largest = 0.0;

    for (std::size_t k = 0; k < (std::size_t) maxLength; ++k)
        largest = std::max ({ largest, std::abs (reversed1[k]), std::abs (reversed2[k]) });

    // The responses of a stable section decay, but may pass near 0 on their way: the last one above the
    // floor sets the reach. A non-finite design keeps it all.
    const auto floor = std::ldexp (largest, -70);
    reach = maxLength;

    for (std::size_t k = 0; k < (std::size_t) maxLength && std::isfinite (largest); ++k, --reach)
        if (! (std::abs (reversed1[k]) <= floor && std::abs (reversed2[k]) <= floor))
            break;

    std::array<double, 4> p { 1.0, 0.0, 0.0, 1.0 };
    powers[0] = p;

    for (std::size_t n = 1; n < powers.size(); ++n)
    {
        p = { -f.a1 * p[0] + p[2], -f.a1 * p[1] + p[3], -f.a2 * p[0], -f.a2 * p[1] };
        powers[n] = p;
    }
}

QN_COLOR_WIDEST_VECTORS void BiquadStateAdvance::advance (dsp::BiquadSection& f, const float* x, int n) const noexcept
{
    if (n < 1)
        return;

    std::array<double, 2> driven {};
    const auto m = std::min (n, reach);
    const auto first = (std::size_t) (maxLength - m);
    drive<1> (reversed1.data() + first, reversed2.data() + first, { x + (n - m), nullptr }, m, driven);
    applyPower (f, powers[(std::size_t) n], driven[0], driven[1]);
}

QN_COLOR_WIDEST_VECTORS void BiquadStateAdvance::advance (dsp::BiquadSection& left, dsp::BiquadSection& right, const float* xLeft, const float* xRight,
                                                        int n) const noexcept
{
    if (n < 1)
        return;

    std::array<double, 4> driven {};
    const auto m = std::min (n, reach);
    const auto first = (std::size_t) (maxLength - m);
    drive<2> (reversed1.data() + first, reversed2.data() + first, { xLeft + (n - m), xRight + (n - m) }, m, driven);
    applyPower (left, powers[(std::size_t) n], driven[0], driven[1]);
    applyPower (right, powers[(std::size_t) n], driven[2], driven[3]);
}

} // namespace qn::color
