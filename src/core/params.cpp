// The range rules of the parameters, with no host in them: every front runs
// this one check, so a rule and its message are written once.
#include "src/core/params.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace tavrin {
namespace {

// The bucket heads and the shift tables are sized by one scalar, so these
// are capped far beyond any meaningful value.
constexpr long long kMaxBuckets = 1LL << 24;
constexpr long long kMaxLocationShift = 1LL << 20;

// Records a fault; returns false, for "return fail(...)".
bool fail(ParamFault& fault, FaultKind kind, Input input, const char* format, ...) {
    fault.kind = kind;
    fault.input = input;
    va_list args;
    va_start(args, format);
    // A message longer than the field is cut to fit and still ends in a null character.
    std::vsnprintf(fault.message, sizeof fault.message, format, args);
    va_end(args);
    return false;
}

// Both ends are allowed. LLONG_MAX as `high` means no upper bound and selects the shorter message.
bool within(ParamFault& fault, Input k, long long value, long long low, long long high) {
    if (value >= low && value <= high) return true;
    if (high == LLONG_MAX)
        return fail(fault, FaultKind::OutOfRange, k, "needs %s >= %lld; got %lld", kInputs[k].name, low, value);
    return fail(fault, FaultKind::OutOfRange, k, "needs %lld <= %s <= %lld; got %lld", low, kInputs[k].name, high,
                value);
}

// A quantity of the stages' int arithmetic, named by `what`; a double holds
// every product of two ints closely enough for this test.
bool fitsInt(ParamFault& fault, Input k, double value, const char* what) {
    if (value <= INT_MAX) return true;
    return fail(fault, FaultKind::OutOfRange, k, "%s = %.0f exceeds the 32-bit integer range", what, value);
}

bool finite(ParamFault& fault, Input k, double value) {
    if (std::isfinite(value)) return true;
    return fail(fault, FaultKind::NotFinite, k, "needs a finite value; got %g", value);
}

}  // namespace

// Returns a pointer into p, so a caller can read or write the field through it. The const overload
// in the header dereferences the result unchecked, so an integer input without a case here would
// make it read through null.
int* integerField(Params& p, Input k) {
    switch (k) {
        case NumImage: return &p.numImage;
        case NumOrient: return &p.numOrient;
        case HalfSize: return &p.halfSize;
        case SizeX: return &p.sizeX;
        case SizeY: return &p.sizeY;
        case LocationShiftLimit: return &p.locationShiftLimit;
        case OrientShiftLimit: return &p.orientShiftLimit;
        case SubsampleStep: return &p.subsampleStep;
        case NumElement: return &p.numElement;
        case LikelihoodMode: return &p.likelihoodMode;
        case NumBucket: return &p.numBucket;
        case DeformedDrawCount: return &p.deformedDrawCount;
        default: return nullptr;
    }
}

double* realField(Params& p, Input k) {
    switch (k) {
        case Saturation: return &p.saturation;
        case Threshold: return &p.threshold;
        default: return nullptr;
    }
}

// A negative saturation gives NaN in square-root mode, so checkParams refuses it before it asks
// for the bucket width.
double scoreTop(const Params& p) { return p.likelihoodMode != 0 ? p.saturation : std::sqrt(p.saturation); }

// With saturation 16 in square-root mode, threshold 0 and 10 buckets, the top is 4 and the width
// 0.4. numBucket must already be known to be non-zero.
double bucketWidth(const Params& p) { return (scoreTop(p) - p.threshold) / static_cast<double>(p.numBucket); }

