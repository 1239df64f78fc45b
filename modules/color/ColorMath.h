#pragma once

#include "modules/common/FastMath.h"
#include "modules/common/Simd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#define QN_COLOR_WIDE_VECTORS QN_WIDE_VECTORS
#define QN_COLOR_WIDEST_VECTORS QN_WIDEST_VECTORS

// Numeric helpers shared by the Color saturators and stages. Everything here is pure and noexcept.
namespace qn::color
{

inline constexpr double twoPi = 6.283185307179586;

/** 0 for a non-finite x, else x clamped to +-1e6, so that nothing after it sees inf, NaN or overflow. */
[[nodiscard]] inline double clampFinite (double x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -1.0e6, 1.0e6) : 0.0;
}

/** clampFinite of a float, taken in floats (+-1e6 is one) and widened after: the same value, and loops over
    float inputs that vectorise compare a whole register of floats at a time, not each half's widened lanes.
    Recursions that take one sample at a time run faster on clampFinite.
*/
[[nodiscard]] inline double clampFiniteOfFloat (float x) noexcept
{
    const auto clamped = std::clamp (x, -1.0e6f, 1.0e6f);
    return (double) (std::abs (x) <= std::numeric_limits<float>::max() ? clamped : 0.0f);
}

// The range reduction of 2^y for y <= 0 for the polynomials here and in the Tape's block passes.
using qn::dsp::splitExp2Fraction;

/** exp (r) for a reduced |r| <= ln 2 / 2 by its Taylor series to r^12 / 12!, in Estrin's form, whose
    short dependency chains let loops over it overlap their samples.
*/
[[nodiscard, gnu::always_inline]] inline double expOfReduced (double r) noexcept
{
    const auto r2 = r * r;
    const auto r4 = r2 * r2;
    const auto r8 = r4 * r4;
    const auto low = (1.0 + r) + (1.0 / 2.0 + r * (1.0 / 6.0)) * r2
                   + ((1.0 / 24.0 + r * (1.0 / 120.0)) + (1.0 / 720.0 + r * (1.0 / 5040.0)) * r2) * r4;
    const auto high = (1.0 / 40320.0 + r * (1.0 / 362880.0)) + (1.0 / 3628800.0 + r * (1.0 / 39916800.0)) * r2
                    + (1.0 / 479001600.0) * r4;
    return low + high * r8;
}

/** exp (-2 |x|) without a library call, so that loops around it vectorise: relative error below 3e-16.
    The polynomials here are evaluated in Estrin's form, whose short dependency chains also keep the
    sample-by-sample callers fast.
*/
[[nodiscard]] inline double expMinusTwiceAbs (double x) noexcept
{
    constexpr double minusTwoLog2E = -2.8853900817779268;
    constexpr double ln2 = 0.6931471805599453;
    const auto [u, scale] = splitExp2Fraction (minusTwoLog2E * std::abs (x));

    return expOfReduced (u * ln2) * scale;
}

/** log (cosh (x)), written so that it cannot overflow for large |x|, branch-free and without library
    calls: |x| + log1p (t) - ln 2 with t = exp (-2 |x|) in (0, 1], the logarithm as 2 atanh (s) of a
    reduced s (|s| <= 0.172) taken straight from t, by its series to s^LastPower. To s^19 (the default):
    within a few units in the last place of the result. To s^15 the remainder is below
    2 |s|^17 / (17 (1 - s^2)) < 1.2e-14, for callers whose error budget allows it.
    This form takes a = |x| and t = expMinusTwiceAbs (x), for callers that use the exponential as well.
*/
template <int LastPower = 19>
[[nodiscard]] inline double logCoshFrom (double a, double t) noexcept
{
    static_assert (LastPower == 19 || LastPower == 15);
    constexpr double ln2 = 0.6931471805599453;

    // log1p (t) = ln 2 + log ((1 + t) / 2) above t = sqrt 2 - 1, where the ln 2 cancels the one taken off.
    const auto high = t > 0.41421356237309503;
    const auto s = (t - (high ? 1.0 : 0.0)) / (t + (high ? 3.0 : 2.0));
    const auto z = s * s;
    const auto z2 = z * z;
    const auto z4 = z2 * z2;
    auto series = ((1.0 + z * (1.0 / 3.0)) + (1.0 / 5.0 + z * (1.0 / 7.0)) * z2)
                + ((1.0 / 9.0 + z * (1.0 / 11.0)) + (1.0 / 13.0 + z * (1.0 / 15.0)) * z2) * z4;

    if constexpr (LastPower == 19)
        series = series + (1.0 / 17.0 + z * (1.0 / 19.0)) * (z4 * z4);

    return (a + (high ? 0.0 : -ln2)) + 2.0 * s * series;
}

/** log (cosh (x)) as logCoshFrom takes it. */
[[nodiscard]] inline double logCosh (double x) noexcept
{
    const auto a = std::abs (x);
    return logCoshFrom (a, expMinusTwiceAbs (a));
}

