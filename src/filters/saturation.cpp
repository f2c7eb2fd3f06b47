#include "src/filters/saturation.h"

#include "src/core/lanes.h"

#include <cstdint>
#include <cstring>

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
struct Lanes : lanes::Scalar {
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

#if TAVRIN_SSE2_LANES
// SSE2, on every x86-64 processor: two lanes.
namespace narrow {
struct Lanes : lanes::Sse2 {
    static Reg powerOfTwo(Reg rounded) {
        const __m128i shifted = _mm_slli_epi64(_mm_castpd_si128(rounded), 52);
        return _mm_castsi128_pd(_mm_sub_epi64(_mm_set1_epi64x(static_cast<long long>(kOneBits)), shifted));
    }
};
#include "src/filters/saturation_lanes.h"
}  // namespace narrow
#endif

#if TAVRIN_AVX_TARGETS
TAVRIN_AVX_BEGIN
// AVX, where the processor has it (chosen at run time): four lanes. AVX has
// no 256-bit integer operations: the exponents are made in halves.
namespace wide {
struct Lanes : lanes::Avx {
    static Reg powerOfTwo(Reg rounded) {
        return _mm256_set_m128d(narrow::Lanes::powerOfTwo(_mm256_extractf128_pd(rounded, 1)),
                                narrow::Lanes::powerOfTwo(_mm256_castpd256_pd128(rounded)));
    }
};
#include "src/filters/saturation_lanes.h"
}  // namespace wide
TAVRIN_AVX_END
#endif

}  // namespace

void saturate(double* map, const double* scale, std::size_t n, double saturation) {
#if TAVRIN_AVX_TARGETS
    if (avxInUse()) return wide::saturateRun(map, scale, n, saturation);
#endif
#if TAVRIN_SSE2_LANES
    if (!simdAsked("scalar")) return narrow::saturateRun(map, scale, n, saturation);
#endif
    scalar::saturateRun(map, scale, n, saturation);
}

}  // namespace tavrin
