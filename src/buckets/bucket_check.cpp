/*
 * Checks that the bucket lists and the per-candidate tables agree, and returns an empty string if
 * they do or a description of the first trouble found. It walks each list from its head, marking
 * what it reaches, then scans the unmarked locations for leftover links, and last tests topBucket.
 * The state is only read, but its tables must already be built.
 */
#include "buckets.h"

#include <sstream>
#include <vector>

namespace tavrin {

std::string checkBuckets(const LearnState& s) {
    std::ostringstream fault;
    const int numPixels = s.sizeX * s.sizeY;
    const int endX = s.sizeX + 1, endY = s.sizeY + 1, endO = s.numOrient + 1;
    std::vector<char> listed(static_cast<size_t>(s.numOrient) * numPixels, 0);

    for (int b = 0; b < s.numBucket && fault.str().empty(); ++b) {
        int x = s.bucketHeadX[b], y = s.bucketHeadY[b], o = s.bucketHeadOrient[b];
        if (x == endX && (y != endY || o != endO)) fault << "bucket " << b << ": partial empty marker";
        int px = -1, py = -1, po = -1;
        while (x != endX && fault.str().empty()) {
            // Must come before the table lookups, which a bad link would send out of range.
            // Positions count from 1 and orientations from 0; with step 2, x = 3 is off the grid.
            if (x < 1 || x > s.sizeX || y < 1 || y > s.sizeY || o < 0 || o >= s.numOrient ||
                x % s.subsampleStep != 0 || y % s.subsampleStep != 0) {
                fault << "bucket " << b << ": link to (" << o << ", " << x << ", " << y << ")";
                break;
            }
            const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
            char& seen = listed[static_cast<size_t>(o) * numPixels + p];
            // Also ends the walk on a list that loops back on itself.
            if (seen) fault << "candidate (" << o << ", " << x << ", " << y << ") reached twice";
            seen = 1;
            if (s.bucketOf[o][p] != b)
                fault << "candidate (" << o << ", " << x << ", " << y << ") in bucket " << b << " records bucket "
                      << s.bucketOf[o][p];
            if (s.prevX[o][p] != px || s.prevY[o][p] != py || s.prevOrient[o][p] != po)
                fault << "candidate (" << o << ", " << x << ", " << y << ") has a wrong prev link";
            px = x, py = y, po = o;
            x = s.nextX[o][p], y = s.nextY[o][p], o = s.nextOrient[o][p];
        }
        if (fault.str().empty() && (y != endY || o != endO)) fault << "bucket " << b << ": partial end marker";
    }
    // Unlisted locations: dropped (-1), or never linked and still at the 0 of the allocation.
    for (int o = 0; o < s.numOrient && fault.str().empty(); ++o) {
        for (int p = 0; p < numPixels; ++p) {
            if (listed[static_cast<size_t>(o) * numPixels + p] || s.bucketOf[o][p] == -1) continue;
            // Bucket 0 is a real bucket too, so the links decide: a listed candidate's nextX and
            // prevX are never 0.
            if (s.bucketOf[o][p] != 0 || s.nextX[o][p] != 0 || s.prevX[o][p] != 0) {
                fault << "unlisted location (" << o << ", index " << p << ") records bucket " << s.bucketOf[o][p];
                break;
            }
        }
    }
    // The range is tested first, so the head lookup stays within the table; -1 passes as no
    // bucket.
    if (fault.str().empty() && (s.topBucket < -1 || s.topBucket >= s.numBucket ||
                                (s.topBucket >= 0 && s.bucketHeadX[s.topBucket] == endX)))
        fault << "topBucket " << s.topBucket << " does not name a non-empty bucket";
    return fault.str();
}

}  // namespace tavrin
