#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qn::test
{

/** A small deterministic generator, so that seeded scenarios do not depend on the standard library's
    distributions.
*/
class Dice
{
public:
    explicit Dice (uint64_t seed)
        : state (seed)
    {
    }

    uint32_t next() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t) (state >> 33);
    }

    int below (int n) noexcept { return (int) (next() % (uint32_t) n); }
    bool chance (int percent) noexcept { return below (100) < percent; }
    float signal() noexcept { return (float) next() / 1073741824.0f - 1.0f; }

private:
    uint64_t state;
};

/** FNV-1a over the bits of what a golden test renders.

    Every NaN counts as one value: which NaN an operation returns (its sign, its payload) depends on
    the order the compiler gave its operands, which differs between builds, the sanitizer builds among
    them. Every other value counts bit for bit. */
class Hash
{
public:
    void add (uint32_t word) noexcept
    {
        for (int b = 0; b < 4; ++b)
        {
            value ^= (word >> (8 * b)) & 0xffu;
            value *= 1099511628211ull;
        }
    }

    void add (float x) noexcept
    {
        add (std::bit_cast<uint32_t> (std::isnan (x) ? std::numeric_limits<float>::quiet_NaN() : x));
    }

    void add (double x) noexcept
    {
        const auto bits = std::bit_cast<uint64_t> (std::isnan (x) ? std::numeric_limits<double>::quiet_NaN() : x);
        add ((uint32_t) bits);
        add ((uint32_t) (bits >> 32));
    }

    uint64_t value = 14695981039346656037ull;
};

} // namespace qn::test
