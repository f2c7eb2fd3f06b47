#include "src/selection/selection.h"

#include <algorithm>

namespace tavrin {

void drawSymbol(const LearnState& s, double* sketch, int x, int y, int orient) {
    const int h = s.halfSize;
    const int side = 2 * h + 1;
    const double* symbol = s.symbolMaps[orient];
    for (int a = std::max(1, x - h); a <= std::min(s.sizeX, x + h); ++a) {
        for (int b = std::max(1, y - h); b <= std::min(s.sizeY, y + h); ++b) {
            const double v = symbol[pixelIndex(a - x + h + 1, b - y + h + 1, side, side)];
            double& pixel = sketch[pixelIndex(a, b, s.sizeX, s.sizeY)];
            if (v > pixel) pixel = v;
        }
    }
}

}  // namespace tavrin
