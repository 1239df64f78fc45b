/*
 * Compares two routines with references bit for bit: RadixFourFft's real forward transform against
 * juce::dsp::FFT's real-only forward transform, over several sizes and kinds of input, and
 * exactHypot against std::hypot over random finite float pairs plus a few hand-picked pairs.
 * Values are compared as bit_cast integers rather than as floats. That way a NaN compares equal to
 * a NaN with the same bits, and 0 is told apart from -0, which float equality would not do.
 */
#include "modules/common/RadixFourFft.h"

#include "modules/common/FastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace qn::dsp
{
namespace
{
// The de-esser's detector decides on these bins; any difference from the framework's FFT could move
// a pinned reduction, so the two must agree bit for bit (finite or not).
TEST (RadixFourFft, EqualsTheFrameworksFftBitForBit)
{
    // A fixed seed, so every run feeds the same noise and a failure reproduces.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        float scale;
        float special; ///< written to sample 3 when not 0
    };

    // The scales push the transforms' sums toward underflow (1e-30) and past float's maximum (1e37
    // noise summed over up to 4096 points), so infinities arise inside the transforms. The special
    // samples inject an inf or a NaN directly.
    const Case cases[] = {
        { "noise", 1.0f, 0.0f },
        { "quiet noise", 1.0e-30f, 0.0f },
        { "noise whose sums overflow", 1.0e37f, 0.0f },
        { "an infinite sample", 1.0f, inf },
        { "a NaN sample", 1.0f, std::numeric_limits<float>::quiet_NaN() },
    };

    // Transform sizes of 16, 64, 1024 and 4096 points, as 1 << order.
    for (const auto order : { 4, 6, 10, 12 })
    {
        RadixFourFft ours (order);
        juce::dsp::FFT framework (order);
        const auto size = 1 << order;

        for (const auto& c : cases)
        {
            // Rounds 0 and 1 draw fresh noise. Round 2 feeds a scaled sine stepping 0.37 radians
            // per sample, giving a tonal input.
            for (int round = 0; round < 3; ++round)
            {
                // Twice the size is needed because the real-only transform writes interleaved
                // complex bins in place. The upper half starts at zero, so both transforms see the
                // same padding.
                std::vector<float> input ((size_t) (2 * size), 0.0f);

                for (int i = 0; i < size; ++i)
                    input[(size_t) i] = round == 2 ? c.scale * std::sin (0.37f * (float) i) : c.scale * uniform (random);

                if (c.special != 0.0f)
                    input[3] = c.special;

                // Identical copies of the input, so only the two transforms differ.
                auto expected = input, actual = input;
                // true asks for only the non-negative frequencies, bins 0 to size/2, which is size
                // + 2 floats.
                framework.performRealOnlyForwardTransform (expected.data(), true);
                ours.performRealForward (actual.data());

                // Indexes 0 to size + 1 cover the size/2 + 1 real and imaginary pairs of the half
                // spectrum. For order 4 that is 18 floats.
                for (int k = 0; k <= size + 1; ++k)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[(size_t) k]), std::bit_cast<std::uint32_t> (expected[(size_t) k]))
                        << c.name << ", order " << order << ", round " << round << ", value " << k;
            }
        }
    }
}

TEST (RadixFourFft, ExactHypotEqualsTheLibrarysForFiniteValues)
{
    // Raw 32-bit patterns are drawn and reinterpreted, so every exponent, subnormals and both
    // signs of zero are reached, not just one value range.
    std::mt19937 random (11);
    std::uniform_int_distribution<std::uint32_t> bits;

    for (int i = 0; i < 2'000'000; ++i)
    {
        const auto x = std::bit_cast<float> (bits (random)), y = std::bit_cast<float> (bits (random));

        // Patterns with an all-ones exponent are inf or NaN. They are skipped because only finite
        // inputs are held to std::hypot here.
        if (! std::isfinite (x) || ! std::isfinite (y))
            continue;

        ASSERT_EQ (std::bit_cast<std::uint32_t> (exactHypot (x, y)), std::bit_cast<std::uint32_t> (std::hypot (x, y))) << x << ", " << y;
    }

    // Hand-picked pairs: signed zeros, an exact 3-4-5 triangle, values whose result exceeds
    // float's range, the smallest subnormal, and magnitudes whose squares fall into the subnormal
    // range.
    for (const auto& [x, y] : { std::pair { 0.0f, -0.0f }, { 3.0f, 4.0f }, { 3.0e38f, 3.0e38f }, { 1.0e-45f, 0.0f }, { -1.0e-20f, 1.0e-19f } })
        EXPECT_EQ (std::bit_cast<std::uint32_t> (exactHypot (x, y)), std::bit_cast<std::uint32_t> (std::hypot (x, y))) << x << ", " << y;
}

} // namespace
} // namespace qn::dsp
