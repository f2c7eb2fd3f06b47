// One 64-bit FNV-1a digest of everything a call wrote, printed and warned,
// so that two builds or two thread counts can be compared bit for bit.
#pragma once

#include "tests/support/call_args.h"

#include <cstdint>

namespace testing_support {

// Folds in, in argument order, every array the command writes (every cell
// element of the written cells), then the printed text, then each warning's
// identifier and text. Values are taken by their bit patterns, except that
// every NaN counts as one value: processors differ in the sign and payload
// of the NaN an invalid operation makes.
std::uint64_t callDigest(const CallArgs& args, const host::CallResult& result);

}  // namespace testing_support
