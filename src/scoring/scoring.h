// Candidate scoring: how far each orientation shifts per step, the local
// maximum of one image at one candidate, and the initial pooled scores.
#pragma once

#include "src/core/grid.h"
#include "src/core/learn_state.h"

namespace tavrin {

// The steps each way that the shift tables keep: locationShiftLimit, or
// fewer when the farther steps cannot land on a map.
int shiftReach(const LearnState& s);

void buildShiftTables(LearnState& s);

// Largest response of `image` within the shifts and turns allowed around the
// candidate (orient, x, y), capped at saturation; argMax names the largest raw
// response, or the candidate itself when no response above -1e10 was read.
double localMaximum(const LearnState& s, int image, int orient, int x, int y, ArgMax& argMax);
// The same search, naming the place by its argmax code (see LearnState).
double searchMaximum(const LearnState& s, int image, int orient, int x, int y, unsigned& code);

// The same search for a candidate of the grid at pixel p, whose shifted
// positions all lie inside the map: maps[k] is the map of turn k - Lo,
// offsets[l] the pixel offset of step l - shiftReach (shiftOffset).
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

void initPooledScores(LearnState& s);

}  // namespace tavrin
