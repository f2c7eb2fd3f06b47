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

// Worker threads for the initial scores: up to 4, or TAVRIN_THREADS.
int defaultThreadCount();

}  // namespace tavrin
