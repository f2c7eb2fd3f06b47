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
    double lowest, highest;   // the range of a Whole or Flag option, or of a side of imageSize; 0 for Real
    const char* defaultText;  // the default, or its rule, as the help shows it ("16", "max(1, round(n/20))")
    const char* help;         // one line
};

const OptionInfo& optionInfo(Option option);

// numOrient -> num_orient: Python's and the command line's spelling.
std::string snakeCase(const std::string& camel);
// The option of a camelCase or snake_case name; Option::Count when unknown.
Option findOption(const std::string& name);

// The shortest text that reads back to the same double ("0.1", "80",
// "1e+20", "NaN", "Inf", "-Inf"), as the messages, the template file and the
// CSV tables show numbers: the shortest digits, laid out as printf's %.Pg
// with P the larger of 15 and their count (fixed unless the exponent is
// below -4 or at least P), so whole numbers have no ".0".
std::string formatNumber(double value);

// What a caller gave for one option, converted by its front. A value the
// front takes for "not given" (MATLAB's [], Python's None) stays Absent.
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

// Records `value` for the option of a camelCase or snake_case name (a later
// value of the same option replaces an earlier one). An unknown name gives
// an UnknownOption fault whose subject is the name as given and whose
// message lists the options.
Fault giveOption(GivenOptions& given, const std::string& name, GivenValue value);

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
// table order), with its value in the message: "option NAME must be
// EXPECTED; got VALUE", NAME camelCase and also the subject. Each option is
// checked at its turn against itself and the options before it; imageSize's
// turn also works out the defaults of halfSize, locationShiftLimit and
// subsampleStep and then checks that the candidate grid fits. `out` is
// written only when there is no fault.
Fault resolveOptions(const GivenOptions& given, const int* commonSize, TemplateOptions& out);

// The options as given, every one a Number: resolveOptions gives back the
// same options when they pass its check.
GivenOptions givenOptions(const TemplateOptions& options);

}  // namespace tavrin
