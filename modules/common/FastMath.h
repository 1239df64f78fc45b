#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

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

/** 2^x, relative error below 1e-14 for x in -1022 .. 1023; x below -1022 gives 2^-1022, above 1023
    gives 2^1023. NaN gives a meaningless value.
*/
[[nodiscard]] inline double fastExp2 (double x) noexcept
{
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr double ln2 = 0.6931471805599453;

    const auto clamped = x < -1022.0 ? -1022.0 : (x > 1023.0 ? 1023.0 : x);
    const auto shifted = clamped + roundingShift;
    const auto n = shifted - roundingShift;
    const auto r = (clamped - n) * ln2; // |r| <= ln 2 / 2

    // exp (r) by its Taylor series to r^12 / 12!, written out so that the loops around it vectorise.
    const auto p = 1.0 + r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0
                 + r * (1.0 / 5040.0 + r * (1.0 / 40320.0 + r * (1.0 / 362880.0 + r * (1.0 / 3628800.0
                 + r * (1.0 / 39916800.0 + r * (1.0 / 479001600.0))))))))))));

    // The low bits of shifted hold n; moved into the exponent field they make 2^n.
    const auto scale = std::bit_cast<double> ((std::bit_cast<std::uint64_t> (shifted) + 1023u) << 52);
    return p * scale;
}

/** 2^x in single precision for x in -126 .. 127 (outside, the nearer end): the polynomial adds 2e-7 to
    the float rounding of x, which is relative error |x| x 6e-8 x ln 2 in the result.
*/
[[nodiscard]] inline float fastExp2 (float x) noexcept
{
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    constexpr float ln2 = 0.6931472f;

    const auto clamped = x < -126.0f ? -126.0f : (x > 127.0f ? 127.0f : x);
    const auto shifted = clamped + roundingShift;
    const auto n = shifted - roundingShift;
    const auto r = (clamped - n) * ln2;
    const auto p = 1.0f + r * (1.0f + r * (1.0f / 2.0f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f))))));
    const auto scale = std::bit_cast<float> ((std::bit_cast<std::uint32_t> (shifted) + 127u) << 23);
    return p * scale;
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
