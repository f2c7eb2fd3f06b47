#include "src/scoring/scoring.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Lanes i = 0 .. n - 1: where v = src[i * stride] > best[i] (strictly, so
// NaN never wins and the earlier of equal values stays), best[i] := v and
// code[i] := code value, which is base plus turn[i * stride] when turn is
// given. Two lanes at a time with SSE2 compares and bitwise selects, which
// copy every value bit for bit.
void keepGreater(const double* src, const double* turn, int stride, int n, double base, double* best,
                 double* code) {
    const auto load = [stride](const double* a) {
        return stride == 1 ? _mm_loadu_pd(a) : _mm_loadh_pd(_mm_load_sd(a), a + stride);
    };
    const __m128d baseLanes = _mm_set1_pd(base);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d v = load(src + i * stride);
        const __m128d b = _mm_loadu_pd(best + i);
        const __m128d greater = _mm_cmpgt_pd(v, b);
        _mm_storeu_pd(best + i, _mm_or_pd(_mm_and_pd(greater, v), _mm_andnot_pd(greater, b)));
        const __m128d c = turn == nullptr ? baseLanes : _mm_add_pd(baseLanes, load(turn + i * stride));
        const __m128d old = _mm_loadu_pd(code + i);
        _mm_storeu_pd(code + i, _mm_or_pd(_mm_and_pd(greater, c), _mm_andnot_pd(greater, old)));
    }
    for (; i < n; ++i) {
        const double v = src[i * stride];
        if (v > best[i]) {
            best[i] = v;
            code[i] = turn == nullptr ? base : base + turn[i * stride];
        }
    }
}

// A participant's scratch: the best value and code of each candidate of a
// grid column and, for step 1, the largest response over the turns at every
// pixel of a map and its turn.
struct Scratch {
    double* best;
    double* code;
    double* turnMax;
    double* turnOf;
};

// The local maxima of one image and orientation at every grid location,
// column by column, the candidates of a column searched side by side. Each
// candidate takes the first strict maximum in the order of the search: step
// l from -L to L, turn k from -Lo to Lo inside. With step 1 the maximum over
// the turns is taken per pixel first; taking then the first step whose
// turn maximum beats the best so far picks the same (l, k).
void scoreMap(LearnState& s, int image, int orient, const Scratch& w) {
    const int L = s.shiftReach, Lo = s.orientShiftLimit, turns = 2 * Lo + 1;
    const int step = s.subsampleStep, n = s.gridRows, numColumns = s.numCells / n;
    const int first = s.grid.first;
    const int* dx = s.shiftX[orient];
    const int* dy = s.shiftY[orient];
    // The map of turn k + Lo, the orientation wrapped as the search wraps it.
    const auto turned = [&](int k) {
        int o = orient + k - Lo;
        if (orient + k - Lo < 0) o = orient + k - Lo + s.numOrient;
        if (orient + k - Lo >= s.numOrient) o = orient + k - Lo - s.numOrient;
        return s.responseMaps[image + o * s.numImage];
    };
    const auto at = [&](int x, int y) { return pixelIndex(x, y, s.sizeX, s.sizeY); };
    int low = 0;
    if (step == 1) {
        // Every pixel the shifts of the grid reach lies in low .. high.
        int high = 0;
        for (int l = 0; l <= 2 * L; ++l) {
            const int a = at(first + dx[l], first + dy[l]);
            const int b = at(s.grid.lastX + dx[l], s.grid.lastY + dy[l]);
            low = l == 0 || a < low ? a : low;
            high = l == 0 || b > high ? b : high;
        }
        const int length = high - low + 1;
        for (int q = 0; q < length; ++q) w.turnMax[q] = -1e10;
        for (int k = 0; k < turns; ++k)
            keepGreater(turned(k) + low, nullptr, 1, length, k, w.turnMax, w.turnOf);
    }
    const int r = image + orient * s.numImage;
    double* localMax = s.localMax[r];
    for (int j = 0; j < numColumns; ++j) {
        const int p0 = at(first * step, (first + j) * step);
        for (int i = 0; i < n; ++i) {
            w.best[i] = -1e10;
            w.code[i] = L * turns + Lo;  // no shift, no turn: the candidate itself
        }
        for (int l = 0; l <= 2 * L; ++l) {
            const int p = p0 + dx[l] + dy[l] * s.sizeX;
            if (step == 1) {
                keepGreater(w.turnMax + (p - low), w.turnOf + (p - low), 1, n, l * turns, w.best, w.code);
            } else {
                for (int k = 0; k < turns; ++k)
                    keepGreater(turned(k) + p, nullptr, step, n, l * turns + k, w.best, w.code);
            }
        }
        for (int i = 0; i < n; ++i) {
            const int c = i + j * n;
            localMax[c] = w.best[i] > s.saturation ? s.saturation : w.best[i];
            setArgCode(s, r, c, static_cast<unsigned>(w.code[i]));
        }
    }
}

