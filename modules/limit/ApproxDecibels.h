#pragma once

#include <bit>
#include <cstdint>

namespace qn::limit::approx
{

/** log2 of a positive finite x in single precision, within 3e-7 of the exact value. Inline and
    branch-free, so that the limiter's sample loops stay short.
*/
[[nodiscard]] inline float log2 (double x) noexcept
{
    // Subnormals are scaled up first; the exponent then comes from the high word.
    const auto tiny = x < 2.2250738585072014e-308;
    x = tiny ? x * 18014398509481984.0 : x; // 2^54
    const auto bits = std::bit_cast<std::uint64_t> (x);
    auto exponent = (float) ((std::int32_t) (bits >> 52) - 1023) - (tiny ? 54.0f : 0.0f);
    auto mantissa = (float) std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    // Folded to [sqrt 1/2, sqrt 2), where the atanh series converges fast.
    const auto fold = mantissa > 1.41421356f;
    mantissa = fold ? mantissa * 0.5f : mantissa;
    exponent = fold ? exponent + 1.0f : exponent;

    const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const auto t2 = t * t;
    return exponent + t * (2.88539008f + t2 * (0.961796694f + t2 * (0.577078016f + t2 * (0.412198583f + t2 * 0.320598898f))));
}

/** 2^y in single precision for y in -126 .. 126 (clamped there), within 2e-7 relative; 2^0 is exactly 1. */
[[nodiscard]] inline float exp2 (float y) noexcept
{
    y = y < -126.0f ? -126.0f : (y > 126.0f ? 126.0f : y);
    const auto whole = (y + 12582912.0f) - 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const auto r = (y - whole) * 0.693147181f;
    const auto p = 1.0f + r * (1.0f + r * (0.5f + r * (0.166666667f + r * (0.0416666667f + r * (0.00833333333f + r * (0.00138888889f + r * 0.000198412698f))))));
    return p * std::bit_cast<float> (((std::int32_t) whole + 127) << 23);
}

/** scale * log10 (x) for x > 0, -200 otherwise: 20 gives the dB of an amplitude, 10 of a power. Within
    1e-6 + 3e-7 * |result| dB of the exact value.
*/
[[nodiscard]] inline float decibels (double x, float scale) noexcept
{
    return x > 0.0 ? scale * 0.301029996f * log2 (x) : -200.0f;
}

/** 10^(-reductionDb / 20), within 1e-6 relative for reductions up to 120 dB; 0 dB gives exactly 1. */
[[nodiscard]] inline float gainForReduction (double reductionDb) noexcept
{
    return exp2 ((float) (reductionDb * -0.16609640474436813));
}

} // namespace qn::limit::approx
