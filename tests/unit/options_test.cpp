// The options of learning from images: defaults that follow the image size
// and the options given, and the first option at fault named with its value.
#include "src/options/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace tavrin;

namespace {

// A NaN compares unequal to everything, itself included, so the tests below check it through its
// text or std::isnan, not through EXPECT_EQ on the number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Given = std::vector<std::pair<std::string, std::vector<double>>>;

// Builds the given options by passing each name and its numbers through giveOption, so a test can
// use either spelling of a name. The check is an EXPECT because an ASSERT returns without a value
// and cannot stand in a function that returns one. A refused name therefore fails the test, but
// the loop goes on.
GivenOptions give(const Given& values) {
    GivenOptions given;
    for (const auto& [name, numbers] : values) {
        GivenValue value;
        value.state = GivenValue::Number;
        value.values = numbers;
        EXPECT_FALSE(giveOption(given, name, value)) << name;
    }
    return given;
}

TEST(Options, NoneGivenTakeEveryDefault) {
    TemplateOptions o;
    // A Fault tests true when something went wrong. The null pointer says that the images have no
    // common size, so the size falls back to 80 by 80 and the other defaults follow from that.
    ASSERT_FALSE(resolveOptions(GivenOptions(), nullptr, o));
    EXPECT_EQ(o.numOrient, 16);
    EXPECT_EQ(o.halfSize, 4);
    EXPECT_EQ(o.locationShiftLimit, 3);
    EXPECT_EQ(o.subsampleStep, 1);
    EXPECT_EQ(o.orientShiftLimit, 1);
    EXPECT_EQ(o.numElement, 30);
    EXPECT_EQ(o.saturation, 6);
    EXPECT_EQ(o.likelihoodMode, 1);
    EXPECT_EQ(o.threshold, 0.1);
    EXPECT_EQ(o.numBucket, 100);
    EXPECT_EQ(o.deformedDrawCount, 30);
    EXPECT_EQ(o.imageSize[0], 80);
    EXPECT_EQ(o.imageSize[1], 80);
    EXPECT_EQ(o.inhibitionCutoff, 0.2);
    EXPECT_TRUE(o.verbose);
}

// One resolution that must succeed: the options given, the images' common size, and the values
// expected for the options whose defaults depend on others.
struct GoodCase {
    Given given;
    std::vector<int> common;  // empty: no common size
    int rows, cols, halfSize, subsampleStep, locationShiftLimit, deformedDrawCount;
};

TEST(Options, DefaultsFollowTheSizeAndTheOptionsGiven) {
    // The expected values agree with halfSize as a twentieth of the shorter side and subsampleStep
    // as a hundredth of it, halves rounded up and at least 1: a side of 150 gives 7.5, so 8, and
    // 1.5, so 2. The shift limit agrees with 3*side/80 divided by the step: 3*150/80/2 is about
    // 2.8, so 3. The draw count follows numElement unless it is given itself.
    const GoodCase cases[] = {
        {{{"imageSize", {40, 60}}}, {}, 40, 60, 2, 1, 2, 30},
        {{{"imageSize", {150, 200}}}, {}, 150, 200, 8, 2, 3, 30},
        {{{"image_size", {300, 300}}}, {}, 300, 300, 15, 3, 4, 30},
        // A given step changes the default shift limit: round(3*300/80).
        {{{"imageSize", {300, 300}}, {"subsampleStep", {1}}}, {}, 300, 300, 15, 1, 11, 30},
        {{{"halfSize", {6}}, {"locationShiftLimit", {0}}}, {}, 80, 80, 6, 1, 0, 30},
        {{{"numElement", {12}}}, {}, 80, 80, 4, 1, 3, 12},
        {{{"numElement", {12}}, {"deformed_draw_count", {0}}}, {}, 80, 80, 4, 1, 3, 0},
        // The images' own size, up to the cap; n = 120 gives round(4.5) = 5.
        {{}, {150, 120}, 150, 120, 6, 1, 5, 30},
        {{}, {400, 400}, 400, 400, 20, 4, 4, 30},
        {{}, {401, 100}, 80, 80, 4, 1, 3, 30},
        {{{"imageSize", {80, 80}}}, {150, 120}, 80, 80, 4, 1, 3, 30},
    };
    for (const GoodCase& c : cases) {
        TemplateOptions o;
        // An empty vector's data() need not be null, so the case without a common size passes
        // nullptr explicitly. Otherwise the pointer leads to two ints, rows then columns.
        const Fault fault = resolveOptions(give(c.given), c.common.empty() ? nullptr : c.common.data(), o);
        ASSERT_FALSE(fault) << fault.message;
        EXPECT_EQ(o.imageSize[0], c.rows);
        EXPECT_EQ(o.imageSize[1], c.cols);
        EXPECT_EQ(o.halfSize, c.halfSize) << c.rows;
        EXPECT_EQ(o.subsampleStep, c.subsampleStep) << c.rows;
        EXPECT_EQ(o.locationShiftLimit, c.locationShiftLimit) << c.rows;
        EXPECT_EQ(o.deformedDrawCount, c.deformedDrawCount);
    }
}

TEST(Options, GivenValuesAreTaken) {
    TemplateOptions o;
    // The threshold of 2.4 lies just below its limit here: with likelihoodMode 0 the top of the
    // score range is the square root of the saturation, about 2.449 for 6. A cutoff of 0 is the
    // lowest value its range admits.
    ASSERT_FALSE(resolveOptions(give({{"likelihoodMode", {0}}, {"threshold", {2.4}}, {"verbose", {0}},
                                      {"inhibitionCutoff", {0}}, {"saturation", {6}}}),
                                nullptr, o));
    EXPECT_EQ(o.likelihoodMode, 0);
    EXPECT_EQ(o.threshold, 2.4);
    EXPECT_FALSE(o.verbose);
    EXPECT_EQ(o.inhibitionCutoff, 0);
}

struct BadCase {
    Given given;
    // The option's name in its camel case spelling, even where the case gives it in snake case, as
    // half_size does.
    const char* subject;
    const char* message;
};

TEST(Options, TheFirstOptionAtFaultIsNamedWithItsValue) {
    // Some faults lie in a default that no longer suits what was given: numOrient 2 allows a shift
    // of at most (2-1)/2 = 0, so the default orientShiftLimit of 1 is named. The two least image
    // sizes agree with 2*(halfSize + locationShiftLimit) + 3 at step 1: 2*(1+1)+3 = 7 and
    // 2*(40+3)+3 = 89. For 50000 by 50000 each side fits an int, but the product of 2500000000 is
    // over the limit.
    const BadCase cases[] = {
        {{{"halfSize", {0}}}, "halfSize", "option halfSize must be a whole number from 1 to 23169; got 0"},
        {{{"halfSize", {2.5}}}, "halfSize", "option halfSize must be a whole number from 1 to 23169; got 2.5"},
        {{{"halfSize", {kNaN}}}, "halfSize", "option halfSize must be a whole number from 1 to 23169; got NaN"},
        {{{"halfSize", {kInf}}}, "halfSize", "option halfSize must be a whole number from 1 to 23169; got Inf"},
        {{{"half_size", {-3}}}, "halfSize", "option halfSize must be a whole number from 1 to 23169; got -3"},
        {{{"numOrient", {46341}}}, "numOrient", "option numOrient must be a whole number from 1 to 46340; got 46341"},
        {{{"locationShiftLimit", {1048577}}},
         "locationShiftLimit",
         "option locationShiftLimit must be a whole number from 0 to 1048576; got 1048577"},
        {{{"subsampleStep", {0}}}, "subsampleStep",
         "option subsampleStep must be a whole number from 1 to 2147483647; got 0"},
        {{{"orientShiftLimit", {-1}}}, "orientShiftLimit",
         "option orientShiftLimit must be a whole number from 0 to 2147483647; got -1"},
        {{{"numElement", {2147483648.0}}}, "numElement",
         "option numElement must be a whole number from 1 to 2147483647; got 2147483648"},
        {{{"numElement", {3, 4}}}, "numElement",
         "option numElement must be a whole number from 1 to 2147483647; got [3 4]"},
        {{{"saturation", {0}}}, "saturation", "option saturation must be a finite number above 0; got 0"},
        {{{"saturation", {kInf}}}, "saturation", "option saturation must be a finite number above 0; got Inf"},
        {{{"likelihoodMode", {2}}}, "likelihoodMode", "option likelihoodMode must be 0 or 1; got 2"},
        {{{"threshold", {6}}}, "threshold",
         "option threshold must be a number above 0 and below 6, the top of the score range; got 6"},
        {{{"threshold", {0}}}, "threshold",
         "option threshold must be a number above 0 and below 6, the top of the score range; got 0"},
        {{{"likelihoodMode", {0}}, {"threshold", {2.5}}}, "threshold",
         "option threshold must be a number above 0 and below 2.449489742783178, the top of the score range; got 2.5"},
        // The default threshold against a given saturation.
        {{{"saturation", {0.05}}}, "threshold",
         "option threshold must be a number above 0 and below 0.05, the top of the score range; got 0.1"},
        {{{"numBucket", {16777217}}}, "numBucket",
         "option numBucket must be a whole number from 1 to 16777216; got 16777217"},
        {{{"deformedDrawCount", {-1}}}, "deformedDrawCount",
         "option deformedDrawCount must be a whole number from 0 to 2147483647; got -1"},
        {{{"inhibitionCutoff", {1}}}, "inhibitionCutoff", "option inhibitionCutoff must be a number in [0, 1); got 1"},
        {{{"verbose", {0.5}}}, "verbose", "option verbose must be 0 or 1; got 0.5"},
        {{{"orientShiftLimit", {8}}}, "orientShiftLimit",
         "option orientShiftLimit must be at most (numOrient-1)/2 for numOrient 16; got 8"},
        {{{"numOrient", {2}}}, "orientShiftLimit",
         "option orientShiftLimit must be at most (numOrient-1)/2 for numOrient 2; got 1"},
        {{{"imageSize", {6, 6}}}, "imageSize",
         "option imageSize must be at least 7 by 7 for halfSize 1, subsampleStep 1 and locationShiftLimit 1; "
         "got [6 6]"},
        {{{"halfSize", {40}}}, "imageSize",
         "option imageSize must be at least 89 by 89 for halfSize 40, subsampleStep 1 and locationShiftLimit 3; "
         "got [80 80]"},
        {{{"imageSize", {80}}}, "imageSize",
         "option imageSize must be two whole numbers, rows and columns, with rows*columns at most 2147483647; got 80"},
        {{{"imageSize", {80.5, 80}}}, "imageSize",
         "option imageSize must be two whole numbers, rows and columns, with rows*columns at most 2147483647; "
         "got [80.5 80]"},
        {{{"imageSize", {50000, 50000}}}, "imageSize",
         "option imageSize must be two whole numbers, rows and columns, with rows*columns at most 2147483647; "
         "got [50000 50000]"},
        // Table order: numOrient comes before halfSize, whatever order they are given in.
        {{{"halfSize", {0}}, {"numOrient", {0}}}, "numOrient",
         "option numOrient must be a whole number from 1 to 46340; got 0"},
    };
    for (const BadCase& c : cases) {
        TemplateOptions o;
        // A mark outside the valid range of numOrient, which starts at 1, so that any write by
        // resolveOptions shows.
        o.numOrient = -7;
        const Fault fault = resolveOptions(give(c.given), nullptr, o);
        EXPECT_EQ(fault.kind, FaultKind::BadOption) << c.message;
        EXPECT_EQ(fault.subject, c.subject);
        EXPECT_EQ(fault.message, c.message);
        // The output must stay untouched on a fault. As numOrient is first in table order, code
        // that stored each option as soon as it was checked would overwrite the mark before
        // reaching a later fault.
        EXPECT_EQ(o.numOrient, -7) << "written on a fault: " << c.message;
    }
}

TEST(Options, AValueThatIsNoNumberIsShownAsTheFrontGaveIt) {
    GivenOptions given;
    GivenValue text;
    // giveOption takes the value although it is no number: it refuses by name, and the kind of
    // value is judged only in resolveOptions.
    text.state = GivenValue::NotANumber;
    // The quotes are part of the text and must come back in the message unchanged.
    text.text = "'high'";
    ASSERT_FALSE(giveOption(given, "threshold", text));
    TemplateOptions o;
    const Fault fault = resolveOptions(given, nullptr, o);
    EXPECT_EQ(fault.kind, FaultKind::BadOption);
    EXPECT_EQ(fault.subject, "threshold");
    EXPECT_EQ(fault.message, "option threshold must be a real number; got 'high'");
}

TEST(Options, UnknownNamesAreRefusedWithTheListOfOptions) {
    GivenOptions given;
    // The name alone decides here, so an empty value is enough. The fault's subject is the name as
    // it was given, not a near match.
    const Fault fault = giveOption(given, "num_orients", GivenValue());
    EXPECT_EQ(fault.kind, FaultKind::UnknownOption);
    EXPECT_EQ(fault.subject, "num_orients");
    // The list is spelled out in full, so adding, renaming or reordering an option means changing
    // this text too.
    EXPECT_EQ(fault.message,
              "unknown option 'num_orients'; the options are numOrient, halfSize, locationShiftLimit, subsampleStep, "
              "orientShiftLimit, numElement, saturation, likelihoodMode, threshold, numBucket, deformedDrawCount, "
              "imageSize, inhibitionCutoff, verbose");
}

TEST(Options, NamesInBothSpellings) {
    EXPECT_EQ(snakeCase("locationShiftLimit"), "location_shift_limit");
    EXPECT_EQ(snakeCase("verbose"), "verbose");
    // Covers the whole option table, so a new option is checked without a change here: both its
    // own name and the snake case form made from it must lead back to the same option.
    for (int k = 0; k < kNumOptions; ++k) {
        const Option option = static_cast<Option>(k);
        EXPECT_EQ(findOption(optionInfo(option).name), option);
        EXPECT_EQ(findOption(snakeCase(optionInfo(option).name)), option);
    }
    // Option::Count doubles as the answer for a name that is not found. Matching is exact: other
    // capitals, or a hyphen in place of the underscore, are not forgiven.
    for (const char* unknown : {"NumOrient", "numorient", "num-orient", ""}) EXPECT_EQ(findOption(unknown), Option::Count);
}

TEST(Options, NumbersAreShownShortestAndReadBackTheSame) {
    EXPECT_EQ(formatNumber(0.1), "0.1");
    EXPECT_EQ(formatNumber(80), "80");
    EXPECT_EQ(formatNumber(-0.5), "-0.5");
    // The exponent of 20 is not below P = 15, so the %g rule picks the exponent form.
    EXPECT_EQ(formatNumber(1e20), "1e+20");
    // Laid out as %.Pg, P the larger of 15 and the digits' count.
    EXPECT_EQ(formatNumber(1e-4), "0.0001");
    // The %g rule leaves the plain form once the exponent is below -4, so 1e-4 is the last power
    // of ten written out.
    EXPECT_EQ(formatNumber(1e-5), "1e-05");
    // One digit is enough for this value, but P stays at 15; with P = 1 it would show as 1e+05.
    EXPECT_EQ(formatNumber(100000), "100000");
    // The exponent of 15 equals P, which calls for the exponent form. The next number has the same
    // exponent but 16 digits, so P is 16 and it is written out.
    EXPECT_EQ(formatNumber(1e15), "1e+15");
    EXPECT_EQ(formatNumber(1234567890123456.0), "1234567890123456");
    // Compared as text because -0.0 == 0.0 holds, so a comparison of numbers would miss a lost
    // sign.
    EXPECT_EQ(formatNumber(-0.0), "-0");
    // The list includes the smallest and largest finite doubles and both infinities.
    // 9007199254740993 has no double of its own and is rounded to 9007199254740992 before
    // formatNumber sees it.
    for (double v : {0.1, 1.0 / 3, std::sqrt(6.0), 2147483648.0, 9007199254740993.0, 5e-324, 1.7976931348623157e308,
                     -kInf, kInf}) {
        EXPECT_EQ(std::strtod(formatNumber(v).c_str(), nullptr), v) << formatNumber(v);
    }
    // NaN needs its own check, since the equality in the loop above fails for it. Its sign is
    // dropped in the text, unlike that of zero.
    EXPECT_TRUE(std::isnan(std::strtod(formatNumber(-kNaN).c_str(), nullptr)));
    EXPECT_EQ(formatNumber(-kNaN), "NaN");
}

TEST(Options, GivenBackTheyResolveToThemselves) {
    // Mixes given options with defaults that differ from those for 80 by 80, so a value lost on
    // the way back would resolve to something else.
    TemplateOptions options;
    ASSERT_FALSE(resolveOptions(give({{"imageSize", {90, 120}}, {"likelihoodMode", {0}}, {"threshold", {0.5}},
                                      {"verbose", {0}}, {"subsampleStep", {2}}, {"numElement", {7}}}),
                                nullptr, options));
    // Turns the resolved options back into given ones. The loop demands a number for each option,
    // defaults included, so the second resolution has nothing left to derive.
    const GivenOptions given = givenOptions(options);
    for (int k = 0; k < kNumOptions; ++k)
        EXPECT_EQ(given[static_cast<Option>(k)].state, GivenValue::Number) << optionInfo(static_cast<Option>(k)).name;
    TemplateOptions again;
    ASSERT_FALSE(resolveOptions(given, nullptr, again));
    // Not given in the first round: 90/20 = 4.5 rounds to 5. The shift limit below comes from
    // 3*90/80/2, about 1.7, so 2.
    EXPECT_EQ(again.halfSize, 5);
    EXPECT_EQ(again.subsampleStep, 2);
    EXPECT_EQ(again.locationShiftLimit, 2);
    EXPECT_EQ(again.likelihoodMode, 0);
    EXPECT_EQ(again.threshold, 0.5);
    EXPECT_EQ(again.numElement, 7);
    // Follows the numElement of 7 from the first resolution, not the usual 30.
    EXPECT_EQ(again.deformedDrawCount, 7);
    EXPECT_EQ(again.imageSize[0], 90);
    EXPECT_EQ(again.imageSize[1], 120);
    EXPECT_FALSE(again.verbose);
}

}  // namespace
