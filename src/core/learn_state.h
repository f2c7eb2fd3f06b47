// The record of one learning run: its parameters and views of the caller's
// arrays (the Problem), the derived scalars, the work arrays the stages build
// and the hooks through which the stages reach the host. One LearnState is
// made per run and handed to every stage, so nothing survives a run.
#pragma once

#include "src/core/learn.h"

namespace tavrin {

struct LearnState : Problem {
    Hooks hooks;

    // Derived.
    double bucketWidth = 0.0;
    int topBucket = -1;  // highest non-empty bucket; -1 once every bucket is empty

    // Shift tables: numOrient rows of 2R + 1 offsets, step l at column l + R,
    // where R = shiftReach keeps only the steps that can land on a map.
    int shiftReach = 0;
    int** shiftX = nullptr;
    int** shiftY = nullptr;

    // Per candidate (row o) and per image and candidate (row i + o * numImage),
    // each row holding sizeX * sizeY entries addressed by pixelIndex.
    double** pooledScore = nullptr;
    double** localMax = nullptr;
    int** argX = nullptr;
    int** argY = nullptr;
    int** argOrient = nullptr;

    // Bucket lists: links are (x, y, orientation) triples.
    int* bucketHeadX = nullptr;
    int* bucketHeadY = nullptr;
    int* bucketHeadOrient = nullptr;
    int** nextX = nullptr;
    int** nextY = nullptr;
    int** nextOrient = nullptr;
    int** prevX = nullptr;
    int** prevY = nullptr;
    int** prevOrient = nullptr;
    int** bucketOf = nullptr;
};

// The state of a run of `problem`: its parameters and views, the derived
// bucket width and the hooks; no work array yet.
LearnState makeState(const Problem& problem, const Hooks& hooks);

// Linear index of 1-based entry (x, y) of a column-major array with `rows` rows.
inline int pixelIndex(int x, int y, int rows, int /*cols*/) { return (x - 1) + (y - 1) * rows; }

// Zero-filled work memory from the installed allocate hook. When the hook
// has none, OutOfMemory is thrown; learn turns it into its outcome.
struct OutOfMemory {
    double bytes;
};
double* allocDoubles(const LearnState& s, int n);
int* allocInts(const LearnState& s, int n);
double** allocDoubleRows(const LearnState& s, int count, int length);
int** allocIntRows(const LearnState& s, int count, int length);
// Releases a block, or a row table's rows and then the table; null is allowed,
// and so are rows a failed allocation left null.
void release(const LearnState& s, void* block);
void freeRows(const LearnState& s, double** rows, int count);
void freeRows(const LearnState& s, int** rows, int count);

// One printed line and one warning through the installed hooks.
void printLine(const LearnState& s, const char* format, ...);
void warn(const LearnState& s, const char* id, const char* format, ...);

}  // namespace tavrin
