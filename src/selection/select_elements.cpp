#include "selection.h"

#include "../buckets/buckets.h"
#include "mex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {
namespace {

struct Choice {
    int orient = 0, x = 0, y = 0;
    double pooled = -1e10;
    bool found = false;
};

// The best pooled score of one bucket list; among equals the one nearest the head.
Choice bestInBucket(const LearnState& s, int bucket) {
    Choice best;
    int x = s.bucketHeadX[bucket], y = s.bucketHeadY[bucket], o = s.bucketHeadOrient[bucket];
    while (x != s.sizeX + 1) {
        const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
        const double score = s.pooledScore[o][p];
        if (score > best.pooled) best = Choice{o, x, y, score, true};
        const int nx = s.nextX[o][p], ny = s.nextY[o][p], no = s.nextOrient[o][p];
        x = nx, y = ny, o = no;
    }
    return best;
}

// Searches topBucket's list; only if it holds no usable score, the lower ones.
Choice chooseCandidate(const LearnState& s) {
    for (int b = s.topBucket; b >= 0; --b) {
        const Choice choice = bestInBucket(s, b);
        if (choice.found) return choice;
    }
    return Choice{};
}

void markUnselected(LearnState& s, int from) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int k = from; k < s.numElement; ++k) {
        s.selectedOrient[k] = s.selectedX[k] = s.selectedY[k] = nan;
        s.selectedMean[k] = s.selectedGain[k] = nan;
    }
    mexWarnMsgIdAndTxt("Tavrin1:candidatesExhausted",
                       "no candidate is left: %d of %d elements were selected, the rest are NaN", from,
                       s.numElement);
}

void rebucketWindow(LearnState& s, int x, int y) {
    const int step = s.subsampleStep;
    const int reach = 2 * s.halfSize + 2 * s.locationShiftLimit * step;
    const int lastX = std::min(s.sizeX, x + reach) / step, lastY = std::min(s.sizeY, y + reach) / step;
    for (int gx = std::max(1, x - reach) / step + 1; gx <= lastX; ++gx)
        for (int gy = std::max(1, y - reach) / step + 1; gy <= lastY; ++gy)
            for (int o = 0; o < s.numOrient; ++o) rebucketCandidate(s, o, gx * step, gy * step);
}

}  // namespace

bool selectElement(LearnState& s, int i) {
    const bool likelihood = s.likelihoodMode != 0;
    const Choice c = chooseCandidate(s);
    if (!c.found) return false;
    const double m = c.pooled / s.numImage;
    // The likelihood terms take ln m: a mean that is not above 0 would make
    // the gain and every image score non-finite, so it ends the selection.
    if (likelihood && !(m > 0)) return false;
    s.selectedOrient[i] = c.orient;
    s.selectedX[i] = c.x;
    s.selectedY[i] = c.y;
    s.selectedMean[i] = m;

    drawSymbol(s, s.templateSketch, c.x, c.y, c.orient);
    for (int j = 0; j <= i; ++j) drawSymbol(s, s.stepSketches[j], c.x, c.y, c.orient);

    const int p = pixelIndex(c.x, c.y, s.sizeX, s.sizeY);
    for (int g = 0; g < s.numImage; ++g) {
        const int r = g + c.orient * s.numImage;
        const double v = s.localMax[r][p];
        s.imageScore[g] += likelihood ? (1 - 1 / m) * v - std::log(m) : m * std::sqrt(v);
        const int ax = s.argX[r][p], ay = s.argY[r][p], ao = s.argOrient[r][p];
        if (v > 0) {
            if (i < s.deformedDrawCount)
                drawSymbol(s, s.imageSketches[g], ax, ay, ao);
            else
                drawSymbol(s, s.imageSketches[g], c.x, c.y, c.orient);
            inhibitAround(s, g, ao, ax, ay);
        }
    }

    rebucketWindow(s, c.x, c.y);
    lowerTopBucket(s);

    s.selectedGain[i] = likelihood ? m - 1 - std::log(m) - std::log(2.0 * s.locationShiftLimit + 1) -
                                         std::log(2.0 * s.orientShiftLimit + 1)
                                   : m;
    mexPrintf("%d:  (orient = %d   x = %d   y = %d) --> %f\n", i, c.orient, c.x, c.y, m);
    return true;
}

void selectElements(LearnState& s) {
    for (int i = 0; i < s.numElement; ++i) {
        if (!selectElement(s, i)) {
            markUnselected(s, i);
            return;
        }
    }
}

}  // namespace tavrin
