#include "src/buckets/buckets.h"

#include "src/core/grid.h"

#include <algorithm>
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

namespace {

Link headOf(const LearnState& s, int b) { return {s.bucketHeadX[b], s.bucketHeadY[b], s.bucketHeadOrient[b]}; }

// Puts `self` in front of the list whose head is `head` (or which is empty);
// the caller then makes `self` the head.
void linkInFront(LearnState& s, Link self, Link head) {
    const int p = pixelIndex(self.x, self.y, s.sizeX, s.sizeY);
    setPrev(s, self.orient, p, headMarker);
    if (isEndOfList(s, head.x)) {
        setNext(s, self.orient, p, endMarker(s));
        return;
    }
    setNext(s, self.orient, p, head);
    setPrev(s, head.orient, pixelIndex(head.x, head.y, s.sizeX, s.sizeY), self);
}

// The lists of one slice of the grid rows: candidates found in scan order
// (x, then y, then orientation), each put in front of its bucket's list.
// heads and tails hold the first and last entry of each list; the last
// slice writes its heads straight into the buckets and keeps no tails.
// A run asked to stop leaves them unfinished.
void listSlice(LearnState& s, int firstX, int lastX, Link* heads, Link* tails, int participant) {
    const int step = s.subsampleStep;
    if (heads != nullptr)
        for (int b = 0; b < s.numBucket; ++b) heads[b] = endMarker(s);
    for (int gx = firstX; gx <= lastX; ++gx) {
        if (stopAsked(s, participant)) return;
        for (int gy = s.grid.first; gy <= s.grid.lastY; ++gy) {
            const int x = gx * step, y = gy * step;
            const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
            for (int o = 0; o < s.numOrient; ++o) {
                const double pooled = s.pooledScore[o][p];
                if (!(0 < pooled)) {
                    s.bucketOf[o][p] = -1;
                    continue;
                }
                const int b = bucketIndex(s, pooled);
                s.bucketOf[o][p] = b;
                const Link self{x, y, o};
                const Link head = heads != nullptr ? heads[b] : headOf(s, b);
                linkInFront(s, self, head);
                if (heads != nullptr)
                    heads[b] = self;
                else
                    setHead(s, b, self);
                if (tails != nullptr && isEndOfList(s, head.x)) tails[b] = self;
            }
        }
    }
}

}  // namespace

void insertCandidate(LearnState& s, int bucket, int x, int y, int orient) {
    const Link self{x, y, orient};
    linkInFront(s, self, headOf(s, bucket));
    setHead(s, bucket, self);
}

