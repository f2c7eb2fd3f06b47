// Greedy selection: drawing symbols, the suppression of one image with the
// refresh of the maxima it wipes out, and the passes of the selection loop,
// including what happens when the candidates run out.
#include "tests/support/bucket_check.h"
#include "tests/support/stage_probes.h"
#include "tests/support/staged_call.h"

#include "src/buckets/buckets.h"
#include "src/scoring/scoring.h"
#include "src/selection/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;
using tavrin::pixelIndex;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

struct Pixel {
    int x, y;
    double value;
};

// A response of image `image` at orientation `orient`.
struct Peak {
    int image, orient, x, y;
    double value;
};

void fill(const mxArray* map, double value) { map->data->assign(map->data->size(), value); }

void put(const CallArgs& a, const std::vector<Peak>& peaks) {
    for (const Peak& k : peaks) a.at(a.response(k.image, k.orient), k.x, k.y) = k.value;
}

void fillFactors(const CallArgs& a, double value) {
    for (int f = 0; f < a.p.numOrient; ++f)
        for (int b = 0; b < a.p.numOrient; ++b) fill(a.factor(f, b), value);
}

// A sizeX x sizeY map, column-major, holding `background` but at `pixels`.
std::vector<double> mapOf(const Params& p, double background, const std::vector<Pixel>& pixels) {
    std::vector<double> map(static_cast<std::size_t>(p.sizeX * p.sizeY), background);
    for (const Pixel& q : pixels) map[static_cast<std::size_t>(pixelIndex(q.x, q.y, p.sizeX, p.sizeY))] = q.value;
    return map;
}

// Square maps of `size`, the other parameters as Params has them.
Params squareMaps(int size, int halfSize, int numOrient = 1) {
    Params p;
    p.sizeX = p.sizeY = size;
    p.halfSize = halfSize;
    p.numOrient = numOrient;
    return p;
}

// The stages before the buckets: the local maxima and pooled scores, and
// the selection's work memory, so that inhibitAround can run.
void scoreCandidates(tavrin::LearnState& s) {
    tavrin::buildShiftTables(s);
    tavrin::initPooledScores(s);
    tavrin::allocSelectionWork(s);
}

// Every stage before the selection.
void prepare(tavrin::LearnState& s) {
    scoreCandidates(s);
    tavrin::buildBuckets(s);
}

int at(const tavrin::LearnState& s, int x, int y) { return pixelIndex(x, y, s.sizeX, s.sizeY); }

// ---- drawSymbol -------------------------------------------------------------

TEST(DrawSymbol, StampsTheSymbolWithItsRowsAlongXAndClipsItToTheMap) {
    Params p;
    p.halfSize = 1;
    p.sizeX = 4;
    p.sizeY = 5;
    StagedCall c(p);
    // Symbol entry (u, v) holds u + 3 (v - 1): 1 2 3 down the first column.
    for (int k = 0; k < 9; ++k) CallArgs::data(c.args.symbol(0))[k] = k + 1;
    const struct {
        int x, y;
        std::vector<Pixel> drawn;
    } cases[] = {
        // Inside: entry (1, 1) on (x - 1, y - 1), the centre 5 on (x, y).
        {2, 3, {{1, 2, 1}, {2, 2, 2}, {3, 2, 3}, {1, 3, 4}, {2, 3, 5}, {3, 3, 6}, {1, 4, 7}, {2, 4, 8}, {3, 4, 9}}},
        // Low corner: row 0 and column 0 of the window fall off the map.
        {1, 1, {{1, 1, 5}, {2, 1, 6}, {1, 2, 8}, {2, 2, 9}}},
        // High corner: the last row and column fall off; nothing wraps into row 1.
        {4, 5, {{3, 4, 1}, {4, 4, 2}, {3, 5, 4}, {4, 5, 5}}},
        // Low x, high y.
        {1, 5, {{1, 4, 2}, {2, 4, 3}, {1, 5, 5}, {2, 5, 6}}},
    };
    for (const auto& k : cases) {
        std::vector<double> sketch(20, 0.0);
        tavrin::drawSymbol(c.s, sketch.data(), k.x, k.y, 0);
        EXPECT_EQ(sketch, mapOf(p, 0.0, k.drawn)) << "centre (" << k.x << ", " << k.y << ")";
    }
}

TEST(DrawSymbol, KeepsThePixelUnlessTheSymbolIsStrictlyGreater) {
    Params p = squareMaps(3, 0, 2);
    StagedCall c(p);
    const struct {
        double before, symbol, after;
    } cases[] = {{0, 5, 5}, {7, 5, 7}, {0, -3, 0}, {-4, -3, -3}, {-0.0, 0.0, -0.0}, {0, nan, 0}, {nan, 5, nan}};
    for (const auto& k : cases) {
        // halfSize 0: the symbol is one value, drawn at (2, 2) alone.
        *CallArgs::data(c.args.symbol(1)) = k.symbol;
        std::vector<double> sketch(9, 1.5);
        sketch[4] = k.before;
        tavrin::drawSymbol(c.s, sketch.data(), 2, 2, 1);
        std::vector<double> expected(9, 1.5);
        expected[4] = k.after;
        for (int q = 0; q < 9; ++q) {
            if (std::isnan(expected[q])) {
                EXPECT_TRUE(std::isnan(sketch[q]));
            } else {
                EXPECT_EQ(sketch[q], expected[q]) << k.before << " under " << k.symbol << " at " << q;
                // An equal value is not written: a -0 stays -0 under a symbol of +0.
                EXPECT_EQ(std::signbit(sketch[q]), std::signbit(expected[q])) << k.before << " under " << k.symbol;
            }
        }
    }
}

TEST(DrawSymbol, OverlappingSymbolsEndAtTheLargerValueInEitherOrder) {
    Params p = squareMaps(5, 1, 2);
    StagedCall c(p);
    for (int k = 0; k < 9; ++k) {
        CallArgs::data(c.args.symbol(0))[k] = k;      // 0 .. 8
        CallArgs::data(c.args.symbol(1))[k] = 8 - k;  // 8 .. 0
    }
    std::vector<double> first(25, 0.0), second(25, 0.0);
    tavrin::drawSymbol(c.s, first.data(), 3, 3, 0);
    tavrin::drawSymbol(c.s, first.data(), 3, 2, 1);
    tavrin::drawSymbol(c.s, second.data(), 3, 2, 1);
    tavrin::drawSymbol(c.s, second.data(), 3, 3, 0);
    EXPECT_EQ(first, second);
    // (3, 3) is entry (2, 2) = 4 of symbol 0 and entry (2, 3) = 1 of symbol 1.
    EXPECT_EQ(first[pixelIndex(3, 3, 5, 5)], 4.0);
    // (4, 2) is entry (3, 1) = 2 of symbol 0 and entry (3, 2) = 3 of symbol 1.
    EXPECT_EQ(first[pixelIndex(4, 2, 5, 5)], 3.0);
    // Drawing again changes nothing.
    tavrin::drawSymbol(c.s, second.data(), 3, 3, 0);
    EXPECT_EQ(first, second);
}

