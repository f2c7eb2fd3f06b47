// A call taken apart: the arguments of CallArgs converted by the gateway into
// a LearnState with the gateway's hooks, under an open host call scope, so
// that a test can run the stages one by one and look at the work arrays in
// between. The state's pointers reach into the arguments' arrays, so filling
// a map through `args` after construction is seen by the stages.
#pragma once

#include "src/core/learn_state.h"
#include "src/gateway/gateway.h"
#include "tests/support/call_args.h"

namespace testing_support {

struct StagedCall {
    explicit StagedCall(const Params& params) : args(params) {
        const std::vector<const mxArray*> inputs = args.list();
        tavrin::Problem problem;
        tavrin::unpackArguments(problem, inputs.data());
        s = tavrin::makeState(problem, tavrin::mexHooks());
    }

    CallArgs args;
    host::CallScope scope;
    tavrin::LearnState s;
};

}  // namespace testing_support
