#include "src/scoring/scoring.h"

namespace tavrin {

double localMaximum(const LearnState& s, int image, int orient, int x, int y, ArgMax& argMax) {
    const int L = s.shiftReach;
    const int Lo = s.orientShiftLimit;
    const int* dx = s.shiftX[orient];
    const int* dy = s.shiftY[orient];
    double best = -1e10;
    ArgMax found{x, y, orient};
    for (int l = -L; l <= L; ++l) {
        const int xs = x + dx[l + L];
        const int ys = y + dy[l + L];
        if (xs < 1 || xs > s.sizeX || ys < 1 || ys > s.sizeY) continue;
        const int p = pixelIndex(xs, ys, s.sizeX, s.sizeY);
        for (int k = -Lo; k <= Lo; ++k) {
            int turned = orient + k;
            if (orient + k < 0) turned = orient + k + s.numOrient;
            if (orient + k >= s.numOrient) turned = orient + k - s.numOrient;
            const double v = s.responseMaps[image + turned * s.numImage][p];
            if (v > best) {
                best = v;
                found = ArgMax{xs, ys, turned};
            }
        }
    }
    argMax = found;
    return best > s.saturation ? s.saturation : best;
}

}  // namespace tavrin
