/*
 * Turns the option values a front end was given into one checked TemplateOptions. Values are first
 * stored under their names without any range check; resolveOptions then takes them in table order,
 * because later limits and defaults depend on earlier options, and stops at the first fault. The
 * table supplies the names, the ranges of whole numbers and the texts, while ranges of real
 * numbers are stated where they are resolved. A resolved set can be turned back into given values,
 * which then count as given throughout.
 */
#include "src/options/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tavrin {

namespace {

// The upper limits are those of the core's 32-bit arithmetic and tables.
constexpr double kInt32Max = 2147483647.0;

// The rows are indexed by the value of Option, so their order must be that of its enumerators. The
// limits of Real rows are 0, 0 and are not used for checking here. As an example of a limit,
// halfSize 23169 makes an element 46339 pixels square, 2147302921 pixels, which a 32-bit int
// holds; 23170 would make it 46341 square, 2147488281, which is over 2147483647.
const OptionInfo kOptions[kNumOptions] = {
    {"numOrient", OptionKind::Whole, 1, 46340, "16", "orientations, at angles o*pi/numOrient"},
    {"halfSize", OptionKind::Whole, 1, 23169, "max(1, round(n/20))",
     "half size h of an element (filters and symbols are 2h+1 pixels square)"},
    {"locationShiftLimit", OptionKind::Whole, 0, 1 << 20, "max(1, round(3*n/(80*subsampleStep)))",
     "an image may move an element by this many steps of subsampleStep pixels across its edge"},
    {"subsampleStep", OptionKind::Whole, 1, kInt32Max, "max(1, round(n/100))",
     "pixels of a shift step; also the spacing of the candidate positions"},
    {"orientShiftLimit", OptionKind::Whole, 0, kInt32Max, "1",
     "an image may turn an element by this many orientations; at most (numOrient-1)/2"},
    {"numElement", OptionKind::Whole, 1, kInt32Max, "30", "elements to select"},
    {"saturation", OptionKind::Real, 0, 0, "6", "responses are squashed into [0, saturation)"},
    {"likelihoodMode", OptionKind::Flag, 0, 1, "1", "1: log-likelihood scores, 0: square roots"},
    {"threshold", OptionKind::Real, 0, 0, "0.1",
     "candidates whose mean score falls below it are dropped; above 0 and below saturation (below "
     "sqrt(saturation) when likelihoodMode is 0)"},
    {"numBucket", OptionKind::Whole, 1, 1 << 24, "100", "score buckets of the selection"},
    {"deformedDrawCount", OptionKind::Whole, 0, kInt32Max, "numElement",
     "the first this many elements are drawn into the image sketches where each image found them, the "
     "rest where the template has them"},
    {"imageSize", OptionKind::ImageSize, 1, kInt32Max, "the images' own size when they share one of at most 400 "
     "pixels a side, else [80 80]",
     "rows and columns every image is resized to; large enough for the candidate grid"},
    {"inhibitionCutoff", OptionKind::Real, 0, 0, "0.2",
     "a selected element suppresses the responses whose filters correlate with its own above this "
     "value (0 <= cutoff < 1)"},
    {"verbose", OptionKind::Flag, 0, 1, "true",
     "progress lines, the command's line per element and the time of each stage; false prints nothing"},
};

// One value stands bare, any other number of them in brackets: 80 and 80 give "[80 80]", none
// gives "[]".
std::string formatValues(const std::vector<double>& values) {
    if (values.size() == 1) return formatNumber(values[0]);
    std::string text = "[";
    for (size_t k = 0; k < values.size(); ++k) text += (k > 0 ? " " : "") + formatNumber(values[k]);
    return text + "]";
}

// The fault names the option as the table spells it, even when it was given in snake case.
Fault refuse(Option option, const std::string& expected, const std::string& got) {
    const std::string name = optionInfo(option).name;
    return makeFault(FaultKind::BadOption, name, "option " + name + " must be " + expected + "; got " + got);
}

// Both limits are allowed; NaN, infinities and fractions fail. Since no whole-number row goes
// above 2147483647, a value that passes can be cast to int.
bool isWhole(double v, double lowest, double highest) {
    return std::isfinite(v) && v == std::floor(v) && v >= lowest && v <= highest;
}

// A scalar option at its turn: `value` holds its default and takes the given
// number, if any; then the number must meet `ok`, which `expected` states.
template <class Ok>
Fault takeScalar(const GivenOptions& given, Option option, double& value, const std::string& expected, Ok ok) {
    const GivenValue& g = given[option];
    if (g.state == GivenValue::NotANumber) return refuse(option, "a real number", g.text);
    if (g.state == GivenValue::Number) {
        // An empty list is refused here as well as one of several values, so values[0] exists
        // below.
        if (g.values.size() != 1) return refuse(option, expected, formatValues(g.values));
        value = g.values[0];
    }
    // A default is checked too, since options resolved earlier may rule it out: with saturation
    // 0.05 and likelihoodMode 1, the default threshold 0.1 is refused although nobody gave it.
    if (!ok(value)) return refuse(option, expected, formatNumber(value));
    return {};
}

// A Whole or Flag option at its turn, checked against the range of its row.
Fault takeWhole(const GivenOptions& given, Option option, int& out) {
    const OptionInfo& info = optionInfo(option);
    const std::string expected = info.kind == OptionKind::Flag ? "0 or 1"
                                                               : "a whole number from " + formatNumber(info.lowest) +
                                                                     " to " + formatNumber(info.highest);
    // Every int is exact as a double, so the default passes through the shared check unchanged; on
    // a fault, out keeps its value.
    double value = out;
    Fault fault = takeScalar(given, option, value, expected,
                             [&](double v) { return isWhole(v, info.lowest, info.highest); });
    if (!fault) out = static_cast<int>(value);  // only a number in range converts
    return fault;
}

// imageSize at its turn: the given size, or the images' common one when it
// is small enough, or 80 x 80.
Fault takeImageSize(const GivenOptions& given, const int* commonSize, int out[2]) {
    const GivenValue& g = given[Option::ImageSize];
    if (g.state == GivenValue::NotANumber) return refuse(Option::ImageSize, "a real number", g.text);
    // Without a usable common size, out keeps the default it came with. Both sides count: images
    // of 300 x 500 exceed the cap of 400 by their columns and so are not taken at their own size.
    if (g.state == GivenValue::Absent) {
        if (commonSize != nullptr && std::min(commonSize[0], commonSize[1]) >= 1 &&
            std::max(commonSize[0], commonSize[1]) <= kNativeSizeCap)
            std::copy(commonSize, commonSize + 2, out);
        return {};
    }
    const OptionInfo& info = optionInfo(Option::ImageSize);
    const std::vector<double>& v = g.values;
    // The count is tested first, so v[0] and v[1] exist when read. The product is taken in double,
    // where it cannot overflow: 50000 x 50000 has both sides in range but is refused at
    // 2500000000.
    if (v.size() != 2 || !isWhole(v[0], info.lowest, info.highest) || !isWhole(v[1], info.lowest, info.highest) ||
        v[0] * v[1] > kInt32Max)
        return refuse(Option::ImageSize,
                      "two whole numbers, rows and columns, with rows*columns at most " + formatNumber(kInt32Max),
                      formatValues(v));
    out[0] = static_cast<int>(v[0]);
    out[1] = static_cast<int>(v[1]);
    return {};
}

// round() rounds halves away from zero, as MATLAB does.
int scaledDefault(double value) { return std::max(1, static_cast<int>(std::round(value))); }

}  // namespace