/** tanh (x) from t = exp (-2 |x|). */
[[nodiscard, gnu::always_inline]] inline double tanhOf (double x, double t) noexcept
{
    return std::copysign ((1.0 - t) / (1.0 + t), x);
}

/** How far logCoshStep may step: its remainder there is below the rounding of logCosh itself. */
inline constexpr double logCoshStepReach = 1.0e-3;

/** log (cosh (x + d)) - log (cosh (x)) from t = tanh (x) by its Taylor series to d^4 (the derivatives of
    log cosh are t, 1 - t^2, -2 t (1 - t^2), (1 - t^2) (6 t^2 - 2), then 8 t (1 - t^2) (2 - 3 t^2)).
    The remainder is below max |8 t (1 - t^2) (2 - 3 t^2)| |d|^5 / 5! < 4.1 |d|^5 / 120 < 0.035 |d|^5: under
    3.5e-17 within |d| <= logCoshStepReach. The antialiasing divides logCosh differences by steps down to
    1e-5, which leaves at most 3.5e-12 of it in a mean tanh. In Estrin's form, for a short dependency chain.
*/
[[nodiscard, gnu::always_inline]] inline double logCoshStep (double t, double d) noexcept
{
    const auto sech2 = 1.0 - t * t;
    const auto low = t + d * (0.5 * sech2);
    const auto high = sech2 * (t * (-1.0 / 3.0) + d * (t * t * 0.25 - 1.0 / 12.0));
    return d * (low + (d * d) * high);
}

/** tanh (x) through expMinusTwiceAbs: absolute error below 3e-16, exact sign, +-1 for large |x|. */
[[nodiscard]] inline double expTanh (double x) noexcept
{
    return tanhOf (x, expMinusTwiceAbs (x));
}

/** The slope of log cosh between a and b from their logCosh values, or NaN where the step is too short
    for the division (adaaShortStep takes over there); branch-free, so that block loops vectorise.
*/
[[nodiscard]] inline double adaaSlopeOrNaN (double a, double b, double logCoshA, double logCoshB) noexcept
{
    const auto m = (a + b) * 0.5;
    const auto d = b - a;
    const auto shortStep = std::abs (d) <= (std::abs (m) + 1.0) * 1.0e-5;
    return shortStep ? std::numeric_limits<double>::quiet_NaN() : (logCoshB - logCoshA) / d;
}

/** adaaSlopeOrNaN from the difference logCosh (b) - logCosh (a) (a slope of -0 comes out +0). The NaN is
    added rather than selected: a select lets the vectoriser load the difference's terms under a mask for
    the long steps only, and masked loads of values a loop just before stored ran far slower.
*/
[[nodiscard, gnu::always_inline]] inline double adaaSlopeOfDifferenceOrNaN (double a, double b, double difference) noexcept
{
    const auto m = (a + b) * 0.5;
    const auto d = b - a;
    const auto shortStep = std::abs (d) <= (std::abs (m) + 1.0) * 1.0e-5;
    return difference / d + (shortStep ? std::numeric_limits<double>::quiet_NaN() : 0.0);
}

/** The mean of tanh over a short step from a to b: the midpoint tanh with its second-order correction. */
[[nodiscard]] inline double adaaShortStep (double a, double b) noexcept
{
    const auto m = (a + b) * 0.5;
    const auto d = b - a;
    const auto t = expTanh (m);
    return t - (1.0 - t * t) * t * d * d / 12.0;
}

/** The mean of tanh between a and b from their logCosh values (first-order antiderivative
    antialiasing); for tiny steps the midpoint tanh with its second-order correction, never a division
    by ~0.
*/
[[nodiscard]] inline double adaaTanhFrom (double a, double b, double logCoshA, double logCoshB) noexcept
{
    const auto slope = adaaSlopeOrNaN (a, b, logCoshA, logCoshB);
    return std::isnan (slope) ? adaaShortStep (a, b) : slope;
}

/** The mean of tanh between consecutive arguments a and b. */
[[nodiscard]] inline double adaaTanh (double a, double b) noexcept
{
    return adaaTanhFrom (a, b, logCosh (a), logCosh (b));
}

/** One step of a one-pole low-pass towards x with coefficient c. Multiply then add on the state's path:
    one rounding more than s + (x - s) c, one operation fewer on the recursion's latency. For a double or
    for lanes of doubles (the state's type; they pass only into inlined code, hence no -Wpsabi).
*/
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename Value>
[[nodiscard, gnu::always_inline]] inline Value onePoleStep (Value s, std::type_identity_t<Value> x, std::type_identity_t<Value> c) noexcept
{
    return s * (1.0 - c) + x * c;
}
#pragma GCC diagnostic pop

/** What an antialiased tanh's output is multiplied by to take out its slope at the operating point and
    the pre-gain: one division per parameter change, none per sample.
*/
[[nodiscard]] inline double outputScale (double slope, double gain) noexcept
{
    return 1.0 / (slope * gain);
}

