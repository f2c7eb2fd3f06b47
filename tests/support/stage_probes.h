// Test-side handles on the stages' state: a stored maximum read or planted,
// the full local-maximum search written plainly (with its bounds checks) to
// hold the fast searches to, one image's suppression with its refreshes and
// corrections in one call, and the re-bucketing of one candidate.
#pragma once

#include "src/core/learn_state.h"

namespace testing_support {

// The stored local maximum of `image` at candidate (orient, x, y) and where
// it was found. Positions off the grid have no entry and read 0 and
// (0, 0, 0), as the untouched zero fill of full-size tables would.
double storedMaximum(const tavrin::LearnState& s, int image, int orient, int x, int y);
tavrin::ArgMax storedArgMax(const tavrin::LearnState& s, int image, int orient, int x, int y);
// Replaces a stored record; false, with nothing changed, when (x, y) is off
// the grid or `at` is no position that the search of that candidate can name.
bool setStoredMaximum(tavrin::LearnState& s, int image, int orient, int x, int y, double value, tavrin::ArgMax at);

// Largest response of `image` within the shifts and turns allowed around the
// candidate (orient, x, y), capped at saturation; argMax names the largest raw
// response, or the candidate itself when no response above -1e10 was read.
double localMaximum(const tavrin::LearnState& s, int image, int orient, int x, int y, tavrin::ArgMax& argMax);

// What one image's part of a selection step does: multiplies its response
// maps around (x, y) by the factor maps of `orient`, refreshes the local
// maxima that were multiplied by exactly 0 and corrects the pooled scores.
void inhibitAround(tavrin::LearnState& s, int image, int orient, int x, int y);

// Moves one candidate to the bucket its pooled score asks for.
void rebucketCandidate(tavrin::LearnState& s, int orient, int x, int y);

}  // namespace testing_support
