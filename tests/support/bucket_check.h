// The invariants of the bucket lists, checked by the tests after every kind
// of change.
#pragma once

#include "src/core/learn_state.h"

#include <string>

namespace tavrin {

// Walks every list and checks the links, the bucket records and topBucket;
// returns what is wrong, or an empty string.
std::string checkBuckets(const LearnState& s);

}  // namespace tavrin
