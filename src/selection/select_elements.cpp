#include "src/selection/selection.h"

#include "src/buckets/buckets.h"
#include "src/core/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {
namespace {

// Searches topBucket's list; only if it holds no usable score, the lower ones.
bool chooseCandidate(const LearnState& s, BucketEntry& choice) {
    for (int b = s.topBucket; b >= 0; --b)
        if (bestInBucket(s, b, choice)) return true;
    return false;
}

void markUnselected(LearnState& s, int from) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int k = from; k < s.numElement; ++k) {
        s.selectedOrient[k] = s.selectedX[k] = s.selectedY[k] = nan;
        s.selectedMean[k] = s.selectedGain[k] = nan;
    }
    warn(s, Warning::CandidatesExhausted, "no candidate is left: %d of %d elements were selected, the rest are NaN",
         from, s.numElement);
}

void rebucketAround(LearnState& s, int x, int y) {
    const int step = s.subsampleStep, reach = rebucketReach(s);
    rebucketWindow(s, windowRange(x, reach, s.sizeX, step), windowRange(y, reach, s.sizeY, step));
}

}  // namespace

bool selectElement(LearnState& s, int i) {
    const bool likelihood = s.likelihoodMode != 0;
    BucketEntry c;
    if (!chooseCandidate(s, c)) return false;
    const double m = c.pooled / s.numImage;
    // The likelihood terms take ln m: a mean that is not above 0 would make
    // the gain and every image score non-finite, so it ends the selection.
    if (likelihood && !(m > 0)) return false;
    s.selectedOrient[i] = c.orient;
    s.selectedX[i] = c.x;
    s.selectedY[i] = c.y;
    s.selectedMean[i] = m;

    drawSymbol(s, s.templateSketch, c.x, c.y, c.orient);

    // Each image's score, and where each image found the element, read
    // before any image is suppressed: a suppression changes only the tables
    // of its own image.
    const int cell = gridCell(s, c.x, c.y);
    int numSuppressed = 0;
    for (int g = 0; g < s.numImage; ++g) {
        const int r = g + c.orient * s.numImage;
        const double v = cell < 0 ? 0.0 : s.localMax[r][cell];
        s.imageScore[g] += elementScore(likelihood, m, v);
        if (v > 0) s.suppressed[numSuppressed++] = Suppression{g, decodeArgMax(s, c.orient, c.x, c.y, argCodeAt(s, r, cell))};
    }
    // Drawing, suppression and refreshes are each image's own: they run
    // side by side (one after the other on one thread). The corrections then
    // follow in image order, so every pooled score is summed as one image
    // after the other would sum it.
    const auto suppress = [&](int n, int participant) {
        const Suppression& at = s.suppressed[n];
        if (i < s.deformedDrawCount)
            drawSymbol(s, s.imageSketches[at.image], at.max.x, at.max.y, at.max.orient);
        else
            drawSymbol(s, s.imageSketches[at.image], c.x, c.y, c.orient);
        suppressAround(s, at.image, at.max.orient, at.max.x, at.max.y);
        refreshAround(s, at.image, at.max.orient, at.max.x, at.max.y, participant);
    };
    forEachItem(s, numSuppressed, suppress);
    for (int n = 0; n < numSuppressed; ++n)
        for (int o = 0; o < s.numOrient; ++o) applyRefreshes(s, s.suppressed[n].image, o);

    rebucketAround(s, c.x, c.y);
    lowerTopBucket(s);

    s.selectedGain[i] = likelihood ? m - 1 - std::log(m) - std::log(2.0 * s.locationShiftLimit + 1) -
                                         std::log(2.0 * s.orientShiftLimit + 1)
                                   : m;
    printLine(s, "%d:  (orient = %d   x = %d   y = %d) --> %f\n", i, c.orient, c.x, c.y, m);
    return true;
}

int selectElements(LearnState& s) {
    for (int i = 0; i < s.numElement; ++i) {
        if (s.cancel.poll(s.hooks)) return i;
        if (!selectElement(s, i)) {
            markUnselected(s, i);
            return i;
        }
    }
    return s.numElement;
}

}  // namespace tavrin
