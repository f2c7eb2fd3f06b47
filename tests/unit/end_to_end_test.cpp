// One small call of the whole command through mexFunction, worked out by hand:
// every array it writes and every line it prints.
#include "tests/support/call_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

struct Pixel {
    int x, y;
    double value;
};

// Two images, two orientations, halfSize 1, 8 x 8 maps. The grid is x, y in
// 4..5: (1 + 1) / 1 + 1 + L = 4 up to (8 - 1) / 1 - 1 - L = 5. Orientation 0
// shifts along x, orientation 1 along y (its cosine, 2.7e-8, rounds to 0).
Params handWorkedParams() {
    Params p;
    p.numImage = 2;
    p.numOrient = 2;
    p.halfSize = 1;
    p.sizeX = p.sizeY = 8;
    p.locationShiftLimit = 1;
    p.orientShiftLimit = 0;
    p.numElement = 3;
    p.saturation = 4;
    p.likelihoodMode = 1;
    p.threshold = 0.5;
    p.numBucket = 7;  // bands of (4 - 0.5) / 7 = 0.5
    p.deformedDrawCount = 1;
    return p;
}

class HandWorkedCall : public ::testing::Test {
protected:
    HandWorkedCall() : a(handWorkedParams()) {
        set(a.response(0, 0), {{4, 4, 3}, {2, 4, 1}});
        set(a.response(0, 1), {{5, 5, 2}, {7, 5, 1}});
        set(a.response(1, 0), {{5, 4, 5}, {7, 6, 1}});
        set(a.response(1, 1), {{5, 4, 2}, {3, 2, 1}});
        // Same orientation: 0 on the 3 x 3 core, 0.5 on the ring around it.
        // Other orientation: 0 at the centre only, 1 elsewhere.
        for (int f = 0; f < 2; ++f)
            for (int b = 0; b < 2; ++b)
                for (int u = 1; u <= 5; ++u)
                    for (int v = 1; v <= 5; ++v) {
                        const bool core = std::abs(u - 3) <= 1 && std::abs(v - 3) <= 1;
                        a.at(a.factor(f, b), u, v) = f == b ? (core ? 0.0 : 0.5) : (u == 3 && v == 3 ? 0.0 : 1.0);
                    }
        // Symbol 0 is a bar 1 2 1 down its middle column, symbol 1 a bar 3 4 3
        // along its middle row.
        for (int u = 1; u <= 3; ++u) a.at(a.symbol(0), u, 2) = u == 2 ? 2 : 1;
        for (int v = 1; v <= 3; ++v) a.at(a.symbol(1), 2, v) = v == 2 ? 4 : 3;
        a.at(a[tavrin::TemplateSketch], 5, 5) = 9;
        CallArgs::data(a[tavrin::ImageScore])[0] = 10;
        CallArgs::data(a[tavrin::ImageScore])[1] = 20;
    }

    void set(mxArray* map, const std::vector<Pixel>& pixels) const {
        for (const Pixel& q : pixels) a.at(map, q.x, q.y) = q.value;
    }
    std::vector<double> mapOf(const std::vector<Pixel>& pixels) const {
        std::vector<double> map(64, 0.0);
        for (const Pixel& q : pixels) map[static_cast<std::size_t>(q.x - 1 + (q.y - 1) * 8)] = q.value;
        return map;
    }

    CallArgs a;
};

