// Entry point of the Tavrin1 command: 26 inputs, no outputs; every result is
// written into the caller's arrays.
#include "gateway.h"
#include "validate_call.h"

#include "../buckets/buckets.h"
#include "../scoring/scoring.h"
#include "../selection/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace tavrin {
namespace {

// Entry k points to the data of cell element k, in linear (column-major)
// order: response map (i, o) at i + o * numImage, factor map (a, b) at
// a + b * numOrient.
double** cellTable(const mxArray* cell, int count) {
    count = std::max(count, 0);
    auto** table = static_cast<double**>(mxCalloc(static_cast<mwSize>(count), sizeof(double*)));
    for (int k = 0; k < count; ++k) table[k] = mxGetPr(mxGetCell(cell, static_cast<mwIndex>(k)));
    return table;
}

void releaseWorkArrays(LearnState& s) {
    mxFree(s.bucketHeadX);
    mxFree(s.bucketHeadY);
    mxFree(s.bucketHeadOrient);
    for (int** rows : {s.nextX, s.nextY, s.nextOrient, s.prevX, s.prevY, s.prevOrient, s.bucketOf})
        freeRows(rows, s.numOrient);
    freeRows(s.pooledScore, s.numOrient);
    const int numRows = s.numImage * s.numOrient;
    freeRows(s.localMax, numRows);
    for (int** rows : {s.argX, s.argY, s.argOrient}) freeRows(rows, numRows);
}

}  // namespace

int roundInput(double v) { return static_cast<int>(std::floor(v + 0.5)); }

void unpackArguments(LearnState& s, const mxArray* const prhs[]) {
    s.numImage = roundInput(mxGetScalar(prhs[0]));
    s.numOrient = roundInput(mxGetScalar(prhs[1]));
    s.responseMaps = cellTable(prhs[2], s.numImage * s.numOrient);
    s.inhibitionMaps = cellTable(prhs[3], s.numOrient * s.numOrient);
    s.halfSize = roundInput(mxGetScalar(prhs[4]));
    s.sizeX = roundInput(mxGetScalar(prhs[5]));
    s.sizeY = roundInput(mxGetScalar(prhs[6]));
    s.selectedOrient = mxGetPr(prhs[7]);
    s.selectedX = mxGetPr(prhs[8]);
    s.selectedY = mxGetPr(prhs[9]);
    s.selectedMean = mxGetPr(prhs[10]);
    s.symbolMaps = cellTable(prhs[11], s.numOrient);
    s.templateSketch = mxGetPr(prhs[12]);
    s.imageSketches = cellTable(prhs[13], s.numImage);
    s.locationShiftLimit = roundInput(mxGetScalar(prhs[14]));
    s.orientShiftLimit = roundInput(mxGetScalar(prhs[15]));
    s.subsampleStep = roundInput(mxGetScalar(prhs[16]));
    s.numElement = roundInput(mxGetScalar(prhs[17]));
    s.stepSketches = cellTable(prhs[18], s.numElement);
    s.saturation = mxGetScalar(prhs[19]);
    s.imageScore = mxGetPr(prhs[20]);
    s.selectedGain = mxGetPr(prhs[21]);
    s.likelihoodMode = roundInput(mxGetScalar(prhs[22]));
    s.threshold = mxGetScalar(prhs[23]);
    s.numBucket = roundInput(mxGetScalar(prhs[24]));
    s.deformedDrawCount = roundInput(mxGetScalar(prhs[25]));

    const double top = s.likelihoodMode != 0 ? s.saturation : std::sqrt(s.saturation);
    s.bucketWidth = (top - s.threshold) / static_cast<double>(s.numBucket);
}

void runStages(LearnState& s) {
    buildShiftTables(s);
    initPooledScores(s);
    buildBuckets(s);
    selectElements(s);
    releaseWorkArrays(s);
}

int defaultThreadCount() {
    if (const char* env = std::getenv("TAVRIN_THREADS")) {
        const int n = std::atoi(env);
        if (n >= 1) return std::min(n, 256);
    }
    // Past a few threads the initial scores gain little, while the page faults
    // of many threads on freshly mapped work memory cost more than they save.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

}  // namespace tavrin

extern "C" void mexFunction(int /*nlhs*/, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
    // A bad call is refused before anything is allocated or written.
    tavrin::validateCall(nrhs, prhs);
    tavrin::LearnState s;
    tavrin::unpackArguments(s, prhs);
    // With nothing to select, the call leaves every array as it was.
    if (s.numElement <= 0) return;
    s.numThreads = tavrin::defaultThreadCount();
    tavrin::runStages(s);
}
