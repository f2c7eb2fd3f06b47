#include "src/filters/saturation.h"

#include "src/core/vector_width.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#define TAVRIN_SSE2_SATURATION 1
#include <emmintrin.h>
#else
#define TAVRIN_SSE2_SATURATION 0
#endif
#if TAVRIN_AVX_TARGETS
#include <immintrin.h>
#endif

namespace tavrin {
namespace {

// From y = 40 on (saturation_lanes.h), t < 2^-53 leaves 1 - t and 1 + t at
// 1: y is capped there, which keeps the exponent in range.
constexpr double kFlat = 40;
// |r| <= ln 2 / 2; ln 2 in two parts, the first with trailing zeros so that
// k times it is exact.
constexpr double kLog2e = 1.4426950408889634;
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
// Adding 1.5 * 2^52 rounds to an integer, which then stands in the low bits.
constexpr double kRound = 6755399441055744.0;
constexpr std::uint64_t kOneBits = std::uint64_t{1023} << 52;

// exp(r) by its Taylor series to r^13, within 2^-55 of it for |r| <= ln 2 / 2.
constexpr int kTerms = 14;
struct Taylor {
    double c[kTerms];
};
constexpr Taylor taylor() {
    Taylor t{};
    double factorial = 1;
    for (int n = 0; n < kTerms; ++n) {
        if (n > 0) factorial *= n;
        t.c[n] = 1 / factorial;
    }
    return t;
}
constexpr Taylor kTaylor = taylor();

// One lane at a time, on any processor.
namespace scalar {
struct Lanes {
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
    static Reg powerOfTwo(Reg rounded) {
        std::uint64_t bits;
        std::memcpy(&bits, &rounded, sizeof bits);
        bits = kOneBits - (bits << 52);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};
#include "src/filters/saturation_lanes.h"
}  // namespace scalar

#if TAVRIN_SSE2_SATURATION
// SSE2, on every x86-64 processor: two lanes.
namespace narrow {
struct Lanes {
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
    static Reg powerOfTwo(Reg rounded) {
        const __m128i shifted = _mm_slli_epi64(_mm_castpd_si128(rounded), 52);
        return _mm_castsi128_pd(_mm_sub_epi64(_mm_set1_epi64x(static_cast<long long>(kOneBits)), shifted));
    }
};
#include "src/filters/saturation_lanes.h"
}  // namespace narrow
#endif

#if TAVRIN_AVX_TARGETS
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
// AVX, where the processor has it (chosen at run time): four lanes. AVX has
// no 256-bit integer operations: the exponents are made in halves.
namespace wide {
struct Lanes {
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
    static __m128d half(__m128d rounded) {
        const __m128i shifted = _mm_slli_epi64(_mm_castpd_si128(rounded), 52);
        return _mm_castsi128_pd(_mm_sub_epi64(_mm_set1_epi64x(static_cast<long long>(kOneBits)), shifted));
    }
    static Reg powerOfTwo(Reg rounded) {
        return _mm256_set_m128d(half(_mm256_extractf128_pd(rounded, 1)), half(_mm256_castpd256_pd128(rounded)));
    }
};
#include "src/filters/saturation_lanes.h"
}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

}  // namespace

void saturate(double* map, const double* scale, std::size_t n, double saturation) {
#if TAVRIN_AVX_TARGETS
    if (avxInUse()) return wide::saturateRun(map, scale, n, saturation);
#endif
#if TAVRIN_SSE2_SATURATION
    if (!simdAsked("scalar")) return narrow::saturateRun(map, scale, n, saturation);
#endif
    scalar::saturateRun(map, scale, n, saturation);
}

}  // namespace tavrin
