// Validation of a Tavrin1 call. The checks run in a fixed order so that the
// fault reported is the first one met:
//   1. no output requested, and exactly 26 inputs;
//   2. every scalar input, in index order: class, one element, finite value,
//      and for integer inputs a rounded value within the 32-bit range;
//   3. the ranges of the scalars, by the core's own check of the parameters;
//   4. the array and cell inputs, in index order: class, cell shape and size,
//      missing elements, storage that a write would not reach, extents;
//   5. memory shared between arrays when at least one of them is written.
// Faults are formatted into plain buffers: MATLAB may leave mexFunction
// through mexErrMsgIdAndTxt without running destructors.
#include "src/gateway/validate_call.h"

#include "src/core/params.h"
#include "src/gateway/gateway.h"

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

// A fault as it will be raised: plain data only.
struct CallFault {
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
bool fail(CallFault& fault, const char* id, const Place& at, const char* format, ...) {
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

bool checkRealDouble(const mxArray* array, const Place& at, CallFault& fault) {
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
bool checkScalar(const mxArray* const prhs[], int k, double& value, long long& whole, CallFault& fault) {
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

// Octave keeps some double values in a compact form of its own: a range
// (0:n-1), a diagonal matrix (eye(k)*2) or a permutation matrix. For those,
// mxGetPr hands out a temporary full copy, so what the command wrote would
// never reach the caller. The form is asked for before anything touches the
// data pointer. MATLAB has no such forms.
bool checkWritable(const mxArray* array, const Place& at, CallFault& fault) {
#ifdef TAVRIN_OCTAVE
    mxArray* in = const_cast<mxArray*>(array);
    mxArray* out = nullptr;
    if (mexCallMATLAB(1, &out, 1, &in, "typeinfo") != 0 || out == nullptr) return true;
    char form[64] = {};
    mxGetString(out, form, sizeof form);
    mxDestroyArray(out);
    const bool compact = std::strstr(form, "range") != nullptr || std::strstr(form, "diagonal matrix") != nullptr ||
                         std::strstr(form, "permutation matrix") != nullptr;
    if (compact)
        return fail(fault, "Tavrin1:notWritable", at,
                    "is held as a %s, which Tavrin1 cannot write into in place: its results would be lost. Pass a "
                    "full array instead, e.g. zeros(n, 1) or full(...)",
                    form);
#else
    (void)array, (void)at, (void)fault;
#endif
    return true;
}

bool checkData(const mxArray* array, const Place& at, long long needed, const char* neededName, CallFault& fault) {
    if (!checkRealDouble(array, at, fault)) return false;
    if (kInputs[at.input].written && !checkWritable(array, at, fault)) return false;
    const std::size_t count = mxGetNumberOfElements(array);
    if (static_cast<long long>(count) < needed)
        return fail(fault, "Tavrin1:tooFewElements", at, "has %zu elements; needs %s = %lld", count, neededName,
                    needed);
    return true;
}

// A table cell is read in linear order, so one given as a matrix must have
// the rows it is read by (images, or the orientation of the selected
// element); a row or a column is taken as the list it is.
bool checkTableShape(const mxArray* cell, int k, const Params& p, CallFault& fault) {
    if (k != ResponseMaps && k != InhibitionMaps) return true;
    const std::size_t dims = mxGetNumberOfDimensions(cell), rows = mxGetM(cell), columns = mxGetN(cell);
    if (dims > 2)
        return fail(fault, "Tavrin1:cellShape", Place{k}, "is a cell of %zu dimensions; needs a %s cell", dims,
                    k == ResponseMaps ? "numImage-by-numOrient" : "numOrient-by-numOrient");
    const long long needed = k == ResponseMaps ? p.numImage : p.numOrient;
    if (rows > 1 && columns > 1 && static_cast<long long>(rows) != needed)
        return fail(fault, "Tavrin1:cellShape", Place{k},
                    "is a %zu-by-%zu cell; needs %s = %lld rows (%s), or one row or column in linear order", rows,
                    columns, k == ResponseMaps ? "numImage" : "numOrient", needed,
                    k == ResponseMaps ? "one per image, one column per orientation"
                                      : "row a, column b: the factors for orientation b around orientation a");
    return true;
}

bool checkCell(const mxArray* cell, int k, const Params& p, const Extent& need, CallFault& fault) {
    if (!mxIsCell(cell))
        return fail(fault, "Tavrin1:notCell", Place{k}, "needs a cell array; got class %s", mxGetClassName(cell));
    if (!checkTableShape(cell, k, p, fault)) return false;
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

bool checkSharing(const mxArray* const prhs[], const Extent* needs, CallFault& fault) {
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

bool findFault(int nlhs, int nrhs, const mxArray* const prhs[], CallFault& fault) {
    // An output request is refused before anything is read: the call would
    // otherwise run in full and only then fail, and a retry would apply it twice.
    if (nlhs > 0) {
        fault.id = "Tavrin1:nlhs";
        std::snprintf(fault.text, sizeof fault.text,
                      "returns no output; its results are written into the arrays passed to it. Call it as a "
                      "statement: Tavrin1(...), not r = Tavrin1(...)");
        return true;
    }
    if (nrhs != NumInputs) {
        fault.id = "Tavrin1:nrhs";
        std::snprintf(fault.text, sizeof fault.text, "needs %d input arguments; got %d", NumInputs, nrhs);
        return true;
    }
    double value[NumInputs] = {};
    long long whole[NumInputs] = {};
    for (int k = 0; k < NumInputs; ++k) {
        const Kind kind = kInputs[k].kind;
        if ((kind == Kind::Integer || kind == Kind::Real) && !checkScalar(prhs, k, value[k], whole[k], fault))
            return true;
    }
    // Every integer input now fits an int.
    Params params;
    for (int k = 0; k < NumInputs; ++k) {
        if (int* field = integerField(params, Input(k))) *field = static_cast<int>(whole[k]);
        if (double* field = realField(params, Input(k))) *field = value[k];
    }
    ParamFault rejected;
    if (!checkParams(params, rejected)) {
        fail(fault, faultId(rejected.kind), Place{rejected.input}, "%s", rejected.message);
        return true;
    }
    Extent needs[NumInputs];
    for (int k = 0; k < NumInputs; ++k) {
        const Kind kind = kInputs[k].kind;
        if (kind != Kind::Array && kind != Kind::Cell) continue;
        needs[k] = requiredExtent(Input(k), params);
        const bool ok = kind == Kind::Cell ? checkCell(prhs[k], k, params, needs[k], fault)
                                           : checkData(prhs[k], Place{k}, needs[k].count, needs[k].countName, fault);
        if (!ok) return true;
    }
    return !checkSharing(prhs, needs, fault);
}

}  // namespace

void validateCall(int nlhs, int nrhs, const mxArray* const prhs[]) {
    CallFault fault;
    if (findFault(nlhs, nrhs, prhs, fault)) mexErrMsgIdAndTxt(fault.id, "%s", fault.text);
}

}  // namespace tavrin