// Option::Count has no row, so a result of findOption must be tested against it before it is used
// here.
const OptionInfo& optionInfo(Option option) { return kOptions[static_cast<int>(option)]; }

// Each capital becomes an underscore and its lower case letter: locationShiftLimit gives
// location_shift_limit.
std::string snakeCase(const std::string& camel) {
    std::string snake;
    for (char c : camel) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            snake += '_';
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        snake += c;
    }
    return snake;
}

// Either spelling must match exactly, case included; Option::Count stands for a name that is not
// found.
Option findOption(const std::string& name) {
    for (int k = 0; k < kNumOptions; ++k)
        if (name == kOptions[k].name || name == snakeCase(kOptions[k].name)) return static_cast<Option>(k);
    return Option::Count;
}

// Writes a number with the fewest digits that read back as the same double, in plain notation
// unless it is very small or large. 12.5 comes as 1.25e+01, digits "125" and exponent 1, so the
// point goes after two digits; 400 comes as 4e+02 and gets two zeros; 0.05 comes as 5e-02 and gets
// one zero after the point. 0.0001 stays plain, while 0.00001 is written 1e-05.
std::string formatNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    // The shortest digits, as "-d.ddde+XX".
    char buffer[32];
    // The longest result has 24 characters, so the buffer suffices. to_chars writes no ending
    // zero, hence the string is built from both ends.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string scientific(buffer, end);
    const std::size_t e = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const std::string sign = std::signbit(value) ? "-" : "";
    std::string digits;
    for (std::size_t k = sign.size(); k < e; ++k)
        if (scientific[k] != '.') digits += scientific[k];
    const int count = static_cast<int>(digits.size());
    // Plain notation runs up to 15 digits before the point, or further when the number has that
    // many digits of its own: 1e14 is written out, 1e+15 is not.
    if (exponent < -4 || exponent >= std::max(15, count)) return scientific;
    if (exponent < 0) return sign + "0." + std::string(-exponent - 1, '0') + digits;
    if (count <= exponent + 1) return sign + digits + std::string(exponent + 1 - count, '0');
    return sign + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
}

