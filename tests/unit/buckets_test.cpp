// Score buckets: the build of the lists, insertion, re-bucketing, the lowering
// of topBucket, and the invariant check itself.
#include "tests/support/bucket_check.h"
#include "tests/support/stage_probes.h"
#include "tests/support/staged_call.h"

#include "src/buckets/buckets.h"
#include "src/scoring/scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

using namespace testing_support;
using tavrin::pixelIndex;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// A candidate, or a link triple, in the order the link tables hold it.
struct Cand {
    int x, y, o;
    bool operator==(const Cand& c) const { return x == c.x && y == c.y && o == c.o; }
    bool operator<(const Cand& c) const { return std::tie(x, y, o) < std::tie(c.x, c.y, c.o); }
};
std::ostream& operator<<(std::ostream& out, const Cand& c) {
    return out << "(x " << c.x << ", y " << c.y << ", o " << c.o << ")";
}

// Default shape: 6 x 5 maps, 2 images, 2 orientations, h 0, step 1, L 0, so
// the grid is x 2..5, y 2..4; bands of width 2 above threshold 0.5.
Params bucketParams() {
    Params p;
    p.numImage = 2;
    p.numOrient = 2;
    p.sizeX = 6;
    p.sizeY = 5;
    p.saturation = 8.5;
    p.threshold = 0.5;
    p.numBucket = 4;
    return p;
}

// A call run up to the initial scores (all 0, the maps being 0), whose pooled
// scores the tests then set by hand before building the buckets.
struct BucketCall {
    explicit BucketCall(const Params& p) : call(p) {
        tavrin::buildShiftTables(s);
        tavrin::initPooledScores(s);
    }

    int at(const Cand& c) const { return pixelIndex(c.x, c.y, s.sizeX, s.sizeY); }
    double& score(const Cand& c) { return s.pooledScore[c.o][at(c)]; }
    int bucketOf(const Cand& c) const { return s.bucketOf[c.o][at(c)]; }
    // A pooled score whose mean lies three quarters into band b (above 0 in
    // band 0 too, for the thresholds used here).
    double scoreIn(int b) const { return s.numImage * (s.threshold + (b + 0.75) * s.bucketWidth); }
    double scoreBelowThreshold() const { return s.numImage * (s.threshold - 0.25); }

    Cand head(int b) const { return {s.bucketHeadX[b], s.bucketHeadY[b], s.bucketHeadOrient[b]}; }
    Cand next(const Cand& c) const { return {s.nextX[c.o][at(c)], s.nextY[c.o][at(c)], s.nextOrient[c.o][at(c)]}; }
    Cand prev(const Cand& c) const { return {s.prevX[c.o][at(c)], s.prevY[c.o][at(c)], s.prevOrient[c.o][at(c)]}; }
    Cand endMarker() const { return {s.sizeX + 1, s.sizeY + 1, s.numOrient + 1}; }

    // The list of bucket b from its head, as the selection walks it.
    std::vector<Cand> list(int b) const {
        std::vector<Cand> out;
        const std::size_t bound = static_cast<std::size_t>(s.numOrient) * s.sizeX * s.sizeY;
        for (Cand c = head(b); c.x != s.sizeX + 1 && out.size() <= bound; c = next(c)) out.push_back(c);
        return out;
    }

    // Heads, links and bucket records, to show that an operation left them alone.
    std::vector<int> links() const {
        std::vector<int> all(s.bucketHeadX, s.bucketHeadX + s.numBucket);
        all.insert(all.end(), s.bucketHeadY, s.bucketHeadY + s.numBucket);
        all.insert(all.end(), s.bucketHeadOrient, s.bucketHeadOrient + s.numBucket);
        const int numPixels = s.sizeX * s.sizeY;
        for (int** table : {s.nextX, s.nextY, s.nextOrient, s.prevX, s.prevY, s.prevOrient, s.bucketOf})
            for (int o = 0; o < s.numOrient; ++o) all.insert(all.end(), table[o], table[o] + numPixels);
        return all;
    }

