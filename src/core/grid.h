// Where candidates stand and which of them a change can reach: the grid
// formulas, written once for every stage.
#pragma once

#include "src/core/params.h"

#include <algorithm>

namespace tavrin {

// Bounds of the candidate grid, in grid indices: location (i, j) is the pixel
// (i * subsampleStep, j * subsampleStep). The margins keep every shifted
// position, and the symbol drawn around it, inside the maps.
struct CandidateGrid {
    int first = 0;
    int lastX = -1;
    int lastY = -1;
    bool empty() const { return lastX < first || lastY < first; }
};

inline CandidateGrid candidateGrid(const Params& p) {
    const int h = p.halfSize, step = p.subsampleStep, L = p.locationShiftLimit;
    return CandidateGrid{(h + 1) / step + 1 + L, (p.sizeX - h) / step - 1 - L, (p.sizeY - h) / step - 1 - L};
}

// Orientation `orient` turned by k, cyclic: the search turns by at most
// numOrient either way (orientShiftLimit <= numOrient), so one wrap suffices.
inline int turnedOrient(int orient, int k, int numOrient) {
    const int turned = orient + k;
    return turned < 0 ? turned + numOrient : turned >= numOrient ? turned - numOrient : turned;
}

// Grid indices first..last, both included (empty when first > last).
struct IndexRange {
    int first, last;
};

// The smallest box holding the points added to it (empty until the first).
struct Box {
    IndexRange x{1, 0}, y{1, 0};
    bool empty() const { return x.first > x.last; }
    void add(int u, int v) { add(Box{{u, u}, {v, v}}); }
    void add(const Box& b) {
        if (b.empty()) return;
        const bool first = empty();
        x = {first ? b.x.first : std::min(x.first, b.x.first), first ? b.x.last : std::max(x.last, b.x.last)};
        y = {first ? b.y.first : std::min(y.first, b.y.first), first ? b.y.last : std::max(y.last, b.y.last)};
    }
};

// The multiples of `step` within `reach` of `centre` along an axis of `size`
// pixels, as grid indices: strictly above the lower end clamped to 1, and not
// above the upper end clamped to `size`.
inline IndexRange windowRange(int centre, int reach, int size, int step) {
    return {std::max(1, centre - reach) / step + 1, std::min(size, centre + reach) / step};
}

// How far from a suppression centre a stored maximum can lie for its
// candidate to need a new search: the factor window plus the shifts.
inline int refreshReach(const Params& p) { return 2 * p.halfSize + p.locationShiftLimit * p.subsampleStep; }

// How far from a selected element a candidate's score can have changed: an
// image's maximum lies within the shifts, and the refreshed candidates
// within refreshReach of it.
inline int rebucketReach(const Params& p) { return 2 * p.halfSize + 2 * p.locationShiftLimit * p.subsampleStep; }

}  // namespace tavrin
