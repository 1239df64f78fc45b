#pragma once

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    #include <emmintrin.h>
    #define QN_EQ_DOUBLE_PAIR_SSE2 1
#else
    #define QN_EQ_DOUBLE_PAIR_SSE2 0
#endif

namespace qn::plugin
{

/** Two doubles handled as one value: lane 0 is channel 0 (left, mid), lane 1 channel 1 (right, side).

    The band filters run both channels of a section through the same coefficients, so one SSE2
    register carries a stereo sample. The portable fallback does the same arithmetic lane by lane.
*/
struct DoublePair
{
#if QN_EQ_DOUBLE_PAIR_SSE2
    __m128d v;

    static DoublePair of (double lane0, double lane1) noexcept { return { _mm_set_pd (lane1, lane0) }; }
    static DoublePair broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    /** Reads two doubles from a 16-byte aligned address. */
    static DoublePair load (const double* p) noexcept { return { _mm_load_pd (p) }; }
    /** Writes both lanes to a 16-byte aligned address. */
    void store (double* p) const noexcept { _mm_store_pd (p, v); }
    double lane0() const noexcept { return _mm_cvtsd_f64 (v); }
    double lane1() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    /** Interleaves two float channels into stereo pairs (right may be null: lane 1 is then 0). */
    static void fromChannels (const float* left, const float* right, DoublePair* out, int numSamples) noexcept
    {
        int i = 0;

        if (right != nullptr)
        {
            for (; i + 2 <= numSamples; i += 2)
            {
                const auto l = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left + i))));
                const auto r = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (right + i))));
                out[i].v = _mm_unpacklo_pd (l, r);
                out[i + 1].v = _mm_unpackhi_pd (l, r);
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
                const auto l = _mm_cvtpd_ps (_mm_unpacklo_pd (in[i].v, in[i + 1].v));
                const auto r = _mm_cvtpd_ps (_mm_unpackhi_pd (in[i].v, in[i + 1].v));
                _mm_storel_epi64 (reinterpret_cast<__m128i*> (left + i), _mm_castps_si128 (l));
                _mm_storel_epi64 (reinterpret_cast<__m128i*> (right + i), _mm_castps_si128 (r));
            }
        }

        for (; i < numSamples; ++i)
        {
            left[i] = (float) in[i].lane0();

            if (right != nullptr)
                right[i] = (float) in[i].lane1();
        }
    }
#else
    double v[2];

    static DoublePair of (double lane0, double lane1) noexcept { return { { lane0, lane1 } }; }
    static DoublePair broadcast (double x) noexcept { return { { x, x } }; }
    static DoublePair load (const double* p) noexcept { return { { p[0], p[1] } }; }
    void store (double* p) const noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }

    static void fromChannels (const float* left, const float* right, DoublePair* out, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = of (left[i], right != nullptr ? (double) right[i] : 0.0);
    }

    static void toChannels (const DoublePair* in, float* left, float* right, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = (float) in[i].lane0();

            if (right != nullptr)
                right[i] = (float) in[i].lane1();
        }
    }
#endif
};

} // namespace qn::plugin
