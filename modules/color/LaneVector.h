#pragma once

#include "modules/common/Simd.h"

#include <cstddef>

namespace qn::color
{

// The recursions' states of several shapers (or of one shaper's wet and dry paths) as the lanes of one
// vector. They pass only between functions inlined into one another, so no calling convention sees
// them; the files that use them silence -Wpsabi for that reason.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <std::size_t N>
struct LaneVector;

template <>
struct LaneVector<1>
{
    using type = double;
};

template <>
struct LaneVector<2>
{
    using type = simd::F64x2;
};

template <>
struct LaneVector<4>
{
    using type = simd::F64x4;
};

template <std::size_t N>
using LaneVec = typename LaneVector<N>::type;

/** The vector whose lane k is lane (k). */
template <std::size_t N, typename Lane>
[[gnu::always_inline]] inline LaneVec<N> lanesOf (const Lane& lane) noexcept
{
    if constexpr (N == 1)
    {
        return lane (0);
    }
    else
    {
        LaneVec<N> v {};

        for (std::size_t k = 0; k < N; ++k)
            v[k] = lane (k);

        return v;
    }
}

template <std::size_t N>
[[gnu::always_inline]] inline double laneOf (const LaneVec<N>& v, std::size_t k) noexcept
{
    if constexpr (N == 1)
        return v;
    else
        return v[k];
}
#pragma GCC diagnostic pop

} // namespace qn::color
