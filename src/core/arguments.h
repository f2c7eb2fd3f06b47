// The 26 inputs of the Tavrin1 command, in call order: the one table that
// the MEX gateway's checks and unpacking, and the tests' argument builder,
// all read. Host-free, so every front can name a parameter the same way.
#pragma once

namespace tavrin {

enum Input {
    NumImage, NumOrient, ResponseMaps, InhibitionMaps, HalfSize, SizeX, SizeY, SelectedOrient,
    SelectedX, SelectedY, SelectedMean, SymbolMaps, TemplateSketch, ImageSketches,
    LocationShiftLimit, OrientShiftLimit, SubsampleStep, NumElement, StepSketches, Saturation,
    ImageScore, SelectedGain, LikelihoodMode, Threshold, NumBucket, DeformedDrawCount, NumInputs
};

// Integer: a scalar rounded to the nearest integer, halves upward. Real: a
// scalar used as it is. Array: a double array. Cell: a cell of double arrays.
enum class Kind { Integer, Real, Array, Cell };

struct InputInfo {
    const char* name;
    Kind kind;
    bool written;  // written, added to, drawn into or multiplied in place
};

inline constexpr InputInfo kInputs[NumInputs] = {
    {"numImage", Kind::Integer, false},           {"numOrient", Kind::Integer, false},
    {"responseMaps", Kind::Cell, true},           {"inhibitionMaps", Kind::Cell, false},
    {"halfSize", Kind::Integer, false},           {"sizeX", Kind::Integer, false},
    {"sizeY", Kind::Integer, false},              {"selectedOrient", Kind::Array, true},
    {"selectedX", Kind::Array, true},             {"selectedY", Kind::Array, true},
    {"selectedMean", Kind::Array, true},          {"symbolMaps", Kind::Cell, false},
    {"templateSketch", Kind::Array, true},        {"imageSketches", Kind::Cell, true},
    {"locationShiftLimit", Kind::Integer, false}, {"orientShiftLimit", Kind::Integer, false},
    {"subsampleStep", Kind::Integer, false},      {"numElement", Kind::Integer, false},
    {"stepSketches", Kind::Cell, true},           {"saturation", Kind::Real, false},
    {"imageScore", Kind::Array, true},            {"selectedGain", Kind::Array, true},
    {"likelihoodMode", Kind::Integer, false},     {"threshold", Kind::Real, false},
    {"numBucket", Kind::Integer, false},          {"deformedDrawCount", Kind::Integer, false},
};

}  // namespace tavrin