    // Grid candidates in grid order.
    std::vector<Cand> grid() const {
        const tavrin::CandidateGrid g = tavrin::candidateGrid(s);
        std::vector<Cand> out;
        for (int gx = g.first; gx <= g.lastX; ++gx)
            for (int gy = g.first; gy <= g.lastY; ++gy)
                for (int o = 0; o < s.numOrient; ++o) out.push_back({gx * s.subsampleStep, gy * s.subsampleStep, o});
        return out;
    }

    StagedCall call;
    tavrin::LearnState& s = call.s;
};

// Every list and bucket carries its markers as whole triples.
void expectMarkers(const BucketCall& b) {
    for (int k = 0; k < b.s.numBucket; ++k) {
        const std::vector<Cand> l = b.list(k);
        if (l.empty()) {
            EXPECT_EQ(b.head(k), b.endMarker()) << "empty bucket " << k;
            continue;
        }
        EXPECT_EQ(b.prev(l.front()), (Cand{-1, -1, -1})) << "head of bucket " << k;
        EXPECT_EQ(b.next(l.back()), b.endMarker()) << "end of bucket " << k;
    }
}

// The lists a model expects, bucket by bucket.
using Model = std::vector<std::deque<Cand>>;

void expectLists(const BucketCall& b, const Model& model) {
    for (int k = 0; k < b.s.numBucket; ++k) {
        const std::vector<Cand> expected(model[k].begin(), model[k].end());
        EXPECT_EQ(b.list(k), expected) << "bucket " << k;
    }
}

TEST(BucketIndex, BandsAboveThresholdCappedAtTheTop) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int likelihoodMode;
        double saturation, threshold;
        int numBucket;
        double mean;
        int bucket;
    } cases[] = {
        // Raw scores, bands of width 2 from threshold 1.
        {1, 9, 1, 4, 1, 0},  {1, 9, 1, 4, 2.999, 0}, {1, 9, 1, 4, 3, 1},   {1, 9, 1, 4, 6.99, 2},
        {1, 9, 1, 4, 7, 3},  {1, 9, 1, 4, 9, 3},     {1, 9, 1, 4, 1e300, 3}, {1, 9, 1, 4, inf, 3},
        {1, 9, 1, 4, nan, 3},
        // Square-root scores: the top of the range is sqrt(saturation) = 4.
        {0, 16, 0, 4, 4, 3}, {0, 16, 0, 4, 3.5, 3},  {0, 16, 0, 4, 2.5, 2},
        // A single bucket takes everything.
        {1, 9, 1, 1, 1, 0},  {1, 9, 1, 1, 8.9, 0},   {1, 9, 1, 1, 1e300, 0},
    };
    for (const auto& c : cases) {
        Params p = bucketParams();
        p.likelihoodMode = c.likelihoodMode;
        p.saturation = c.saturation;
        p.threshold = c.threshold;
        p.numBucket = c.numBucket;
        StagedCall call(p);
        EXPECT_EQ(tavrin::bucketIndex(call.s, c.mean * p.numImage), c.bucket)
            << "mean " << c.mean << ", " << c.numBucket << " buckets, likelihoodMode " << c.likelihoodMode;
    }
}