// ---- inhibitAround ----------------------------------------------------

TEST(SuppressAndRefresh, MultipliesEveryOrientationByTheMatchingPartOfItsFactorMap) {
    Params p;
    p.numImage = 2;
    p.numOrient = 2;
    p.halfSize = 1;
    p.sizeX = 6;
    p.sizeY = 7;
    StagedCall c(p);
    for (int i = 0; i < 2; ++i)
        for (int o = 0; o < 2; ++o) fill(c.args.response(i, o), 1.0);
    // Factor entry (u, v) of the pair (a, b) reads 100 (1 + a + 2b) + 10 u + v,
    // so each response tells which factor multiplied it; none is 0.
    const auto code = [](int a, int b, int u, int v) { return 100.0 * (1 + a + 2 * b) + 10 * u + v; };
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int u = 1; u <= 5; ++u)
                for (int v = 1; v <= 5; ++v) c.args.at(c.args.factor(a, b), u, v) = code(a, b, u, v);
    scoreCandidates(c.s);

    // Centre (2, 6): the window's row 0 and column 8 lie off the map.
    inhibitAround(c.s, 1, 1, 2, 6);
    for (int o = 0; o < 2; ++o)
        for (int x = 1; x <= 6; ++x)
            for (int y = 1; y <= 7; ++y) {
                const int dx = x - 2, dy = y - 6;
                const bool inWindow = std::abs(dx) <= 2 && std::abs(dy) <= 2;
                EXPECT_EQ(c.args.at(c.args.response(1, o), x, y), inWindow ? code(1, o, dx + 3, dy + 3) : 1.0)
                    << "orientation " << o << " at (" << x << ", " << y << ")";
                EXPECT_EQ(c.args.at(c.args.response(0, o), x, y), 1.0) << "the other image was touched";
            }
    // The centre takes the centre of each map: pair (1, 0) at (3, 3) is 233.
    EXPECT_EQ(c.args.at(c.args.response(1, 0), 2, 6), 233.0);
}

TEST(SuppressAndRefresh, SuppressesEveryOrientationBeforeSearchingAgain) {
    Params p = squareMaps(9, 1, 2);
    p.orientShiftLimit = 1;
    StagedCall c(p);
    // Candidate (0, 5, 5) reads both orientations at (5, 5); its maximum is the 5.
    put(c.args, {{0, 0, 5, 5, 5.0}, {0, 1, 5, 5, 4.0}});
    fillFactors(c.args, 0.0);
    scoreCandidates(c.s);
    const int q = at(c.s, 5, 5);
    ASSERT_EQ(storedMaximum(c.s, 0, 0, 5, 5), 5.0);

    inhibitAround(c.s, 0, 0, 5, 5);
    // Searched again only once orientation 1 is suppressed too, so the 4 is gone.
    EXPECT_EQ(storedMaximum(c.s, 0, 0, 5, 5), 0.0);
    EXPECT_EQ(c.s.pooledScore[0][q], 0.0);
}

TEST(SuppressAndRefresh, RefreshesAStoredMaximumOnlyWhereItsFactorIsExactlyZero) {
    const struct {
        double factor;  // of the pair (selected orientation 0, stored orientation 1) at the stored maximum
        double responseAfter, localMaxAfter;
        int argOrientAfter;
    } cases[] = {
        {0.0, 0.0, 2.0, 0},   // refreshed: the 2 of orientation 0 is now the largest
        {-0.0, 0.0, 2.0, 0},  // -0 is exactly 0 as well
        {0.5, 3.0, 6.0, 1},   // scaled in the map, the record stays
        {2.0, 12.0, 6.0, 1},
        {nan, nan, 6.0, 1},  // not a number counts as not 0
    };
    for (const auto& k : cases) {
        Params p = squareMaps(9, 1, 2);
        p.orientShiftLimit = 1;
        StagedCall c(p);
        // Candidate (0, 5, 5) finds its maximum 6 at orientation 1.
        put(c.args, {{0, 0, 5, 5, 2.0}, {0, 1, 5, 5, 6.0}});
        // Every other pair gets the opposite kind of factor, so reading the
        // wrong pair would decide the other way.
        const bool zero = k.factor == 0.0;
        fillFactors(c.args, zero ? 1.0 : 0.0);
        c.args.at(c.args.factor(0, 1), 3, 3) = k.factor;
        scoreCandidates(c.s);
        const int q = at(c.s, 5, 5);
        ASSERT_EQ(storedArgMax(c.s, 0, 0, 5, 5).orient, 1);

        inhibitAround(c.s, 0, 0, 5, 5);
        const double response = c.args.at(c.args.response(0, 1), 5, 5);
        if (std::isnan(k.responseAfter))
            EXPECT_TRUE(std::isnan(response));
        else
            EXPECT_EQ(response, k.responseAfter) << "factor " << k.factor;
        EXPECT_EQ(storedMaximum(c.s, 0, 0, 5, 5), k.localMaxAfter) << "factor " << k.factor;
        EXPECT_EQ(storedArgMax(c.s, 0, 0, 5, 5).orient, k.argOrientAfter) << "factor " << k.factor;
        EXPECT_EQ(c.s.pooledScore[0][q], k.localMaxAfter) << "factor " << k.factor;
    }
}

