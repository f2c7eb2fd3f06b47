// The checks that make a bad call of Tavrin1 fail cleanly instead of reading
// past an array or writing through a buffer that another array shares.
#pragma once

#include "mex.h"

namespace tavrin {

// Checks the call before anything is allocated or written. On the first fault
// it raises an error Tavrin1:<reason> through mexErrMsgIdAndTxt, naming the
// argument by position and name, and does not return.
void validateCall(int nlhs, int nrhs, const mxArray* const prhs[]);

}  // namespace tavrin
