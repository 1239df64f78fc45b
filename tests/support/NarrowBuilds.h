#pragma once

#include "modules/common/Simd.h"

namespace qn::test
{

/** While it lives, the library runs the forms it picks where the processor has no four-lane registers
    (their two-lane halves), whatever this processor has.
*/
struct NarrowBuilds
{
    NarrowBuilds() noexcept { simd::maskedFeatures |= bit; }
    ~NarrowBuilds() { simd::maskedFeatures &= ~bit; }
    NarrowBuilds (const NarrowBuilds&) = delete;
    NarrowBuilds& operator= (const NarrowBuilds&) = delete;

    static constexpr std::uint32_t bit = 1u << static_cast<unsigned> (simd::Feature::avx2);
};

} // namespace qn::test