TEST(SuppressAndRefresh, LeavesCandidatesWithoutAPositiveScoreAsTheyWere) {
    const struct {
        double threshold, peak, pooled;
    } cases[] = {
        {5.0, 4.0, 0.0},     // pruned: the mean 4 lies below the threshold
        {-5.0, -2.0, -2.0},  // kept with a negative score
    };
    for (const auto& k : cases) {
        Params p = squareMaps(9, 1);
        p.threshold = k.threshold;
        StagedCall c(p);
        put(c.args, {{0, 0, 5, 5, k.peak}});
        fillFactors(c.args, 0.0);
        scoreCandidates(c.s);
        const int q = at(c.s, 5, 5);
        ASSERT_EQ(c.s.pooledScore[0][q], k.pooled);

        inhibitAround(c.s, 0, 0, 5, 5);
        EXPECT_EQ(c.args.at(c.args.response(0, 0), 5, 5), 0.0);  // suppressed all the same
        EXPECT_EQ(storedMaximum(c.s, 0, 0, 5, 5), k.peak) << "threshold " << k.threshold;
        EXPECT_EQ(c.s.pooledScore[0][q], k.pooled) << "threshold " << k.threshold;
    }
}

TEST(SuppressAndRefresh, ExaminesStoredMaximaUpToTwiceTheHalfSizeFromTheCentre) {
    // halfSize 1 and shift limit 3 on 4 orientations: candidate (o, 8, 8) can
    // find its maximum up to 3 steps along x (orientation 0), along y (2) or
    // the diagonal (3), and so at every offset under test.
    const struct {
        int orient, dx, dy;
        bool examined;
    } cases[] = {{0, 2, 0, true},   {0, -2, 0, true},   {2, 0, 2, true},   {2, 0, -2, true}, {3, 2, -2, true},
                 {0, 3, 0, false},  {0, -3, 0, false},  {2, 0, 3, false},  {2, 0, -3, false}};
    for (const auto& k : cases) {
        Params p = squareMaps(15, 1, 4);
        p.locationShiftLimit = 3;
        StagedCall c(p);
        fillFactors(c.args, 0.0);
        scoreCandidates(c.s);
        // The record of candidate (o, 8, 8) claims a maximum of 7 at the offset
        // under test; where it is examined, the factor 0 makes it searched
        // again, and every response is 0.
        ASSERT_TRUE(setStoredMaximum(c.s, 0, k.orient, 8, 8, 7.0, {8 + k.dx, 8 + k.dy, k.orient}));
        c.s.pooledScore[k.orient][at(c.s, 8, 8)] = 7.0;

        inhibitAround(c.s, 0, 0, 8, 8);
        EXPECT_EQ(storedMaximum(c.s, 0, k.orient, 8, 8), k.examined ? 0.0 : 7.0)
            << "offset (" << k.dx << ", " << k.dy << ")";
        EXPECT_EQ(c.s.pooledScore[k.orient][at(c.s, 8, 8)], k.examined ? 0.0 : 7.0)
            << "offset (" << k.dx << ", " << k.dy << ")";
    }
}

TEST(SuppressAndRefresh, SearchesAgainOnlyTheMultiplesOfTheStepStrictlyAboveTheLowEnd) {
    // Shift limit 0, so that every candidate of the window can hold a record
    // found at itself, within the examined 2h of the centre. Only grid
    // candidates have records: the window lies inside the grid here.
    const struct {
        int step, halfSize, size, x, y;
        std::vector<int> visitedX, visitedY;
    } cases[] = {
        // Step 1, reach 2h = 2 around (5, 9): above 3 and 7, up to 7 and 11.
        {1, 1, 20, 5, 9, {4, 5, 6, 7}, {8, 9, 10, 11}},
        // Step 2, reach 4 around (12, 15): above 8 (x) and 11 (y), up to 16 and 19.
        {2, 2, 31, 12, 15, {10, 12, 14, 16}, {12, 14, 16, 18}},
    };
    for (const auto& k : cases) {
        Params p = squareMaps(k.size, k.halfSize);
        p.subsampleStep = k.step;
        StagedCall c(p);
        fill(c.args.response(0, 0), 1.0);
        fillFactors(c.args, 0.0);
        scoreCandidates(c.s);
        // Every grid location gets a record of 7 found at itself: a visit
        // searches it again and changes it.
        const tavrin::CandidateGrid grid = tavrin::candidateGrid(p);
        for (int i = grid.first; i <= grid.lastX; ++i)
            for (int j = grid.first; j <= grid.lastY; ++j) {
                const int x = i * k.step, y = j * k.step;
                ASSERT_TRUE(setStoredMaximum(c.s, 0, 0, x, y, 7.0, {x, y, 0}));
                c.s.pooledScore[0][at(c.s, x, y)] = 7.0;
            }

        inhibitAround(c.s, 0, 0, k.x, k.y);
        std::vector<std::pair<int, int>> visited, expected;
        for (int i = grid.first; i <= grid.lastX; ++i)
            for (int j = grid.first; j <= grid.lastY; ++j)
                if (storedMaximum(c.s, 0, 0, i * k.step, j * k.step) != 7.0)
                    visited.emplace_back(i * k.step, j * k.step);
        for (int x : k.visitedX)
            for (int y : k.visitedY) expected.emplace_back(x, y);
        EXPECT_EQ(visited, expected) << "step " << k.step;
    }
}

TEST(SuppressAndRefresh, CorrectsThePooledScoreByTheChangeOfTheOneImage) {
    const struct {
        int likelihoodMode;
        double before, after;
    } cases[] = {
        {1, 4.0 + 9.0, 1.0 + 9.0},   // raw: the maximum drops from 4 to 1, a loss of 3
        {-1, 4.0 + 9.0, 1.0 + 9.0},  // any non-zero flag is raw
        {0, 2.0 + 3.0, 1.0 + 3.0},   // square roots: from 2 to 1, a loss of 1
    };
    for (const auto& k : cases) {
        Params p = squareMaps(9, 1);
        p.numImage = 2;
        p.locationShiftLimit = 1;
        p.likelihoodMode = k.likelihoodMode;
        StagedCall c(p);
        // Candidate (0, 5, 5) searches x 4..6: 4 at its centre, 1 beside it, and 9 in image 1.
        put(c.args, {{0, 0, 4, 5, 1.0}, {0, 0, 5, 5, 4.0}, {0, 0, 6, 5, 1.0}, {1, 0, 5, 5, 9.0}});
        c.args.at(c.args.factor(0, 0), 3, 3) = 0.0;  // suppress the centre alone
        scoreCandidates(c.s);
        const int q = at(c.s, 5, 5);
        ASSERT_EQ(c.s.pooledScore[0][q], k.before);

        inhibitAround(c.s, 0, 0, 5, 5);
        EXPECT_EQ(c.s.pooledScore[0][q], k.after) << "likelihoodMode " << k.likelihoodMode;
        EXPECT_EQ(storedMaximum(c.s, 0, 0, 5, 5), 1.0);
        EXPECT_EQ(storedArgMax(c.s, 0, 0, 5, 5).x, 4);  // the first of the two 1s met
        EXPECT_EQ(storedMaximum(c.s, 1, 0, 5, 5), 9.0);
    }
}

