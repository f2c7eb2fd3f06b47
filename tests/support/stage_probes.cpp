/*
 * Reads, plants and recomputes local maxima, and runs single stage steps on a LearnState in place.
 * Tables are picked by image + orient * numImage; stored maxima are then indexed by grid cell, raw
 * responses by pixel. Where a maximum was found is held as a code relative to the candidate, which
 * decodeArgMax turns back into a position.
 */
#include "tests/support/stage_probes.h"

#include "src/buckets/buckets.h"
#include "src/selection/selection.h"

namespace testing_support {

using tavrin::ArgMax;
using tavrin::LearnState;

double storedMaximum(const LearnState& s, int image, int orient, int x, int y) {
    const int c = tavrin::gridCell(s, x, y);
    return c < 0 ? 0.0 : s.localMax[image + orient * s.numImage][c];
}

ArgMax storedArgMax(const LearnState& s, int image, int orient, int x, int y) {
    const int c = tavrin::gridCell(s, x, y);
    if (c < 0) return ArgMax{};
    return tavrin::decodeArgMax(s, orient, x, y, tavrin::argCodeAt(s, image + orient * s.numImage, c));
}

bool setStoredMaximum(LearnState& s, int image, int orient, int x, int y, double value, ArgMax at) {
    const int c = tavrin::gridCell(s, x, y);
    if (c < 0) return false;
    // Inverts decodeArgMax by trying each code. Value and code are written only after a match, so
    // a failed call changes nothing.
    for (int code = 0; code < s.numCodes; ++code) {
        const ArgMax named = tavrin::decodeArgMax(s, orient, x, y, static_cast<unsigned>(code));
        if (named.x == at.x && named.y == at.y && named.orient == at.orient) {
            const int r = image + orient * s.numImage;
            s.localMax[r][c] = value;
            tavrin::setArgCode(s, r, c, static_cast<unsigned>(code));
            return true;
        }
    }
    return false;
}

double localMaximum(const LearnState& s, int image, int orient, int x, int y, ArgMax& argMax) {
    const int L = s.shiftReach;
    const int Lo = s.orientShiftLimit;
    const int turns = 2 * Lo + 1;
    const int* dx = s.shiftX[orient];
    const int* dy = s.shiftY[orient];
    double best = -1e10;
    // Codes number the shifts first, then the turns: with L = 1 and Lo = 1, turns is 3 and the
    // unmoved candidate is 1 * 3 + 1 = 4.
    unsigned found = static_cast<unsigned>(L * turns + Lo);  // no shift, no turn: the candidate itself
    for (int l = -L; l <= L; ++l) {
        const int xs = x + dx[l + L];
        const int ys = y + dy[l + L];
        if (xs < 1 || xs > s.sizeX || ys < 1 || ys > s.sizeY) continue;
        const int p = tavrin::pixelIndex(xs, ys, s.sizeX, s.sizeY);
        for (int k = -Lo; k <= Lo; ++k) {
            const double v = s.responseMaps[image + tavrin::turnedOrient(orient, k, s.numOrient) * s.numImage][p];
            // The strict comparison keeps the first of equal responses, in order of shift, then
            // turn; a NaN never wins.
            if (v > best) {
                best = v;
                found = static_cast<unsigned>((l + L) * turns + k + Lo);
            }
        }
    }
    argMax = tavrin::decodeArgMax(s, orient, x, y, found);
    return best > s.saturation ? s.saturation : best;
}

void inhibitAround(LearnState& s, int image, int orient, int x, int y) {
    tavrin::suppressAround(s, image, orient, x, y);
    // Must follow the suppression, since it looks for responses already multiplied to 0.
    tavrin::refreshAround(s, image, orient, x, y, 0);
    for (int o = 0; o < s.numOrient; ++o) tavrin::applyRefreshes(s, image, o);
}

void rebucketCandidate(LearnState& s, int orient, int x, int y) {
    const int p = tavrin::pixelIndex(x, y, s.sizeX, s.sizeY);
    const int bucket = tavrin::wantedBucket(s, orient, p);
    const int old = s.bucketOf[orient][p];
    // An unchanged bucket keeps the candidate's place in its list; a move would push it to the
    // head.
    if (bucket != old) tavrin::moveCandidate(s, orient, x, y, old, bucket);
}

}  // namespace testing_support
