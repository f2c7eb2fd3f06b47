// Candidates ranked in score buckets: one doubly linked list per band of mean
// pooled score, linked through (x, y, orientation) triples held in tables of
// the shape of the work maps, so no list operation allocates.
#pragma once

#include "../gateway/learn_state.h"

#include <string>

namespace tavrin {

// The bucket of a candidate with pooled score `pooled`; a mean at or above the
// top band, or one that is not a number, goes to the top bucket.
int bucketIndex(const LearnState& s, double pooled);

void buildBuckets(LearnState& s);
void insertCandidate(LearnState& s, int bucket, int x, int y, int orient);
void rebucketCandidate(LearnState& s, int orient, int x, int y);
void lowerTopBucket(LearnState& s);

// Walks every list and checks the links, the bucket records and topBucket;
// returns what is wrong, or an empty string.
std::string checkBuckets(const LearnState& s);

}  // namespace tavrin
