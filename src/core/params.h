// The plain parameters of one learning run and the one check of their
// ranges, shared by every front: it knows no host and returns a fault kind
// and the input, so the MEX gateway and the Python binding report the same
// rule, each with its own error.
#pragma once

#include "src/core/arguments.h"
#include "src/core/fault.h"

namespace tavrin {

struct Params {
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
};

// The field that a scalar input sets: integerField for the Kind::Integer
// inputs, realField for the Kind::Real ones; null for every other input.
int* integerField(Params& p, Input k);
double* realField(Params& p, Input k);
inline int integerField(const Params& p, Input k) { return *integerField(const_cast<Params&>(p), k); }
inline double realField(const Params& p, Input k) { return *realField(const_cast<Params&>(p), k); }

// A refused parameter: its kind (OutOfRange or NotFinite), the input it
// concerns, and a message without the input's name in front. Each front
// chooses its own error for the kind.
struct ParamFault {
    FaultKind kind = FaultKind::None;
    Input input = NumInputs;
    char message[400] = {};
};

// Checks every range rule on the parameters: counts and sizes at least 1,
// limits at least 0, orientShiftLimit at most numOrient, finite real
// scalars, saturation >= 0 in square-root mode, a positive finite bucket
// width, and the limits that keep the stages' 32-bit arithmetic and the
// work memory in bounds. Returns false and fills `fault` at the first fault.
bool checkParams(const Params& p, ParamFault& fault);

// What an array or cell input needs: `count` entries, or for a cell `count`
// elements of `element` entries each, with the names of both formulas.
struct Extent {
    long long count = 0;
    const char* countName = "";
    long long element = 0;
    const char* elementName = "";
};
Extent requiredExtent(Input k, const Params& p);

// The top of the score range: the largest mean pooled score that the
// saturation cap allows (saturation, or its square root in square-root mode).
double scoreTop(const Params& p);

// Width of one score bucket: (scoreTop - threshold) / numBucket.
double bucketWidth(const Params& p);

}  // namespace tavrin
