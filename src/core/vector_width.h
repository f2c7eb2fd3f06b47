// The vector width of the stages written for two instruction sets: AVX where
// the processor has it, SSE2 (on every x86-64 processor) where it has not or
// where TAVRIN_SIMD=sse2 asks for it. Both give the same results bit for bit
// (the tests run both): the lanes do the same operations in the same order.
#pragma once

#include <cstdlib>
#include <cstring>

// Per-function targets need GCC or Clang on x86.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define TAVRIN_AVX_TARGETS 1
#else
#define TAVRIN_AVX_TARGETS 0
#endif

// A body written once and compiled into a function for each set: inlined
// into each, so that the AVX one is compiled for AVX.
#if defined(__GNUC__) || defined(__clang__)
#define TAVRIN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TAVRIN_ALWAYS_INLINE inline
#endif

namespace tavrin {

inline bool avxInUse() {
#if TAVRIN_AVX_TARGETS
    const char* simd = std::getenv("TAVRIN_SIMD");
    const bool narrowAsked = simd != nullptr && std::strcmp(simd, "sse2") == 0;
    return !narrowAsked && __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

}  // namespace tavrin
