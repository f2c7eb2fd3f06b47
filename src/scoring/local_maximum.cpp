/*
 * Finds one image's strongest response near a candidate by trying the allowed shifts and turns
 * directly on its response maps. searchMaximum returns the capped value with a packed code, which
 * localMaximum decodes into a place and orientation.
 */
#include "src/scoring/scoring.h"

namespace tavrin {

double searchMaximum(const LearnState& s, int image, int orient, int x, int y, unsigned& code) {
    const int L = s.shiftReach;
    const int Lo = s.orientShiftLimit;
    const int turns = 2 * Lo + 1;
    const int* dx = s.shiftX[orient];
    const int* dy = s.shiftY[orient];
    double best = -1e10;
    unsigned found = static_cast<unsigned>(L * turns + Lo);  // no shift, no turn: the candidate itself
    for (int l = -L; l <= L; ++l) {
        const int xs = x + dx[l + L];
        const int ys = y + dy[l + L];
        // Coordinates count from 1. If no step lands on the map, -1e10 comes back with the initial
        // code.
        if (xs < 1 || xs > s.sizeX || ys < 1 || ys > s.sizeY) continue;
        const int p = pixelIndex(xs, ys, s.sizeX, s.sizeY);
        for (int k = -Lo; k <= Lo; ++k) {
            const double v = s.responseMaps[image + turnedOrient(orient, k, s.numOrient) * s.numImage][p];
            // Selects rather than branches: which value wins is unpredictable.
            const bool greater = v > best;
            best = greater ? v : best;
            // With L = 1 and Lo = 1, turns is 3, so step 1 with turn -1 gives 2 * 3 + 0 = 6.
            found = greater ? static_cast<unsigned>((l + L) * turns + k + Lo) : found;
        }
    }
    code = found;
    return best > s.saturation ? s.saturation : best;
}

double localMaximum(const LearnState& s, int image, int orient, int x, int y, ArgMax& argMax) {
    unsigned code = 0;
    const double best = searchMaximum(s, image, orient, x, y, code);
    argMax = decodeArgMax(s, orient, x, y, code);
    return best;
}

}  // namespace tavrin
