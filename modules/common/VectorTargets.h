#pragma once

// Block loops that vectorise also get AVX2 and AVX-512 builds, picked when the library loads on a
// processor that has them. A file using these must be compiled with -ffp-contract=off: AVX-512 brings
// fused multiply-adds, and no build may contract a multiply and an add that the others round apart, so
// that every build gives the same results bit for bit.
// Not in sanitizer builds: the loader runs the clones' resolver before the sanitizer runtime is up, and an
// instrumented resolver crashes there; those builds test the default clone instead.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    #define QN_WIDE_VECTORS [[gnu::target_clones ("avx512f", "avx2", "default")]]
#else
    #define QN_WIDE_VECTORS
#endif
