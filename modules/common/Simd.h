#pragma once

// The one way our loops are vectorised: GCC vector types, the few operations they need that plain
// arithmetic does not give, and the one place that picks the instruction set when the library loads.
// Nothing outside this header names an intrinsic, a vector attribute or a target.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    #include <immintrin.h>
    #define QN_SIMD_X86 1
#else
    #define QN_SIMD_X86 0
#endif

// Functions whose loops vectorise also get wider builds, picked when the library loads on a processor
// that has them. The AVX2 builds take no fused multiply-add (the fused sets below aside), so every lane
// rounds exactly as the SSE2 build does and the results stay bit for bit the same.
// Not in sanitizer builds: the loader runs the clones' resolver before the sanitizer runtime is up, and an
// instrumented resolver crashes there; those builds test the default clone instead.
// Benchmark builds may pin every set to one of its builds (VORN_SIMD_ONLY in CMake), to time the builds
// against one another on one processor: QN_SIMD_ONLY_DEFAULT none of the wide ones, QN_SIMD_ONLY_AVX2 the
// AVX2 build of each set, QN_SIMD_ONLY_AVX512 the widest each set has, as the load picks on a processor
// with AVX-512VL. Each stays a function of its own that no caller is optimised with, as a clone behind the
// load's pick is, so that nothing is inlined, specialised or has its arguments rewritten differently.
#if defined(QN_SIMD_ONLY_DEFAULT) + defined(QN_SIMD_ONLY_AVX2) + defined(QN_SIMD_ONLY_AVX512) > 1
    #error "At most one of QN_SIMD_ONLY_DEFAULT, QN_SIMD_ONLY_AVX2 and QN_SIMD_ONLY_AVX512"
#elif (defined(QN_SIMD_ONLY_DEFAULT) || defined(QN_SIMD_ONLY_AVX2) || defined(QN_SIMD_ONLY_AVX512)) && ! QN_SIMD_X86
    #error "QN_SIMD_ONLY_* builds are for x86-64 with GCC"
#endif

#if defined(QN_SIMD_ONLY_DEFAULT)
    #define QN_WIDE_VECTORS [[gnu::noipa]]
    #define QN_WIDEST_VECTORS [[gnu::noipa]]
    #define QN_WIDEST_VECTORS_ALL_REGISTERS [[gnu::noipa]]
    #define QN_FUSED_WIDEST_VECTORS [[gnu::noipa]]
    #define QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS [[gnu::noipa]]
#elif defined(QN_SIMD_ONLY_AVX2)
    #define QN_WIDE_VECTORS [[gnu::target ("avx2"), gnu::noipa]]
    #define QN_WIDEST_VECTORS [[gnu::target ("avx2"), gnu::noipa]]
    #define QN_WIDEST_VECTORS_ALL_REGISTERS [[gnu::target ("avx2"), gnu::noipa]]
    #define QN_FUSED_WIDEST_VECTORS [[gnu::target ("arch=x86-64-v3"), gnu::noipa, gnu::optimize ("fp-contract=fast")]]
    #define QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS QN_FUSED_WIDEST_VECTORS
#elif defined(QN_SIMD_ONLY_AVX512)
    #define QN_WIDE_VECTORS [[gnu::target ("avx2"), gnu::noipa]]
    #define QN_WIDEST_VECTORS [[gnu::target ("avx512f"), gnu::noipa]]
    #define QN_WIDEST_VECTORS_ALL_REGISTERS [[gnu::target ("arch=x86-64-v4"), gnu::noipa]]
    #define QN_FUSED_WIDEST_VECTORS [[gnu::target ("avx512f"), gnu::noipa, gnu::optimize ("fp-contract=fast")]]
    #define QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS [[gnu::target ("arch=x86-64-v4"), gnu::noipa, gnu::optimize ("fp-contract=fast")]]
