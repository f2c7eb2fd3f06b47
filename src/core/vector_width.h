// The instruction sets of the stages written for more than one: AVX where
// the processor has it, chosen at run time, unless TAVRIN_SIMD asks for
// "sse2" or "scalar"; every set gives the same results bit for bit (the
// lanes do the same operations in the same order; the tests run each).
#pragma once

#include <cstdlib>
#include <cstring>

// AVX functions need GCC's or Clang's per-function targets on an x86
// compiler target (SSE2).
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define TAVRIN_AVX_TARGETS 1
#else
#define TAVRIN_AVX_TARGETS 0
#endif

// The functions defined between TAVRIN_AVX_BEGIN and TAVRIN_AVX_END are
// compiled for AVX (only where TAVRIN_AVX_TARGETS).
#if defined(__clang__)
#define TAVRIN_AVX_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx\"))), apply_to = function)")
#define TAVRIN_AVX_END _Pragma("clang attribute pop")
#else
#define TAVRIN_AVX_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx\")")
#define TAVRIN_AVX_END _Pragma("GCC pop_options")
#endif

// A body written once and compiled into a function for each set: inlined
// into each, so that the AVX one is compiled for AVX.
#if defined(__GNUC__) || defined(__clang__)
#define TAVRIN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TAVRIN_ALWAYS_INLINE inline
#endif

namespace tavrin {

// Whether TAVRIN_SIMD names this set.
inline bool simdAsked(const char* name) {
    const char* simd = std::getenv("TAVRIN_SIMD");
    return simd != nullptr && std::strcmp(simd, name) == 0;
}

inline bool avxInUse() {
#if TAVRIN_AVX_TARGETS
    return !simdAsked("sse2") && !simdAsked("scalar") && __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

}  // namespace tavrin
