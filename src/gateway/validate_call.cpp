// Validation of a Tavrin1 call. The checks run in a fixed order so that the
// fault reported is the first one met:
//   1. the number of inputs;
//   2. every scalar input, in index order: class, one element, finite value,
//      and for integer inputs a rounded value within the 32-bit range;
//   3. the ranges of the scalars, including the limits that keep the stages'
//      int arithmetic from overflowing;
//   4. the array and cell inputs, in index order: class, cell size, missing
//      elements, extents;
//   5. memory shared between arrays when at least one of them is written.
// Faults are formatted into plain buffers: MATLAB may leave mexFunction
// through mexErrMsgIdAndTxt without running destructors.
#include "validate_call.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tavrin {
namespace {

enum Input {
    NumImage, NumOrient, ResponseMaps, InhibitionMaps, HalfSize, SizeX, SizeY, SelectedOrient,
    SelectedX, SelectedY, SelectedMean, SymbolMaps, TemplateSketch, ImageSketches,
    LocationShiftLimit, OrientShiftLimit, SubsampleStep, NumElement, StepSketches, Saturation,
    ImageScore, SelectedGain, LikelihoodMode, Threshold, NumBucket, DeformedDrawCount, NumInputs
};

enum class Kind { Integer, Real, Array, Cell };

struct InputInfo {
    const char* name;
    Kind kind;
    bool written;  // written, added to, drawn into or multiplied in place
};

constexpr InputInfo kInputs[NumInputs] = {
    {"numImage", Kind::Integer, false},         {"numOrient", Kind::Integer, false},
    {"responseMaps", Kind::Cell, true},         {"inhibitionMaps", Kind::Cell, false},
    {"halfSize", Kind::Integer, false},         {"sizeX", Kind::Integer, false},
    {"sizeY", Kind::Integer, false},            {"selectedOrient", Kind::Array, true},
    {"selectedX", Kind::Array, true},           {"selectedY", Kind::Array, true},
    {"selectedMean", Kind::Array, true},        {"symbolMaps", Kind::Cell, false},
    {"templateSketch", Kind::Array, true},      {"imageSketches", Kind::Cell, true},
    {"locationShiftLimit", Kind::Integer, false}, {"orientShiftLimit", Kind::Integer, false},
    {"subsampleStep", Kind::Integer, false},    {"numElement", Kind::Integer, false},
    {"stepSketches", Kind::Cell, true},         {"saturation", Kind::Real, false},
    {"imageScore", Kind::Array, true},          {"selectedGain", Kind::Array, true},
    {"likelihoodMode", Kind::Integer, false},   {"threshold", Kind::Real, false},
    {"numBucket", Kind::Integer, false},        {"deformedDrawCount", Kind::Integer, false},
};

// The bucket heads and the shift tables are allocated whatever the size of
// the maps, so their sizes are capped far beyond any meaningful value.
constexpr long long kMaxBuckets = 1LL << 24;
constexpr long long kMaxLocationShift = 1LL << 20;

// A fault as it will be raised: plain data only.
struct Fault {
    const char* id = nullptr;
    char text[640] = {};
};

// An input, or one element of a cell input.
struct Place {
    int input;
    const mxArray* cell = nullptr;
    std::size_t element = 0;
};

// "argument 3 (responseMaps)", with ", element {2,3}" for a cell element.
void describe(char* out, std::size_t size, const Place& at) {
    const int n = std::snprintf(out, size, "argument %d (%s)", at.input + 1, kInputs[at.input].name);
    if (at.cell == nullptr || n < 0 || static_cast<std::size_t>(n) >= size) return;
    const std::size_t rows = std::max<std::size_t>(mxGetM(at.cell), 1);
    std::snprintf(out + n, size - n, ", element {%zu,%zu}", at.element % rows + 1, at.element / rows + 1);
}

// Records a fault as "<place>: <message>"; returns false, for "return fail(...)".
bool fail(Fault& fault, const char* id, const Place& at, const char* format, ...) {
    fault.id = id;
    describe(fault.text, sizeof fault.text, at);
    std::size_t used = std::strlen(fault.text);
    used += std::snprintf(fault.text + used, sizeof fault.text - used, ": ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault.text + used, sizeof fault.text - used, format, args);
    va_end(args);
    return false;
}

bool checkRealDouble(const mxArray* array, const Place& at, Fault& fault) {
    // mxGetPr answers for every class, so the class is what decides.
    if (!mxIsDouble(array))
        return fail(fault, "Tavrin1:notRealDouble", at, "needs a real, non-sparse double array; got class %s",
                    mxGetClassName(array));
    if (mxIsComplex(array) || mxIsSparse(array))
        return fail(fault, "Tavrin1:notRealDouble", at, "needs a real, non-sparse double array; got a %s one",
                    mxIsComplex(array) ? "complex" : "sparse");
    return true;
}

// Class, one element, finite value and, for an integer input, a rounded value
// that an int holds. `whole` receives the rounded value.
bool checkScalar(const mxArray* const prhs[], int k, double& value, long long& whole, Fault& fault) {
    const Place at{k};
    if (!checkRealDouble(prhs[k], at, fault)) return false;
    const std::size_t count = mxGetNumberOfElements(prhs[k]);
    if (count != 1) return fail(fault, "Tavrin1:notScalar", at, "needs a scalar; got %zu elements", count);
    value = mxGetScalar(prhs[k]);
    if (!std::isfinite(value)) return fail(fault, "Tavrin1:notFinite", at, "needs a finite value; got %g", value);
    if (kInputs[k].kind != Kind::Integer) return true;
    const double rounded = std::floor(value + 0.5);
    if (rounded < INT_MIN || rounded > INT_MAX)
        return fail(fault, "Tavrin1:outOfRange", at, "%.17g lies outside the 32-bit integer range", value);
    whole = static_cast<long long>(rounded);
    return true;
}

bool within(Fault& fault, int k, long long value, long long low, long long high) {
    if (value >= low && value <= high) return true;
    if (high == LLONG_MAX)
        return fail(fault, "Tavrin1:outOfRange", Place{k}, "needs %s >= %lld; got %lld", kInputs[k].name, low, value);
    return fail(fault, "Tavrin1:outOfRange", Place{k}, "needs %lld <= %s <= %lld; got %lld", low, kInputs[k].name,
                high, value);
}

// A quantity of the stages' int arithmetic, named by `what`; a double holds
// every product of two ints closely enough for this test.
bool fitsInt(Fault& fault, int k, double value, const char* what) {
    if (value <= INT_MAX) return true;
    return fail(fault, "Tavrin1:outOfRange", Place{k}, "%s = %.0f exceeds the 32-bit integer range", what, value);
}

// The ranges of the scalars, given in `w` (rounded) and `v` (as passed).
bool checkRanges(const long long* w, const double* v, Fault& fault) {
    const long long h = w[HalfSize], L = w[LocationShiftLimit], step = w[SubsampleStep];
    if (!within(fault, NumImage, w[NumImage], 1, LLONG_MAX)) return false;
    if (!within(fault, NumOrient, w[NumOrient], 1, LLONG_MAX)) return false;
    if (!fitsInt(fault, NumOrient, 1.0 * w[NumImage] * w[NumOrient], "numImage*numOrient")) return false;
    if (!fitsInt(fault, NumOrient, 1.0 * w[NumOrient] * w[NumOrient], "numOrient^2")) return false;
    if (!within(fault, HalfSize, h, 0, LLONG_MAX)) return false;
    const double window = 4.0 * h + 1;
    if (!fitsInt(fault, HalfSize, window * window, "(4*halfSize+1)^2")) return false;
    if (!within(fault, SizeX, w[SizeX], 1, LLONG_MAX)) return false;
    if (!within(fault, SizeY, w[SizeY], 1, LLONG_MAX)) return false;
    if (!fitsInt(fault, SizeY, 1.0 * w[SizeX] * w[SizeY], "sizeX*sizeY")) return false;
    if (!within(fault, LocationShiftLimit, L, 0, kMaxLocationShift)) return false;
    if (!within(fault, OrientShiftLimit, w[OrientShiftLimit], 0, w[NumOrient])) return false;
    if (!within(fault, SubsampleStep, step, 1, LLONG_MAX)) return false;
    // The farthest coordinate the windows reach, one past the map for the end
    // markers of the bucket lists.
    const double reach = 2.0 * h + 2.0 * L * step + std::max(w[SizeX], w[SizeY]) + 1;
    if (!fitsInt(fault, SubsampleStep, reach, "2*halfSize + 2*locationShiftLimit*subsampleStep + max(sizeX,sizeY) + 1"))
        return false;
    if (w[LikelihoodMode] == 0 && v[Saturation] < 0)
        return fail(fault, "Tavrin1:outOfRange", Place{Saturation},
                    "needs saturation >= 0 when likelihoodMode is 0; got %g", v[Saturation]);
    if (!within(fault, NumBucket, w[NumBucket], 1, kMaxBuckets)) return false;
    // The same bucket width as the unpacking derives.
    const double top = w[LikelihoodMode] != 0 ? v[Saturation] : std::sqrt(v[Saturation]);
    const double width = (top - v[Threshold]) / static_cast<double>(w[NumBucket]);
    if (!(std::isfinite(width) && width > 0))
        return fail(fault, "Tavrin1:outOfRange", Place{Threshold},
                    "needs threshold below %s = %g, so that the bucket width (top - threshold)/numBucket is "
                    "finite and > 0; got threshold %g, bucket width %g",
                    w[LikelihoodMode] != 0 ? "saturation" : "sqrt(saturation)", top, v[Threshold], width);
    return true;
}

// What an array input needs: `count` entries; for a cell input `count`
// elements of `element` entries each.
struct Need {
    long long count = 0;
    const char* countName = "";
    long long element = 0;
    const char* elementName = "";
};

Need needOf(int k, const long long* w) {
    const long long maps = w[SizeX] * w[SizeY], numElement = std::max(w[NumElement], 0LL);
    const long long symbol = 2 * w[HalfSize] + 1, window = 4 * w[HalfSize] + 1;
    switch (k) {
        case ResponseMaps: return {w[NumImage] * w[NumOrient], "numImage*numOrient", maps, "sizeX*sizeY"};
        case InhibitionMaps: return {w[NumOrient] * w[NumOrient], "numOrient^2", window * window, "(4*halfSize+1)^2"};
        case SymbolMaps: return {w[NumOrient], "numOrient", symbol * symbol, "(2*halfSize+1)^2"};
        case ImageSketches: return {w[NumImage], "numImage", maps, "sizeX*sizeY"};
        case StepSketches: return {numElement, "numElement", maps, "sizeX*sizeY"};
        case TemplateSketch: return {maps, "sizeX*sizeY"};
        case ImageScore: return {w[NumImage], "numImage"};
        default: return {numElement, "numElement"};  // the five per-element vectors
    }
}

bool checkData(const mxArray* array, const Place& at, long long needed, const char* neededName, Fault& fault) {
    if (!checkRealDouble(array, at, fault)) return false;
    const std::size_t count = mxGetNumberOfElements(array);
    if (static_cast<long long>(count) < needed)
        return fail(fault, "Tavrin1:tooFewElements", at, "has %zu elements; needs %s = %lld", count, neededName,
                    needed);
    return true;
}

bool checkCell(const mxArray* cell, int k, const Need& need, Fault& fault) {
    if (!mxIsCell(cell))
        return fail(fault, "Tavrin1:notCell", Place{k}, "needs a cell array; got class %s", mxGetClassName(cell));
    const std::size_t count = mxGetNumberOfElements(cell);
    if (static_cast<long long>(count) < need.count)
        return fail(fault, "Tavrin1:cellSize", Place{k}, "has %zu elements; needs %s = %lld", count, need.countName,
                    need.count);
    for (std::size_t e = 0; static_cast<long long>(e) < need.count; ++e) {
        const Place at{k, cell, e};
        const mxArray* element = mxGetCell(cell, e);
        if (element == nullptr)
            return fail(fault, "Tavrin1:missingElement", at, "is missing; needs a real double array of %s = %lld elements",
                        need.elementName, need.element);
        if (!checkData(element, at, need.element, need.elementName, fault)) return false;
    }
    return true;
}

// The bytes of one array's data.
struct Span {
    std::uintptr_t begin, end;
    Place at;
    bool written;
};

void addSpan(std::vector<Span>& spans, const mxArray* array, const Place& at) {
    const std::size_t count = mxGetNumberOfElements(array);
    if (count == 0) return;  // no data to share
    const auto begin = reinterpret_cast<std::uintptr_t>(mxGetPr(array));
    spans.push_back({begin, begin + count * sizeof(double), at, kInputs[at.input].written});
}

// Finds two overlapping spans of which at least one is written, in one sweep
// over the spans sorted by start: a span overlaps an earlier one exactly when
// it starts before the farthest end reached so far, so it is enough to keep
// the earlier span that reaches farthest, and the written one that does.
bool findSharedSpans(std::vector<Span>& spans, Span& written, Span& other) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    const Span* farthest = nullptr;
    const Span* farthestWritten = nullptr;
    for (const Span& span : spans) {
        const Span* earlier = span.written ? farthest : farthestWritten;
        if (earlier != nullptr && earlier->end > span.begin) {
            written = span.written ? span : *earlier;
            other = span.written ? *earlier : span;
            return true;
        }
        if (farthest == nullptr || span.end > farthest->end) farthest = &span;
        if (span.written && (farthestWritten == nullptr || span.end > farthestWritten->end)) farthestWritten = &span;
    }
    return false;
}

bool checkSharing(const mxArray* const prhs[], const Need* needs, Fault& fault) {
    Span written{}, other{};
    bool shared;
    {
        std::vector<Span> spans;
        for (int k = 0; k < NumInputs; ++k) {
            if (kInputs[k].kind != Kind::Cell) {
                addSpan(spans, prhs[k], Place{k});
                continue;
            }
            for (std::size_t e = 0; static_cast<long long>(e) < needs[k].count; ++e)
                addSpan(spans, mxGetCell(prhs[k], e), Place{k, prhs[k], e});
        }
        shared = findSharedSpans(spans, written, other);
    }  // the spans are released before any error is raised
    if (!shared) return true;
    char otherText[96];
    describe(otherText, sizeof otherText, other.at);
    return fail(fault, "Tavrin1:sharedMemory", written.at,
                "shares memory with %s; Tavrin1 writes into argument %d in place, which would change both. Copies "
                "share one buffer until one is changed (b = a, repmat of a cell): make each array that Tavrin1 "
                "writes with its own zeros(...) call",
                otherText, written.at.input + 1);
}

bool findFault(int nrhs, const mxArray* const prhs[], Fault& fault) {
    if (nrhs < NumInputs) {
        fault.id = "Tavrin1:nrhs";
        std::snprintf(fault.text, sizeof fault.text, "Tavrin1 needs %d input arguments; got %d", NumInputs, nrhs);
        return true;
    }
    double value[NumInputs] = {};
    long long whole[NumInputs] = {};
    for (int k = 0; k < NumInputs; ++k) {
        const Kind kind = kInputs[k].kind;
        if ((kind == Kind::Integer || kind == Kind::Real) && !checkScalar(prhs, k, value[k], whole[k], fault))
            return true;
    }
    if (!checkRanges(whole, value, fault)) return true;
    Need needs[NumInputs];
    for (int k = 0; k < NumInputs; ++k) {
        const Kind kind = kInputs[k].kind;
        if (kind != Kind::Array && kind != Kind::Cell) continue;
        needs[k] = needOf(k, whole);
        const bool ok = kind == Kind::Cell ? checkCell(prhs[k], k, needs[k], fault)
                                           : checkData(prhs[k], Place{k}, needs[k].count, needs[k].countName, fault);
        if (!ok) return true;
    }
    return !checkSharing(prhs, needs, fault);
}

}  // namespace

void validateCall(int nrhs, const mxArray* const prhs[]) {
    Fault fault;
    if (findFault(nrhs, prhs, fault)) mexErrMsgIdAndTxt(fault.id, "%s", fault.text);
}

}  // namespace tavrin
