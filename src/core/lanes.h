// Registers of doubles for the stages written once for every instruction
// set: one lane on any processor, two with SSE2 (every x86-64 processor),
// four with AVX (where per-function targets allow, chosen at run time). The
// operations are IEEE's own in every lane, so each set gives the same bits;
// a stage's Lanes derive from these and add what only it needs. min is
// SSE2's minpd in every set: the second operand unless the first is less.
#pragma once

#include "src/core/vector_width.h"

#if defined(__SSE2__)
#define TAVRIN_SSE2_LANES 1
#include <emmintrin.h>
#else
#define TAVRIN_SSE2_LANES 0
#endif
#if TAVRIN_AVX_TARGETS
#include <immintrin.h>
#endif

namespace tavrin {
namespace lanes {

struct Scalar {
    using Reg = double;
    static constexpr int width = 1;
    static Reg set1(double v) { return v; }
    static Reg load(const double* a) { return *a; }
    static void store(double* to, Reg v) { *to = v; }
    static Reg add(Reg a, Reg b) { return a + b; }
    static Reg sub(Reg a, Reg b) { return a - b; }
    static Reg mul(Reg a, Reg b) { return a * b; }
    static Reg div(Reg a, Reg b) { return a / b; }
    static Reg min(Reg a, Reg b) { return a < b ? a : b; }
};

#if TAVRIN_SSE2_LANES
struct Sse2 {
    using Reg = __m128d;
    static constexpr int width = 2;
    static Reg set1(double v) { return _mm_set1_pd(v); }
    static Reg load(const double* a) { return _mm_loadu_pd(a); }
    static void store(double* to, Reg v) { _mm_storeu_pd(to, v); }
    static Reg add(Reg a, Reg b) { return _mm_add_pd(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
    static Reg div(Reg a, Reg b) { return _mm_div_pd(a, b); }
    static Reg min(Reg a, Reg b) { return _mm_min_pd(a, b); }
};
#endif

#if TAVRIN_AVX_TARGETS
TAVRIN_AVX_BEGIN
struct Avx {
    using Reg = __m256d;
    static constexpr int width = 4;
    static Reg set1(double v) { return _mm256_set1_pd(v); }
    static Reg load(const double* a) { return _mm256_loadu_pd(a); }
    static void store(double* to, Reg v) { _mm256_storeu_pd(to, v); }
    static Reg add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
    static Reg div(Reg a, Reg b) { return _mm256_div_pd(a, b); }
    static Reg min(Reg a, Reg b) { return _mm256_min_pd(a, b); }
};
TAVRIN_AVX_END
#endif

}  // namespace lanes
}  // namespace tavrin
