// Candidate scoring: how far each orientation shifts per step, the local
// maximum of one image at one candidate, and the initial pooled scores.
#pragma once

#include "src/core/grid.h"
#include "src/core/learn_state.h"

namespace tavrin {

// Where a local maximum was found.
struct ArgMax {
    int x = 0;
    int y = 0;
    int orient = 0;
};

// The steps each way that the shift tables keep: locationShiftLimit, or
// fewer when the farther steps cannot land on a map.
int shiftReach(const LearnState& s);

void buildShiftTables(LearnState& s);

// Largest response of `image` within the shifts and turns allowed around the
// candidate (orient, x, y), capped at saturation; argMax names the largest raw
// response, or the candidate itself when no response above -1e10 was read.
double localMaximum(const LearnState& s, int image, int orient, int x, int y, ArgMax& argMax);

void initPooledScores(LearnState& s);

}  // namespace tavrin
