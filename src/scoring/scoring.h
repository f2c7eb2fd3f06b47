// Candidate scoring: how far each orientation shifts per step, the local
// maximum of one image at one candidate, and the initial pooled scores.
#pragma once

#include "src/core/grid.h"
#include "src/core/learn_state.h"

namespace tavrin {

// The steps each way that the shift tables keep: locationShiftLimit, or
// fewer when the farther steps cannot land on a map.
int shiftReach(const LearnState& s);

// The offsets (x, then y) of steps -reach .. reach of an element of
// orientation `orient`: step l moves it to the pixel nearest to
// l * subsampleStep * (cos t, sin t), t the orientation's angle. Each array
// holds 2 reach + 1 entries, step l at l + reach.
void shiftSteps(int numOrient, int orient, int subsampleStep, int reach, int* shiftX, int* shiftY);

void buildShiftTables(LearnState& s);

// The local maximum of one image at a candidate of the grid at pixel p, whose
// shifted positions all lie inside the map: the largest response within the
// shifts and turns allowed, capped at saturation, and in `code` where it was
// found (see LearnState); the candidate itself when no response above -1e10
// was read. maps[k] is the map of turn k - Lo, offsets[l] the pixel offset
// of step l - shiftReach (shiftOffset).
inline double searchInside(const LearnState& s, const double* const* maps, const int* offsets, int p,
                           unsigned& code) {
    const int turns = 2 * s.orientShiftLimit + 1, steps = 2 * s.shiftReach + 1;
    double best = -1e10;
    unsigned found = static_cast<unsigned>(s.shiftReach * turns + s.orientShiftLimit);
    for (int l = 0; l < steps; ++l) {
        const int q = p + offsets[l];
        for (int k = 0; k < turns; ++k) {
            const double v = maps[k][q];
            const bool greater = v > best;
            best = greater ? v : best;
            found = greater ? static_cast<unsigned>(l * turns + k) : found;
        }
    }
    code = found;
    return best > s.saturation ? s.saturation : best;
}

// searchInside at the candidate of grid cell `cell` and orientation `orient`
// (row `row` of the tables), its stored maximum and code replaced by what
// the maps give now; the maximum.
inline double searchCandidate(LearnState& s, const double* const* maps, int row, int orient, int cell, int pixel) {
    unsigned code = 0;
    const double best = s.localMax[row][cell] = searchInside(s, maps, s.shiftOffset[orient], pixel, code);
    setArgCode(s, row, cell, code);
    return best;
}

void initPooledScores(LearnState& s);

}  // namespace tavrin
