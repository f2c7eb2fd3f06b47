#include "src/filters/filters.h"

#include "src/core/worker_pool.h"

#include "src/core/vector_width.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tavrin {
namespace {

const double pi = std::acos(-1.0);

// The offsets of a (2h+1)^2 map from its centre, turned to the edge that
// orientation o of numOrient stands for: `across` runs along the angle
// o * pi / numOrient from the x axis toward the y axis, `along` at right
// angles to it. Column-major, dx fastest.
struct EdgeCoordinates {
    std::vector<double> across, along;
};

EdgeCoordinates edgeCoordinates(int o, int numOrient, int h) {
    const double theta = o * pi / numOrient;
    const double c = std::cos(theta), s = std::sin(theta);
    EdgeCoordinates e;
    for (int dy = -h; dy <= h; ++dy)
        for (int dx = -h; dx <= h; ++dx) {
            e.across.push_back(dx * c + dy * s);
            e.along.push_back(-dx * s + dy * c);
        }
    return e;
}

double sumOf(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum;
}

double normOf(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x * x;
    return std::sqrt(sum);
}

// Filters a and b (b's columns turned end to end, so that the sums below
// read it forward), the product of their norms, the cutoff, sums of 4h + 1
// each and the factor map to write.
struct FactorPair {
    const double *evenA, *oddA, *evenB, *oddB;
    int h;
    double norms, cutoff;
    double *re, *im;
    double* factor;
};

// The inner product of filter a with filter b centred at (dx, dy) is the
// sum over the pixels u that both cover of a(u) * conj(b(u - d)), taken in
// raster order, so that (b, a) at -d sums the conjugate products in the
// same order. A column of the map (one dy, every dx) at a time: pixel
// (x, y) of a meets pixel x - dx of b's column y - dy, that is entry
// dx + 2h - x of the turned column, for every dx from x - 2h to x; the loop
// over them is vectorised without changing the order of any sum.
TAVRIN_ALWAYS_INLINE void factorMapOf(const FactorPair& p) {
    const int h = p.h, side = 2 * h + 1, wide = 4 * h + 1;
    for (int dy = -2 * h; dy <= 2 * h; ++dy) {
        std::fill(p.re, p.re + wide, 0.0);
        std::fill(p.im, p.im + wide, 0.0);
        for (int y = std::max(0, dy); y < std::min(side, side + dy); ++y) {
            const double* eb = p.evenB + static_cast<std::size_t>(y - dy) * side;
            const double* ob = p.oddB + static_cast<std::size_t>(y - dy) * side;
            for (int x = 0; x < side; ++x) {
                const double e = p.evenA[x + static_cast<std::size_t>(y) * side];
                const double o = p.oddA[x + static_cast<std::size_t>(y) * side];
                double* re = p.re + x;
                double* im = p.im + x;
                for (int t = 0; t < side; ++t) {
                    re[t] += e * eb[t] + o * ob[t];
                    im[t] += o * eb[t] - e * ob[t];
                }
            }
        }
        double* column = p.factor + static_cast<std::size_t>(dy + 2 * h) * wide;
        for (int j = 0; j < wide; ++j)
            column[j] = std::sqrt(p.re[j] * p.re[j] + p.im[j] * p.im[j]) / p.norms <= p.cutoff ? 1 : 0;
    }
}

void factorMapNarrow(const FactorPair& p) { factorMapOf(p); }
#if TAVRIN_AVX_TARGETS
__attribute__((target("avx"))) void factorMapWide(const FactorPair& p) { factorMapOf(p); }
#endif

}  // namespace

FilterParameters filterParameters(int halfSize) {
    FilterParameters p;
    p.size = 2 * halfSize + 1;
    p.sigmaAcross = halfSize / 2.0;
    p.sigmaAlong = halfSize;
    p.wavelength = pi * halfSize / 2;
    p.normalisationSize = 4 * halfSize + 1;
    return p;
}

