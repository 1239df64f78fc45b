#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace qn::dsp
{

// Branch-free log2 and exp2 for per-sample level and gain conversions. They inline into plain loops the
// compiler can vectorise, where the library calls cannot. Both stay within a few units of 1e-13 of the
// exact value over the ranges documented below, far below what any level or gain figure resolves.

/** log2 (x) for positive normal x, absolute error below 1e-12. Zero, negative, subnormal or non-finite
    x give a meaningless finite value: the caller selects its floor for them.
*/
[[nodiscard]] inline double fastLog2 (double x) noexcept
{
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double twoLog2E = 2.8853900817779268; // 2 / ln 2
    constexpr double exponentBias = 4503599627370496.0 + 1023.0; // 2^52 + 1023

    const auto bits = std::bit_cast<std::uint64_t> (x);
    const auto exponent = std::bit_cast<double> (((bits >> 52) & 0x7ffu) | 0x4330000000000000u) - exponentBias;
    const auto mantissa = std::bit_cast<double> ((bits & 0x000fffffffffffffu) | 0x3ff0000000000000u);

    // Centred on 1 so that the atanh series converges fast: m in [sqrt(1/2), sqrt(2)).
    const auto high = mantissa >= sqrt2;
    const auto m = mantissa * (high ? 0.5 : 1.0);
    const auto e = exponent + (high ? 1.0 : 0.0);

    const auto s = (m - 1.0) / (m + 1.0);
    const auto z = s * s;
    const auto series = 1.0 + z * (1.0 / 3.0 + z * (1.0 / 5.0 + z * (1.0 / 7.0 + z * (1.0 / 9.0 + z * (1.0 / 11.0 + z * (1.0 / 13.0))))));
    return e + twoLog2E * s * series;
}

/** The range reduction of the exp2 forms here: x rounded to the nearest integer n (ties to even) by adding
    and taking off 1.5 x 2^52 (2^23 for floats), as the fraction x - n (|x - n| <= 1/2) and 2^n, so that
    2^x = 2^fraction x 2^n. x must lie within -1022 .. 1023 (-126 .. 127 for floats): the callers clamp it
    where their inputs may leave that range.
*/
template <typename T>
struct Exp2Split
{
    T fraction, scale;
};

template <typename T>
[[gnu::always_inline]] inline Exp2Split<T> splitExp2 (T x) noexcept
{
    static_assert (std::is_same_v<T, double> || std::is_same_v<T, float>);
    constexpr auto isDouble = std::is_same_v<T, double>;
    using Bits = std::conditional_t<isDouble, std::uint64_t, std::uint32_t>;
    constexpr T roundingShift = isDouble ? T (6755399441055744.0) : T (12582912.0f);
    constexpr Bits bias = isDouble ? 1023u : 127u;
    constexpr int mantissaBits = isDouble ? 52 : 23;

    const auto shifted = x + roundingShift;
    const auto n = shifted - roundingShift;

    // The low bits of shifted hold n; moved into the exponent field they make 2^n.
    return { x - n, std::bit_cast<T> ((std::bit_cast<Bits> (shifted) + bias) << mantissaBits) };
}

/** exp (r) by its Taylor series to r^Degree / Degree!, written out (Horner's form) so that the loops
    around it vectorise.
*/
template <int Degree, typename T, int K = 0>
[[gnu::always_inline]] inline T expTaylor (T r) noexcept
{
    constexpr auto coefficient = []
    {
        T factorial = 1;

        for (int k = 2; k <= K; ++k)
            factorial *= (T) k;

        return T (1) / factorial;
    }();

    if constexpr (K == Degree)
        return coefficient;
    else
        return coefficient + r * expTaylor<Degree, T, K + 1> (r);
}

/** 2^x for x within splitExp2's range, by expTaylor of the reduced argument (|r| <= ln 2 / 2). The forms
    below differ only in their clamp and degree: each is as short as its range and accuracy allow.
*/
template <int Degree, typename T>
[[gnu::always_inline]] inline T exp2ByTaylor (T x) noexcept
{
    constexpr T ln2 = std::is_same_v<T, double> ? T (0.6931471805599453) : T (0.6931472f);
    const auto [fraction, scale] = splitExp2 (x);
    return expTaylor<Degree> (fraction * ln2) * scale;
}

/** 2^x, relative error below 1e-14 for x in -1022 .. 1023; x below -1022 gives 2^-1022, above 1023
    gives 2^1023. NaN gives a meaningless value.
*/
[[nodiscard]] inline double fastExp2 (double x) noexcept
{
    const auto clamped = x < -1022.0 ? -1022.0 : (x > 1023.0 ? 1023.0 : x);
    return exp2ByTaylor<12> (clamped);
}

/** 2^x in single precision for x in -126 .. 127 (outside, the nearer end): relative error below 2.5e-7
    against 2^x of the float x, to which the float rounding of x adds |x| x 6e-8 x ln 2.
*/
[[nodiscard]] inline float fastExp2 (float x) noexcept
{
    const auto clamped = x < -126.0f ? -126.0f : (x > 127.0f ? 127.0f : x);
    return exp2ByTaylor<6> (clamped);
}

/** 2^x for |x| <= 2, relative error below 1e-11: fastExp2 without its clamp and with three terms fewer,
    for per-sample factors that need no more (the compressor's automatic release). Outside |x| <= 2 the
    error grows; beyond splitExp2's range the result is meaningless.
*/
[[nodiscard]] inline double fastExp2WithinTwo (double x) noexcept
{
    return exp2ByTaylor<9> (x);
}

/** splitExp2 of y <= 0 with y clamped to -1022 (so 2^-1022 below it), for the polynomials in 2^fraction
    that some callers fit to their own accuracy. Positive y beyond 1023 gives a meaningless value.
*/
[[gnu::always_inline]] inline Exp2Split<double> splitExp2Fraction (double y) noexcept
{
    return splitExp2 (y < -1022.0 ? -1022.0 : y);
}

/** dbPerDecade x log10 (value) through fastLog2 (10 for powers, 20 for magnitudes), or floorDb when
    value is not in (0, 1e300].
*/
[[nodiscard]] inline double fastDecibels (double value, double dbPerDecade, double floorDb) noexcept
{
    constexpr double log10Of2 = 0.30102999566398120;
    const auto db = dbPerDecade * log10Of2 * fastLog2 (value);
    return value > 0.0 && value <= 1.0e300 ? db : floorDb;
}

/** 10^(db / 20) through fastExp2. */
[[nodiscard]] inline double fastGainFromDb (double db) noexcept
{
    constexpr double log2Of10Over20 = 0.16609640474436813;
    return fastExp2 (log2Of10Over20 * db);
}

/** 10^(db / 20) in single precision through fastExp2: relative error below 1.5e-6 (1.3e-5 dB) from
    -100 to +24 dB.
*/
[[nodiscard]] inline float fastGainFromDb (float db) noexcept
{
    constexpr float log2Of10Over20 = 0.16609640f;
    return fastExp2 (log2Of10Over20 * db);
}

/** std::hypot for finite floats, inline: the C library squares and sums in double and rounds the
    square root once to float, as here. Non-finite x or y give a meaningless value.
*/
[[nodiscard]] inline float exactHypot (float x, float y) noexcept
{
    return (float) std::sqrt ((double) x * (double) x + (double) y * (double) y);
}

} // namespace qn::dsp
