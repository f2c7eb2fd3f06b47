/*
 * Replays a template's elements on the maps of a single image. allocReplayWork prepares the tables
 * around the marks made by replayPooledScores, then replayElements searches the elements and walks
 * them in order, scoring each and suppressing around it before the next is read.
 */
#include "src/selection/selection.h"

#include "src/scoring/scoring.h"

namespace tavrin {
namespace {

struct Element {
    int orient, x, y, cell, pixel;
};

Element element(const LearnState& s, int k) {
    const int orient = static_cast<int>(s.selectedOrient[k]);
    const int x = static_cast<int>(s.selectedX[k]), y = static_cast<int>(s.selectedY[k]);
    return {orient, x, y, gridCell(s, x, y), pixelIndex(x, y, s.sizeX, s.sizeY)};
}

}  // namespace

// Not real scores: 1 marks each element's pixel and 0 the rest, so a test for a positive score
// picks out the elements.
double** replayPooledScores(LearnState& s) {
    double** pooled = allocDoubleTable(s, s.numOrient, s.sizeX * s.sizeY, Fill::Zero);
    for (int k = 0; k < s.numElement; ++k) {
        const Element e = element(s, k);
        pooled[e.orient][e.pixel] = 1.0;
    }
    return pooled;
}

void allocReplayWork(LearnState& s, double** pooledScore) {
    // Must come first, since it sets codeBytes, which sizes the code table below.
    buildShiftTables(s);
    s.pooledScore = pooledScore;
    // Only the elements' maxima are searched and read; every cell's code is
    // read by a suppression's scan of its window, so they start as code 0.
    s.localMax = allocDoubleTable(s, s.numOrient, s.numCells, Fill::WrittenFirst);
    const int codeLength = tableLength(static_cast<long long>(s.numCells) * s.codeBytes);
    s.argCode = allocByteTable(s, s.numOrient, codeLength, Fill::Zero);
    allocSelectionWork(s);
}

void replayElements(LearnState& s, ArgMax* found, double* localMax) {
    for (int k = 0; k < s.numElement; ++k) {
        const Element e = element(s, k);
        // With one image, the table row is simply the orientation. All elements are searched
        // before any suppression starts.
        searchCandidate(s, mapsOfTurns(s, 0, e.orient, 0), e.orient, e.orient, e.cell, e.pixel);
    }
    for (int k = 0; k < s.numElement; ++k) {
        const Element e = element(s, k);
        const double v = s.localMax[e.orient][e.cell];
        s.imageScore[0] += elementScore(s.likelihoodMode != 0, s.selectedMean[k], v);
        // Recorded before suppressing, because the refresh may replace this element's own maximum
        // and code.
        found[k] = decodeArgMax(s, e.orient, e.x, e.y, argCodeAt(s, e.orient, e.cell));
        localMax[k] = v;
        if (v > 0) {
            suppressAround(s, 0, found[k].orient, found[k].x, found[k].y);
            refreshAround(s, 0, found[k].orient, found[k].x, found[k].y, 0);
        }
    }
}

}  // namespace tavrin