/** tanh through a rational approximation within |x| <= 4, expTanh beyond. */
[[nodiscard]] inline double fastTanh (double x) noexcept
{
    if (std::abs (x) > 4.0)
        return expTanh (x);

    const auto y = x * x;
    const auto n = 1.0 + y * (0.14666666666666667 + y * (0.0052173913043478265 + y * (6.625258799171843e-05
                 + y * (3.2286836253274086e-07 + y * (5.179706350792634e-10 + y * 1.264885555749117e-13)))));
    const auto d = 1.0 + y * (0.48 + y * (0.03188405797101449 + y * (0.0006625258799171842
                 + y * (5.230467473030402e-06 + y * (1.5193805295658393e-08 + y * 1.1510458557316966e-11)))));
    return x * n / d;
}

/** Where within a step a one-pole relaxation of step decay e = 1 - exp (-x) effectively samples a
    linearly moving target: 1 / (1 - exp (-x)) - 1 / x, by its series up to x = 1.
*/
[[nodiscard]] inline double phiWeight (double x, double e) noexcept
{
    if (x <= 1.0)
    {
        const auto x2 = x * x;
        return 0.5 + x * (0.08333333333333333 + x2 * (-0.001388888888888889 + x2 * (3.306878306878307e-05
               + x2 * (-8.267195767195768e-07 + x2 * (2.08767569878681e-08 + x2 * (-5.284190138687493e-10
               + x2 * 1.3382536530684679e-11))))));
    }

    return std::clamp (1.0 / e - 1.0 / x, 0.5, 1.0);
}

/** The coefficient c of a one-pole low-pass s += (v - s) c with its corner at hz for the given rate. */
[[nodiscard]] inline double onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return -std::expm1 (-twoPi * hz / sampleRate);
}

/** (3 - 2h) h^2: a smooth step over 0..1. */
[[nodiscard]] inline double smoothStep (double h) noexcept
{
    return (3.0 - 2.0 * h) * h * h;
}

[[nodiscard]] inline double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

/** The oversampled rate a saturator accepts: 32 kHz and up, else 48 kHz. */
[[nodiscard]] inline double saturatorRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= 32000.0 ? rate : 48000.0;
}

/** The drive as the saturators use it: 0..1, 0.25 when not finite. */
[[nodiscard]] inline double saturatorDrive (float drive) noexcept
{
    return std::isfinite (drive) ? std::clamp ((double) drive, 0.0, 1.0) : 0.25;
}

/** The character mapped to 0..1 (-1 gives 0, +1 gives 1), 0.5 when not finite. */
[[nodiscard]] inline double saturatorCharacter (float character) noexcept
{
    return std::isfinite (character) ? (std::clamp ((double) character, -1.0, 1.0) + 1.0) * 0.5 : 0.5;
}

/** How far above 1/3 the drive is, as a smooth step: 0 up to drive 1/3, 1 at full drive. */
[[nodiscard, gnu::always_inline]] inline double driveBoostShape (double drive) noexcept
{
    return smoothStep (std::clamp ((drive - 1.0 / 3.0) * 1.5, 0.0, 1.0));
}

/** 10^(12 b / 20), the drive boost's gain for its shape b in 0..1 (driveBoostShape), by the Taylor series
    of exp about 6 dB to degree 11 in Estrin's form: relative error below 5e-11 there, with no range
    reduction to pay for. The drive ramps take it for every sample.
*/
[[nodiscard, gnu::always_inline]] inline double boostGainOfShape (double b) noexcept
{
    constexpr double c0 = 1.9952623149688795, c1 = 1.9952623149688795, c2 = 0.9976311574844398, c3 = 0.3325437191614799,
                     c4 = 0.08313592979036998, c5 = 0.016627185958073994, c6 = 0.0027711976596789993, c7 = 0.00039588537995414276,
                     c8 = 4.9485672494267844e-05, c9 = 5.498408054918649e-06, c10 = 5.49840805491865e-07, c11 = 4.998552777198772e-08;

    const auto x = 1.3815510557964275 * (b - 0.5); // 12 dB's ln 10 / 20 times b's distance from the middle
    const auto x2 = x * x;
    const auto x4 = x2 * x2;
    return ((c0 + c1 * x) + (c2 + c3 * x) * x2) + ((c4 + c5 * x) + (c6 + c7 * x) * x2) * x4
         + ((c8 + c9 * x) + (c10 + c11 * x) * x2) * (x4 * x4);
}

/** The drive boost as a gain: 0 dB up to drive 1/3, 12 dB at full drive. The drive ramps take it for
    every sample, hence no division and boostGainOfShape.
*/
[[nodiscard, gnu::always_inline]] inline double driveBoostGain (double drive) noexcept
{
    return boostGainOfShape (driveBoostShape (drive));
}

} // namespace qn::color
