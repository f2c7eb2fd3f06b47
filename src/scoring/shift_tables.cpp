#include "src/scoring/scoring.h"

#include <cmath>

namespace tavrin {

// Steps beyond this many move every coordinate of a map farther than the map
// is long: a step of length d moves one axis by at least round(d / sqrt 2),
// which exceeds max(sizeX, sizeY) once d > 3 * max(sizeX, sizeY). Such steps
// are skipped by every search, so they are left out of the tables, which
// keeps their size in proportion to the maps whatever locationShiftLimit is.
int shiftReach(const LearnState& s) {
    const int longest = s.sizeX > s.sizeY ? s.sizeX : s.sizeY;
    const long long reach = 3LL * longest / s.subsampleStep + 1;
    return s.locationShiftLimit < reach ? s.locationShiftLimit : static_cast<int>(reach);
}

void shiftSteps(int numOrient, int orient, int subsampleStep, int reach, int* shiftX, int* shiftY) {
    // The angle uses this constant rather than full-precision pi: the
    // rounding of a few offsets (e.g. 6 orientations, step 1) depends on it.
    const double theta = (3.1415926 * orient) / numOrient;
    for (int l = -reach; l <= reach; ++l) {
        const double d = static_cast<double>(l * subsampleStep);
        shiftY[l + reach] = static_cast<int>(std::floor(d * std::sin(theta) + 0.5));
        shiftX[l + reach] = static_cast<int>(std::floor(d * std::cos(theta) + 0.5));
    }
}

void buildShiftTables(LearnState& s) {
    const int L = shiftReach(s);
    s.shiftReach = L;
    s.shiftY = allocIntRows(s, s.numOrient, 2 * L + 1);
    s.shiftX = allocIntRows(s, s.numOrient, 2 * L + 1);
    s.shiftOffset = allocIntRows(s, s.numOrient, 2 * L + 1);
    for (int o = 0; o < s.numOrient; ++o) {
        shiftSteps(s.numOrient, o, s.subsampleStep, L, s.shiftX[o], s.shiftY[o]);
        for (int l = 0; l <= 2 * L; ++l) s.shiftOffset[o][l] = s.shiftX[o][l] + s.shiftY[o][l] * s.sizeX;
    }

    // The argmax codes: step-major, turns inside, in the order of the search.
    const int turns = 2 * s.orientShiftLimit + 1;
    s.numCodes = (2 * L + 1) * turns;
    s.codeBytes = s.numCodes <= 1 << 8 ? 1 : s.numCodes <= 1 << 16 ? 2 : 4;
    s.codeStep = allocInts(s, s.numCodes);
    s.codeTurn = allocInts(s, s.numCodes);
    for (int code = 0; code < s.numCodes; ++code) {
        s.codeStep[code] = code / turns;
        s.codeTurn[code] = code % turns;
    }
}

}  // namespace tavrin
