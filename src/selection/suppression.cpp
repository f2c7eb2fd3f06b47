#include "src/selection/selection.h"

#include "src/scoring/scoring.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

void allocSelectionWork(LearnState& s) {
    // The refreshes of one image in one selection step stay within the
    // window around its maximum, on the grid.
    const int reach = refreshReach(s);
    const int span = 2 * reach / s.subsampleStep + 1;
    const int rows = std::min(span, s.gridRows), columns = s.gridRows == 0 ? 0 : std::min(span, s.numCells / s.gridRows);
    s.cellCapacity = tableLength(static_cast<long long>(rows) * columns + 1);  // the list is written ahead of its count
    s.refreshCapacity = tableLength(static_cast<long long>(rows) * columns * s.numOrient);
    s.refreshes = static_cast<Refresh*>(
        allocBlock(s, static_cast<std::size_t>(s.refreshCapacity) * s.numImage, sizeof(Refresh)));
    s.refreshStart = allocInts(s, s.numImage * (s.numOrient + 1));
    s.refreshCells = static_cast<int*>(allocBlock(s, static_cast<std::size_t>(s.cellCapacity) * s.numImage, sizeof(int)));
    // A stored maximum of a window candidate lies within reach plus one
    // shift of the suppression centre, each way, and inside the map.
    const long long pad = reach + static_cast<long long>(s.shiftReach) * s.subsampleStep;
    s.zeroRows = tableLength(2 * std::min(pad, s.sizeX - 1LL) + 1);
    s.zeroColumns = tableLength(2 * std::min(pad, s.sizeY - 1LL) + 1);
    const std::size_t area = static_cast<std::size_t>(s.zeroRows) * s.zeroColumns;
    // As many as forEachItem uses for the images of a step.
    const std::size_t participants = numParticipants(s, s.numImage);
    s.zeroFactors = static_cast<unsigned char*>(allocBlock(s, area * s.numOrient * participants, 1));
    s.zeroBuiltFor = allocInts(s, static_cast<int>(participants));
    s.zeroBoxes = static_cast<Box*>(allocBlock(s, participants * s.numOrient, sizeof(Box)));
    s.zeroOffset = allocInts(s, s.numOrient * s.numCodes);
    s.shiftBoxes = static_cast<Box*>(allocBlock(s, static_cast<std::size_t>(s.numOrient), sizeof(Box)));
    const int tableArea = tableLength(static_cast<long long>(area));
    for (int o = 0; o < s.numOrient; ++o) {
        s.shiftBoxes[o] = Box{};
        for (int l = 0; l <= 2 * s.shiftReach; ++l) s.shiftBoxes[o].add(s.shiftX[o][l], s.shiftY[o][l]);
        for (int code = 0; code < s.numCodes; ++code) {
            const int l = s.codeStep[code];
            const int turned = turnedOrient(o, s.codeTurn[code] - s.orientShiftLimit, s.numOrient);
            s.zeroOffset[o * s.numCodes + code] = s.shiftX[o][l] + s.shiftY[o][l] * s.zeroRows + turned * tableArea;
        }
    }
    s.turnMaps = static_cast<const double**>(
        allocBlock(s, (2 * static_cast<std::size_t>(s.orientShiftLimit) + 1) * participants, sizeof(double*)));
    s.suppressed = static_cast<Suppression*>(allocBlock(s, static_cast<std::size_t>(s.numImage), sizeof(Suppression)));
}

const double* const* mapsOfTurns(LearnState& s, int image, int orient, int participant) {
    const double** maps = s.turnMaps + participant * (2 * s.orientShiftLimit + 1);
    for (int k = -s.orientShiftLimit; k <= s.orientShiftLimit; ++k)
        maps[k + s.orientShiftLimit] = s.responseMaps[image + turnedOrient(orient, k, s.numOrient) * s.numImage];
    return maps;
}

