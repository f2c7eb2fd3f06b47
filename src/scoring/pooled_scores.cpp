#include "scoring.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace tavrin {

CandidateGrid candidateGrid(const LearnState& s) {
    const int h = s.halfSize, step = s.subsampleStep, L = s.locationShiftLimit;
    return CandidateGrid{(h + 1) / step + 1 + L, (s.sizeX - h) / step - 1 - L, (s.sizeY - h) / step - 1 - L};
}

namespace {

// Scores the grid rows gx = firstRow, firstRow + rowStride, ... Every
// candidate writes only its own entries, so rows can be shared among threads.
void scoreGridRows(LearnState& s, const CandidateGrid& grid, int firstRow, int rowStride) {
    const int step = s.subsampleStep;
    for (int gx = firstRow; gx <= grid.lastX; gx += rowStride) {
        for (int gy = grid.first; gy <= grid.lastY; ++gy) {
            const int x = gx * step, y = gy * step;
            const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
            for (int o = 0; o < s.numOrient; ++o) {
                double pooled = 0.0;
                for (int image = 0; image < s.numImage; ++image) {
                    const int r = image + o * s.numImage;
                    ArgMax argMax;
                    const double v = localMaximum(s, image, o, x, y, argMax);
                    s.localMax[r][p] = v;
                    pooled += s.likelihoodMode != 0 ? v : std::sqrt(v);
                    s.argX[r][p] = argMax.x;
                    s.argY[r][p] = argMax.y;
                    s.argOrient[r][p] = argMax.orient;
                }
                s.pooledScore[o][p] = pooled / s.numImage < s.threshold ? 0.0 : pooled;
            }
        }
    }
}

}  // namespace

void initPooledScores(LearnState& s) {
    const int numRows = s.numImage * s.numOrient;
    const int numPixels = s.sizeX * s.sizeY;
    s.pooledScore = allocDoubleRows(s.numOrient, numPixels);
    s.localMax = allocDoubleRows(numRows, numPixels);
    s.argX = allocIntRows(numRows, numPixels);
    s.argY = allocIntRows(numRows, numPixels);
    s.argOrient = allocIntRows(numRows, numPixels);

    const CandidateGrid grid = candidateGrid(s);
    const int gridRows = grid.lastX - grid.first + 1;
    const int workers = std::max(1, std::min(s.numThreads, gridRows));
    if (workers == 1) {
        scoreGridRows(s, grid, grid.first, 1);
        return;
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) threads.emplace_back(scoreGridRows, std::ref(s), std::cref(grid), grid.first + w, workers);
    for (auto& t : threads) t.join();
}

}  // namespace tavrin