#elif QN_SIMD_X86 && defined(__linux__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    #define QN_WIDE_VECTORS [[gnu::target_clones ("avx2", "default")]]

    // The same with an AVX-512 build as well, for the widest loops. AVX-512 brings fused multiply-adds of
    // its own; our sources are compiled with -ffp-contract=off, so that no clone contracts a multiply and
    // an add that the others round apart (the fused sets below are the exception).
    #define QN_WIDEST_VECTORS [[gnu::target_clones ("avx512f", "avx2", "default")]]

    // The widest again, with a build for AVX-512VL ahead: loops whose two-lane (xmm) recursions keep more
    // than 16 vectors live get all 32 registers there rather than spill. The same rule on contraction.
    #define QN_WIDEST_VECTORS_ALL_REGISTERS [[gnu::target_clones ("arch=x86-64-v4", "avx512f", "avx2", "default")]]

    // The widest sets for functions whose outputs are held to a reference within a bound, not bit for bit:
    // every build with fused multiply-adds contracts with them (the AVX2 one is built for x86-64-v3, the
    // set AVX2 processors share, which has them), so their last bits differ between processors. The
    // default build has none and rounds as the others do.
    #define QN_FUSED_WIDEST_VECTORS [[gnu::target_clones ("avx512f", "arch=x86-64-v3", "default"), gnu::optimize ("fp-contract=fast")]]
    #define QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS \
        [[gnu::target_clones ("arch=x86-64-v4", "avx512f", "arch=x86-64-v3", "default"), gnu::optimize ("fp-contract=fast")]]
#else
    #define QN_WIDE_VECTORS
    #define QN_WIDEST_VECTORS
    #define QN_WIDEST_VECTORS_ALL_REGISTERS
    #define QN_FUSED_WIDEST_VECTORS
    #define QN_FUSED_WIDEST_VECTORS_ALL_REGISTERS
#endif

// Single builds for loops picked by hand through processorHas() (a table of loops, not a clone each).
#if QN_SIMD_X86
    #define QN_SIMD_AVX_BUILD [[gnu::target ("avx")]]
    #define QN_SIMD_ALL_REGISTERS_BUILD [[gnu::target ("avx512f,avx512vl")]]
#else
    #define QN_SIMD_AVX_BUILD
    #define QN_SIMD_ALL_REGISTERS_BUILD
#endif