FilterBank gaborBank(int numOrient, int halfSize) {
    const FilterParameters p = filterParameters(halfSize);
    // A little over one period of the carrier lies under the envelope, which
    // is longer along the edge than across it, for orientation tuning.
    const double freq = 2 * pi / p.wavelength;
    const std::size_t area = static_cast<std::size_t>(p.size) * p.size;
    FilterBank bank;
    bank.numOrient = numOrient;
    bank.halfSize = halfSize;
    bank.even.reserve(area * numOrient);
    bank.odd.reserve(area * numOrient);
    std::vector<double> envelope(area), even(area), odd(area);
    for (int o = 0; o < numOrient; ++o) {
        const EdgeCoordinates e = edgeCoordinates(o, numOrient, halfSize);
        for (std::size_t k = 0; k < area; ++k) {
            const double across = e.across[k], along = e.along[k];
            envelope[k] = std::exp(-(across * across) / (2 * (p.sigmaAcross * p.sigmaAcross)) -
                                   along * along / (2 * (p.sigmaAlong * p.sigmaAlong)));
            even[k] = envelope[k] * std::cos(freq * across);
            odd[k] = envelope[k] * std::sin(freq * across);
        }
        // The even filter gives nothing on a flat image: the envelope's share
        // of its sum is taken off.
        const double dc = sumOf(even) / sumOf(envelope);
        for (std::size_t k = 0; k < area; ++k) even[k] -= envelope[k] * dc;
        const double evenNorm = normOf(even), oddNorm = normOf(odd);
        for (std::size_t k = 0; k < area; ++k) {
            bank.even.push_back(even[k] / evenNorm);
            bank.odd.push_back(odd[k] / oddNorm);
        }
    }
    return bank;
}

bool inhibitionFactors(const FilterBank& bank, double cutoff, double* const* factors, WorkerPool* pool,
                       bool (*cancelled)(void*), void* context) {
    const int h = bank.halfSize, side = 2 * h + 1, wide = 4 * h + 1, n = bank.numOrient;
    const std::size_t area = static_cast<std::size_t>(side) * side;
    std::vector<double> norms(n);
    for (int o = 0; o < n; ++o) {
        double sum = 0;
        for (std::size_t k = o * area; k < (o + 1) * area; ++k) sum += bank.even[k] * bank.even[k] + bank.odd[k] * bank.odd[k];
        norms[o] = std::sqrt(sum);
    }
    void (*factorMap)(const FactorPair&) = factorMapNarrow;
#if TAVRIN_AVX_TARGETS
    if (avxInUse()) factorMap = factorMapWide;
#endif
    const std::size_t mapArea = static_cast<std::size_t>(wide) * wide;
    // One item per orientation b makes the maps (a, b) and (b, a) for every
    // a <= b, so each map is written by one item; the largest items first.
    const auto pairsOf = [&](int b, double* evenTurned, double* oddTurned, double* re, double* im) {
        for (std::size_t k = 0; k < area; ++k) {
            const std::size_t turned = k - k % side + (2 * h - k % side);
            evenTurned[k] = bank.even[b * area + turned];
            oddTurned[k] = bank.odd[b * area + turned];
        }
        for (int a = 0; a <= b; ++a)
            factorMap({&bank.even[a * area], &bank.odd[a * area], evenTurned, oddTurned, h, norms[a] * norms[b],
                       cutoff, re, im, factors[a + b * n]});
        // (b, a) at d is (a, b) at -d, to the bit (see factorMapOf): the
        // map turned by half a turn.
        for (int a = 0; a < b; ++a)
            std::reverse_copy(factors[a + b * n], factors[a + b * n] + mapArea, factors[b + a * n]);
    };
    const int participants = pool != nullptr ? pool->size() : 1;
    const std::size_t scratch = 2 * area + 2 * static_cast<std::size_t>(wide);
    std::vector<double> work(scratch * static_cast<std::size_t>(participants));
    // Two items a thread at a time, the cancel request asked for between
    // them (the maps of a large h take seconds).
    const int wave = 2 * participants;
    for (int first = 0; first < n; first += wave) {
        if (cancelled && cancelled(context)) return false;
        const auto item = [&](int i, int participant) {
            double* w = work.data() + scratch * static_cast<std::size_t>(participant);
            pairsOf(n - 1 - (first + i), w, w + area, w + 2 * area, w + 2 * area + wide);
        };
        const int size = std::min(wave, n - first);
        if (pool != nullptr) {
            pool->run(size, item);
        } else {
            for (int i = 0; i < size; ++i) item(i, 0);
        }
    }
    return true;
}

void elementSymbols(int numOrient, int halfSize, double* const* symbols) {
    for (int o = 0; o < numOrient; ++o) {
        const EdgeCoordinates e = edgeCoordinates(o, numOrient, halfSize);
        // Cut to a disc, so that every orientation draws a bar of one length.
        for (std::size_t k = 0; k < e.across.size(); ++k)
            symbols[o][k] = std::max(0.0, 1 - std::abs(e.across[k])) * (std::abs(e.along[k]) <= halfSize + 0.5 ? 1 : 0);
    }
}

}  // namespace tavrin
