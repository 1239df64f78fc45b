/*
 * Checks the golden-test Hash at both float widths. A three-value sequence with a NaN in the
 * middle must hash the same for every NaN bit pattern tried. The one-ulp neighbours of 0.3, the
 * two signed zeros and the two signed infinities must each hash apart, and infinity must not hash
 * like NaN.
 */
#include "tests/support/GoldenHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The golden tests' hash must hold in every build (the compiler picks which NaN an operation returns)
// and still catch the smallest change to a finite sample.

namespace qn::test
{
namespace
{

template <typename Float>
uint64_t hashOf (const std::vector<Float>& values)
{
    Hash hash;

    for (auto x : values)
        hash.add (x);

    return hash.value;
}

template <typename Float, typename Bits>
void expectEveryNanAsOneAndEveryOtherValueApart()
{
    using limits = std::numeric_limits<Float>;
    const auto fromBits = [] (Bits bits) { return std::bit_cast<Float> (bits); };
    // signBit is the top bit of the width, for example 0x80000000 for uint32_t.
    const auto signBit = (Bits) 1 << (8 * sizeof (Bits) - 1);
    const auto quiet = std::bit_cast<Bits> (limits::quiet_NaN());
    const auto programme = [] (Float middle) { return std::vector<Float> { (Float) 0.25, middle, (Float) -0.5 }; };

    const auto reference = hashOf (programme (limits::quiet_NaN()));

    // Setting the sign bit or low payload bits on the quiet NaN pattern keeps it a NaN, giving
    // distinct NaN encodings that must all hash alike.
    for (const auto nan : { fromBits (quiet | signBit), fromBits (quiet | 1), fromBits (quiet | signBit | 5), limits::signaling_NaN(), -limits::quiet_NaN() })
        EXPECT_EQ (hashOf (programme (nan)), reference) << "NaN bits " << std::bit_cast<Bits> (nan);

    const auto finite = (Float) 0.3;
    const auto finiteHash = hashOf (programme (finite));

    // One step up and one step down from 0.3 must both change the hash.
    for (const auto other : { std::nextafter (finite, (Float) 1), std::nextafter (finite, (Float) 0) })
        EXPECT_NE (hashOf (programme (other)), finiteHash) << "one ulp from " << finite;

    // 0 and -0 compare equal as floats, so only a bit-level hash tells them apart.
    EXPECT_NE (hashOf (programme ((Float) 0)), hashOf (programme (-(Float) 0)));
    EXPECT_NE (hashOf (programme (limits::infinity())), hashOf (programme (-limits::infinity())));
    EXPECT_NE (hashOf (programme (limits::infinity())), reference);
}

TEST (GoldenHash, CountsEveryNanAsOneValueAndEveryOtherValueBitForBit)
{
    expectEveryNanAsOneAndEveryOtherValueApart<float, uint32_t>();
    expectEveryNanAsOneAndEveryOtherValueApart<double, uint64_t>();
}

} // namespace
} // namespace qn::test
