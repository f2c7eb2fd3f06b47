// Candidate scoring: the shift tables, the local maximum search of one image
// at one candidate, the candidate grid and the initial pooled scores.
#include "tests/support/staged_call.h"
#include "tests/support/stage_probes.h"

#include "src/buckets/buckets.h"
#include "src/scoring/scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace testing_support;
using tavrin::pixelIndex;

namespace {

// Runs the scoring stages one after another on small made-up images and compares what they leave
// in the shared state with expected values. A test fills Params, builds a StagedCall from it,
// writes the response maps where it needs them, and then calls the stages on call.s. The order
// matters: buildShiftTables comes before localMaximum and initPooledScores, which search along its
// offsets, and buildBuckets comes last because it files the pooled scores. Doubles are compared
// exactly, without a tolerance. A NaN equals nothing, itself included, so results that may be NaN
// are checked with isnan or byte by byte.
const double nan = std::numeric_limits<double>::quiet_NaN();

// One response value, written into the map of (image, orient).
struct Put {
    // x and y count from 1, as everywhere in these tests: (2, 2) is the centre of a 3 x 3 map.
    int image, orient, x, y;
    double value;
};

// Puts are applied in list order, so a later one at the same place overwrites an earlier one.
// Pixels without a put keep what the map held before.
void putAll(const StagedCall& c, const std::vector<Put>& puts) {
    for (const Put& put : puts) c.args.at(c.args.response(put.image, put.orient), put.x, put.y) = put.value;
}

// Copies one orientation's row so that it can be compared as a whole. Column j belongs to step l =
// j - L, so columns must be 2L + 1, or the copy would run past the row or miss its end.
std::vector<int> row(int** table, int o, int columns) { return std::vector<int>(table[o], table[o] + columns); }

// The offset of step l is l * step along the direction orient * pi / numOrient, the cosine part in
// shiftX and the sine part in shiftY, rounded to whole pixels. With 4 orientations, step 2 and
// orientation 1, l = -2 gives -4 * 0.707 = -2.83, stored as -3, and l = -1 gives -1.41, stored as
// -1. Truncation would give -2 for the first.
TEST(ShiftTables, OffsetsOfEveryStep) {
    // Rows o of shiftX and shiftY for the steps l = -L .. L; an empty row is not checked.
    const struct {
        int numOrient, L, step, orient;
        std::vector<int> shiftX, shiftY;
    } cases[] = {
        {4, 2, 2, 0, {-4, -2, 0, 2, 4}, {0, 0, 0, 0, 0}},
        {4, 2, 2, 1, {-3, -1, 0, 1, 3}, {-3, -1, 0, 1, 3}},
        // The cosine of this angle is about 2.7e-8, not 0: it still rounds to 0.
        {4, 2, 2, 2, {0, 0, 0, 0, 0}, {-4, -2, 0, 2, 4}},
        {4, 2, 2, 3, {3, 1, 0, -1, -3}, {-3, -1, 0, 1, 3}},
        // With 3.1415926 the sine of orientation 1 lies just below 0.5 and
        // that of orientation 5 just above; full-precision pi gives 0 0 1 for row 1.
        {6, 1, 1, 1, {}, {0, 0, 0}},
        {6, 1, 1, 5, {}, {-1, 0, 1}},
        {3, 0, 5, 2, {0}, {0}},
        {1, 3, 2, 0, {-6, -4, -2, 0, 2, 4, 6}, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Params p;
        p.numOrient = c.numOrient;
        p.locationShiftLimit = c.L;
        p.subsampleStep = c.step;
        StagedCall call(p);
        tavrin::buildShiftTables(call.s);
        // One column for each step from -L to L; L = 0 leaves the single step 0, whose offset is 0
        // in both tables.
        const int columns = 2 * c.L + 1;
        SCOPED_TRACE(testing::Message() << "numOrient " << c.numOrient << ", L " << c.L << ", step " << c.step
                                        << ", orientation " << c.orient);
        if (!c.shiftX.empty()) {
            EXPECT_EQ(row(call.s.shiftX, c.orient, columns), c.shiftX);
        }
        EXPECT_EQ(row(call.s.shiftY, c.orient, columns), c.shiftY);
    }
}

// The cases pin down which place wins when several hold the same value. Steps are tried from -L
// upwards and orientation turns from -Lo upwards, wrapping around numOrient, and only a strictly
// larger value replaces the best so far, so the first of equal values stays. For example,
// orientation 1 of 3 with Lo = 2 starts at turn -2, which is -1 and wraps to 2, so orientation 2
// wins a three-way tie.
TEST(LocalMaximum, ScanOrderTiesWrapsAndCap) {
    // Maps are 12 x 10 and 0 wherever no value is put (or `fill` everywhere).
    struct Case {
        const char* name;
        int numImage, numOrient, L, Lo, step;
        // Caps the returned value only, after the search. With responses 5 and 7 and a cap of 3
        // the result is 3, yet the position is that of the 7; capping before comparing would make
        // them equal and leave the position at the 5.
        double saturation;
        int image, orient, x, y;
        std::vector<Put> puts;
        double value;
        tavrin::ArgMax arg;
        // Kept last with a default, so that only the cases needing another background have to give
        // it.
        double fill = 0.0;
    };
    // A put of 9 is a decoy that would win if the search read a place it must not: a turn beyond
    // Lo, another image's or orientation's map, or a step off the map. From x = 11, for instance,
    // step +2 gives x = 13, which in linear order is pixel (1, 3), where a 9 waits.
    const Case cases[] = {
        {"equal maxima at steps -1 and +1: step -1 wins", 1, 1, 1, 0, 2, 10, 0, 0, 6, 5,
         {{0, 0, 4, 5, 5}, {0, 0, 8, 5, 5}}, 5, {4, 5, 0}},
        {"tie of k = -1, 0, +1 at orientation 0: numOrient - 1 wins", 1, 4, 0, 1, 1, 10, 0, 0, 6, 5,
         {{0, 3, 6, 5, 2}, {0, 0, 6, 5, 2}, {0, 1, 6, 5, 2}}, 2, {6, 5, 3}},
        {"tie of k = 0 and +1: the own orientation wins", 1, 4, 0, 1, 1, 10, 0, 0, 6, 5,
         {{0, 0, 6, 5, 2}, {0, 1, 6, 5, 2}}, 2, {6, 5, 0}},
        {"8 orientations, Lo 2, orientation 0 reads 6 first", 1, 8, 0, 2, 1, 10, 0, 0, 6, 5,
         {{0, 6, 6, 5, 1}, {0, 7, 6, 5, 1}, {0, 0, 6, 5, 1}, {0, 1, 6, 5, 1}, {0, 2, 6, 5, 1}, {0, 3, 6, 5, 9}},
         1, {6, 5, 6}},
        {"... then 7", 1, 8, 0, 2, 1, 10, 0, 0, 6, 5,
         {{0, 7, 6, 5, 1}, {0, 0, 6, 5, 1}, {0, 1, 6, 5, 1}, {0, 2, 6, 5, 1}, {0, 5, 6, 5, 9}}, 1, {6, 5, 7}},
        {"... and 1 before 2", 1, 8, 0, 2, 1, 10, 0, 0, 6, 5, {{0, 1, 6, 5, 1}, {0, 2, 6, 5, 1}}, 1, {6, 5, 1}},
        {"8 orientations, Lo 2, orientation 7 reads 6 before 0", 1, 8, 0, 2, 1, 10, 0, 7, 6, 5,
         {{0, 0, 6, 5, 1}, {0, 6, 6, 5, 1}, {0, 4, 6, 5, 9}, {0, 2, 6, 5, 9}}, 1, {6, 5, 6}},
        {"... and 0 before 1", 1, 8, 0, 2, 1, 10, 0, 7, 6, 5,
         {{0, 1, 6, 5, 1}, {0, 0, 6, 5, 1}, {0, 4, 6, 5, 9}, {0, 2, 6, 5, 9}}, 1, {6, 5, 0}},
        {"Lo = numOrient: the own orientation is read first", 1, 3, 0, 3, 1, 10, 0, 1, 6, 5,
         {{0, 0, 6, 5, 4}, {0, 1, 6, 5, 4}, {0, 2, 6, 5, 4}}, 4, {6, 5, 1}},
        {"Lo = numOrient - 1: orientation +2 wraps to the front", 1, 3, 0, 2, 1, 10, 0, 1, 6, 5,
         {{0, 0, 6, 5, 4}, {0, 1, 6, 5, 4}, {0, 2, 6, 5, 4}}, 4, {6, 5, 2}},
        {"cap: result at saturation, argMax at the largest raw value", 1, 1, 1, 0, 2, 3, 0, 0, 6, 5,
         {{0, 0, 4, 5, 5}, {0, 0, 8, 5, 7}}, 3, {8, 5, 0}},
        {"a NaN met first never wins", 1, 2, 1, 1, 2, 10, 0, 0, 6, 5,
         {{0, 1, 4, 5, nan}, {0, 0, 4, 5, nan}, {0, 0, 8, 5, 0.5}}, 0.5, {8, 5, 0}},
        {"only NaN: no position, -1e10 and the candidate itself", 1, 2, 1, 1, 2, 10, 0, 1, 6, 5, {}, -1e10,
         {6, 5, 1}, nan},
        {"-1e10 itself is not above the start", 1, 1, 0, 0, 1, 10, 0, 0, 6, 5, {}, -1e10, {6, 5, 0}, -1e10},
        {"shifts follow the candidate's orientation for every turn", 1, 4, 1, 1, 2, 10, 0, 0, 6, 5,
         {{0, 1, 8, 5, 6}, {0, 1, 7, 6, 8}}, 6, {8, 5, 1}},
        {"the map of image 1, orientation 1 is entry 1 + 1 * numImage", 2, 3, 0, 0, 1, 10, 1, 1, 6, 5,
         {{1, 1, 6, 5, 2}, {0, 2, 6, 5, 9}, {1, 0, 6, 5, 9}}, 2, {6, 5, 1}},
        // Step -1 lands on x = 0, whose linear index is (12, 1): it must not be read.
        {"near the border only the steps inside are searched", 1, 1, 1, 0, 1, 10, 0, 0, 1, 2,
         {{0, 0, 12, 1, 9}, {0, 0, 2, 2, 4}}, 4, {2, 2, 0}},
        {"a step off the map skips all its orientations", 1, 2, 2, 1, 1, 10, 0, 0, 11, 2,
         {{0, 1, 12, 2, 3}, {0, 0, 1, 3, 9}, {0, 1, 1, 3, 9}, {0, 0, 10, 2, 1}}, 3, {12, 2, 1}},
        {"a step below y = 1 is skipped", 1, 4, 1, 0, 1, 10, 0, 2, 6, 1, {{0, 2, 6, 2, 4}}, 4, {6, 2, 2}},
        {"a candidate off the map finds no position", 1, 1, 0, 0, 1, 10, 0, 0, 14, 3, {}, -1e10, {14, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params p;
        p.numImage = c.numImage;
        p.numOrient = c.numOrient;
        // The two sizes differ, so an index computed with the wrong one reaches another pixel in
        // every row but the first.
        p.sizeX = 12;
        p.sizeY = 10;
        p.locationShiftLimit = c.L;
        p.orientShiftLimit = c.Lo;
        p.subsampleStep = c.step;
        p.saturation = c.saturation;
        StagedCall call(p);
        for (int i = 0; i < c.numImage; ++i)
            for (int o = 0; o < c.numOrient; ++o) call.args.response(i, o)->data->assign(12 * 10, c.fill);
        // Must follow the fill above, which would otherwise wipe out the puts.
        putAll(call, c.puts);
        tavrin::buildShiftTables(call.s);
        // No case expects -7, so the checks below also show that the position is written when
        // nothing is found: it is then the candidate itself.
        tavrin::ArgMax arg{-7, -7, -7};
        EXPECT_EQ(localMaximum(call.s, c.image, c.orient, c.x, c.y, arg), c.value);
        EXPECT_EQ(arg.x, c.arg.x);
        EXPECT_EQ(arg.y, c.arg.y);
        EXPECT_EQ(arg.orient, c.arg.orient);
    }
}

// False for an empty list, so in the case without locations every pixel counts as off the grid.
bool contains(const std::vector<int>& values, int v) { return std::find(values.begin(), values.end(), v) != values.end(); }

// The expected coordinates are the multiples n * step with n from (h + 1) / step + 1 + L to (size
// - h) / step - 1 - L, in integer division. For size 32, h 3, step 2 and L 2 that is n = 5 to 11,
// hence 10 to 22. For width 8, h 1, step 1 and L 2 it would be 5 to 4, so there is no location,
// although the height alone would allow some.
TEST(CandidateGrid, InitialScoresWrittenExactlyOnTheGrid) {
    const struct {
        int sizeX, sizeY, halfSize, step, L;
        std::vector<int> xs, ys;
    } cases[] = {
        {32, 32, 3, 2, 2, {10, 12, 14, 16, 18, 20, 22}, {10, 12, 14, 16, 18, 20, 22}},
        // Step 1: a margin of h + 1 + L pixels on each side.
        {12, 9, 1, 1, 1, {4, 5, 6, 7, 8, 9}, {4, 5, 6}},
        // (h + 1) / s and (sizeY - h) / s truncate.
        {20, 15, 2, 2, 0, {4, 6, 8, 10, 12, 14, 16}, {4, 6, 8, 10}},
        {8, 20, 1, 1, 2, {}, {}},  // 8 < 2h + 2L + 3: no location
        // (2L + 1)(2Lo + 1) = 261 places to search: the argmax takes two bytes.
        {93, 93, 1, 1, 43, {46, 47, 48}, {46, 47, 48}},
    };
    for (const auto& c : cases) {
        for (const bool pruned : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.sizeX << " x " << c.sizeY << ", h " << c.halfSize << ", step "
                                            << c.step << ", L " << c.L << (pruned ? ", all pruned" : ""));
            Params p;
            p.numImage = 2;
            p.numOrient = 3;
            p.sizeX = c.sizeX;
            p.sizeY = c.sizeY;
            p.halfSize = c.halfSize;
            p.subsampleStep = c.step;
            p.locationShiftLimit = c.L;
            p.orientShiftLimit = 1;
            // Lies inside the range of the random responses, so some local maxima are capped and
            // others are not.
            p.saturation = 1.9;
            // The mean of the capped maxima lies between 1 and 1.9, so a threshold of 5 prunes
            // every candidate and 0 prunes none.
            p.threshold = pruned ? 5.0 : 0.0;
            StagedCall call(p);
            std::mt19937 random(17);
            // Responses are at least 1, so a stored 0 can only mean that nothing was written
            // there.
            std::uniform_real_distribution<double> response(1.0, 2.0);
            for (int i = 0; i < p.numImage; ++i)
                for (int o = 0; o < p.numOrient; ++o)
                    for (double& v : *call.args.response(i, o)->data) v = response(random);
            tavrin::buildShiftTables(call.s);
            tavrin::initPooledScores(call.s);

            const tavrin::LearnState& s = call.s;
            for (int o = 0; o < p.numOrient; ++o)
                for (int x = 1; x <= c.sizeX; ++x)
                    for (int y = 1; y <= c.sizeY; ++y) {
                        // The pooled scores and response maps are addressed by this linear index,
                        // while the stored maxima are looked up by x and y.
                        const int q = pixelIndex(x, y, c.sizeX, c.sizeY);
                        const bool onGrid = contains(c.xs, x) && contains(c.ys, y);
                        double sum = 0.0;
                        for (int i = 0; i < p.numImage; ++i) {
                            const double stored = storedMaximum(s, i, o, x, y);
                            const tavrin::ArgMax at = storedArgMax(s, i, o, x, y);
                            if (!onGrid) {
                                ASSERT_EQ(stored, 0.0) << x << ", " << y;
                                // The bitwise or is 0 only if all three fields are 0. As
                                // coordinates start at 1, that cannot be a position the search
                                // found.
                                ASSERT_EQ(at.x | at.y | at.orient, 0) << x << ", " << y;
                                continue;
                            }
                            // The stored position holds the stored value (capped).
                            const double found = s.responseMaps[i + at.orient * p.numImage]
                                                               [pixelIndex(at.x, at.y, c.sizeX, c.sizeY)];
                            // The map holds the raw response while the stored maximum is capped,
                            // so the cap is applied here before comparing. This runs for pruned
                            // candidates too: pruning clears the pooled score but leaves the
                            // maxima and their positions.
                            ASSERT_EQ(stored, std::min(found, p.saturation)) << x << ", " << y;
                            sum += stored;
                        }
                        // Off the grid sum is still 0, so this also checks that no score was
                        // written there. The exact comparison relies on adding the images in the
                        // same order as the stage.
                        ASSERT_EQ(s.pooledScore[o][q], pruned ? 0.0 : sum) << x << ", " << y;
                    }
        }
    }
}

// The mean over the images is held against the threshold, and only a mean below it is pruned to 0.
// Responses 1 and 2 give 3 / 2 = 1.5, which a threshold of 1.5 keeps. A NaN mean is below nothing,
// so it is kept as well. Being kept is not enough to be listed in a bucket: -3 and NaN stay as
// scores but are not listed.
TEST(PooledScores, SumsAndPruningOfOneCandidate) {
    // A 3 x 3 map with h 0, step 1 and L 0 has the single location (2, 2),
    // where each image's response is its local maximum.
    const struct {
        const char* name;
        // With 1 the capped maxima are added as they are, with 0 their square roots: 4 and 9 give
        // 2 + 3 = 5.
        int likelihoodMode;
        double saturation, threshold;
        std::vector<double> responses;
        double pooled;
        bool listed;
    } cases[] = {
        {"raw sum", 1, 10, 0, {1, 2, 4}, 7, true},
        {"local maxima capped before summing", 1, 3, 0, {5, 1}, 4, true},
        // 1e16 + 1 rounds back to 1e16; summed from the end it would give 1e16 + 2.
        {"images added in index order", 1, 1e17, 0, {1e16, 1, 1}, 1e16, true},
        {"mean equal to threshold kept", 1, 10, 1.5, {1, 2}, 3, true},
        {"mean just below threshold pruned", 1, 10, 1.5000000001, {1, 2}, 0, false},
        {"negative score not below threshold kept, yet not listed", 1, 10, -2, {-1, -2}, -3, false},
        {"square roots", 0, 100, 0, {4, 9}, 5, true},
        {"square roots, mean equal to threshold kept", 0, 100, 2.5, {4, 9}, 5, true},
        {"square root of a negative maximum: NaN, kept and not listed", 0, 100, 0, {4, -1}, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Params p;
        p.numImage = static_cast<int>(c.responses.size());
        p.sizeX = p.sizeY = 3;
        p.likelihoodMode = c.likelihoodMode;
        p.saturation = c.saturation;
        p.threshold = c.threshold;
        StagedCall call(p);
        for (int i = 0; i < p.numImage; ++i) call.args.at(call.args.response(i, 0), 2, 2) = c.responses[i];
        tavrin::buildShiftTables(call.s);
        tavrin::initPooledScores(call.s);
        const int q = pixelIndex(2, 2, 3, 3);
        const double pooled = call.s.pooledScore[0][q];
        if (std::isnan(c.pooled))
            EXPECT_TRUE(std::isnan(pooled)) << pooled;
        else
            EXPECT_EQ(pooled, c.pooled);
        // The local maxima are kept whatever the pooled score became.
        for (int i = 0; i < p.numImage; ++i)
            EXPECT_EQ(storedMaximum(call.s, i, 0, 2, 2), std::min(c.responses[i], c.saturation)) << "image " << i;
        tavrin::buildBuckets(call.s);
        // A negative bucketOf marks a candidate that is in no bucket.
        EXPECT_EQ(call.s.bucketOf[0][q] >= 0, c.listed) << "bucketOf " << call.s.bucketOf[0][q];
        // With a single candidate, topBucket is set exactly when that candidate is listed.
        EXPECT_EQ(call.s.topBucket >= 0, c.listed);
    }
}

// The run with one thread comes first and becomes the reference, so 1 must stay at the head of the
// thread counts. Scores, maxima and positions of the other runs must match it.
TEST(PooledScores, BitIdenticalForEveryThreadCount) {
    Params p;
    p.numImage = 3;
    p.numOrient = 4;
    p.halfSize = 1;
    p.sizeX = 61;
    p.sizeY = 47;
    p.locationShiftLimit = 2;
    p.orientShiftLimit = 1;
    p.subsampleStep = 2;
    p.saturation = 0.28;
    p.threshold = 0.2;
    for (const int likelihoodMode : {1, 0}) {
        p.likelihoodMode = likelihoodMode;
        const int numPixels = p.sizeX * p.sizeY;
        std::vector<double> doubles;
        std::vector<int> ints;
        for (const int numThreads : {1, 2, 3, 8}) {
            SCOPED_TRACE(testing::Message() << "likelihoodMode " << likelihoodMode << ", " << numThreads << " threads");
            StagedCall call(p);
            // Seeded afresh for each run, so every thread count sees the same responses.
            std::mt19937 random(5);
            // Mostly negative responses: some candidates are pruned, and some
            // local maxima are negative, whose square roots are NaN.
            std::uniform_real_distribution<double> response(-1.0, 0.3);
            for (int i = 0; i < p.numImage; ++i)
                for (int o = 0; o < p.numOrient; ++o)
                    for (double& v : *call.args.response(i, o)->data) v = response(random);
            // Has to be set before the stages run, or they would not use the count under test.
            call.s.numThreads = numThreads;
            tavrin::buildShiftTables(call.s);
            tavrin::initPooledScores(call.s);
            const tavrin::LearnState& s = call.s;
            std::vector<double> d;
            std::vector<int> n;
            // Takes whole maps, including pixels off the grid, so a stray write there would show
            // as well.
            for (int o = 0; o < p.numOrient; ++o) d.insert(d.end(), s.pooledScore[o], s.pooledScore[o] + numPixels);
            for (int i = 0; i < p.numImage; ++i)
                for (int o = 0; o < p.numOrient; ++o)
                    for (int x = 1; x <= p.sizeX; ++x)
                        for (int y = 1; y <= p.sizeY; ++y) {
                            d.push_back(storedMaximum(s, i, o, x, y));
                            const tavrin::ArgMax at = storedArgMax(s, i, o, x, y);
                            n.insert(n.end(), {at.x, at.y, at.orient});
                        }
            if (numThreads == 1) {
                doubles = d;
                ints = n;
                continue;
            }
            // Compares bytes because the square roots of negative maxima are NaN, and == on the
            // vectors would then fail even for identical runs. It also tells 0 from -0.
            EXPECT_EQ(std::memcmp(d.data(), doubles.data(), d.size() * sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(n.data(), ints.data(), n.size() * sizeof(int)), 0);
        }
    }
}

}  // namespace
