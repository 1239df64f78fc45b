#pragma once

#include "modules/common/Simd.h"

namespace qn::plugin
{

/** Two doubles handled as one value: lane 0 is channel 0 (left, mid), lane 1 channel 1 (right, side).

    The band filters run both channels of a section through the same coefficients, so one vector
    register carries a stereo sample.
*/
struct DoublePair
{
    simd::F64x2 v;

    static DoublePair of (double lane0, double lane1) noexcept { return { simd::F64x2 { lane0, lane1 } }; }
    static DoublePair broadcast (double x) noexcept { return { simd::F64x2 { x, x } }; }
    /** Reads two doubles from a 16-byte aligned address. */
    static DoublePair load (const double* p) noexcept { return { simd::loadAligned (p) }; }
    /** Writes both lanes to a 16-byte aligned address. */
    void store (double* p) const noexcept { simd::storeAligned (p, v); }
    double lane0() const noexcept { return simd::firstLane (v); }
    double lane1() const noexcept { return simd::secondLane (v); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { a.v + b.v }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { a.v - b.v }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { a.v * b.v }; }
    /** Interleaves two float channels into stereo pairs (right may be null: lane 1 is then 0). */
    static void fromChannels (const float* left, const float* right, DoublePair* out, int numSamples) noexcept
    {
        int i = 0;

        if (right != nullptr)
        {
            for (; i + 2 <= numSamples; i += 2)
            {
                simd::widenPairs (left + i, right + i, out[i].v, out[i + 1].v);
            }
        }

        for (; i < numSamples; ++i)
            out[i] = of (left[i], right != nullptr ? (double) right[i] : 0.0);
    }

    /** Writes stereo pairs back to two float channels (right may be null: lane 1 is dropped). */
    static void toChannels (const DoublePair* in, float* left, float* right, int numSamples) noexcept
    {
        int i = 0;

        if (right != nullptr)
        {
            for (; i + 2 <= numSamples; i += 2)
            {
                simd::narrowPairs (in[i].v, in[i + 1].v, left + i, right + i);
            }
        }

        for (; i < numSamples; ++i)
        {
            left[i] = (float) in[i].lane0();

            if (right != nullptr)
                right[i] = (float) in[i].lane1();
        }
    }
};

} // namespace qn::plugin