void suppressAround(LearnState& s, int image, int orient, int x, int y) {
    const int h2 = 2 * s.halfSize;
    const int side = 2 * h2 + 1;
    const int firstX = std::max(1, x - h2), lastX = std::min(s.sizeX, x + h2);
    // The window's responses are cold, one short run per column and
    // orientation: all of them are asked for before the first is needed.
    for (int o = 0; o < s.numOrient; ++o) {
        const double* response = s.responseMaps[image + o * s.numImage];
        for (int yi = std::max(1, y - h2); yi <= std::min(s.sizeY, y + h2); ++yi) {
            const char* run = reinterpret_cast<const char*>(response + pixelIndex(firstX, yi, s.sizeX, s.sizeY));
            const char* end = reinterpret_cast<const char*>(response + pixelIndex(lastX, yi, s.sizeX, s.sizeY));
            for (; run <= end; run += 64) __builtin_prefetch(run);
            __builtin_prefetch(end);
        }
    }
    for (int o = 0; o < s.numOrient; ++o) {
        double* response = s.responseMaps[image + o * s.numImage];
        const double* factor = s.factorMaps[orient + o * s.numOrient];
        // Column by column, down the contiguous x: every product is its own,
        // so the order is free.
        for (int yi = std::max(1, y - h2); yi <= std::min(s.sizeY, y + h2); ++yi)
            for (int xi = firstX; xi <= lastX; ++xi)
                response[pixelIndex(xi, yi, s.sizeX, s.sizeY)] *=
                    factor[pixelIndex(xi - x + h2 + 1, yi - y + h2 + 1, side, side)];
    }
}

namespace {

// The cells of one orientation's window whose stored maximum the
// suppression centred on (x, y) multiplied by exactly 0 and whose pooled
// score is positive, in window order, written to `cells`; their count.
// Branch-free, as the tests go either way about equally often.
template <typename Code>
int wipedOut(const LearnState& s, int r, int o, const unsigned char* zero, int x, int y, IndexRange rows,
             IndexRange columns, int* cells) {
    const int step = s.subsampleStep, side = s.zeroRows;
    const Code* codes = reinterpret_cast<const Code*>(s.argCode[r]);
    const double* pooled = s.pooledScore[o];
    const int* offset = s.zeroOffset + o * s.numCodes;
    int count = 0;
    for (int j = columns.first; j <= columns.last; ++j) {
        const int c0 = (j - s.grid.first) * s.gridRows - s.grid.first;
        const double* column = pooled + pixelIndex(1, j * step, s.sizeX, s.sizeY);
        // The flag of the candidate's own position, less gx; its maximum's is
        // offset[code] on.
        const int here = (side / 2 - x) + (j * step - y + s.zeroColumns / 2) * side;
        for (int i = rows.first; i <= rows.last; ++i) {
            const int c = c0 + i, gx = i * step;
            cells[count] = c;
            count += (0 < column[gx - 1]) & zero[here + gx + offset[codes[c]]];
        }
    }
    return count;
}

// Which factors of a suppression of `orient` are exactly 0 (NaN is not), per
// orientation of a stored maximum, centred in the participant's tables:
// small enough to stay in cache while the window is examined in every
// orientation. Only the factor window is written (the rest stays 0 from the
// zero fill), clipped to the tables alone: a flag beyond the map is never
// read, as no stored maximum lies there. So the tables depend on `orient`
// only, and are built again only when it changes.
const unsigned char* zeroFlags(LearnState& s, int orient, int participant) {
    const int side = s.zeroRows;
    const std::size_t area = static_cast<std::size_t>(side) * s.zeroColumns;
    unsigned char* zero = s.zeroFactors + static_cast<std::size_t>(participant) * s.numOrient * area;
    if (s.zeroBuiltFor[participant] == orient + 1) return zero;
    s.zeroBuiltFor[participant] = orient + 1;
    const int h2 = 2 * s.halfSize, factorSide = 2 * h2 + 1;
    const int us = std::min(h2, side / 2), vs = std::min(h2, s.zeroColumns / 2);
    for (int t = 0; t < s.numOrient; ++t) {
        const double* factor = s.factorMaps[orient + t * s.numOrient];
        // The box around the 0 flags, relative to the centre.
        Box& box = s.zeroBoxes[static_cast<std::size_t>(participant) * s.numOrient + t];
        box = Box{};
        for (int v = -vs; v <= vs; ++v)
            for (int u = -us; u <= us; ++u) {
                const bool isZero = factor[(u + h2) + (v + h2) * factorSide] == 0.0;
                zero[t * area + (side / 2 + u) + (s.zeroColumns / 2 + v) * side] = isZero;
                if (isZero) box.add(u, v);
            }
    }
    return zero;
}

// Grid indices i with lo <= i * step <= hi, within `range`.
IndexRange gridWithin(long long lo, long long hi, int step, IndexRange range) {
    const long long first = lo <= 0 ? 0 : (lo + step - 1) / step;
    const long long last = hi < 0 ? -1 : hi / step;
    return {static_cast<int>(std::max<long long>(range.first, first)),
            static_cast<int>(std::min<long long>(range.last, last))};
}

// The window cut to the candidates of orientation o whose stored maximum can
// lie on a 0 flag: one of its turns' boxes of 0 flags (zeroBoxes, around
// the suppression centre x, y) moved back by the orientation's shifts.
// Outside it no code names a flag that is set, so the scan finds the same.
void narrowToZeros(const LearnState& s, int o, int x, int y, const Box* zeroBoxes, IndexRange& rows,
                   IndexRange& columns) {
    Box box;
    for (int k = -s.orientShiftLimit; k <= s.orientShiftLimit; ++k) box.add(zeroBoxes[turnedOrient(o, k, s.numOrient)]);
    if (box.empty()) {
        rows = {1, 0};
        return;
    }
    const Box& shift = s.shiftBoxes[o];
    rows = gridWithin(static_cast<long long>(x) + box.x.first - shift.x.last,
                      static_cast<long long>(x) + box.x.last - shift.x.first, s.subsampleStep, rows);
    columns = gridWithin(static_cast<long long>(y) + box.y.first - shift.y.last,
                         static_cast<long long>(y) + box.y.last - shift.y.first, s.subsampleStep, columns);
}

}  // namespace