// ---- the selection loop -----------------------------------------------------

TEST(Selection, AnImageDoesNotSearchAgainWhereAnEarlierImageLeftTheScoreAtZero) {
    // Candidate C = (0, 10, 11) searches x 7..13 at y 11. Image 0 finds 2 at
    // C itself and 0.5 at (13, 11); image 1 finds -0.5 at (9, 11) among -1s.
    // Every element chosen here peaks at (10, 10) in both images, so both
    // suppress x and y 8..12 with factor 0, which wipes out both stored
    // maxima of C. Image 0's new maximum 0.5 brings the pooled score of C
    // from 2 - 0.5 = 1.5 to exactly 0, so image 1, which comes after it,
    // must not search C again: its maximum stays -0.5 and the score 0. Run
    // side by side, image 1 has searched C before the correction of image 0
    // is known; that search must be undone.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Params p = squareMaps(20, 1);
        p.numImage = 2;
        p.locationShiftLimit = 3;
        StagedCall c(p);
        put(c.args, {{0, 0, 10, 10, 5.0}, {0, 0, 10, 11, 2.0}, {0, 0, 13, 11, 0.5}, {1, 0, 10, 10, 5.0}});
        for (int x = 7; x <= 13; ++x) put(c.args, {{1, 0, x, 11, x == 9 ? -0.5 : -1.0}});
        fillFactors(c.args, 0.0);
        tavrin::WorkerPool pool(threads);
        c.s.pool = &pool;
        prepare(c.s);
        const int q = at(c.s, 10, 11);
        ASSERT_EQ(c.s.pooledScore[0][q], 1.5);
        ASSERT_EQ(storedArgMax(c.s, 1, 0, 10, 11).x, 9);

        ASSERT_TRUE(tavrin::selectElement(c.s, 0));
        ASSERT_EQ(c.args.value(tavrin::SelectedY, 0), 10);
        EXPECT_EQ(storedMaximum(c.s, 0, 0, 10, 11), 0.5);
        EXPECT_EQ(c.s.pooledScore[0][q], 0.0);
        EXPECT_EQ(storedMaximum(c.s, 1, 0, 10, 11), -0.5);
        EXPECT_EQ(storedArgMax(c.s, 1, 0, 10, 11).x, 9);
    }
}


TEST(Selection, TiesGoToTheLargestXThenYThenOrientation) {
    const struct {
        std::vector<Peak> tied;
        int orient, x, y;
    } cases[] = {
        {{{0, 0, 4, 6, 5}, {0, 0, 5, 3, 5}}, 0, 5, 3},
        {{{0, 0, 5, 3, 5}, {0, 0, 5, 6, 5}}, 0, 5, 6},
        {{{0, 1, 5, 6, 5}, {0, 0, 5, 6, 5}}, 1, 5, 6},
        {{{0, 1, 4, 7, 5}, {0, 0, 5, 2, 5}, {0, 1, 5, 2, 5}, {0, 0, 3, 7, 5}}, 1, 5, 2},
    };
    for (const auto& k : cases) {
        Params p;
        p.numOrient = 2;
        StagedCall c(p);
        put(c.args, k.tied);
        prepare(c.s);
        ASSERT_TRUE(tavrin::selectElement(c.s, 0));
        EXPECT_EQ(c.args.value(tavrin::SelectedOrient, 0), k.orient);
        EXPECT_EQ(c.args.value(tavrin::SelectedX, 0), k.x);
        EXPECT_EQ(c.args.value(tavrin::SelectedY, 0), k.y);
    }
}

TEST(Selection, ABetterCandidateAboveTopBucketIsNeverChosen) {
    Params p;
    p.halfSize = 2;
    p.locationShiftLimit = 1;
    p.sizeX = 20;
    p.sizeY = 32;
    p.numElement = 2;
    p.numBucket = 10;  // bands of width 1 from 0 to the saturation 10
    StagedCall c(p);
    // Candidates search x - 1 .. x + 1. A peak of 5.5 at (10, 10), seen by the
    // candidates at x 9..11 (bucket 5); 3 at (11, 10), the maximum of the one at
    // x 12; 2.9 at (13, 10); and 4.5 far away at (10, 25) (bucket 4).
    put(c.args, {{0, 0, 10, 10, 5.5}, {0, 0, 11, 10, 3.0}, {0, 0, 13, 10, 2.9}, {0, 0, 10, 25, 4.5}});
    // Suppression removes the 3 x 3 core and triples the rest of the window.
    fillFactors(c.args, 3.0);
    for (int u = 4; u <= 6; ++u)
        for (int v = 4; v <= 6; ++v) c.args.at(c.args.factor(0, 0), u, v) = 0.0;
    prepare(c.s);
    ASSERT_EQ(c.s.topBucket, 5);

    ASSERT_TRUE(tavrin::selectElement(c.s, 0));
    EXPECT_EQ(c.args.value(tavrin::SelectedX, 0), 11);
    // The candidate at (12, 10) lost its 3 and found the tripled 2.9: 8.7, in
    // bucket 8, while the emptied bucket 5 lowered topBucket to 4.
    const int b = at(c.s, 12, 10);
    EXPECT_DOUBLE_EQ(c.s.pooledScore[0][b], 3 * 2.9);
    EXPECT_EQ(c.s.bucketOf[0][b], 8);
    EXPECT_EQ(c.s.topBucket, 4);

    ASSERT_TRUE(tavrin::selectElement(c.s, 1));
    EXPECT_EQ(c.args.value(tavrin::SelectedX, 1), 11);
    EXPECT_EQ(c.args.value(tavrin::SelectedY, 1), 25);
    EXPECT_EQ(c.args.value(tavrin::SelectedMean, 1), 4.5);
}

