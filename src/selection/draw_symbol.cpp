/*
 * Draws the selected elements' symbols into sketches, clipped at the borders; where symbols
 * overlap, the larger value stays.
 */
#include "src/selection/selection.h"

#include <algorithm>

namespace tavrin {

void stampSymbol(double* sketch, int sizeX, int sizeY, const double* symbol, int halfSize, int x, int y) {
    const int h = halfSize;
    const int side = 2 * h + 1;
    for (int a = std::max(1, x - h); a <= std::min(sizeX, x + h); ++a) {
        for (int b = std::max(1, y - h); b <= std::min(sizeY, y + h); ++b) {
            // The symbol's centre is (h + 1, h + 1): with h = 2, a = x reads position 3 of 5.
            const double v = symbol[pixelIndex(a - x + h + 1, b - y + h + 1, side, side)];
            double& pixel = sketch[pixelIndex(a, b, sizeX, sizeY)];
            if (v > pixel) pixel = v;
        }
    }
}

void drawSymbol(const LearnState& s, double* sketch, int x, int y, int orient) {
    stampSymbol(sketch, s.sizeX, s.sizeY, s.symbolMaps[orient], s.halfSize, x, y);
}

// Element i is drawn into sketches 0 to i: with 3 selected, sketch 0 shows all three and sketch 2
// only the last.
void drawStepSketches(const LearnState& s, int numSelected) {
    for (int k = 0; k < numSelected; ++k)
        for (int i = k; i < numSelected; ++i)
            drawSymbol(s, s.stepSketches[k], static_cast<int>(s.selectedX[i]), static_cast<int>(s.selectedY[i]),
                       static_cast<int>(s.selectedOrient[i]));
}

}  // namespace tavrin