namespace qn::simd
{

// Vector types pass only between functions inlined into one another, so no calling convention sees them;
// files that pass them silence -Wpsabi for that reason.
template <typename T, std::size_t N>
struct VectorOf
{
    typedef T type __attribute__ ((vector_size (N * sizeof (T))));
};

/** N lanes of T in one register (or a few, where N * sizeof (T) is wider than the build's). */
template <typename T, std::size_t N>
using Vec = typename VectorOf<T, N>::type;

using F32x2 = Vec<float, 2>;
using F32x4 = Vec<float, 4>;
using F32x8 = Vec<float, 8>;
using F64x2 = Vec<double, 2>;
using F64x4 = Vec<double, 4>;
using F64x8 = Vec<double, 8>;
using I32x4 = Vec<std::int32_t, 4>;

/** A vector read from or written to any address. */
template <typename V, typename T>
[[gnu::always_inline]] inline V load (const T* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
[[gnu::always_inline]] inline void store (T* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

/** The bits of v, for a loop's "anywhere?" test that vectorises in every build: or them together over the
    loop, v being a double that is nonzero exactly where the test holds (a NaN test's own NaN, or c ? x : 0.0
    with x nonzero there and c one comparison), or take the sign bits of differences. An integer count
    from a floating-point comparison, or a select between constants or on two comparisons (folded into an
    integer select), does not vectorise in the SSE2 build.
*/
[[gnu::always_inline]] inline std::uint64_t bitsOf (double v) noexcept
{
    return std::bit_cast<std::uint64_t> (v);
}

// Lane-wise conversions pass vectors only into code inlined into their callers: no calling convention
// sees them. GCC 12 warns of the wider vectors' calling convention (-Wpsabi) twice for such a template:
// where it is instantiated, which this pragma silences, and at each call, in the calling file, which only
// that file can silence (the de-esser and the cuts' state advance do, file-wide).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** v's lanes converted to To's element type, each as a cast would (To has as many lanes). */
template <typename To, typename From>
[[gnu::always_inline]] inline To convert (const From& v) noexcept
{
    return __builtin_convertvector (v, To);
}

/** Each lane of a vector of doubles rounded to float and back. */
template <typename V>
[[gnu::always_inline]] inline V throughFloat (const V& v) noexcept
{
    return convert<V> (convert<Vec<float, sizeof (V) / sizeof (double)>> (v));
}

#pragma GCC diagnostic pop

/** Instruction sets a hand-picked loop may ask for. */
enum class Feature
{
    avx,
    avx2, // runs a build of four doubles to a register (AVX2 or AVX-512; the clones' default has two)
    avx512vl,
};

/** Features processorHas reports absent whatever the processor has, a bit per Feature: tests set them to
    run the forms picked for processors without those features.
*/
inline std::atomic<std::uint32_t> maskedFeatures { 0 };

/** Whether this processor runs the builds for a feature (in a benchmark build pinned to one instruction
    set, whether that set has it). Safe from static initialisers, which may run before the library's own.
*/
inline bool processorHas (Feature feature) noexcept
{
    if (((maskedFeatures.load (std::memory_order_relaxed) >> static_cast<unsigned> (feature)) & 1u) != 0)
        return false;

#if defined(QN_SIMD_ONLY_DEFAULT)
    (void) feature;
    return false;
#elif defined(QN_SIMD_ONLY_AVX2)
    return feature == Feature::avx || feature == Feature::avx2;
#elif defined(QN_SIMD_ONLY_AVX512)
    (void) feature;
    return true;
#elif QN_SIMD_X86
    __builtin_cpu_init();

    switch (feature)
    {
        case Feature::avx: return __builtin_cpu_supports ("avx") != 0;
        case Feature::avx2: return __builtin_cpu_supports ("avx2") != 0 || __builtin_cpu_supports ("avx512f") != 0;
        case Feature::avx512vl: return __builtin_cpu_supports ("avx512vl") != 0;
    }
#else
    (void) feature;
#endif

    return false;
}

/** Four doubles that step alike, as one four-lane vector (Halves false), or as two two-lane halves (Halves
    true) for builds without four doubles to a register: there GCC builds a four-lane vector from its lanes
    through the stack, and the narrow stores before each wide load stall a recursion that runs on it. A
    struct, so that no vector crosses a calling convention. Step it part by part, the same operations on
    each part (part (h) for h below parts), so that each lane rounds alike in both forms.
*/
template <bool Halves>
struct FourLanes
{
    using Part = std::conditional_t<Halves, F64x2, F64x4>;
    static constexpr std::size_t partWidth = Halves ? 2 : 4, parts = 4 / partWidth;

    std::conditional_t<Halves, std::array<F64x2, 2>, F64x4> lanes;

    [[gnu::always_inline]] static FourLanes of (double a, double b, double c, double d) noexcept
    {
        if constexpr (Halves)
            return { { F64x2 { a, b }, F64x2 { c, d } } };
        else
            return { F64x4 { a, b, c, d } };
    }

    [[gnu::always_inline]] Part& part ([[maybe_unused]] std::size_t h) noexcept
    {
        if constexpr (Halves)
            return lanes[h];
        else
            return lanes;
    }

    [[gnu::always_inline]] const Part& part ([[maybe_unused]] std::size_t h) const noexcept
    {
        if constexpr (Halves)
            return lanes[h];
        else
            return lanes;
    }

    [[gnu::always_inline]] double operator[] (std::size_t k) const noexcept { return part (k / partWidth)[k % partWidth]; }
    [[gnu::always_inline]] void set (std::size_t k, double value) noexcept { part (k / partWidth)[k % partWidth] = value; }
};

/** run (halves) with halves a std::bool_constant: FourLanes' form for this processor's builds, the halves
    where it has no four-lane registers. The dispatch of the loops on FourLanes. Called from a clone, run
    must be inlined (a lambda marked __attribute__ ((always_inline))), so that the clone's build compiles
    its body.
*/
template <typename Run>
[[gnu::always_inline]] inline decltype (auto) withFourLanesForProcessor (Run&& run) noexcept
{
    if (processorHas (Feature::avx2))
        return run (std::false_type {});

    return run (std::true_type {});
}

#if QN_SIMD_X86
/** Each lane rounded to float and back, one instruction each way: the generic conversion splits into
    halves and shuffles. For AVX builds only (built for AVX, it passes its vectors as AVX does: GCC has no
    calling convention to warn of).
*/
[[gnu::target ("avx"), gnu::always_inline]] inline F64x4 throughFloatWide (F64x4 y) noexcept
{
    return (F64x4) _mm256_cvtps_pd (_mm256_cvtpd_ps ((__m256d) y));
}
#endif

/** minpd and maxpd: b where either is NaN, as a < b ? a : b and a > b ? a : b are to the bit; one
    instruction each where the compiler would make a compare and a blend of the conditional.
*/
[[gnu::always_inline]] inline F64x2 minOf (F64x2 a, F64x2 b) noexcept
{
#if QN_SIMD_X86
    return (F64x2) _mm_min_pd ((__m128d) a, (__m128d) b);
#else
    return a < b ? a : b;
#endif
}

[[gnu::always_inline]] inline F64x2 maxOf (F64x2 a, F64x2 b) noexcept
{
#if QN_SIMD_X86
    return (F64x2) _mm_max_pd ((__m128d) a, (__m128d) b);
#else
    return a > b ? a : b;
#endif
}

/** Two doubles from and to a 16-byte aligned address. */
[[gnu::always_inline]] inline F64x2 loadAligned (const double* p) noexcept
{
#if QN_SIMD_X86
    return (F64x2) _mm_load_pd (p);
#else
    return load<F64x2> (p);
#endif
}

[[gnu::always_inline]] inline void storeAligned (double* p, F64x2 v) noexcept
{
#if QN_SIMD_X86
    _mm_store_pd (p, (__m128d) v);
#else
    store (p, v);
#endif
}

/** The lanes as scalars, as the instructions take them: the generic subscript weighs differently in the
    inliner's sums and changes the code around it.
*/
[[gnu::always_inline]] inline double firstLane (F64x2 v) noexcept
{
#if QN_SIMD_X86
    return _mm_cvtsd_f64 ((__m128d) v);
#else
    return v[0];
#endif
}

[[gnu::always_inline]] inline double secondLane (F64x2 v) noexcept
{
#if QN_SIMD_X86
    return _mm_cvtsd_f64 (_mm_unpackhi_pd ((__m128d) v, (__m128d) v));
#else
    return v[1];
#endif
}

/** Two floats from each of two channels as two (left, right) pairs of doubles, and back. */
[[gnu::always_inline]] inline void widenPairs (const float* left, const float* right, F64x2& first, F64x2& second) noexcept
{
#if QN_SIMD_X86
    const auto l = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left))));
    const auto r = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (right))));
    first = (F64x2) _mm_unpacklo_pd (l, r);
    second = (F64x2) _mm_unpackhi_pd (l, r);