// The order matters: later rules compute with values that earlier ones have bounded, and the first
// fault ends the check.
bool checkParams(const Params& p, ParamFault& fault) {
    const long long h = p.halfSize, L = p.locationShiftLimit, step = p.subsampleStep;
    // Comparisons with NaN are false, so a NaN saturation would slip past the `< 0` test below if
    // it were not refused here.
    if (!finite(fault, Saturation, p.saturation) || !finite(fault, Threshold, p.threshold)) return false;
    if (!within(fault, NumImage, p.numImage, 1, LLONG_MAX)) return false;
    if (!within(fault, NumOrient, p.numOrient, 1, LLONG_MAX)) return false;
    // The leading 1.0 makes the product a double, so it cannot overflow before it is tested: 50000
    // images with 50000 orientations give 2.5e9, above 2147483647, and are refused.
    if (!fitsInt(fault, NumOrient, 1.0 * p.numImage * p.numOrient, "numImage*numOrient")) return false;
    if (!fitsInt(fault, NumOrient, 1.0 * p.numOrient * p.numOrient, "numOrient^2")) return false;
    if (!within(fault, HalfSize, h, 0, LLONG_MAX)) return false;
    const double window = 4.0 * h + 1;
    // The largest halfSize that passes is 11584: its window is 46337 wide, with 2147117569
    // entries, while 11585 gives 46341 squared, just over the limit.
    if (!fitsInt(fault, HalfSize, window * window, "(4*halfSize+1)^2")) return false;
    if (!within(fault, SizeX, p.sizeX, 1, LLONG_MAX)) return false;
    if (!within(fault, SizeY, p.sizeY, 1, LLONG_MAX)) return false;
    if (!fitsInt(fault, SizeY, 1.0 * p.sizeX * p.sizeY, "sizeX*sizeY")) return false;
    if (!within(fault, LocationShiftLimit, L, 0, kMaxLocationShift)) return false;
    // With the limit at numOrient, orient + k stays between -numOrient and 2 * numOrient - 1, the
    // range that the single wrap of turnedOrient can bring back.
    if (!within(fault, OrientShiftLimit, p.orientShiftLimit, 0, p.numOrient)) return false;
    // The grid formulas divide by the step, so 0 must be refused before any of them runs.
    if (!within(fault, SubsampleStep, step, 1, LLONG_MAX)) return false;
    // The farthest coordinate the windows reach, one past the map for the end
    // markers of the bucket lists.
    const double reach = 2.0 * h + 2.0 * L * step + std::max(p.sizeX, p.sizeY) + 1;
    // For halfSize 10, shift limit 3, step 2 and a 100 by 80 map the reach is 20 + 12 + 100 + 1 =
    // 133.
    if (!fitsInt(fault, SubsampleStep, reach, "2*halfSize + 2*locationShiftLimit*subsampleStep + max(sizeX,sizeY) + 1"))
        return false;
    if (p.likelihoodMode == 0 && p.saturation < 0)
        return fail(fault, FaultKind::OutOfRange, Saturation, "needs saturation >= 0 when likelihoodMode is 0; got %g",
                    p.saturation);
    // This comes before the width is computed, as bucketWidth divides by numBucket.
    if (!within(fault, NumBucket, p.numBucket, 1, kMaxBuckets)) return false;
    const double width = bucketWidth(p);
    // Finite inputs can still give an infinite width when top - threshold overflows. A threshold
    // equal to the top gives width 0 and is refused too: saturation 16 in square-root mode needs a
    // threshold below 4.
    if (!(std::isfinite(width) && width > 0))
        return fail(fault, FaultKind::OutOfRange, Threshold,
                    "needs threshold below %s = %g, so that the bucket width (top - threshold)/numBucket is "
                    "finite and > 0; got threshold %g, bucket width %g",
                    p.likelihoodMode != 0 ? "saturation" : "sqrt(saturation)", scoreTop(p), p.threshold, width);
    return true;
}

Extent requiredExtent(Input k, const Params& p) {
    // checkParams sets no range for numElement, so a negative value counts as 0 entries here. The
    // 1LL factors keep the products in 64 bits, whatever the ints hold.
    const long long maps = 1LL * p.sizeX * p.sizeY, numElement = std::max(p.numElement, 0);
    const long long symbol = 2LL * p.halfSize + 1, window = 4LL * p.halfSize + 1;
    switch (k) {
        // For halfSize 2 an inhibition map needs 9 * 9 = 81 entries and a symbol 5 * 5 = 25.
        case ResponseMaps: return {1LL * p.numImage * p.numOrient, "numImage*numOrient", maps, "sizeX*sizeY"};
        case InhibitionMaps: return {1LL * p.numOrient * p.numOrient, "numOrient^2", window * window, "(4*halfSize+1)^2"};
        case SymbolMaps: return {p.numOrient, "numOrient", symbol * symbol, "(2*halfSize+1)^2"};
        case ImageSketches: return {p.numImage, "numImage", maps, "sizeX*sizeY"};
        case StepSketches: return {numElement, "numElement", maps, "sizeX*sizeY"};
        // From here on `element` stays 0, which tells a plain array from a cell of arrays.
        case TemplateSketch: return {maps, "sizeX*sizeY"};
        case ImageScore: return {p.numImage, "numImage"};
        case SelectedOrient: case SelectedX: case SelectedY: case SelectedMean: case SelectedGain:
            return {numElement, "numElement"};
        default: return {};  // a scalar
    }
}

}  // namespace tavrin
