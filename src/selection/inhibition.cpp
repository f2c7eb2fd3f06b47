/*
 * Applies the effect of a chosen element on one image. The responses around it are first scaled
 * down in every orientation; then candidates whose stored maximum lay on a response multiplied by
 * zero are searched again, and their pooled scores corrected by the change.
 */
#include "src/selection/selection.h"

#include "src/scoring/scoring.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

// x, y and orient are where the response was found. A turned search reads neighbouring
// orientations' maps, so searching before all are scaled could pick a response about to be
// suppressed.
void inhibitAround(LearnState& s, int image, int orient, int x, int y) {
    const int h2 = 2 * s.halfSize;
    const int side = 2 * h2 + 1;
    const int step = s.subsampleStep;

    // Suppression, in every orientation, before anything is searched again.
    for (int o = 0; o < s.numOrient; ++o) {
        double* response = s.responseMaps[image + o * s.numImage];
        const double* factor = s.inhibitionMaps[orient + o * s.numOrient];
        for (int xi = std::max(1, x - h2); xi <= std::min(s.sizeX, x + h2); ++xi)
            for (int yi = std::max(1, y - h2); yi <= std::min(s.sizeY, y + h2); ++yi)
                response[pixelIndex(xi, yi, s.sizeX, s.sizeY)] *=
                    factor[pixelIndex(xi - x + h2 + 1, yi - y + h2 + 1, side, side)];
    }

    // Re-maximisation of the candidates whose stored maximum was wiped out.
    const int reach = remaximisationReach(s);
    const IndexRange rows = windowRange(x, reach, s.sizeX, step), columns = windowRange(y, reach, s.sizeY, step);
    for (int o = 0; o < s.numOrient; ++o) {
        const int r = image + o * s.numImage;
        for (int i = rows.first; i <= rows.last; ++i) {
            for (int j = columns.first; j <= columns.last; ++j) {
                const int gx = i * step, gy = j * step;
                const int p = pixelIndex(gx, gy, s.sizeX, s.sizeY);
                // Candidates with a pooled score of zero or below, such as pruned ones, are not
                // searched again.
                if (!(0 < s.pooledScore[o][p])) continue;
                const int dx = s.argX[r][p] - x, dy = s.argY[r][p] - y;
                if (dx < -h2 || dx > h2 || dy < -h2 || dy > h2) continue;
                const double* factor = s.inhibitionMaps[orient + s.argOrient[r][p] * s.numOrient];
                // A maximum that was only weakened, by a factor above zero, keeps its stored value
                // and place.
                if (!(factor[pixelIndex(dx + h2 + 1, dy + h2 + 1, side, side)] == 0.0)) continue;

                const double old = s.localMax[r][p];
                ArgMax argMax;
                const double fresh = localMaximum(s, image, o, gx, gy, argMax);
                s.argX[r][p] = argMax.x;
                s.argY[r][p] = argMax.y;
                s.argOrient[r][p] = argMax.orient;
                s.localMax[r][p] = fresh;
                // Swapping this image's old term for the new one leaves the other images' share of
                // the sum untouched.
                s.pooledScore[o][p] += s.likelihoodMode != 0 ? fresh - old : std::sqrt(fresh) - std::sqrt(old);
            }
        }
    }
}

}  // namespace tavrin
