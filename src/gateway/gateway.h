// The MEX gateway: converts the 26 mxArrays of a Tavrin1 call into the core's
// Problem and installs the host's services as the core's hooks. Split out of
// mexFunction so that tests can run the conversion on its own.
#pragma once

#include "mex.h"
#include "src/run/learn.h"

namespace tavrin {

// Integer inputs arrive as doubles: nearest integer, halves going upward.
int roundInput(double v);

// Reads the 26 inputs into `problem`: integers rounded, reals as they are,
// pointers into the caller's arrays, and for each cell a pointer table from
// mxCalloc whose entry k is the data of element k (linear order).
void unpackArguments(Problem& problem, const mxArray* const prhs[]);

// mxCalloc, mxFree, mexPrintf and mexWarnMsgIdAndTxt as the core's hooks,
// and in Octave its pending interrupt (Ctrl-C) as the cancelled hook.
Hooks mexHooks();

// The command's identifiers for the core's fault kinds ("Tavrin1:outOfRange",
// ...) and warnings ("Tavrin1:candidatesExhausted").
const char* faultId(FaultKind kind);
const char* warningId(Warning warning);

}  // namespace tavrin