// A second value for the same option, under either spelling, replaces the first. An unknown name
// leaves `given` as it was.
Fault giveOption(GivenOptions& given, const std::string& name, GivenValue value) {
    const Option option = findOption(name);
    if (option == Option::Count) {
        std::string names;
        for (const OptionInfo& info : kOptions) names += (names.empty() ? "" : ", ") + std::string(info.name);
        return makeFault(FaultKind::UnknownOption, name, "unknown option '" + name + "'; the options are " + names);
    }
    given[option] = std::move(value);
    return {};
}

// Everything is built in t and copied to out at the very end, so a fault leaves out untouched.
// When several options are bad, the one whose check comes first is reported, whatever order they
// were given in.
Fault resolveOptions(const GivenOptions& given, const int* commonSize, TemplateOptions& out) {
    using O = Option;
    TemplateOptions t;
    auto isGiven = [&given](O o) { return given[o].state != GivenValue::Absent; };
    // Each option in table order, against itself and the options before it.
    if (Fault f = takeWhole(given, O::NumOrient, t.numOrient)) return f;
    // halfSize, locationShiftLimit and subsampleStep take their defaults at imageSize's turn.
    auto takeIfGiven = [&](O o, int& value) { return isGiven(o) ? takeWhole(given, o, value) : Fault{}; };
    if (Fault f = takeIfGiven(O::HalfSize, t.halfSize)) return f;
    if (Fault f = takeIfGiven(O::LocationShiftLimit, t.locationShiftLimit)) return f;
    if (Fault f = takeIfGiven(O::SubsampleStep, t.subsampleStep)) return f;
    // The default of 1 needs at least 3 orientations: with numOrient 2 the test below finds 3 > 2
    // and refuses, so 0 must then be given. It computes in double because twice a large limit
    // would overflow an int.
    if (Fault f = takeWhole(given, O::OrientShiftLimit, t.orientShiftLimit)) return f;
    // Each orientation is searched at most once around an element.
    if (2.0 * t.orientShiftLimit + 1 > t.numOrient)
        return refuse(O::OrientShiftLimit, "at most (numOrient-1)/2 for numOrient " + formatNumber(t.numOrient),
                      formatNumber(t.orientShiftLimit));
    if (Fault f = takeWhole(given, O::NumElement, t.numElement)) return f;
    if (Fault f = takeScalar(given, O::Saturation, t.saturation, "a finite number above 0",
                             [](double v) { return std::isfinite(v) && v > 0; }))
        return f;
    if (Fault f = takeWhole(given, O::LikelihoodMode, t.likelihoodMode)) return f;
    // With a threshold of 0 or below, the core keeps candidates that score
    // nothing, down to positions off its candidate grid, and may select them.
    const double top = t.likelihoodMode == 1 ? t.saturation : std::sqrt(t.saturation);
    // Saturation and likelihoodMode must be settled by now, as they set the top: for saturation 6
    // it is 6 in mode 1 and about 2.449 in mode 0. NaN fails both comparisons.
    if (Fault f = takeScalar(given, O::Threshold, t.threshold,
                             "a number above 0 and below " + formatNumber(top) + ", the top of the score range",
                             [top](double v) { return v > 0 && v < top; }))
        return f;
    if (Fault f = takeWhole(given, O::NumBucket, t.numBucket)) return f;
    // This default follows numElement, which is therefore resolved earlier.
    t.deformedDrawCount = t.numElement;
    if (Fault f = takeWhole(given, O::DeformedDrawCount, t.deformedDrawCount)) return f;
    if (Fault f = takeImageSize(given, commonSize, t.imageSize)) return f;

    // The element size, the step and the shift limit follow the smaller side n.
    const int n = std::min(t.imageSize[0], t.imageSize[1]);
    // For 80 x 80 images the defaults are halfSize 4, subsampleStep 1 (0.8 rounded) and
    // locationShiftLimit 3. The step must be set before the shift limit, which divides by it: a
    // given step of 2 makes that limit 240 / 160 = 1.5, rounded to 2.
    if (!isGiven(O::HalfSize)) t.halfSize = scaledDefault(n / 20.0);
    if (!isGiven(O::SubsampleStep)) t.subsampleStep = scaledDefault(n / 100.0);
    if (!isGiven(O::LocationShiftLimit)) t.locationShiftLimit = scaledDefault(3.0 * n / (80.0 * t.subsampleStep));
    // Candidates stand on multiples of subsampleStep, from grid index
    // floor((h+1)/s)+1+L up to floor((size-h)/s)-1-L; at least one must remain.
    const long long h = t.halfSize, s = t.subsampleStep, L = t.locationShiftLimit;
    // The last grid index reaches the first when floor((n-h)/s) is at least floor((h+1)/s) + 2 +
    // 2L, and solving for n gives this bound. With h 4, s 1 and L 3 it is 4 + 1 * (5 + 2 + 6) =
    // 17. The 64-bit types matter, since s * L alone can exceed 32 bits.
    const long long smallest = h + s * ((h + 1) / s + 2 + 2 * L);
    if (n < smallest) {
        const std::string at = std::to_string(smallest);
        // The fault is laid on imageSize even when a given halfSize, step or shift limit is what
        // makes the images too small, so the text states all three.
        return refuse(O::ImageSize,
                      "at least " + at + " by " + at + " for halfSize " + std::to_string(h) + ", subsampleStep " +
                          std::to_string(s) + " and locationShiftLimit " + std::to_string(L),
                      formatValues({double(t.imageSize[0]), double(t.imageSize[1])}));
    }

    if (Fault f = takeScalar(given, O::InhibitionCutoff, t.inhibitionCutoff, "a number in [0, 1)",
                             [](double v) { return v >= 0 && v < 1; }))
        return f;
    // takeWhole writes an int, so the flag goes through one and back to a bool.
    int verbose = t.verbose;
    if (Fault f = takeWhole(given, O::Verbose, verbose)) return f;
    t.verbose = verbose != 0;
    out = t;
    return {};
}