TEST(Selection, ImageSketchesUseEachImagesOwnPlaceBelowDeformedDrawCount) {
    // Element 0 is (0, 6, 5): image 0 found it at (5, 5) and image 1 at (6, 5),
    // both at orientation 1. Element 1 is (0, 10, 9): found at (9, 9) and
    // (10, 9), orientation 1. Symbols are single pixels 10 + orientation.
    const std::vector<Pixel> deformed[2][2] = {{{{5, 5, 11}}, {{9, 9, 11}}}, {{{6, 5, 11}}, {{10, 9, 11}}}};
    const std::vector<Pixel> atTemplate[2][2] = {{{{6, 5, 10}}, {{10, 9, 10}}}, {{{6, 5, 10}}, {{10, 9, 10}}}};
    for (int count : {-1, 0, 1, 2, 7}) {
        Params p = squareMaps(12, 0, 2);
        p.numImage = 2;
        p.locationShiftLimit = 1;
        p.orientShiftLimit = 1;
        p.numElement = 2;
        p.numBucket = 1;
        p.deformedDrawCount = count;
        CallArgs a(p);
        put(a, {{0, 1, 5, 5, 8}, {1, 1, 6, 5, 8}, {0, 1, 9, 9, 6}, {1, 1, 10, 9, 6}, {0, 0, 6, 5, 1}});
        fillFactors(a, 0.0);
        *CallArgs::data(a.symbol(0)) = 10;
        *CallArgs::data(a.symbol(1)) = 11;
        const host::CallResult r = a.run();
        ASSERT_FALSE(r.raised);
        ASSERT_EQ(a.value(tavrin::SelectedX, 0), 6);
        ASSERT_EQ(a.value(tavrin::SelectedX, 1), 10);

        for (int g = 0; g < 2; ++g) {
            std::vector<Pixel> drawn;
            for (int e = 0; e < 2; ++e)
                for (const Pixel& q : e < count ? deformed[g][e] : atTemplate[g][e]) drawn.push_back(q);
            EXPECT_EQ(*a.imageSketch(g)->data, mapOf(p, 0.0, drawn)) << "image " << g << ", deformedDrawCount " << count;
        }
        // The suppression is centred on each image's own place either way; the 1
        // at image 0's template position (6, 5) is left alone.
        EXPECT_EQ(a.at(a.response(0, 1), 5, 5), 0.0);
        EXPECT_EQ(a.at(a.response(0, 1), 9, 9), 0.0);
        EXPECT_EQ(a.at(a.response(1, 1), 6, 5), 0.0);
        EXPECT_EQ(a.at(a.response(1, 1), 10, 9), 0.0);
        EXPECT_EQ(a.at(a.response(0, 0), 6, 5), 1.0);
    }
}

TEST(Selection, AnImageWithLocalMaximumZeroIsScoredButNeitherDrawnNorSuppressed) {
    const struct {
        int likelihoodMode;
        double score0, score1;
    } cases[] = {
        // Pooled 4 + 0 over two images: m = 2; terms (1 - 1/2) v - ln 2.
        {1, 1.5 + 2.0 - std::log(2.0), 2.5 - std::log(2.0)},
        // Pooled 2 + 0: m = 1; terms m sqrt(v).
        {0, 1.5 + 2.0, 2.5},
    };
    for (const auto& k : cases) {
        Params p = squareMaps(9, 1);
        p.numImage = 2;
        p.locationShiftLimit = 1;
        p.likelihoodMode = k.likelihoodMode;
        p.deformedDrawCount = 1;
        CallArgs a(p);
        // Image 1 holds only a -2, so every search of it finds 0 at best.
        put(a, {{0, 0, 5, 5, 4.0}, {1, 0, 5, 5, -2.0}});
        fillFactors(a, 0.0);
        fill(a.symbol(0), 1.0);
        CallArgs::data(a[tavrin::ImageScore])[0] = 1.5;
        CallArgs::data(a[tavrin::ImageScore])[1] = 2.5;
        ASSERT_FALSE(a.run().raised);

        EXPECT_NEAR(a.value(tavrin::ImageScore, 0), k.score0, 1e-12) << "likelihoodMode " << k.likelihoodMode;
        EXPECT_NEAR(a.value(tavrin::ImageScore, 1), k.score1, 1e-12) << "likelihoodMode " << k.likelihoodMode;
        EXPECT_EQ(*a.imageSketch(1)->data, mapOf(p, 0.0, {}));
        EXPECT_EQ(a.at(a.response(1, 0), 5, 5), -2.0);
        // Image 0 saw the element: drawn and suppressed.
        EXPECT_EQ(a.at(a.imageSketch(0), 5, 5), 1.0);
        EXPECT_EQ(a.at(a.response(0, 0), 5, 5), 0.0);
    }
}

TEST(Selection, ScoreTermsAndGainOfAnElement) {
    const struct {
        int likelihoodMode;
        double peak;
        int shiftLimit, turnLimit;
        double mean, gain, term;
    } cases[] = {
        {1, 1.0, 0, 0, 1.0, 0.0, 0.0},
        {1, 1.0, 1, 0, 1.0, -std::log(3.0), 0.0},
        {1, 1.0, 1, 2, 1.0, -std::log(3.0) - std::log(5.0), 0.0},
        {1, 2.0, 0, 0, 2.0, 1.0 - std::log(2.0), 1.0 - std::log(2.0)},
        {0, 4.0, 1, 2, 2.0, 2.0, 4.0},
    };
    for (const auto& k : cases) {
        Params p = squareMaps(12, 0, 3);
        p.numImage = 2;
        p.locationShiftLimit = k.shiftLimit;
        p.orientShiftLimit = k.turnLimit;
        p.likelihoodMode = k.likelihoodMode;
        CallArgs a(p);
        // Both images hold the same peak, so whichever candidate wins has it in both.
        put(a, {{0, 0, 6, 6, k.peak}, {1, 0, 6, 6, k.peak}});
        fill(a[tavrin::ImageScore], 0.25);
        ASSERT_FALSE(a.run().raised);
        EXPECT_EQ(a.value(tavrin::SelectedMean, 0), k.mean);
        EXPECT_NEAR(a.value(tavrin::SelectedGain, 0), k.gain, 1e-12) << "limits " << k.shiftLimit << ", " << k.turnLimit;
        for (int g = 0; g < 2; ++g) EXPECT_NEAR(a.value(tavrin::ImageScore, g), 0.25 + k.term, 1e-12);
        if (k.mean == 1.0 && k.likelihoodMode != 0) {
            EXPECT_EQ(a.value(tavrin::ImageScore, 0), 0.25);  // exactly nothing added
        }
    }
}