void buildBuckets(LearnState& s) {
    const int numPixels = s.sizeX * s.sizeY;
    s.bucketHeadX = allocInts(s, s.numBucket);
    s.bucketHeadY = allocInts(s, s.numBucket);
    s.bucketHeadOrient = allocInts(s, s.numBucket);
    for (int*** rows : {&s.nextX, &s.nextY, &s.nextOrient, &s.prevX, &s.prevY, &s.prevOrient, &s.bucketOf})
        *rows = allocIntTable(s, s.numOrient, numPixels, Fill::Zero);

    const int span = 2 * rebucketReach(s) / s.subsampleStep + 1;
    const long long windowRows = std::min(span, s.sizeX / s.subsampleStep);
    const long long windowColumns = std::min(span, s.sizeY / s.subsampleStep);
    s.windowBuckets = static_cast<int*>(
        allocBlock(s, static_cast<std::size_t>(windowRows * windowColumns * s.numOrient), sizeof(int)));

    for (int b = 0; b < s.numBucket; ++b) setHead(s, b, endMarker(s));
    s.topBucket = -1;
    if (s.grid.empty()) return;

    // The grid rows in slices, one list per bucket and slice built side by
    // side, then joined: every list is the candidates in reverse scan order,
    // the later slices' first, exactly as one scan would leave it. The
    // slices' heads and tails take 24 bytes per bucket each, so with many
    // buckets for few candidates a single slice, which needs none, is used.
    const int numX = s.grid.lastX - s.grid.first + 1;
    const long long candidates = static_cast<long long>(s.numCells) * s.numOrient;
    const int slices = static_cast<int>(std::min<long long>(
        {1 + candidates / (8LL * s.numBucket), numParticipants(s, numX), numX}));
    Link* ends = static_cast<Link*>(
        allocBlock(s, 2 * static_cast<std::size_t>(slices - 1) * s.numBucket, sizeof(Link)));
    Link* heads = ends;                                                     // slices 0 .. slices - 2
    Link* tails = ends + static_cast<std::size_t>(slices - 1) * s.numBucket;  // slices 1 .. slices - 1
    const auto sliceStart = [&](int k) { return s.grid.first + static_cast<int>(static_cast<long long>(k) * numX / slices); };
    forEachItem(s, slices, [&](int k, int participant) {
        listSlice(s, sliceStart(k), sliceStart(k + 1) - 1,
                  k == slices - 1 ? nullptr : heads + static_cast<std::size_t>(k) * s.numBucket,
                  k == 0 ? nullptr : tails + static_cast<std::size_t>(k - 1) * s.numBucket, participant);
    });
    if (s.cancel.asked()) return;
    for (int b = 0; b < s.numBucket; ++b) {
        // The joined list so far, from the last slice down, and its last entry.
        bool any = !isEndOfList(s, s.bucketHeadX[b]);
        Link last{};
        if (any && slices > 1) last = tails[static_cast<std::size_t>(slices - 2) * s.numBucket + b];
        for (int k = slices - 2; k >= 0; --k) {
            const Link head = heads[static_cast<std::size_t>(k) * s.numBucket + b];
            if (isEndOfList(s, head.x)) continue;
            if (any) {
                setNext(s, last.orient, pixelIndex(last.x, last.y, s.sizeX, s.sizeY), head);
                setPrev(s, head.orient, pixelIndex(head.x, head.y, s.sizeX, s.sizeY), last);
            } else {
                setHead(s, b, head);
                any = true;
            }
            if (k > 0) last = tails[static_cast<std::size_t>(k - 1) * s.numBucket + b];
        }
    }
    giveBack(s, ends);
    s.topBucket = s.numBucket - 1;
    lowerTopBucket(s);
}

int wantedBucket(LearnState& s, int orient, int p) {
    const double pooled = s.pooledScore[orient][p];
    if (s.threshold > pooled / s.numImage) {
        s.pooledScore[orient][p] = 0.0;
        return -1;
    }
    return bucketIndex(s, pooled);
}

void moveCandidate(LearnState& s, int orient, int x, int y, int old, int bucket) {
    const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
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

void rebucketWindow(LearnState& s, IndexRange rows, IndexRange columns) {
    if (rows.first > rows.last || columns.first > columns.last) return;
    const int step = s.subsampleStep, numRows = rows.last - rows.first + 1;
    const int numColumns = columns.last - columns.first + 1;
    // Which candidates move depends on each one's own score alone, so it is
    // found first, orientation by orientation along the rows in memory; only
    // the moves, which change the lists, keep the order of the window.
    constexpr int stays = -2;
    int* wanted = s.windowBuckets;
    for (int o = 0; o < s.numOrient; ++o)
        for (int j = 0; j < numColumns; ++j)
            for (int i = 0; i < numRows; ++i) {
                const int p = pixelIndex((rows.first + i) * step, (columns.first + j) * step, s.sizeX, s.sizeY);
                const int bucket = wantedBucket(s, o, p);
                wanted[(i * numColumns + j) * s.numOrient + o] = bucket == s.bucketOf[o][p] ? stays : bucket;
            }
    for (int i = 0; i < numRows; ++i)
        for (int j = 0; j < numColumns; ++j)
            for (int o = 0; o < s.numOrient; ++o) {
                const int bucket = wanted[(i * numColumns + j) * s.numOrient + o];
                if (bucket == stays) continue;
                const int x = (rows.first + i) * step, y = (columns.first + j) * step;
                moveCandidate(s, o, x, y, s.bucketOf[o][pixelIndex(x, y, s.sizeX, s.sizeY)], bucket);
            }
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
