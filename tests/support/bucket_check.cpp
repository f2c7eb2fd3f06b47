/*
 * Follows the linked candidate lists of a learning state, bucket by bucket, and describes the
 * first trouble it meets as text. Each candidate reached is marked in a table, which exposes one
 * linked twice and lets the second pass test the locations no list reached. Later checks run only
 * while no fault is recorded, since a broken link could otherwise serve as an index.
 */
#include "tests/support/bucket_check.h"

#include "src/buckets/buckets.h"

#include <sstream>
#include <vector>

namespace tavrin {

std::string checkBuckets(const LearnState& s) {
    std::ostringstream fault;
    const int numPixels = s.sizeX * s.sizeY;
    const int endY = s.sizeY + 1, endO = s.numOrient + 1;
    std::vector<char> listed(static_cast<size_t>(s.numOrient) * numPixels, 0);

    for (int b = 0; b < s.numBucket && fault.str().empty(); ++b) {
        // The x entry alone marks an empty list, so y and orientation must agree with it. With
        // sizeY 18 and numOrient 3 they must be 19 and 4.
        if (isEndOfList(s, s.bucketHeadX[b]) && (s.bucketHeadY[b] != endY || s.bucketHeadOrient[b] != endO))
            fault << "bucket " << b << ": partial empty marker";
        // A head candidate has no predecessor, so its three prev links must equal these -1 values.
        int px = -1, py = -1, po = -1;
        bool linksValid = true;
        walkBucket(s, b, [&](int x, int y, int o) {
            // This must come before pixelIndex and the table lookups, which need coordinates in
            // range. With subsampleStep 2, x = 3 is refused although it lies inside the image.
            if (x < 1 || x > s.sizeX || y < 1 || y > s.sizeY || o < 0 || o >= s.numOrient ||
                x % s.subsampleStep != 0 || y % s.subsampleStep != 0) {
                fault << "bucket " << b << ": link to (" << o << ", " << x << ", " << y << ")";
                return linksValid = false;
            }
            const int p = pixelIndex(x, y, s.sizeX, s.sizeY);
            char& seen = listed[static_cast<size_t>(o) * numPixels + p];
            if (seen) fault << "candidate (" << o << ", " << x << ", " << y << ") reached twice";
            seen = 1;
            if (s.bucketOf[o][p] != b)
                fault << "candidate (" << o << ", " << x << ", " << y << ") in bucket " << b << " records bucket "
                      << s.bucketOf[o][p];
            if (s.prevX[o][p] != px || s.prevY[o][p] != py || s.prevOrient[o][p] != po)
                fault << "candidate (" << o << ", " << x << ", " << y << ") has a wrong prev link";
            px = x, py = y, po = o;
            return fault.str().empty();
        });
        if (!fault.str().empty() || !linksValid) break;
        // The list ended at an end marker: the last candidate's next, or the head.
        const int p = px == -1 ? -1 : pixelIndex(px, py, s.sizeX, s.sizeY);
        // The walk has ended on x alone, so the other two parts of the marker are still to be
        // checked.
        const int y = p == -1 ? s.bucketHeadY[b] : s.nextY[po][p];
        const int o = p == -1 ? s.bucketHeadOrient[b] : s.nextOrient[po][p];
        if (y != endY || o != endO) fault << "bucket " << b << ": partial end marker";
    }
    // Unlisted locations: dropped (-1), or never linked and still at the 0 of the allocation.
    for (int o = 0; o < s.numOrient && fault.str().empty(); ++o) {
        for (int p = 0; p < numPixels; ++p) {
            if (listed[static_cast<size_t>(o) * numPixels + p] || s.bucketOf[o][p] == -1) continue;
            if (s.bucketOf[o][p] != 0 || s.nextX[o][p] != 0 || s.prevX[o][p] != 0) {
                fault << "unlisted location (" << o << ", index " << p << ") records bucket " << s.bucketOf[o][p];
                break;
            }
        }
    }
    // The range tests come first so that bucketHeadX is read only at a valid index.
    if (fault.str().empty() && (s.topBucket < -1 || s.topBucket >= s.numBucket ||
                                (s.topBucket >= 0 && isEndOfList(s, s.bucketHeadX[s.topBucket]))))
        fault << "topBucket " << s.topBucket << " does not name a non-empty bucket";
    return fault.str();
}

}  // namespace tavrin