#else
    first = F64x2 { left[0], right[0] };
    second = F64x2 { left[1], right[1] };
#endif
}

[[gnu::always_inline]] inline void narrowPairs (F64x2 first, F64x2 second, float* left, float* right) noexcept
{
#if QN_SIMD_X86
    const auto l = _mm_cvtpd_ps (_mm_unpacklo_pd ((__m128d) first, (__m128d) second));
    const auto r = _mm_cvtpd_ps (_mm_unpackhi_pd ((__m128d) first, (__m128d) second));
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (left), _mm_castps_si128 (l));
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (right), _mm_castps_si128 (r));
#else
    left[0] = (float) first[0], left[1] = (float) second[0];
    right[0] = (float) first[1], right[1] = (float) second[1];
#endif
}

// Lane moves of four floats, named by the lanes they keep. On x86 the instructions the oversampler's loops
// were tuned with (the compiler's own choice of shuffle measured the same there).
#if QN_SIMD_X86
[[gnu::always_inline]] inline F32x4 lowHalves (F32x4 a, F32x4 b) noexcept { return (F32x4) _mm_movelh_ps ((__m128) a, (__m128) b); }
[[gnu::always_inline]] inline F32x4 highHalves (F32x4 a, F32x4 b) noexcept { return (F32x4) _mm_movehl_ps ((__m128) b, (__m128) a); }
[[gnu::always_inline]] inline F32x4 lowHalfThenHigh (F32x4 a, F32x4 b) noexcept
{
    return (F32x4) _mm_shuffle_ps ((__m128) a, (__m128) b, _MM_SHUFFLE (3, 2, 1, 0));
}
[[gnu::always_inline]] inline F32x4 evenLanes (F32x4 a, F32x4 b) noexcept { return (F32x4) _mm_shuffle_ps ((__m128) a, (__m128) b, _MM_SHUFFLE (2, 0, 2, 0)); }
[[gnu::always_inline]] inline F32x4 oddLanes (F32x4 a, F32x4 b) noexcept { return (F32x4) _mm_shuffle_ps ((__m128) a, (__m128) b, _MM_SHUFFLE (3, 1, 3, 1)); }
/** (v0, v2, v1, v3): the even lanes in the low half, the odd ones in the high half. */
[[gnu::always_inline]] inline F32x4 evenThenOdd (F32x4 v) noexcept { return (F32x4) _mm_shuffle_ps ((__m128) v, (__m128) v, _MM_SHUFFLE (3, 1, 2, 0)); }
[[gnu::always_inline]] inline F32x4 interleaveLows (F32x4 a, F32x4 b) noexcept { return (F32x4) _mm_unpacklo_ps ((__m128) a, (__m128) b); }
[[gnu::always_inline]] inline F32x4 interleaveHighs (F32x4 a, F32x4 b) noexcept { return (F32x4) _mm_unpackhi_ps ((__m128) a, (__m128) b); }

