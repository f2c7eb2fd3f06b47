// The 26 arguments of one Tavrin1 call, made in a host Workspace from a few
// parameters, with named access to every array so that tests can fill the
// inputs and read the results.
#pragma once

#include "src/core/arguments.h"
#include "src/core/params.h"
#include "tests/support/host/host.h"

#include <vector>

namespace testing_support {

// The parameters of a call, with small defaults that tests change.
struct Params : tavrin::Params {
    Params() {
        numImage = 1;
        numOrient = 1;
        sizeX = 8;
        sizeY = 8;
        numElement = 1;
        saturation = 10.0;
        likelihoodMode = 1;
        numBucket = 4;
    }
};

// Inputs in call order. Maps start at 0, factor maps at 1 (no suppression),
// symbols at 0, outputs at 0.
struct CallArgs {
    explicit CallArgs(const Params& params);

    std::vector<const mxArray*> list() const;
    host::CallResult run() const { return host::call(list(), nlhs); }

    // Element (x, y), 1-based, of a map of this call's sizeX rows.
    double& at(mxArray* map, int x, int y) const;
    mxArray* response(int image, int orient) const;
    mxArray* factor(int a, int b) const;  // factor map of the pair (a, b)
    mxArray* symbol(int orient) const;
    mxArray* imageSketch(int image) const;
    mxArray* stepSketch(int k) const;
    static double* data(const mxArray* array) { return array->data->data(); }

    Params p;
    int nlhs = 0;  // outputs the call asks for
    host::Workspace ws;
    std::vector<mxArray*> args;  // the 26 inputs

    mxArray* operator[](tavrin::Input k) const { return args[k]; }
    double value(tavrin::Input k, int entry) const { return data(args[k])[entry]; }
};

// A case with a few peaks in two images, three orientations and suppression.
Params peaksParams();
// Seeded random responses, factor maps that wipe out a small cross around
// the centre and halve the rest, and distinct symbols.
void fillPeaks(const CallArgs& a, unsigned seed);
// Everything a call writes (every argument's data, cells included), to
// compare runs bit for bit.
std::vector<double> everythingWritten(const CallArgs& a);

}  // namespace testing_support