TEST(BuildBuckets, ListsRunByDecreasingXThenYThenOrientation) {
    // Target bands of the grid candidates, drawn at random; -1 is an unlisted
    // score (0, negative or NaN) and 9 a mean far above the top.
    const struct {
        int numBucket;
        std::vector<int> targets;
    } cases[] = {{4, {-1, 0, 1, 3, 9}}, {1, {-1, 0, 9}}, {4, {-1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numBucket << " buckets" << (c.targets.size() == 1 ? ", none listed" : ""));
        Params p = bucketParams();
        p.numBucket = c.numBucket;
        BucketCall b(p);
        std::mt19937 random(3);
        const double unlisted[] = {0.0, -1.0, nan};
        std::map<Cand, int> expectedBucket;
        for (const Cand& cand : b.grid()) {
            const int target = c.targets[random() % c.targets.size()];
            if (target == -1) {
                b.score(cand) = unlisted[random() % 3];
            } else {
                b.score(cand) = target == 9 ? 1e300 : b.scoreIn(target);
            }
            expectedBucket[cand] = std::min(target, c.numBucket - 1);
        }
        tavrin::buildBuckets(b.s);

        // Each list: its members by decreasing x, then y, then orientation.
        Model model(c.numBucket);
        int top = -1;
        for (auto it = expectedBucket.rbegin(); it != expectedBucket.rend(); ++it)
            if (it->second >= 0) {
                model[it->second].push_back(it->first);
                top = std::max(top, it->second);
            }
        expectLists(b, model);
        expectMarkers(b);
        EXPECT_EQ(b.s.topBucket, top);
        for (const auto& [cand, bucket] : expectedBucket) EXPECT_EQ(b.bucketOf(cand), bucket) << cand;
        // Off the grid: bucket record 0 and no links, as allocated.
        for (const Cand off : {Cand{1, 1, 0}, Cand{6, 3, 1}, Cand{3, 5, 0}}) {
            EXPECT_EQ(b.bucketOf(off), 0) << off;
            EXPECT_EQ(b.next(off), (Cand{0, 0, 0})) << off;
            EXPECT_EQ(b.prev(off), (Cand{0, 0, 0})) << off;
        }
        EXPECT_EQ(tavrin::checkBuckets(b.s), "");
    }
}

TEST(InsertCandidate, PushesAtTheHeadWithoutRecordingTheBucket) {
    BucketCall b(bucketParams());
    tavrin::buildBuckets(b.s);  // every score 0: nothing listed
    ASSERT_EQ(b.s.topBucket, -1);
    const Cand first{2, 3, 1}, second{5, 2, 0};
    tavrin::insertCandidate(b.s, 2, first.x, first.y, first.o);
    tavrin::insertCandidate(b.s, 2, second.x, second.y, second.o);
    EXPECT_EQ(b.list(2), (std::vector<Cand>{second, first}));
    EXPECT_EQ(b.prev(first), second);
    expectMarkers(b);
    EXPECT_EQ(b.bucketOf(first), -1);
    EXPECT_EQ(b.bucketOf(second), -1);
}

// Three candidates in bucket 1, listed as C, B, A, and one alone in bucket 3.
const Cand A{2, 2, 0}, B{3, 2, 1}, C{5, 4, 0}, D{4, 3, 0};

struct Move {
    Cand cand;
    int bucket;  // -1: dropped, its mean below threshold
};

TEST(RebucketCandidate, UnlinksFromAnyPlaceAndPushesAtTheHead) {
    const struct {
        const char* name;
        std::vector<Move> moves;
        Model lists;
        int topBucket;  // after lowerTopBucket
    } cases[] = {
        {"the only candidate moves: its bucket is empty and passed over", {{D, 0}}, {{D}, {C, B, A}, {}, {}}, 1},
        {"the only candidate is dropped", {{D, -1}}, {{}, {C, B, A}, {}, {}}, 1},
        {"the head moves: its successor becomes the head", {{C, 2}}, {{}, {B, A}, {C}, {D}}, 3},
        {"the last moves: its predecessor ends the list", {{A, 3}}, {{}, {C, B}, {}, {A, D}}, 3},
        {"a middle one moves: its neighbours are joined", {{B, 0}}, {{B}, {C, A}, {}, {D}}, 3},
        {"the last moved stands first", {{A, 0}, {C, 0}, {D, 0}}, {{D, C, A}, {B}, {}, {}}, 1},
        {"every candidate dropped: no bucket left", {{D, -1}, {B, -1}, {C, -1}, {A, -1}}, {{}, {}, {}, {}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BucketCall b(bucketParams());
        for (const Cand& cand : {A, B, C}) b.score(cand) = b.scoreIn(1);
        b.score(D) = b.scoreIn(3);
        tavrin::buildBuckets(b.s);
        ASSERT_EQ(b.list(1), (std::vector<Cand>{C, B, A}));
        for (const Move& m : c.moves) {
            b.score(m.cand) = m.bucket == -1 ? b.scoreBelowThreshold() : b.scoreIn(m.bucket);
            rebucketCandidate(b.s, m.cand.o, m.cand.x, m.cand.y);
            EXPECT_EQ(b.bucketOf(m.cand), m.bucket) << m.cand;
            if (m.bucket == -1) {
                EXPECT_EQ(b.score(m.cand), 0.0) << m.cand;
            }
        }
        expectLists(b, c.lists);
        expectMarkers(b);
        EXPECT_EQ(b.s.topBucket, 3);  // never lowered by a re-bucketing
        tavrin::lowerTopBucket(b.s);
        EXPECT_EQ(b.s.topBucket, c.topBucket);
        EXPECT_EQ(tavrin::checkBuckets(b.s), "");
    }
}

TEST(RebucketCandidate, KeepingItsBucketTouchesNoLink) {
    BucketCall b(bucketParams());
    for (const Cand& cand : {A, B, C}) b.score(cand) = b.scoreIn(1);
    b.score(D) = b.s.threshold * b.s.numImage;  // a mean exactly at threshold
    tavrin::buildBuckets(b.s);
    ASSERT_EQ(b.bucketOf(D), 0);
    const std::vector<int> before = b.links();
    b.score(B) = b.scoreIn(1) + 0.4 * b.s.bucketWidth;  // still band 1
    for (const Cand& cand : {B, D}) rebucketCandidate(b.s, cand.o, cand.x, cand.y);
    EXPECT_EQ(b.links(), before);
    EXPECT_EQ(b.score(D), b.s.threshold * b.s.numImage);

    // Just below threshold: dropped, with its score set to 0.
    b.score(D) = std::nextafter(b.s.threshold, 0.0) * b.s.numImage;
    rebucketCandidate(b.s, D.o, D.x, D.y);
    EXPECT_EQ(b.bucketOf(D), -1);
    EXPECT_EQ(b.score(D), 0.0);
    EXPECT_TRUE(b.list(0).empty());
    EXPECT_EQ(tavrin::checkBuckets(b.s), "");
}

TEST(RebucketCandidate, ListsAnUnlistedLocationExactlyWhenItsBucketDiffers) {
    // Maximum 8.5; with threshold -7.5 the bands are 4 wide and a mean of 0 is
    // in band 1; with threshold 0 or -2 (bands 2.125 or 2.625 wide) in band 0.
    enum Kind { OffGrid, Dropped, UnlistedOnGrid };
    const struct {
        const char* name;
        Kind kind;
        double threshold;
        double score;  // the pooled score it is re-bucketed with
        int bucketOf;  // afterwards
    } cases[] = {
        {"off the grid, band 0 = its record 0: stays unlisted", OffGrid, 0, 0, 0},
        {"off the grid, band 1: listed", OffGrid, -7.5, 0, 1},
        {"off the grid, threshold above 0: record 0 becomes -1", OffGrid, 0.5, 0, -1},
        {"dropped, now at score 0: listed again", Dropped, 0, 0, 0},
        {"dropped, threshold above 0: stays dropped", Dropped, 0.5, 0, -1},
        {"unlisted negative score not below threshold: listed", UnlistedOnGrid, -2, -1, 0},
        {"unlisted score 0, band 1: listed", UnlistedOnGrid, -7.5, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Params p = bucketParams();
        p.threshold = c.threshold;
        BucketCall b(p);
        b.score(C) = b.scoreIn(3);  // a list to keep intact
        const Cand cand = c.kind == OffGrid ? Cand{6, 3, 1} : A;
        b.score(A) = c.kind == Dropped ? b.scoreIn(1) : c.kind == UnlistedOnGrid ? c.score : 0.0;
        tavrin::buildBuckets(b.s);
        if (c.kind == Dropped) {
            b.score(A) = b.scoreBelowThreshold();
            rebucketCandidate(b.s, A.o, A.x, A.y);
            ASSERT_EQ(b.bucketOf(A), -1);
        }
        const std::vector<int> before = b.links();
        b.score(cand) = c.score;
        rebucketCandidate(b.s, cand.o, cand.x, cand.y);
        EXPECT_EQ(b.bucketOf(cand), c.bucketOf);
        const bool listed = c.bucketOf >= 0 && !(c.kind == OffGrid && c.bucketOf == 0);
        if (listed) {
            ASSERT_FALSE(b.list(c.bucketOf).empty());
            EXPECT_EQ(b.list(c.bucketOf).front(), cand);
        } else {
            // Only the bucket record may change.
            const std::vector<int> after = b.links();
            EXPECT_EQ(after.size(), before.size());
            int changed = 0;
            for (std::size_t k = 0; k < after.size(); ++k) changed += after[k] != before[k];
            EXPECT_EQ(changed, c.kind == OffGrid && c.bucketOf == -1 ? 1 : 0);
        }
        EXPECT_EQ(b.list(3), std::vector<Cand>{C});
        EXPECT_EQ(tavrin::checkBuckets(b.s), "");
    }
}

TEST(RebucketCandidate, RandomSequencesKeepEveryInvariant) {
    // 20 x 17 maps, step 2, h 1, L 1: the grid is x 6..14, y 6..12; the
    // re-bucketings also reach the locations around it.
    for (const double threshold : {0.5, -1.0}) {
        SCOPED_TRACE(testing::Message() << "threshold " << threshold);
        Params p = bucketParams();
        p.numOrient = 3;
        p.sizeX = 20;
        p.sizeY = 17;
        p.halfSize = 1;
        p.subsampleStep = 2;
        p.locationShiftLimit = 1;
        p.numBucket = 5;
        p.threshold = threshold;
        BucketCall b(p);
        // Band of a mean of 0 (bands are 1.6 or 1.9 wide): -1 when below threshold.
        const int bandOfZero = threshold > 0 ? -1 : 0;
        std::mt19937 random(20240611);
        std::map<Cand, int> target;  // the band of each location's current score
        for (const Cand& cand : b.grid()) {
            const int band = static_cast<int>(random() % 7) - 1;  // -1 .. 5, 5 being far above the top
            b.score(cand) = band == -1 ? 0.0 : band == 5 ? 1e300 : b.scoreIn(band);
            target[cand] = std::min(band, p.numBucket - 1);
        }
        tavrin::buildBuckets(b.s);
        ASSERT_EQ(tavrin::checkBuckets(b.s), "");

        Model model(p.numBucket);
        std::map<Cand, int> record;  // the expected bucketOf; 0 off the grid
        for (const Cand& cand : b.grid()) record[cand] = -1;
        for (auto it = target.rbegin(); it != target.rend(); ++it)
            if (it->second >= 0) {
                model[it->second].push_back(it->first);
                record[it->first] = it->second;
            }
        for (auto& [cand, band] : target)
            if (band == -1) band = bandOfZero;  // an unlisted grid score is 0
        int top = b.s.topBucket;

        for (int step = 0; step < 3000; ++step) {
            const Cand cand{2 * static_cast<int>(1 + random() % 10), 2 * static_cast<int>(1 + random() % 8),
                            static_cast<int>(random() % 3)};
            // New score: dropped, a band, far above the top, NaN, or unchanged.
            const int kind = static_cast<int>(random() % 9);
            if (kind <= 4) {
                b.score(cand) = b.scoreIn(kind);
                target[cand] = kind;
            } else if (kind == 5) {
                b.score(cand) = b.scoreBelowThreshold();
                target[cand] = -1;
            } else if (kind == 6) {
                b.score(cand) = random() % 2 ? nan : 1e300;
                target[cand] = p.numBucket - 1;
            } else if (!target.count(cand)) {
                target[cand] = bandOfZero;  // off the grid, never reached: score 0
            }
            rebucketCandidate(b.s, cand.o, cand.x, cand.y);

            const int now = target[cand];
            int& old = record.emplace(cand, 0).first->second;
            if (now != old) {
                if (old >= 0) {
                    auto& from = model[old];
                    from.erase(std::remove(from.begin(), from.end(), cand), from.end());
                }
                if (now >= 0) model[now].push_front(cand);
                old = now;
            }
            if (now == -1) target[cand] = bandOfZero;  // the drop set its score to 0
            ASSERT_EQ(b.bucketOf(cand), record[cand]) << "step " << step << " " << cand;
            expectLists(b, model);
            // topBucket names a non-empty bucket only once it is lowered, so
            // the full check runs after the lowering.
            if (random() % 3 == 0) {
                tavrin::lowerTopBucket(b.s);
                while (top >= 0 && model[top].empty()) --top;
                ASSERT_EQ(b.s.topBucket, top) << "step " << step;
                ASSERT_EQ(tavrin::checkBuckets(b.s), "") << "step " << step;
                expectMarkers(b);
            }
            if (HasFailure()) return;
        }
    }
}

TEST(CheckBuckets, FindsEveryKindOfDamage) {
    using Damage = std::function<void(BucketCall&)>;
    const auto setNext = [](BucketCall& b, const Cand& c, const Cand& to) {
        b.s.nextX[c.o][b.at(c)] = to.x, b.s.nextY[c.o][b.at(c)] = to.y, b.s.nextOrient[c.o][b.at(c)] = to.o;
    };
    const auto setPrev = [](BucketCall& b, const Cand& c, const Cand& to) {
        b.s.prevX[c.o][b.at(c)] = to.x, b.s.prevY[c.o][b.at(c)] = to.y, b.s.prevOrient[c.o][b.at(c)] = to.o;
    };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {
        {"a wrong prev x", [](BucketCall& b) { b.s.prevX[B.o][b.at(B)] = A.x; }},
        {"a wrong prev orientation", [](BucketCall& b) { b.s.prevOrient[B.o][b.at(B)] = 1; }},
        {"a list running in a circle", [&](BucketCall& b) { setNext(b, A, C); }},
        {"a next link to no candidate", [&](BucketCall& b) { setNext(b, B, Cand{0, 0, 0}); }},
        // Links consistent on both sides, but B is no longer reachable.
        {"a skipped candidate", [&](BucketCall& b) { setNext(b, C, A), setPrev(b, A, C); }},
        {"a listed candidate recording another bucket", [](BucketCall& b) { b.s.bucketOf[B.o][b.at(B)] = 2; }},
        {"an unlisted candidate recording a bucket", [](BucketCall& b) { b.s.bucketOf[1][b.at(D)] = 1; }},
        {"a location off the grid with a link", [&](BucketCall& b) { setNext(b, Cand{1, 1, 0}, A); }},
        {"a partial empty marker", [](BucketCall& b) { b.s.bucketHeadY[2] = 0; }},
        {"a partial end marker", [](BucketCall& b) { b.s.nextOrient[A.o][b.at(A)] = 0; }},
        {"topBucket naming an empty bucket", [](BucketCall& b) { b.s.topBucket = 2; }},
        {"topBucket above the buckets", [](BucketCall& b) { b.s.topBucket = 4; }},
    };
    for (const auto& c : cases) {
        BucketCall b(bucketParams());
        for (const Cand& cand : {A, B, C}) b.score(cand) = b.scoreIn(1);
        b.score(D) = b.scoreIn(3);
        tavrin::buildBuckets(b.s);
        ASSERT_EQ(tavrin::checkBuckets(b.s), "");
        c.damage(b);
        EXPECT_NE(tavrin::checkBuckets(b.s), "") << c.name;
    }
}

}  // namespace
