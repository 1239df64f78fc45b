#pragma once

#include <array>
#include <cstdint>

namespace qn::vorn
{

/** The older chain's module order with its change counters, as the audio thread reads it: packed into
    one 64-bit word so that a single atomic load gives a consistent order.

    Bits from 0: count (3), six module indices (3 each), the order revision (16) and the Color insertion
    counter (16).
*/
struct OrderWord
{
    static constexpr int maxModules = 6;

    int32_t count = 0;
    std::array<int32_t, maxModules> order {};
    int32_t revision = 0;
    int32_t colorInsertions = 0;

    [[nodiscard]] uint64_t pack() const noexcept
    {
        auto word = (uint64_t) (count & 7);

        for (int i = 0; i < maxModules; ++i)
            word |= (uint64_t) (order[(size_t) i] & 7) << (3 + 3 * i);

        word |= (uint64_t) (revision & 0xffff) << 21;
        word |= (uint64_t) (colorInsertions & 0xffff) << 37;
        return word;
    }

    [[nodiscard]] static OrderWord unpack (uint64_t word) noexcept
    {
        OrderWord unpacked;
        unpacked.count = (int32_t) (word & 7);

        for (int i = 0; i < maxModules; ++i)
            unpacked.order[(size_t) i] = (int32_t) ((word >> (3 + 3 * i)) & 7);

        unpacked.revision = (int32_t) ((word >> 21) & 0xffff);
        unpacked.colorInsertions = (int32_t) ((word >> 37) & 0xffff);
        return unpacked;
    }

    [[nodiscard]] bool contains (int32_t moduleIndex) const noexcept
    {
        for (int i = 0; i < count && i < maxModules; ++i)
            if (order[(size_t) i] == moduleIndex)
                return true;

        return false;
    }

    /** The order without one module, as a count and the remaining indices. */
    [[nodiscard]] OrderWord without (int32_t moduleIndex) const noexcept
    {
        OrderWord rest = *this;
        rest.count = 0;

        for (int i = 0; i < count && i < maxModules; ++i)
            if (order[(size_t) i] != moduleIndex)
                rest.order[(size_t) rest.count++] = order[(size_t) i];

        return rest;
    }

    [[nodiscard]] bool sameOrderAs (const OrderWord& other) const noexcept
    {
        if (count != other.count)
            return false;

        for (int i = 0; i < count && i < maxModules; ++i)
            if (order[(size_t) i] != other.order[(size_t) i])
                return false;

        return true;
    }
};

} // namespace qn::vorn
