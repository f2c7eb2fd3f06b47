#include "scoring.h"

#include <cmath>

namespace tavrin {

void buildShiftTables(LearnState& s) {
    const int L = s.locationShiftLimit;
    s.shiftY = allocIntRows(s.numOrient, 2 * L + 1);
    s.shiftX = allocIntRows(s.numOrient, 2 * L + 1);
    for (int o = 0; o < s.numOrient; ++o) {
        // The angle uses this constant rather than full-precision pi: the
        // rounding of a few offsets (e.g. 6 orientations, step 1) depends on it.
        const double theta = (3.1415926 * o) / s.numOrient;
        for (int l = -L; l <= L; ++l) {
            const double d = static_cast<double>(l * s.subsampleStep);
            s.shiftY[o][l + L] = static_cast<int>(std::floor(d * std::sin(theta) + 0.5));
            s.shiftX[o][l + L] = static_cast<int>(std::floor(d * std::cos(theta) + 0.5));
        }
    }
}

}  // namespace tavrin