// The initial scores. Orientation 0 searches x - 1 .. x + 1, orientation 1
// y - 1 .. y + 1; the first of equal values met wins; the cap is 4.
//   (0, 4, 4): image 0: 3 at (4, 4); image 1: 5 at (5, 4), capped to 4.  7
//   (0, 5, 4): the same maxima at the same places.                        7
//   (1, 5, 4): image 0: 2 at (5, 5); image 1: 2 at (5, 4).                4
//   (1, 5, 5): the same.                                                  4
//   every other candidate sees only zeros: pruned, never listed.
// Means 3.5 and 2 fall in buckets floor(3 / 0.5) = 6 (the top one) and
// floor(1.5 / 0.5) = 3. Each list starts with the candidate listed last, so
// bucket 6 reads (0, 5, 4), (0, 4, 4) and bucket 3 reads (1, 5, 5), (1, 5, 4).
//
// Pass 0 takes (0, 5, 4): m = 7 / 2 = 3.5.
//   Template and step sketch 0: symbol 0 at (5, 4): (4, 4) 1, (5, 4) 2, (6, 4) 1.
//   Image 0: v = 3 at (4, 4): score + (1 - 1 / 3.5) 3 - ln 3.5 = 15/7 - ln 3.5;
//     0 < deformedDrawCount, so its sketch gets symbol 0 at (4, 4). Suppressed
//     around (4, 4): its 3 goes to 0, the 1 at (2, 4) (offset -2, 0, ring) to
//     0.5; at orientation 1 the 2 at (5, 5) has offset (1, 1) in the map of
//     the other orientation: factor 1. (0, 4, 4) and (0, 5, 4) kept their
//     maxima at the centre, factor 0: searched again they find 0; pooled 4.
//     (1, 5, *) kept theirs at (5, 5), factor 1: untouched.
//   Image 1: v = 4 at (5, 4): score + (1 - 1 / 3.5) 4 - ln 3.5 = 20/7 - ln 3.5;
//     sketch: symbol 0 at (5, 4). Suppressed around (5, 4): both of its 5 and
//     2 at the centre go to 0, the 1 at (7, 6) (offset 2, 2, ring) to 0.5, the
//     1 at (3, 2) (offset -2, -2, other orientation) stays 1. All four listed
//     candidates kept their image-1 maxima at the centre: searched again, 0.
//     Pooled now: (0, *, 4) 0, (1, 5, *) 2.
//   Re-bucketing x 2..8, y 2..8: the two at 0 are dropped (mean below 0.5);
//     (1, 5, 4), then (1, 5, 5) move to bucket floor(0.5 / 0.5) = 1, the later
//     one ahead. topBucket falls from 6 to 1.
//   Gain: 3.5 - 1 - ln 3.5 - ln 3 - ln 1.
// Pass 1 takes the head (1, 5, 5) of the tie: m = 2 / 2 = 1.
//   Template: symbol 1 at (5, 5): (5, 4) 3 over the 2, (5, 6) 3, and the
//     caller's 9 at (5, 5) stays. Step sketches 0 and 1 get it too.
//   Image 0: v = 2 at (5, 5): score + (1 - 1) 2 - ln 1 = 0; 1 is not below
//     deformedDrawCount, so its sketch gets symbol 1 at the template's (5, 5).
//     Suppressed around (5, 5): its 2 goes to 0 and the 1 at (7, 5) (offset
//     2, 0, ring) to 0.5; (1, 5, 4) and (1, 5, 5) are searched again: 0.
//   Image 1: v = 0 (refreshed in pass 0): score + 0, no sketch, no suppression.
//   Both candidates are dropped; no bucket is left. Gain: 1 - 1 - 0 - ln 3 - 0.
// Pass 2 finds no candidate: entry 2 of the five vectors is NaN and one
// warning tells that 2 elements were selected.
TEST_F(HandWorkedCall, WritesEveryResultAsWorkedOutByHand) {
    const host::CallResult r = a.run();
    ASSERT_FALSE(r.raised) << r.error.text;

    EXPECT_EQ(r.printed,
              "0:  (orient = 0   x = 5   y = 4) --> 3.500000\n"
              "1:  (orient = 1   x = 5   y = 5) --> 1.000000\n");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, "Tavrin1:candidatesExhausted");
    EXPECT_NE(r.warnings[0].text.find('2'), std::string::npos) << r.warnings[0].text;

    const struct {
        tavrin::Input vector;
        double first, second;
    } elements[] = {
        {tavrin::SelectedOrient, 0, 1},
        {tavrin::SelectedX, 5, 5},
        {tavrin::SelectedY, 4, 5},
        {tavrin::SelectedMean, 3.5, 1},
    };
    for (const auto& e : elements) {
        EXPECT_EQ(a.value(e.vector, 0), e.first) << "vector " << e.vector;
        EXPECT_EQ(a.value(e.vector, 1), e.second) << "vector " << e.vector;
        EXPECT_TRUE(std::isnan(a.value(e.vector, 2))) << "vector " << e.vector;
    }
    EXPECT_NEAR(a.value(tavrin::SelectedGain, 0), 2.5 - std::log(3.5) - std::log(3.0), 1e-12);
    EXPECT_NEAR(a.value(tavrin::SelectedGain, 1), -std::log(3.0), 1e-12);
    EXPECT_TRUE(std::isnan(a.value(tavrin::SelectedGain, 2)));
    EXPECT_NEAR(a.value(tavrin::ImageScore, 0), 10 + 15.0 / 7 - std::log(3.5), 1e-12);
    EXPECT_NEAR(a.value(tavrin::ImageScore, 1), 20 + 20.0 / 7 - std::log(3.5), 1e-12);

    EXPECT_EQ(*a[tavrin::TemplateSketch]->data, mapOf({{4, 4, 1}, {5, 4, 3}, {6, 4, 1}, {5, 5, 9}, {5, 6, 3}}));
    EXPECT_EQ(*a.stepSketch(0)->data, mapOf({{4, 4, 1}, {5, 4, 3}, {6, 4, 1}, {5, 5, 4}, {5, 6, 3}}));
    EXPECT_EQ(*a.stepSketch(1)->data, mapOf({{5, 4, 3}, {5, 5, 4}, {5, 6, 3}}));
    EXPECT_EQ(*a.stepSketch(2)->data, mapOf({}));
    EXPECT_EQ(*a.imageSketch(0)->data, mapOf({{3, 4, 1}, {4, 4, 2}, {5, 4, 3}, {5, 5, 4}, {5, 6, 3}}));
    EXPECT_EQ(*a.imageSketch(1)->data, mapOf({{4, 4, 1}, {5, 4, 2}, {6, 4, 1}}));

    EXPECT_EQ(*a.response(0, 0)->data, mapOf({{2, 4, 0.5}}));
    EXPECT_EQ(*a.response(0, 1)->data, mapOf({{7, 5, 0.5}}));
    EXPECT_EQ(*a.response(1, 0)->data, mapOf({{7, 6, 0.5}}));
    EXPECT_EQ(*a.response(1, 1)->data, mapOf({{3, 2, 1}}));
}

}  // namespace