// Marks every option of the table as given, so resolving the result checks these values again but
// derives none: with another imageSize, halfSize and the shift options would no longer follow it.
// An option added to the table needs its line here too, or it would fall back to its default.
GivenOptions givenOptions(const TemplateOptions& options) {
    GivenOptions given;
    const auto give = [&given](Option o, std::vector<double> values) {
        given[o].state = GivenValue::Number;
        given[o].values = std::move(values);
    };
    give(Option::NumOrient, {double(options.numOrient)});
    give(Option::HalfSize, {double(options.halfSize)});
    give(Option::LocationShiftLimit, {double(options.locationShiftLimit)});
    give(Option::SubsampleStep, {double(options.subsampleStep)});
    give(Option::OrientShiftLimit, {double(options.orientShiftLimit)});
    give(Option::NumElement, {double(options.numElement)});
    give(Option::Saturation, {options.saturation});
    give(Option::LikelihoodMode, {double(options.likelihoodMode)});
    give(Option::Threshold, {options.threshold});
    give(Option::NumBucket, {double(options.numBucket)});
    give(Option::DeformedDrawCount, {double(options.deformedDrawCount)});
    give(Option::ImageSize, {double(options.imageSize[0]), double(options.imageSize[1])});
    give(Option::InhibitionCutoff, {options.inhibitionCutoff});
    give(Option::Verbose, {options.verbose ? 1.0 : 0.0});
    return given;
}

}  // namespace tavrin
