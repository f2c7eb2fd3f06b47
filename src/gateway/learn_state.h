// The record of one call: its parameters, views of the caller's arrays and the
// work arrays the stages build. One LearnState is made per call and handed to
// every stage, so nothing survives from one call to the next.
#pragma once

namespace tavrin {

struct LearnState {
    // Parameters, from the call's inputs; never changed afterwards.
    int numImage = 0;
    int numOrient = 0;
    int halfSize = 0;
    int sizeX = 0;
    int sizeY = 0;
    int locationShiftLimit = 0;
    int orientShiftLimit = 0;
    int subsampleStep = 1;
    int numElement = 0;
    double saturation = 0.0;
    int likelihoodMode = 0;
    double threshold = 0.0;
    int numBucket = 0;
    int deformedDrawCount = 0;

    // Derived.
    double bucketWidth = 0.0;
    int topBucket = -1;  // highest non-empty bucket; -1 once every bucket is empty

    // Views of the caller's arrays, written in place.
    double* selectedOrient = nullptr;
    double* selectedX = nullptr;
    double* selectedY = nullptr;
    double* selectedMean = nullptr;
    double* selectedGain = nullptr;
    double* imageScore = nullptr;
    double* templateSketch = nullptr;

    // Pointer tables of the cell inputs, entry k = the data of cell element k.
    double** responseMaps = nullptr;    // image i, orientation o at i + o * numImage
    double** inhibitionMaps = nullptr;  // pair (a, b) at a + b * numOrient
    double** symbolMaps = nullptr;      // orientation o at o
    double** imageSketches = nullptr;   // image i at i
    double** stepSketches = nullptr;    // element k at k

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

    // Worker threads for the initial scores (results do not depend on it).
    int numThreads = 1;
};

// Linear index of 1-based entry (x, y) of a column-major array with `rows` rows.
inline int pixelIndex(int x, int y, int rows, int /*cols*/) { return (x - 1) + (y - 1) * rows; }

// Zero-filled work memory from the host allocator.
double* allocDoubles(int n);
int* allocInts(int n);
double** allocDoubleRows(int count, int length);
int** allocIntRows(int count, int length);
void freeRows(double** rows, int count);
void freeRows(int** rows, int count);

}  // namespace tavrin