// The window of the refreshes, cut to the grid: only grid candidates can
// hold a positive pooled score, the one that admits a refresh.
void refreshAround(LearnState& s, int image, int orient, int x, int y, int participant) {
    const int step = s.subsampleStep;
    const unsigned char* zero = zeroFlags(s, orient, participant);
    const int reach = refreshReach(s);
    IndexRange rows = windowRange(x, reach, s.sizeX, step), columns = windowRange(y, reach, s.sizeY, step);
    rows = {std::max(rows.first, s.grid.first), std::min(rows.last, s.grid.lastX)};
    columns = {std::max(columns.first, s.grid.first), std::min(columns.last, s.grid.lastY)};
    Refresh* done = s.refreshes + static_cast<std::size_t>(image) * s.refreshCapacity;
    int count = 0;
    s.refreshStart[image * (s.numOrient + 1)] = 0;
    for (int o = 0; o < s.numOrient; ++o) {
        const int r = image + o * s.numImage;
        int* cells = s.refreshCells + static_cast<std::size_t>(image) * s.cellCapacity;
        IndexRange rowsO = rows, columnsO = columns;
        narrowToZeros(s, o, x, y, s.zeroBoxes + static_cast<std::size_t>(participant) * s.numOrient, rowsO,
                      columnsO);
        const int found = s.codeBytes == 1   ? wipedOut<unsigned char>(s, r, o, zero, x, y, rowsO, columnsO, cells)
                          : s.codeBytes == 2 ? wipedOut<unsigned short>(s, r, o, zero, x, y, rowsO, columnsO, cells)
                                             : wipedOut<unsigned>(s, r, o, zero, x, y, rowsO, columnsO, cells);
        const double* localMax = s.localMax[r];
        const double* const* maps = mapsOfTurns(s, image, o, participant);
        // The stored maxima are cold: ask for all of them before the first is needed.
        for (int n = 0; n < found; ++n) __builtin_prefetch(localMax + cells[n]);
        for (int n = 0; n < found; ++n) {
            const int c = cells[n];
            const int gx = (c % s.gridRows + s.grid.first) * step, gy = (c / s.gridRows + s.grid.first) * step;
            Refresh& d = done[count + n];
            d = Refresh{c, pixelIndex(gx, gy, s.sizeX, s.sizeY), argCodeAt(s, r, c), localMax[c], 0.0};
            d.fresh = searchCandidate(s, maps, r, o, c, d.pixel);
        }
        count += found;
        s.refreshStart[image * (s.numOrient + 1) + o + 1] = count;
    }
}

// A refresh counts only if its candidate's pooled score is still positive
// now, after the corrections of the images before this one: a correction
// can bring it to 0 or below (or make it NaN), and then this image would
// not have searched. Such a search is undone. A score that was not
// positive before the step cannot become positive within it, so no search
// is missing.
void applyRefreshes(LearnState& s, int image, int orient) {
    const Refresh* done = s.refreshes + static_cast<std::size_t>(image) * s.refreshCapacity;
    const int* start = s.refreshStart + image * (s.numOrient + 1);
    const int r = image + orient * s.numImage;
    double* pooled = s.pooledScore[orient];
    for (int n = start[orient]; n < start[orient + 1]; ++n) {
        const Refresh& d = done[n];
        double& score = pooled[d.pixel];
        if (0 < score) {
            score += s.likelihoodMode != 0 ? d.fresh - d.old : std::sqrt(d.fresh) - std::sqrt(d.old);
        } else {
            s.localMax[r][d.cell] = d.old;
            setArgCode(s, r, d.cell, d.oldCode);
        }
    }
}

}  // namespace tavrin
