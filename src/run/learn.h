// One learning run over plain arrays: the core's only entry. A front fills a
// Problem (src/core/problem.h) and installs the Hooks; the run checks the
// parameters, obtains the work memory, runs the stages in their order and
// reports how it ended as a fault kind, which each front turns into its own
// error.
#pragma once

#include "src/core/fault.h"
#include "src/core/problem.h"

namespace tavrin {

// Hooks over calloc, free, stdout and stderr.
Hooks standardHooks();

struct Outcome {
    FaultKind fault = FaultKind::None;  // None: the run completed
    Input input = NumInputs;            // the parameter at fault, where there is one
    char message[400] = {};
    int numSelected = 0;  // elements selected; fewer than numElement when the candidates ran out
};

// Checks the parameters (checkParams), obtains all work memory, runs the
// stages in their order and releases the work memory. A refused parameter
// or memory that cannot be had (FaultKind::OutOfMemory) is reported before
// anything is written. A run that the cancelled hook stops ends with
// FaultKind::Cancelled, after the steps made so far have written their
// results. The caller guarantees the arrays' extents
// (requiredExtent) and that no written array shares memory with another.
Outcome learn(const Problem& problem, const Hooks& hooks);

// The step sketches of a run that selected numSelected elements, drawn into
// problem.stepSketches (numSelected zero-filled maps) from the run's selected
// orientations and places; what learn draws when given the maps.
void drawStepSketches(const Problem& problem, int numSelected);

// Threads to use when the caller names none: TAVRIN_THREADS if set (1 runs
// no thread besides the caller's), else every hardware thread; at most
// maxThreads either way.
int defaultThreadCount();

}  // namespace tavrin
