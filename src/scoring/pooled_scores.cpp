#include "src/core/lanes.h"
#include "src/scoring/scoring.h"

#include <algorithm>
#include <cmath>

// SSE2 where the compiler targets it (every x86-64 processor), AVX on top
// of it where per-function targets allow. Other processors take the scalar
// search.
namespace tavrin {

namespace {

// One place a candidate's search reads: values at src[i * stride] for the
// candidates i of a column, found under code base, plus turn[i * stride]
// when the search reads turns.
struct Source {
    const double* src;
    const double* turn;
    double base;
};

// One candidate at a time, on any processor: the search's rule as written.
namespace scalar {
struct Lanes : lanes::Scalar {
    static Reg load(const double* a, int) { return *a; }
    static void keep(Reg v, Reg m, Reg& b, Reg& k) {
        if (v > b) {
            b = v;
            k = m;
        }
    }
};
#include "src/scoring/column_search.h"
}  // namespace scalar

#if TAVRIN_SSE2_LANES
// SSE2, on every x86-64 processor: two lanes per register. cmpgt is false
// for NaN, and maxpd returns its second operand unless the first is strictly
// greater (NaN included): the search's rule.
namespace narrow {
struct Lanes : lanes::Sse2 {
    static Reg load(const double* a, int stride) {
        return stride == 1 ? _mm_loadu_pd(a) : _mm_loadh_pd(_mm_load_sd(a), a + stride);
    }
    // b and k take v and m in the lanes where v > b.
    static void keep(Reg v, Reg m, Reg& b, Reg& k) {
        const Reg greater = _mm_cmpgt_pd(v, b);
        b = _mm_max_pd(v, b);
        k = _mm_or_pd(_mm_and_pd(greater, m), _mm_andnot_pd(greater, k));
    }
};
#include "src/scoring/column_search.h"
}  // namespace narrow
#endif

// AVX, where the processor has it (chosen at run time): four lanes, the same
// compares (GT_OQ is false for NaN), max and bitwise select (GCC turns a
// blendv with a broadcast operand into a branch per lane).
#if TAVRIN_AVX_TARGETS
TAVRIN_AVX_BEGIN
namespace wide {
struct Lanes : lanes::Avx {
    static Reg load(const double* a, int stride) {
        return stride == 1 ? _mm256_loadu_pd(a)
                           : _mm256_set_m128d(narrow::Lanes::load(a + 2 * stride, stride), narrow::Lanes::load(a, stride));
    }
    static void keep(Reg v, Reg m, Reg& b, Reg& k) {
        const Reg greater = _mm256_cmp_pd(v, b, _CMP_GT_OQ);
        b = _mm256_max_pd(v, b);
        k = _mm256_or_pd(_mm256_and_pd(greater, m), _mm256_andnot_pd(greater, k));
    }
};
#include "src/scoring/column_search.h"
}  // namespace wide
TAVRIN_AVX_END
#endif

using Search = void (*)(const Source*, int, int, int, double, double*, double*);

// The column searches of a run, without and with turns read per pixel.
struct Searches {
    Search plain, turned;
};

// The wide search where the processor has AVX, unless TAVRIN_SIMD asks for
// sse2 or scalar (every search gives the same tables; the tests run each).
Searches searchesOfThisMachine() {
    if (simdAsked("scalar")) return {scalar::searchColumn<false>, scalar::searchColumn<true>};
#if TAVRIN_AVX_TARGETS
    if (avxInUse()) return {wide::searchColumn<false>, wide::searchColumn<true>};
#endif
#if TAVRIN_SSE2_LANES
    return {narrow::searchColumn<false>, narrow::searchColumn<true>};
#else
    return {scalar::searchColumn<false>, scalar::searchColumn<true>};
#endif
}

// A column's results into the tables: the maxima capped at saturation (the
// best is never NaN), the codes in the table's width.
template <typename Code>
void storeColumn(const double* best, const double* code, int n, double saturation, double* localMax,
                 unsigned char* codes) {
    Code* typed = reinterpret_cast<Code*>(codes);
    for (int i = 0; i < n; ++i) {
        localMax[i] = best[i] > saturation ? saturation : best[i];
        typed[i] = static_cast<Code>(code[i]);
    }
}

// A participant's scratch: the best value and code of each candidate of a
// grid column, the sources of its search and, for step 1, the largest
// response over the turns at every pixel of a map and its turn.
struct Scratch {
    double* best;
    double* code;
    double* turnMax;
    double* turnOf;
    Source* sources;
    Searches search;
};

// The grid column j of orientation `orient` in the pooled scores.
double* pooledColumn(const LearnState& s, int orient, int j) {
    const int step = s.subsampleStep;
    return s.pooledScore[orient] + pixelIndex(s.grid.first * step, (s.grid.first + j) * step, s.sizeX, s.sizeY);
}

// The local maxima of one image and orientation at the grid locations of
// columns j0 .. j1 - 1, column by column, the candidates of a column
// searched side by side, each column then added to the pooled scores. Each
// candidate takes the first strict maximum in the order of the search: step
// l from -L to L, turn k from -Lo to Lo inside. With step 1 the maximum over
// the turns is taken per pixel first; taking then the first step whose
// turn maximum beats the best so far picks the same (l, k).
void scoreMap(LearnState& s, int image, int orient, int j0, int j1, const Scratch& w) {
    const int L = s.shiftReach, Lo = s.orientShiftLimit, turns = 2 * Lo + 1;
    const int step = s.subsampleStep, n = s.gridRows;
    const int first = s.grid.first;
    const int* dx = s.shiftX[orient];
    const int* dy = s.shiftY[orient];
    // The map of turn k + Lo, the orientation wrapped as the search wraps it.
    const auto turned = [&](int k) {
        return s.responseMaps[image + turnedOrient(orient, k - Lo, s.numOrient) * s.numImage];
    };
    const auto at = [&](int x, int y) { return pixelIndex(x, y, s.sizeX, s.sizeY); };
    int low = 0;
    if (step == 1) {
        // Every pixel the shifts of these columns reach lies in low .. high.
        int high = 0;
        for (int l = 0; l <= 2 * L; ++l) {
            const int a = at(first + dx[l], first + j0 + dy[l]);
            const int b = at(s.grid.lastX + dx[l], first + j1 - 1 + dy[l]);
            low = l == 0 || a < low ? a : low;
            high = l == 0 || b > high ? b : high;
        }
        for (int k = 0; k < turns; ++k) w.sources[k] = Source{turned(k) + low, nullptr, static_cast<double>(k)};
        w.search.plain(w.sources, turns, 1, high - low + 1, 0.0, w.turnMax, w.turnOf);
    }
    const int r = image + orient * s.numImage;
    double* localMax = s.localMax[r];
    for (int j = j0; j < j1; ++j) {
        const int p0 = at(first * step, (first + j) * step);
        int numSources = 0;
        for (int l = 0; l <= 2 * L; ++l) {
            const int p = p0 + dx[l] + dy[l] * s.sizeX;
            if (step == 1) {
                w.sources[numSources++] = Source{w.turnMax + (p - low), w.turnOf + (p - low), static_cast<double>(l * turns)};
            } else {
                for (int k = 0; k < turns; ++k)
                    w.sources[numSources++] = Source{turned(k) + p, nullptr, static_cast<double>(l * turns + k)};
            }
        }
        // No shift, no turn: the candidate itself.
        const double itself = L * turns + Lo;
        (step == 1 ? w.search.turned : w.search.plain)(w.sources, numSources, step, n, itself, w.best, w.code);
        double* maxima = localMax + j * n;
        unsigned char* codes = s.argCode[r] + static_cast<std::size_t>(j) * n * s.codeBytes;
        if (s.codeBytes == 1)
            storeColumn<unsigned char>(w.best, w.code, n, s.saturation, maxima, codes);
        else if (s.codeBytes == 2)
            storeColumn<unsigned short>(w.best, w.code, n, s.saturation, maxima, codes);
        else
            storeColumn<unsigned>(w.best, w.code, n, s.saturation, maxima, codes);
        double* pooled = pooledColumn(s, orient, j);
        if (s.likelihoodMode != 0)
            for (int i = 0; i < n; ++i) pooled[i * step] += maxima[i];
        else
            for (int i = 0; i < n; ++i) pooled[i * step] += std::sqrt(maxima[i]);
    }
}

// The pooled scores of columns j0 .. j1 - 1 of one orientation: the images
// summed in index order from 0 (scoreMap adds each), then the pruning (NaN
// fails it and stays). A run asked to stop leaves them unfinished.
void poolColumns(LearnState& s, int orient, int j0, int j1, const Scratch& w, int participant) {
    for (int image = 0; image < s.numImage; ++image) {
        if (stopAsked(s, participant)) return;
        scoreMap(s, image, orient, j0, j1, w);
    }
    const int n = s.gridRows, step = s.subsampleStep;
    for (int j = j0; j < j1; ++j) {
        double* pooled = pooledColumn(s, orient, j);
        for (int i = 0; i < n; ++i)
            if (pooled[i * step] / s.numImage < s.threshold) pooled[i * step] = 0.0;
    }
}

}  // namespace

void initPooledScores(LearnState& s) {
    const int numRows = s.numImage * s.numOrient;
    const int numPixels = s.sizeX * s.sizeY;
    s.pooledScore = allocDoubleTable(s, s.numOrient, numPixels, Fill::Zero);
    s.localMax = allocDoubleTable(s, numRows, s.numCells, Fill::WrittenFirst);
    s.argCode = allocByteTable(s, numRows, tableLength(static_cast<long long>(s.numCells) * s.codeBytes),
                               Fill::WrittenFirst);

    if (s.numCells == 0) return;

    // Each item is one orientation over a band of grid columns, every image
    // in turn, so that each column's sum is formed in image order while its
    // maxima are at hand. A few items per thread; the bands change only which
    // pixels a step-1 search reads ahead, never a value.
    const int numColumns = s.numCells / s.gridRows;
    const int workers = numParticipants(s, s.numOrient * numColumns);
    const int bands = std::clamp((4 * workers + s.numOrient - 1) / s.numOrient, 1, numColumns);
    const std::size_t perPixel = s.subsampleStep == 1 ? 2 * static_cast<std::size_t>(numPixels) : 0;
    const std::size_t each = 2 * static_cast<std::size_t>(s.gridRows) + perPixel;
    const std::size_t numSources = (2 * static_cast<std::size_t>(s.shiftReach) + 1) * (2 * s.orientShiftLimit + 1);
    // One block: the values of every participant, then their sources.
    double* scratch = static_cast<double*>(
        allocBlock(s, each * workers * sizeof(double) + numSources * workers * sizeof(Source), 1));
    Source* sources = reinterpret_cast<Source*>(scratch + each * workers);
    const Searches search = searchesOfThisMachine();
    forEachItem(s, s.numOrient * bands, [&](int item, int participant) {
        double* mine = scratch + each * participant;
        const Scratch w{mine, mine + s.gridRows, mine + 2 * s.gridRows, mine + 2 * s.gridRows + numPixels,
                        sources + numSources * participant, search};
        const long long band = item / s.numOrient;
        poolColumns(s, item % s.numOrient, static_cast<int>(band * numColumns / bands),
                    static_cast<int>((band + 1) * numColumns / bands), w, participant);
    });
    giveBack(s, scratch);
}

}  // namespace tavrin
