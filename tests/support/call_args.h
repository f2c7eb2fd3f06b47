// The 26 arguments of one Tavrin1 call, made in a host Workspace from a few
// parameters, with named access to every array so that tests can fill the
// inputs and read the results.
#pragma once

#include "host.h"

#include <vector>

namespace testing_support {

struct Params {
    int numImage = 1;
    int numOrient = 1;
    int halfSize = 0;
    int sizeX = 8;
    int sizeY = 8;
    int locationShiftLimit = 0;
    int orientShiftLimit = 0;
    int subsampleStep = 1;
    int numElement = 1;
    double saturation = 10.0;
    int likelihoodMode = 1;
    double threshold = 0.0;
    int numBucket = 4;
    int deformedDrawCount = 0;
};

// Inputs in call order. Maps start at 0, factor maps at 1 (no suppression),
// symbols at 0, outputs at 0.
struct CallArgs {
    explicit CallArgs(const Params& params);

    std::vector<const mxArray*> list() const;
    host::CallResult run() const { return host::call(list()); }

    // Element (x, y), 1-based, of a map of this call's sizeX rows.
    double& at(mxArray* map, int x, int y) const;
    mxArray* response(int image, int orient) const;
    mxArray* factor(int a, int b) const;  // factor map of the pair (a, b)
    mxArray* symbol(int orient) const;
    mxArray* imageSketch(int image) const;
    mxArray* stepSketch(int k) const;
    static double* data(const mxArray* array) { return array->data->data(); }

    Params p;
    host::Workspace ws;
    std::vector<mxArray*> args;  // the 26 inputs

    enum Index {
        NumImage, NumOrient, ResponseMaps, InhibitionMaps, HalfSize, SizeX, SizeY, SelectedOrient,
        SelectedX, SelectedY, SelectedMean, SymbolMaps, TemplateSketch, ImageSketches,
        LocationShiftLimit, OrientShiftLimit, SubsampleStep, NumElement, StepSketches, Saturation,
        ImageScore, SelectedGain, LikelihoodMode, Threshold, NumBucket, DeformedDrawCount
    };
    mxArray* operator[](Index k) const { return args[k]; }
    double value(Index k, int entry) const { return data(args[k])[entry]; }
};

}  // namespace testing_support