TEST(Selection, ReBucketsTheMultiplesOfTheStepStrictlyAboveTheLowEndOfItsWindow) {
    const struct {
        int step, size, x, y;
        std::vector<int> windowX, windowY;
    } cases[] = {
        // Reach 2h + 2 L s = 4 around (6, 6): 3..10, so 2 and 11 stay out.
        {1, 12, 6, 6, {3, 4, 5, 6, 7, 8, 9, 10}, {3, 4, 5, 6, 7, 8, 9, 10}},
        // Reach 6 around (8, 14): above 2 up to 14, and above 8 up to the border 20.
        {2, 20, 8, 14, {4, 6, 8, 10, 12, 14}, {10, 12, 14, 16, 18, 20}},
    };
    for (const auto& k : cases) {
        Params p = squareMaps(k.size, 1);
        p.locationShiftLimit = 1;
        p.subsampleStep = k.step;
        p.threshold = 0.5;
        StagedCall c(p);
        // Seen from x - s, x and x + s; the tie goes to the largest x, (x, y).
        put(c.args, {{0, 0, k.x - k.step, k.y, 4}});
        fillFactors(c.args, 0.0);
        prepare(c.s);
        const tavrin::CandidateGrid grid = tavrin::candidateGrid(c.s);
        const auto onGrid = [&](int v, int last) { return v % k.step == 0 && v / k.step >= grid.first && v / k.step <= last; };
        ASSERT_TRUE(tavrin::selectElement(c.s, 0));
        ASSERT_EQ(c.args.value(tavrin::SelectedX, 0), k.x);
        ASSERT_EQ(c.args.value(tavrin::SelectedY, 0), k.y);

        // A location off the grid keeps the 0 of the allocation until a
        // re-bucketing reaches it and records -1.
        std::vector<std::pair<int, int>> reached, expected;
        for (int x = 1; x <= k.size; ++x)
            for (int y = 1; y <= k.size; ++y)
                if (!(onGrid(x, grid.lastX) && onGrid(y, grid.lastY)) && c.s.bucketOf[0][at(c.s, x, y)] == -1)
                    reached.emplace_back(x, y);
        for (int x : k.windowX)
            for (int y : k.windowY)
                if (!(onGrid(x, grid.lastX) && onGrid(y, grid.lastY))) expected.emplace_back(x, y);
        EXPECT_EQ(reached, expected) << "step " << k.step;
    }
}

TEST(Selection, CandidatesMovedByTheWindowLeadTheirNewListInVisitingOrder) {
    Params p = squareMaps(12, 1, 2);
    p.orientShiftLimit = 1;  // every candidate reads both orientations of its place
    p.numElement = 2;
    p.saturation = 8;
    p.threshold = 0.5;
    p.numBucket = 4;  // bands of 1.875 from 0.5
    StagedCall c(p);
    // The element is (1, 6, 6), its 8 found at orientation 0. Its suppression
    // wipes out the 4s at (5, 7) and (7, 5), leaving their 2s at orientation 1:
    // four candidates move from bucket 1 to bucket 0, where (0|1, 9, 9) wait
    // with 2 already.
    put(c.args, {{0, 0, 6, 6, 8}, {0, 0, 5, 7, 4}, {0, 1, 5, 7, 2}, {0, 0, 7, 5, 4}, {0, 1, 7, 5, 2},
                 {0, 0, 9, 9, 2}});
    fillFactors(c.args, 1.0);
    for (mxArray* f : {c.args.factor(0, 0), c.args.factor(0, 1)}) c.args.at(f, 3, 3) = 0.0;
    c.args.at(c.args.factor(0, 0), 2, 4) = c.args.at(c.args.factor(0, 0), 4, 2) = 0.0;
    prepare(c.s);
    ASSERT_TRUE(tavrin::selectElement(c.s, 0));
    ASSERT_EQ(c.args.value(tavrin::SelectedOrient, 0), 1);
    ASSERT_EQ(c.s.topBucket, 0);

    // Pushed at the head as the window visits them: x, then y, then
    // orientation ascending, so the last one visited leads.
    const struct {
        int orient, x, y;
    } expected[] = {{1, 7, 5}, {0, 7, 5}, {1, 5, 7}, {0, 5, 7}, {1, 9, 9}, {0, 9, 9}};
    int x = c.s.bucketHeadX[0], y = c.s.bucketHeadY[0], o = c.s.bucketHeadOrient[0];
    for (const auto& e : expected) {
        ASSERT_NE(x, p.sizeX + 1) << "the list ends early";
        EXPECT_EQ(o, e.orient);
        EXPECT_EQ(x, e.x);
        EXPECT_EQ(y, e.y);
        EXPECT_EQ(c.s.pooledScore[o][at(c.s, x, y)], 2.0);
        const int q = at(c.s, x, y);
        x = c.s.nextX[o][q], y = c.s.nextY[o][q], o = c.s.nextOrient[o][q];
    }
    EXPECT_EQ(x, p.sizeX + 1);
    // Among equal scores the head wins, not the largest x.
    ASSERT_TRUE(tavrin::selectElement(c.s, 1));
    EXPECT_EQ(c.args.value(tavrin::SelectedOrient, 1), 1);
    EXPECT_EQ(c.args.value(tavrin::SelectedX, 1), 7);
    EXPECT_EQ(c.args.value(tavrin::SelectedY, 1), 5);
}

// Random responses in [0, 8), factor maps that zero a cross around the centre
// and scale the rest by 0.5, 1 or 1.5, and symbols of value orientation + 1.
void fillRandomScene(const CallArgs& a, unsigned seed) {
    std::srand(seed);
    const Params& p = a.p;
    for (int i = 0; i < p.numImage; ++i)
        for (int o = 0; o < p.numOrient; ++o)
            for (double& v : *a.response(i, o)->data) v = (std::rand() % 3 == 0) ? 0.0 : (std::rand() % 800) / 100.0;
    const int h2 = 2 * p.halfSize, side = 2 * h2 + 1;
    for (int f = 0; f < p.numOrient; ++f)
        for (int b = 0; b < p.numOrient; ++b)
            for (int u = 1; u <= side; ++u)
                for (int v = 1; v <= side; ++v)
                    a.at(a.factor(f, b), u, v) = (u == h2 + 1 || v == h2 + 1) ? 0.0 : 0.5 * (1 + std::rand() % 3);
    for (int o = 0; o < p.numOrient; ++o) fill(a.symbol(o), o + 1.0);
}

