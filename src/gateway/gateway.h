// The command's entry, split so that tests can run its steps on their own.
#pragma once

#include "learn_state.h"
#include "mex.h"

namespace tavrin {

// Integer inputs arrive as doubles: nearest integer, halves going upward.
int roundInput(double v);

// Reads the 26 inputs in index order into `s`, with pointer tables for the
// cell inputs, and derives bucketWidth.
void unpackArguments(LearnState& s, const mxArray* const prhs[]);

// The stages in their order, then the release of the work arrays.
void runStages(LearnState& s);

// Worker threads for this machine, unless TAVRIN_THREADS says otherwise.
int defaultThreadCount();

}  // namespace tavrin
