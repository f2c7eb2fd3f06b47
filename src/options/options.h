// The options of learning a template from images: one table that every
// front reads (names, kinds, defaults, ranges, help) and one check that fills
// in the defaults and returns the first fault. Fronts only convert their
// values to doubles and map the fault to their own error; they build their
// help text and command-line flags from the table.
#pragma once

#include "src/core/fault.h"

#include <string>
#include <vector>

namespace tavrin {

// In the order of the template file's "options" object.
enum class Option {
    NumOrient, HalfSize, LocationShiftLimit, SubsampleStep, OrientShiftLimit, NumElement, Saturation,
    LikelihoodMode, Threshold, NumBucket, DeformedDrawCount, ImageSize, InhibitionCutoff, Verbose, Count
};
constexpr int kNumOptions = static_cast<int>(Option::Count);

enum class OptionKind {
    Whole,      // a whole number in [lowest, highest]
    Real,       // a finite real number; its range is stated by the check
    Flag,       // 0 or 1 (false or true)
    ImageSize,  // two whole numbers, rows and columns
};

struct OptionInfo {
    const char* name;  // camelCase, as Octave, MATLAB and the template file spell it
    OptionKind kind;
    double lowest, highest;   // the range of a Whole option
    const char* defaultText;  // the default, or its rule, as the help shows it ("16", "max(1, round(n/20))")
    const char* help;         // one line
};

const OptionInfo& optionInfo(Option option);

// numOrient -> num_orient: Python's and the command line's spelling.
std::string snakeCase(const std::string& camel);
// The option of a camelCase or snake_case name; Option::Count when unknown.
Option findOption(const std::string& name);

// What a caller gave for one option, converted by its front.
struct GivenValue {
    enum State { Absent, Number, NotANumber } state = Absent;
    std::vector<double> values;  // one, two for imageSize (as given: the check counts them)
    std::string text;            // for NotANumber: how the front shows the value (in messages)
};
struct GivenOptions {
    GivenValue value[kNumOptions];
    GivenValue& operator[](Option o) { return value[static_cast<int>(o)]; }
    const GivenValue& operator[](Option o) const { return value[static_cast<int>(o)]; }
};

// Every option, checked, defaults filled in.
struct TemplateOptions {
    int numOrient = 16;
    int halfSize = 0;
    int locationShiftLimit = 0;
    int subsampleStep = 0;
    int orientShiftLimit = 1;
    int numElement = 30;
    double saturation = 6;
    int likelihoodMode = 1;
    double threshold = 0.1;
    int numBucket = 100;
    int deformedDrawCount = 0;
    int imageSize[2] = {80, 80};  // rows, columns
    double inhibitionCutoff = 0.2;
    bool verbose = true;
};

// The size images are resized to when imageSize is not given: the images'
// own size when they all share one whose larger side is at most this many
// pixels, else 80 x 80.
constexpr int kNativeSizeCap = 400;

// Fills `out` from `given`: each absent option takes its default, the scaled
// ones (halfSize, locationShiftLimit, subsampleStep, deformedDrawCount,
// imageSize) worked out from the options given. `commonSize` is the rows and
// columns that every image shares, or null when they differ or are not
// known yet. Returns a BadOption fault naming the first option at fault (in
// table order), with its value in the message.
Fault resolveOptions(const GivenOptions& given, const int* commonSize, TemplateOptions& out);

}  // namespace tavrin
