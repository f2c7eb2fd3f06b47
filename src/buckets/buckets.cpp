#include "src/buckets/buckets.h"

#include "src/core/grid.h"

#include <cmath>

namespace tavrin {
namespace {

struct Link {
    int x, y, orient;
};

Link nextOf(const LearnState& s, int o, int p) { return {s.nextX[o][p], s.nextY[o][p], s.nextOrient[o][p]}; }
Link prevOf(const LearnState& s, int o, int p) { return {s.prevX[o][p], s.prevY[o][p], s.prevOrient[o][p]}; }

void setNext(LearnState& s, int o, int p, Link l) {
    s.nextX[o][p] = l.x;
    s.nextY[o][p] = l.y;
    s.nextOrient[o][p] = l.orient;
}

void setPrev(LearnState& s, int o, int p, Link l) {
    s.prevX[o][p] = l.x;
    s.prevY[o][p] = l.y;
    s.prevOrient[o][p] = l.orient;
}

void setHead(LearnState& s, int b, Link l) {
    s.bucketHeadX[b] = l.x;
    s.bucketHeadY[b] = l.y;
    s.bucketHeadOrient[b] = l.orient;
}

Link endMarker(const LearnState& s) { return {s.sizeX + 1, s.sizeY + 1, s.numOrient + 1}; }
constexpr Link headMarker{-1, -1, -1};

}  // namespace

int bucketIndex(const LearnState& s, double pooled) {
    const double f = std::floor((pooled / s.numImage - s.threshold) / s.bucketWidth);
    // Compared as reals first, so huge means and NaN land in the top bucket.
    return s.numBucket - 1 > f ? static_cast<int>(f) : s.numBucket - 1;
}

void insertCandidate(LearnState& s, int bucket, int x, int y, int orient) {
    const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
    const Link self{x, y, orient};
    if (isEndOfList(s, s.bucketHeadX[bucket])) {
        setHead(s, bucket, self);
        setNext(s, orient, p, endMarker(s));
        setPrev(s, orient, p, headMarker);
        return;
    }
    const Link oldHead{s.bucketHeadX[bucket], s.bucketHeadY[bucket], s.bucketHeadOrient[bucket]};
    setHead(s, bucket, self);
    setNext(s, orient, p, oldHead);
    setPrev(s, orient, p, headMarker);
    setPrev(s, oldHead.orient, pixelIndex(oldHead.x, oldHead.y, s.sizeX, s.sizeY), self);
}

void buildBuckets(LearnState& s) {
    const int numPixels = s.sizeX * s.sizeY;
    s.bucketHeadX = allocInts(s, s.numBucket);
    s.bucketHeadY = allocInts(s, s.numBucket);
    s.bucketHeadOrient = allocInts(s, s.numBucket);
    for (int*** rows : {&s.nextX, &s.nextY, &s.nextOrient, &s.prevX, &s.prevY, &s.prevOrient, &s.bucketOf})
        *rows = allocIntRows(s, s.numOrient, numPixels);

    for (int b = 0; b < s.numBucket; ++b) setHead(s, b, endMarker(s));

    const CandidateGrid grid = candidateGrid(s);
    const int step = s.subsampleStep;
    for (int gx = grid.first; gx <= grid.lastX; ++gx) {
        for (int gy = grid.first; gy <= grid.lastY; ++gy) {
            const int x = gx * step, y = gy * step;
            const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
            for (int o = 0; o < s.numOrient; ++o) {
                const double pooled = s.pooledScore[o][p];
                if (0 < pooled) {
                    const int b = bucketIndex(s, pooled);
                    s.bucketOf[o][p] = b;
                    insertCandidate(s, b, x, y, o);
                } else {
                    s.bucketOf[o][p] = -1;
                }
            }
        }
    }
    s.topBucket = s.numBucket - 1;
    lowerTopBucket(s);
}

void rebucketCandidate(LearnState& s, int orient, int x, int y) {
    const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
    const double pooled = s.pooledScore[orient][p];
    int bucket = -1;
    if (s.threshold > pooled / s.numImage) {
        s.pooledScore[orient][p] = 0.0;
    } else {
        bucket = bucketIndex(s, pooled);
    }
    const int old = s.bucketOf[orient][p];
    if (bucket == old) return;
    s.bucketOf[orient][p] = bucket;

    if (old != -1) {
        const Link next = nextOf(s, orient, p);
        const Link prev = prevOf(s, orient, p);
        if (prev.x == -1) {
            setHead(s, old, next);
        } else if (prev.x != 0) {  // x 0: never linked, nothing before it
            setNext(s, prev.orient, pixelIndex(prev.x, prev.y, s.sizeX, s.sizeY), next);
        }
        if (!isEndOfList(s, next.x) && next.x != 0) {
            setPrev(s, next.orient, pixelIndex(next.x, next.y, s.sizeX, s.sizeY), prev);
        }
    }
    if (bucket != -1) insertCandidate(s, bucket, x, y, orient);
}

void lowerTopBucket(LearnState& s) {
    while (s.topBucket >= 0 && isEndOfList(s, s.bucketHeadX[s.topBucket])) --s.topBucket;
}

bool bestInBucket(const LearnState& s, int bucket, BucketEntry& best) {
    best = BucketEntry{};
    bool found = false;
    walkBucket(s, bucket, [&](int x, int y, int o) {
        const double score = s.pooledScore[o][pixelIndex(x, y, s.sizeX, s.sizeY)];
        if (score > best.pooled) {
            best = BucketEntry{o, x, y, score};
            found = true;
        }
        return true;
    });
    return found;
}

}  // namespace tavrin
