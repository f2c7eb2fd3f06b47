// A call taken apart: the arguments of CallArgs unpacked into a LearnState
// under an open host call scope, so that a test can run the stages one by
// one and look at the work arrays in between. The state's pointers reach into
// the arguments' arrays, so filling a map through `args` after construction is
// seen by the stages.
#pragma once

#include "call_args.h"
#include "gateway/gateway.h"

namespace testing_support {

struct StagedCall {
    explicit StagedCall(const Params& params) : args(params) {
        const std::vector<const mxArray*> inputs = args.list();
        tavrin::unpackArguments(s, inputs.data());
    }

    CallArgs args;
    host::CallScope scope;
    tavrin::LearnState s;
};

}  // namespace testing_support