TEST(Selection, StepSketchKHoldsTheElementsFromKOn) {
    Params p = squareMaps(14, 0, 3);
    p.numImage = 2;
    p.locationShiftLimit = 1;
    p.orientShiftLimit = 1;
    p.numElement = 6;
    p.saturation = 6;
    CallArgs a(p);
    fillRandomScene(a, 5);
    ASSERT_FALSE(a.run().raised);
    // halfSize 0: each element is one pixel of value orientation + 1.
    std::vector<double> expected = mapOf(p, 0.0, {});
    for (int k = p.numElement - 1; k >= 0; --k) {
        const double orient = a.value(tavrin::SelectedOrient, k);
        ASSERT_FALSE(std::isnan(orient));
        double& pixel = expected[pixelIndex(static_cast<int>(a.value(tavrin::SelectedX, k)),
                                            static_cast<int>(a.value(tavrin::SelectedY, k)), p.sizeX, p.sizeY)];
        pixel = std::max(pixel, orient + 1);
        EXPECT_EQ(*a.stepSketch(k)->data, expected) << "step sketch " << k;
    }
    EXPECT_EQ(*a[tavrin::TemplateSketch]->data, *a.stepSketch(0)->data);
}

TEST(Selection, BucketListsStayIntactAfterEveryPassOfARandomRun) {
    const struct {
        unsigned seed;
        int likelihoodMode, numBucket, halfSize, step;
        double threshold;
    } runs[] = {{1, 1, 8, 1, 1, 0.5}, {2, 0, 5, 1, 2, 0.3}, {3, 1, 1, 2, 1, 0.0}, {4, 1, 12, 1, 1, -1.0},
                {5, 0, 20, 2, 2, 0.0}};
    for (const auto& run : runs) {
        Params p;
        p.numImage = 3;
        p.numOrient = 4;
        p.halfSize = run.halfSize;
        p.locationShiftLimit = 1;
        p.orientShiftLimit = 1;
        p.subsampleStep = run.step;
        p.sizeX = 30;
        p.sizeY = 26;
        p.numElement = 25;
        p.saturation = 6;
        p.likelihoodMode = run.likelihoodMode;
        p.threshold = run.threshold;
        p.numBucket = run.numBucket;
        StagedCall c(p);
        fillRandomScene(c.args, run.seed);
        prepare(c.s);
        ASSERT_EQ(tavrin::checkBuckets(c.s), "") << "seed " << run.seed << " after the build";
        int passes = 0;
        while (passes < p.numElement && tavrin::selectElement(c.s, passes)) {
            ++passes;
            ASSERT_EQ(tavrin::checkBuckets(c.s), "") << "seed " << run.seed << " after pass " << passes - 1;
            for (int o = 0; o < p.numOrient; ++o)
                for (int q = 0; q < p.sizeX * p.sizeY; ++q) {
                    // Every listed candidate sits in the band of its present score.
                    const int bucket = c.s.bucketOf[o][q];
                    if (bucket >= 0 && c.s.nextX[o][q] != 0) {
                        ASSERT_EQ(bucket, tavrin::bucketIndex(c.s, c.s.pooledScore[o][q]))
                            << "seed " << run.seed << ", pass " << passes - 1;
                    }
                    // A candidate still in play scores the sum of its stored maxima.
                    if (!(c.s.pooledScore[o][q] > 0)) continue;
                    double sum = 0;
                    for (int g = 0; g < p.numImage; ++g) {
                        const double v = storedMaximum(c.s, g, o, q % p.sizeX + 1, q / p.sizeX + 1);
                        sum += p.likelihoodMode != 0 ? v : std::sqrt(v);
                    }
                    ASSERT_NEAR(c.s.pooledScore[o][q], sum, 1e-9) << "seed " << run.seed << ", pass " << passes - 1;
                }
        }
        EXPECT_GT(passes, 3) << "seed " << run.seed;
    }
}

// ---- choices for the cases the loop itself does not cover -------------------

TEST(Selection, NothingToSelectWritesNothingAndPrintsNothing) {
    for (int numElement : {0, -2}) {
        Params p = squareMaps(12, 1, 3);
        p.numImage = 2;
        p.locationShiftLimit = 1;
        p.numElement = numElement;
        CallArgs a(p);
        fillRandomScene(a, 9);
        // The per-element vectors get entries that a pass would overwrite.
        for (auto k : {tavrin::SelectedOrient, tavrin::SelectedX, tavrin::SelectedY, tavrin::SelectedMean,
                       tavrin::SelectedGain})
            a.args[k] = a.ws.matrix(2, 1, 7.0);
        fill(a[tavrin::TemplateSketch], 0.5);
        fill(a[tavrin::ImageScore], 3.0);
        std::vector<std::vector<double>> before;
        const auto everything = [&] {
            std::vector<std::vector<double>> all;
            for (const mxArray* arg : a.args) {
                all.push_back(*arg->data);
                for (const mxArray* e : arg->cells) all.push_back(*e->data);
            }
            return all;
        };
        before = everything();
        const host::CallResult r = a.run();
        EXPECT_FALSE(r.raised);
        EXPECT_EQ(r.printed, "");
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_TRUE(everything() == before) << "numElement " << numElement;
    }
}

TEST(Selection, WhenTopBucketHoldsNoScoreTheWalkGoesDownWithoutLoweringIt) {
    Params p;
    p.halfSize = 1;
    p.sizeX = 10;
    p.sizeY = 20;
    p.numElement = 3;
    p.likelihoodMode = 0;
    p.saturation = 16;  // square roots up to 4, bands of width 1
    p.numBucket = 4;
    StagedCall c(p);
    // A (6, 6) scores 4, top bucket 3; B (5, 12) 2.5, bucket 2; D (5, 17) 1.5,
    // bucket 1. The -1 at (8, 6) has no square root: unlisted at first, it is
    // filed in the top bucket when the window of A re-buckets it.
    put(c.args, {{0, 0, 6, 6, 16}, {0, 0, 8, 6, -1}, {0, 0, 5, 12, 6.25}, {0, 0, 5, 17, 2.25}});
    fillFactors(c.args, 0.0);
    prepare(c.s);
    const struct {
        int x, y;
        double mean;
    } expected[] = {{6, 6, 4.0}, {5, 12, 2.5}, {5, 17, 1.5}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tavrin::selectElement(c.s, i)) << "pass " << i;
        EXPECT_EQ(c.args.value(tavrin::SelectedX, i), expected[i].x) << "pass " << i;
        EXPECT_EQ(c.args.value(tavrin::SelectedY, i), expected[i].y) << "pass " << i;
        EXPECT_EQ(c.args.value(tavrin::SelectedMean, i), expected[i].mean) << "pass " << i;
        // Only the candidate without a score is left up there.
        EXPECT_EQ(c.s.topBucket, 3);
        EXPECT_EQ(c.s.bucketHeadX[3], 8);
        EXPECT_EQ(c.s.nextX[0][at(c.s, 8, 6)], p.sizeX + 1);
    }
    EXPECT_TRUE(c.scope.result().warnings.empty());
}

