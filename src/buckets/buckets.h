// Candidates ranked in score buckets: one doubly linked list per band of mean
// pooled score, linked through (x, y, orientation) triples held in tables of
// the shape of the work maps, so no list operation allocates.
#pragma once

#include "src/core/learn_state.h"

namespace tavrin {

// The bucket of a candidate with pooled score `pooled`; a mean at or above the
// top band, or one that is not a number, goes to the top bucket.
int bucketIndex(const LearnState& s, double pooled);

void buildBuckets(LearnState& s);

// A listed candidate and its pooled score.
struct BucketEntry {
    int orient = 0, x = 0, y = 0;
    double pooled = -1e10;
};

// Whether a link's x marks the end of a list (or an empty bucket).
inline bool isEndOfList(const LearnState& s, int x) { return x == s.sizeX + 1; }

// Visits the candidates of one list from its head: visit(x, y, orient) is
// called before the candidate's links are read, and returning false stops.
template <typename Visit>
void walkBucket(const LearnState& s, int bucket, Visit visit) {
    int x = s.bucketHeadX[bucket], y = s.bucketHeadY[bucket], o = s.bucketHeadOrient[bucket];
    while (!isEndOfList(s, x)) {
        if (!visit(x, y, o)) return;
        const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
        const int nx = s.nextX[o][p], ny = s.nextY[o][p], no = s.nextOrient[o][p];
        x = nx, y = ny, o = no;
    }
}

// The entry of one list with the highest pooled score, strictly above
// -1e10; among equals the one nearest the head. False when there is none.
bool bestInBucket(const LearnState& s, int bucket, BucketEntry& best);
void insertCandidate(LearnState& s, int bucket, int x, int y, int orient);
// A re-bucketing in two steps. First the bucket that the candidate at pixel p
// asks for by its pooled score, or -1 when its mean is below threshold,
// which also drops the score to 0: it depends on the candidate's own
// entries only. Then the move: the candidate leaves the list of `old` (if
// any) for that of `bucket` (if any).
int wantedBucket(LearnState& s, int orient, int p);
void moveCandidate(LearnState& s, int orient, int x, int y, int old, int bucket);
// Every orientation at every location of a window of grid indices moved to
// the bucket it asks for, in grid order: x, then y, then the orientation.
void rebucketWindow(LearnState& s, IndexRange rows, IndexRange columns);
void lowerTopBucket(LearnState& s);

}  // namespace tavrin
