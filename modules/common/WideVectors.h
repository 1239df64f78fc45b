#pragma once

// Functions whose loops vectorise also get wider builds, picked when the library loads on a processor
// that has them. AVX2 brings no fused multiply-add, so every lane rounds exactly as the SSE2 build does
// and the results stay bit for bit the same.
// Not in sanitizer builds: the loader runs the clones' resolver before the sanitizer runtime is up, and an
// instrumented resolver crashes there; those builds test the default clone instead.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    #define QN_WIDE_VECTORS [[gnu::target_clones ("avx2", "default")]]

    // The same with an AVX-512 build as well, for the widest loops. AVX-512 brings fused multiply-adds of
    // its own: a file using this is compiled with -ffp-contract=off, so that no clone contracts a multiply
    // and an add that the others round apart, unless its results are held to a reference only within a
    // bound (CMakeLists.txt names the one such file).
    #define QN_WIDEST_VECTORS [[gnu::target_clones ("avx512f", "avx2", "default")]]

    // The widest again, with a build for AVX-512VL ahead: loops whose two-lane (xmm) recursions keep more
    // than 16 vectors live get all 32 registers there rather than spill. The same rule on contraction.
    #define QN_WIDEST_VECTORS_ALL_REGISTERS [[gnu::target_clones ("arch=x86-64-v4", "avx512f", "avx2", "default")]]
#else
    #define QN_WIDE_VECTORS
    #define QN_WIDEST_VECTORS
    #define QN_WIDEST_VECTORS_ALL_REGISTERS
#endif
