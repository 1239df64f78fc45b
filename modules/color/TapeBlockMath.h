#pragma once

#include "modules/color/ColorMath.h"

#include <cmath>

// The Tape's block passes' shorter series (TapeShaper::segmentsOf and the columns of exponentials and log
// coshes run takes), against the sample form's ColorMath helpers.
namespace qn::color::tapeBlock
{

// The block passes' error budget. The block forms must stay within 1e-6 of the sample form's output; their
// quantities are budgeted for 1e-7, a margin of 10. The saturated signal o = (blend g + (1 - blend) s)
// outputScale takes g (mean tanh) times 1 / preGain <= 1.54 and the state term s times
// (1 - blend) / (blend preGain) <= 0.6 (preGain >= 0.65, blend >= 0.72), and the filters after it have an
// impulse response of l1 norm below 2: o within 5e-8 keeps the output within 1e-7.
// - keep, and e = 1 - keep: m' = m keep + target e takes an error de in e as (target - m) de, which the
//   recursion sums with weights keep^j; with de <= eps e that is at most 2 eps (|target - m| <= 2 and the
//   e keep^j sum to at most 1). The relaxation (m' - m) / x sees e / x <= 1 times the same: an error eps
//   relative to e costs s at most 4 eps. After the range reduction 2^u = 1 + u q (u), so that 1 - 2^u keeps
//   its relative accuracy as x (and u) goes to 0, the worst case here: q by a polynomial of degree 6 within
//   2.7e-10 relative, which is eps for x below ln 2 / 2 (no reduction); above it keep errs by at most
//   2^-1 x 1.42 x 2.7e-10 and e >= 0.29: eps <= 6.5e-10 in all, 1.6e-9 in o.
// - target tanh (b - z): m and the relaxation take its error once each, at most 1.2 dt in o.
//   z = (1 - phi) d with |z| < scale <= 0.24; w = tanh z by an odd polynomial of degree 7 within 4.3e-10,
//   which the addition formula passes on times (1 - tanh^2 b) / (1 - w tanh b)^2 <= 1 / (1 - w^2) < 1.06:
//   dt < 4.6e-10. 1 - phi by its series to x^3
//   up to x = 1/4 leaves x^5 / 30240, times d = x scale: below 2e-9 in z; above it, 1 / x - keep / e loses
//   dkeep / e^2 times d, below 1e-9. In all dt < 3.5e-9, 4.2e-9 in o.
// - g = (logCosh b - logCosh a) / (b - a) over steps of at least 1e-5: a smooth error E in logCosh
//   reaches g as its slope E', negligible here; where a and b lie on two sides of a range reduction's
//   boundary E jumps, and the jump divided by 1e-5 reaches g. t = exp (-2 |x|) within 1.9e-14 relative of
//   it (expMinusTwiceAbs): at the boundaries (t <= 2^-1/2) a jump below 2.7e-14 in t, 1.6e-14 in
//   logCosh (dlogCosh / dt = 1 / (1 + t)). The log's atanh series to s^15 leaves
//   2 |s|^17 / (17 (1 - s^2)) < 1.2e-14 at |s| <= 0.1716, a jump below 2.4e-14 where t crosses sqrt 2 - 1
//   (the sign of s flips). Both: g within 4e-9, 8.6e-9 in o (g enters s too).
// The sum, below 1.5e-8 in o (1.6e-9 + 4.2e-9 + 8.6e-9), is 3e-8 at the output, within the budgeted 1e-7.
// Rounding, in keep near 1 above all, is of the same order in both forms and not budgeted here.

// 2^u for |u| <= 1/2 as 1 + u q (u), q = (2^u - 1) / u by its interpolating polynomial of degree 6 at the
// Chebyshev nodes (relative error below 2.7e-10, rounding included, checked against 50-digit values on a grid
// of 20001 points; see above for why that is enough), in Estrin's form.
[[nodiscard, gnu::always_inline]] inline double exp2OfFraction (double u) noexcept
{
    constexpr double q0 = 0.6931471805599453, q1 = 0.24022650922288757, q2 = 0.055504108839096185, q3 = 0.009618056678524637,
                     q4 = 0.001333350238616277, q5 = 0.0001546144469856913, q6 = 1.5297323760701075e-05;
    const auto u2 = u * u;
    const auto u4 = u2 * u2;
    const auto q = ((q0 + q1 * u) + (q2 + q3 * u) * u2) + ((q4 + q5 * u) + q6 * u2) * u4;
    return 1.0 + u * q;
}

// 2^y for y <= 0 (below -1022, 2^-1022), by exp2OfFraction after the range reduction.
[[nodiscard, gnu::always_inline]] inline double exp2OfNegative (double y) noexcept
{
    const auto [u, scale] = splitExp2Fraction (y);
    return exp2OfFraction (u) * scale;
}

// exp (-2 |x|) for the block passes: after the range reduction 2^u (|u| <= 1/2) by its interpolating
// polynomial of degree 9 at the Chebyshev nodes, in Estrin's form: relative error below 1.9e-14, rounding
// included (checked against 50-digit values on a grid of 20001 points), a smooth error but for the jumps
// the budget above allows for.
[[nodiscard, gnu::always_inline]] inline double expMinusTwiceAbs (double x) noexcept
{
    constexpr double minusTwoLog2E = -2.8853900817779268;
    constexpr double c0 = 1.0000000000000135, c1 = 0.6931471805599462, c2 = 0.2402265069564034, c3 = 0.05550410866465167,
                     c4 = 0.009618129193934313, c5 = 0.0013333558200794592, c6 = 0.0001540343375125101, c7 = 1.5252672924850737e-05,
                     c8 = 1.325964524488711e-06, c9 = 1.0205905413765595e-07;
    const auto [u, scale] = splitExp2Fraction (minusTwoLog2E * std::abs (x));
    const auto u2 = u * u;
    const auto u4 = u2 * u2;
    const auto p = ((c0 + c1 * u) + (c2 + c3 * u) * u2) + ((c4 + c5 * u) + (c6 + c7 * u) * u2) * u4 + (c8 + c9 * u) * (u4 * u4);
    return p * scale;
}

// logCoshFrom for the block passes: its atanh series to s^15 (see above).
[[nodiscard, gnu::always_inline]] inline double logCoshFrom (double a, double t) noexcept
{
    return qn::color::logCoshFrom<15> (a, t);
}

// tanh (z) for |z| <= 0.24 as z r (z^2), r = tanh (z) / z by its interpolating polynomial of degree 3 in z^2 at
// the Chebyshev nodes of 0 .. 0.0576: within 4.3e-10 (checked as exp2OfFraction is).
[[nodiscard, gnu::always_inline]] inline double smallTanh (double z) noexcept
{
    constexpr double r0 = 0.9999999982043676, r1 = -0.33333233503200815, r2 = 0.1332463338133735, r3 = -0.05152758022158458;
    const auto z2 = z * z;
    return z * ((r0 + r1 * z2) + (r2 + r3 * z2) * (z2 * z2));
}

// 1 - phi (see phiWeight) for a step of length x from 1 / x and keep / e: 1/2 less its series to x^3 up to
// x = 1/4 (the budget above), their difference above it. That needs no clamp: it is positive as
// exp (x) > 1 + x, and below 1/2 as 1 - phi falls with x (0.48 at x = 1/4).
[[nodiscard, gnu::always_inline]] inline double oneLessPhi (double x, double inverseX, double keepOverE) noexcept
{
    const auto rise = x * (1.0 / 12.0 + (x * x) * (-1.0 / 720.0));
    return x <= 0.25 ? 0.5 - rise : inverseX - keepOverE;
}

} // namespace qn::color::tapeBlock