// The pooled scores of one orientation in one grid column: the images
// summed in index order from 0, then the pruning (NaN fails it and stays).
void poolColumn(LearnState& s, int orient, int j) {
    const int n = s.gridRows, step = s.subsampleStep;
    double* pooled = s.pooledScore[orient] + pixelIndex(s.grid.first * step, (s.grid.first + j) * step, s.sizeX, s.sizeY);
    for (int image = 0; image < s.numImage; ++image) {
        const double* v = s.localMax[image + orient * s.numImage] + j * n;
        if (s.likelihoodMode != 0)
            for (int i = 0; i < n; ++i) pooled[i * step] += v[i];
        else
            for (int i = 0; i < n; ++i) pooled[i * step] += std::sqrt(v[i]);
    }
    for (int i = 0; i < n; ++i)
        if (pooled[i * step] / s.numImage < s.threshold) pooled[i * step] = 0.0;
}

// A table length that the 32-bit indices hold; a longer one is more memory
// than a call can have.
int rowLength(long long entries) {
    if (entries > 2147483647LL) throw OutOfMemory{static_cast<double>(entries)};
    return static_cast<int>(entries);
}

}  // namespace

void initPooledScores(LearnState& s) {
    const int numRows = s.numImage * s.numOrient;
    const int numPixels = s.sizeX * s.sizeY;
    s.pooledScore = allocDoubleRows(s, s.numOrient, numPixels);
    s.localMax = allocDoubleRows(s, numRows, s.numCells);
    s.argCode = allocByteRows(s, numRows, rowLength(static_cast<long long>(s.numCells) * s.codeBytes));

    // The re-searches of one image in one selection step stay within the
    // window around its maximum, on the grid.
    const int reach = remaximisationReach(s);
    const int span = 2 * reach / s.subsampleStep + 1;
    const int rows = std::min(span, s.gridRows), columns = s.gridRows == 0 ? 0 : std::min(span, s.numCells / s.gridRows);
    s.cellCapacity = rowLength(static_cast<long long>(rows) * columns + 1);  // the list is written ahead of its count
    s.researchCapacity = rowLength(static_cast<long long>(rows) * columns * s.numOrient);
    s.researches = static_cast<Research*>(
        allocBlock(s, static_cast<std::size_t>(s.researchCapacity) * s.numImage, sizeof(Research)));
    s.researchStart = allocInts(s, s.numImage * (s.numOrient + 1));
    s.researchCells = static_cast<int*>(allocBlock(s, static_cast<std::size_t>(s.cellCapacity) * s.numImage, sizeof(int)));
    const std::size_t side = 4 * static_cast<std::size_t>(s.halfSize) + 1;
    const std::size_t participants = s.pool != nullptr ? s.pool->size() : 1;
    s.zeroFactors = static_cast<unsigned char*>(allocBlock(s, side * side * s.numOrient * participants, 1));
    s.turnMaps = static_cast<const double**>(
        allocBlock(s, (2 * static_cast<std::size_t>(s.orientShiftLimit) + 1) * participants, sizeof(double*)));
    s.suppressed = static_cast<Suppression*>(allocBlock(s, static_cast<std::size_t>(s.numImage), sizeof(Suppression)));
    if (s.numCells == 0) return;

    const int workers = numParticipants(s, numRows);
    const std::size_t perPixel = s.subsampleStep == 1 ? 2 * static_cast<std::size_t>(numPixels) : 0;
    const std::size_t each = 2 * static_cast<std::size_t>(s.gridRows) + perPixel;
    double* scratch = static_cast<double*>(allocBlock(s, each * workers, sizeof(double)));
    forEachItem(s, numRows, [&](int m, int participant) {
        double* mine = scratch + each * participant;
        const Scratch w{mine, mine + s.gridRows, mine + 2 * s.gridRows, mine + 2 * s.gridRows + numPixels};
        scoreMap(s, m / s.numOrient, m % s.numOrient, w);
    });
    release(s, scratch);

    const int numColumns = s.numCells / s.gridRows;
    forEachItem(s, s.numOrient * numColumns,
                [&](int unit, int) { poolColumn(s, unit / numColumns, unit % numColumns); });
}

}  // namespace tavrin