TEST(Selection, StopsEarlyWithNaNAndOneWarningWhenNoCandidateIsLeft) {
    const struct {
        const char* what;
        int likelihoodMode;
        double saturation, threshold;
        std::vector<Peak> peaks;
        int selected;
        const char* printed;
    } cases[] = {
        {"every candidate dropped", 1, 8, 0.5, {{0, 0, 6, 6, 4}}, 1, "0:  (orient = 0   x = 6   y = 6) --> 4.000000\n"},
        {"only candidates without a score left", 0, 16, 0.5, {{0, 0, 6, 6, 16}, {0, 0, 8, 6, -1}}, 1,
         "0:  (orient = 0   x = 6   y = 6) --> 4.000000\n"},
        {"nothing listed", 1, 8, 0.5, {}, 0, ""},
        // With threshold -1 the suppressed neighbourhood is listed again with
        // means of 0, whose ln would make the gain and the scores non-finite.
        {"likelihood mode, only means of 0 left", 1, 8, -1, {{0, 0, 6, 6, 4}}, 1,
         "0:  (orient = 0   x = 6   y = 6) --> 4.000000\n"},
    };
    for (const auto& k : cases) {
        Params p = squareMaps(10, 1);
        p.numElement = 3;
        p.likelihoodMode = k.likelihoodMode;
        p.saturation = k.saturation;
        p.threshold = k.threshold;
        CallArgs a(p);
        put(a, k.peaks);
        fillFactors(a, 0.0);
        fill(a.symbol(0), 1.0);
        const host::CallResult r = a.run();
        ASSERT_FALSE(r.raised) << k.what;

        for (int e = 0; e < p.numElement; ++e)
            for (auto v : {tavrin::SelectedOrient, tavrin::SelectedX, tavrin::SelectedY, tavrin::SelectedMean,
                           tavrin::SelectedGain})
                EXPECT_EQ(std::isnan(a.value(v, e)), e >= k.selected) << k.what << ": entry " << e << " of " << v;
        ASSERT_EQ(r.warnings.size(), 1u) << k.what;
        EXPECT_EQ(r.warnings[0].id, "Tavrin1:candidatesExhausted");
        EXPECT_TRUE(std::isfinite(a.value(tavrin::ImageScore, 0))) << k.what;
        if (k.selected > 0) {
            EXPECT_TRUE(std::isfinite(a.value(tavrin::SelectedGain, 0))) << k.what;
        }
        EXPECT_NE(r.warnings[0].text.find(std::to_string(k.selected)), std::string::npos) << r.warnings[0].text;
        // The lines of the elements selected, and nothing drawn past them.
        EXPECT_EQ(r.printed, k.printed) << k.what;
        for (int e = k.selected; e < p.numElement; ++e) EXPECT_EQ(*a.stepSketch(e)->data, mapOf(p, 0.0, {})) << k.what;
        if (k.selected == 0) {
            EXPECT_EQ(*a[tavrin::TemplateSketch]->data, mapOf(p, 0.0, {}));
            EXPECT_EQ(a.value(tavrin::ImageScore, 0), 0.0);
        }
    }
}

TEST(Selection, AnOffGridLocationAtTheBorderIsDrawnClippedToTheMap) {
    Params p = squareMaps(8, 1);  // the grid runs over 3..6
    p.numElement = 2;
    p.likelihoodMode = 0;
    p.saturation = 16;
    p.threshold = -4;  // a mean of 0 lies in the top band of the two
    p.numBucket = 2;
    CallArgs a(p);
    put(a, {{0, 0, 6, 6, 1}});
    fillFactors(a, 0.0);
    for (int k = 0; k < 9; ++k) CallArgs::data(a.symbol(0))[k] = k + 1;
    const host::CallResult r = a.run();
    ASSERT_FALSE(r.raised);
    // The window of element 0 lists every location of 5..8 x 5..8 with its score
    // of 0, and the last one visited, the off-grid corner (8, 8), leads the list.
    EXPECT_EQ(r.printed,
              "0:  (orient = 0   x = 6   y = 6) --> 1.000000\n"
              "1:  (orient = 0   x = 8   y = 8) --> 0.000000\n");
    // Element 1 keeps entries (1, 1), (2, 1), (1, 2), (2, 2) = 1, 2, 4, 5 of
    // its symbol; nothing spills into row 1 of the next column or past the map.
    EXPECT_EQ(*a.stepSketch(1)->data, mapOf(p, 0.0, {{7, 7, 1}, {8, 7, 2}, {7, 8, 4}, {8, 8, 5}}));
    EXPECT_EQ(*a[tavrin::TemplateSketch]->data,
              mapOf(p, 0.0, {{5, 5, 1}, {6, 5, 2}, {7, 5, 3}, {5, 6, 4}, {6, 6, 5}, {7, 6, 6}, {5, 7, 7}, {6, 7, 8},
                             {7, 7, 9}, {8, 7, 2}, {7, 8, 4}, {8, 8, 5}}));
    // Its local maximum is 0: no image sketch, and square-root scores add 0.
    EXPECT_EQ(*a.imageSketch(0)->data, mapOf(p, 0.0, {{5, 5, 1}, {6, 5, 2}, {7, 5, 3}, {5, 6, 4}, {6, 6, 5},
                                                       {7, 6, 6}, {5, 7, 7}, {6, 7, 8}, {7, 7, 9}}));
    EXPECT_EQ(a.value(tavrin::ImageScore, 0), 1.0);
    EXPECT_EQ(a.value(tavrin::SelectedGain, 1), 0.0);
}

}  // namespace
