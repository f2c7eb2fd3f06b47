// The benchmark workloads: random response maps of three sizes, and the
// demo's own call on the default letter images, read from the file that
// bench/write_letter_args.sh writes.
#pragma once

#include "tests/support/call_args.h"

#include <string>
#include <vector>

namespace bench {

// The read-only inputs of one workload, made once and copied into fresh
// arguments for every call, since a call changes its response maps.
struct Inputs {
    testing_support::Params params;
    std::vector<std::vector<double>> responses;  // cell order: image i, orientation o at i + o * numImage
    std::vector<std::vector<double>> factors;    // pair (a, b) at a + b * numOrient
    std::vector<std::vector<double>> symbols;

    // Bytes of all response maps.
    double mapBytes() const;
    // Fresh arguments holding these inputs, every output zero.
    void copyInto(const testing_support::CallArgs& args) const;
};

// learnTemplate's defaults (16 orientations, halfSize 4, shifts 3, turns 1,
// saturation 6, threshold 0.1, 100 buckets) with 40 elements, all drawn
// deformed.
testing_support::Params withDefaults(int numImage, int size, int step);

// Responses mostly weak with a long tail of strong ones below saturation, as
// the front end's saturating transform gives; a diamond of zero factors of
// radius halfSize around every element, whatever the pair of orientations;
// flat symbols. The same maps on every platform.
Inputs randomInputs(const testing_support::Params& params);

// Names: "small", "medium", "large", "letters".
const std::vector<std::string>& workloadNames();

// The inputs of a workload, kept while the same workload is asked for
// again; asking for another releases them. Throws std::runtime_error, with
// what to do, when the letter file is missing.
const Inputs& inputsOf(const std::string& name);

// Where the letter arguments are read: TAVRIN_LETTER_ARGS, or the default
// next to the benchmark binary's build.
std::string letterFile();

}  // namespace bench
