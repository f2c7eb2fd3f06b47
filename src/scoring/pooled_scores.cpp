#include "src/scoring/scoring.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrin {

namespace {

// One unit of work: the candidates of one orientation in a band of grid
// columns. Units write disjoint entries, so they can run on any thread.
struct Band {
    int orient, firstColumn, lastColumn;
};

// Image by image, then column by column down the rows, so that the search
// walks through memory in order and keeps only a few maps of one image in
// cache. Every candidate still sums its images in index order, from 0 (the
// zero fill of the pooled scores), and so gets the same value in any schedule.
void scoreBand(LearnState& s, const CandidateGrid& grid, const Band& band) {
    const int o = band.orient, step = s.subsampleStep;
    double* pooled = s.pooledScore[o];
    for (int image = 0; image < s.numImage; ++image) {
        const int r = image + o * s.numImage;
        for (int gy = band.firstColumn; gy <= band.lastColumn; ++gy) {
            for (int gx = grid.first; gx <= grid.lastX; ++gx) {
                const int x = gx * step, y = gy * step;
                const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
                ArgMax argMax;
                const double v = localMaximum(s, image, o, x, y, argMax);
                s.localMax[r][p] = v;
                pooled[p] += s.likelihoodMode != 0 ? v : std::sqrt(v);
                s.argX[r][p] = argMax.x;
                s.argY[r][p] = argMax.y;
                s.argOrient[r][p] = argMax.orient;
            }
        }
    }
    // A mean below threshold is pruned; NaN fails the test and stays.
    for (int gy = band.firstColumn; gy <= band.lastColumn; ++gy)
        for (int gx = grid.first; gx <= grid.lastX; ++gx) {
            double& score = pooled[pixelIndex(gx * step, gy * step, s.sizeX, s.sizeY)];
            if (score / s.numImage < s.threshold) score = 0.0;
        }
}

}  // namespace

void initPooledScores(LearnState& s) {
    const int numRows = s.numImage * s.numOrient;
    const int numPixels = s.sizeX * s.sizeY;
    s.pooledScore = allocDoubleRows(s, s.numOrient, numPixels);
    s.localMax = allocDoubleRows(s, numRows, numPixels);
    s.argX = allocIntRows(s, numRows, numPixels);
    s.argY = allocIntRows(s, numRows, numPixels);
    s.argOrient = allocIntRows(s, numRows, numPixels);

    const CandidateGrid grid = candidateGrid(s);
    if (grid.empty()) return;

    // Bands of a few columns: enough units to balance the threads, few enough
    // that each keeps its maps in cache for a while.
    constexpr int bandWidth = 4;
    std::vector<Band> bands;
    for (int o = 0; o < s.numOrient; ++o)
        for (int gy = grid.first; gy <= grid.lastY; gy += bandWidth)
            bands.push_back({o, gy, std::min(gy + bandWidth - 1, grid.lastY)});

    std::atomic<std::size_t> nextBand{0};
    const auto work = [&] {
        for (std::size_t b; (b = nextBand.fetch_add(1)) < bands.size();) scoreBand(s, grid, bands[b]);
    };
    const int workers = std::max(1, std::min<int>(s.numThreads, static_cast<int>(bands.size())));
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) {
        // Without another thread the calling one does the rest of the bands.
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (auto& t : threads) t.join();
}

}  // namespace tavrin