/** (a0, b0, a1, b1) from two floats at each address. */
[[gnu::always_inline]] inline F32x4 loadInterleaved (const float* a, const float* b) noexcept
{
    const auto zero = _mm_setzero_ps();
    return (F32x4) _mm_unpacklo_ps (_mm_loadl_pi (zero, reinterpret_cast<const __m64*> (a)), _mm_loadl_pi (zero, reinterpret_cast<const __m64*> (b)));
}

/** Two lanes to two floats at an address. */
[[gnu::always_inline]] inline void storeLowHalf (float* p, F32x4 v) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), (__m128) v); }
[[gnu::always_inline]] inline void storeHighHalf (float* p, F32x4 v) noexcept { _mm_storeh_pi (reinterpret_cast<__m64*> (p), (__m128) v); }

[[gnu::always_inline]] inline float firstLane (F32x4 v) noexcept { return _mm_cvtss_f32 ((__m128) v); }
[[gnu::always_inline]] inline float secondLane (F32x4 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps ((__m128) v, (__m128) v, _MM_SHUFFLE (1, 1, 1, 1))); }
#else
[[gnu::always_inline]] inline F32x4 lowHalves (F32x4 a, F32x4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }
[[gnu::always_inline]] inline F32x4 highHalves (F32x4 a, F32x4 b) noexcept { return __builtin_shufflevector (a, b, 2, 3, 6, 7); }
[[gnu::always_inline]] inline F32x4 lowHalfThenHigh (F32x4 a, F32x4 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 6, 7); }
[[gnu::always_inline]] inline F32x4 evenLanes (F32x4 a, F32x4 b) noexcept { return __builtin_shufflevector (a, b, 0, 2, 4, 6); }
[[gnu::always_inline]] inline F32x4 oddLanes (F32x4 a, F32x4 b) noexcept { return __builtin_shufflevector (a, b, 1, 3, 5, 7); }
[[gnu::always_inline]] inline F32x4 evenThenOdd (F32x4 v) noexcept { return __builtin_shufflevector (v, v, 0, 2, 1, 3); }
[[gnu::always_inline]] inline F32x4 interleaveLows (F32x4 a, F32x4 b) noexcept { return __builtin_shufflevector (a, b, 0, 4, 1, 5); }
[[gnu::always_inline]] inline F32x4 interleaveHighs (F32x4 a, F32x4 b) noexcept { return __builtin_shufflevector (a, b, 2, 6, 3, 7); }
[[gnu::always_inline]] inline F32x4 loadInterleaved (const float* a, const float* b) noexcept { return F32x4 { a[0], b[0], a[1], b[1] }; }
[[gnu::always_inline]] inline void storeLowHalf (float* p, F32x4 v) noexcept { p[0] = v[0], p[1] = v[1]; }
[[gnu::always_inline]] inline void storeHighHalf (float* p, F32x4 v) noexcept { p[0] = v[2], p[1] = v[3]; }
[[gnu::always_inline]] inline float firstLane (F32x4 v) noexcept { return v[0]; }
[[gnu::always_inline]] inline float secondLane (F32x4 v) noexcept { return v[1]; }
#endif

} // namespace qn::simd
