// What the runs from images (learn_template.cpp, score_images.cpp) share:
// clocks, the caller's hooks, their faults and how they split the images.
#pragma once

#include "src/core/fault.h"
#include "src/core/params.h"
#include "src/options/options.h"
#include "src/run/learn_template.h"

#include <sys/mman.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tavrin {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline bool cancelled(const RunHooks& hooks) { return hooks.cancelled != nullptr && hooks.cancelled(hooks.context); }

inline void progress(const RunHooks& hooks, bool verbose, Stage stage, int done, int total) {
    if (verbose && hooks.progress != nullptr) hooks.progress(hooks.context, stage, done, total);
}

inline Fault cancelledFault() { return makeFault(FaultKind::Cancelled, "", "interrupted"); }

inline Fault outOfMemory(const char* what) {
    return makeFault(FaultKind::OutOfMemory, "", std::string("not enough memory for ") + what);
}

// The learning core's parameters for `numImage` images of these options.
inline Params learnerParams(const TemplateOptions& options, int numImage) {
    Params p;
    p.numImage = numImage;
    p.numOrient = options.numOrient;
    p.halfSize = options.halfSize;
    p.sizeX = options.imageSize[0];
    p.sizeY = options.imageSize[1];
    p.locationShiftLimit = options.locationShiftLimit;
    p.orientShiftLimit = options.orientShiftLimit;
    p.subsampleStep = options.subsampleStep;
    p.numElement = options.numElement;
    p.saturation = options.saturation;
    p.likelihoodMode = options.likelihoodMode;
    p.threshold = options.threshold;
    p.numBucket = options.numBucket;
    p.deformedDrawCount = options.deformedDrawCount;
    return p;
}

// Items of work are handed to the pool in chunks of this many per thread,
// so that the calling thread can report progress and poll for a cancel
// request between chunks without starving the workers.
constexpr int kItemsPerThread = 2;
constexpr int kImagesPerThread = 8;

// Pointers to `count` consecutive maps of `size` doubles in `data`.
template <typename T>
std::vector<T*> mapTable(T* data, std::size_t count, std::size_t size) {
    std::vector<T*> table(count);
    for (std::size_t k = 0; k < count; ++k) table[k] = data + k * size;
    return table;
}

// A block of `count` doubles, not cleared, for maps written in full before
// they are read: in huge pages where the system gives them on request, so
// that the hundreds of megabytes of a run's maps cost far fewer page faults.
struct FreeBlock {
    void operator()(double* p) const { std::free(p); }
};
using MapBlock = std::unique_ptr<double[], FreeBlock>;
inline MapBlock mapBlock(std::size_t count) {
    constexpr std::size_t page = std::size_t{2} << 20;
    const std::size_t bytes = (count * sizeof(double) + page - 1) / page * page;
    void* p = std::aligned_alloc(page, bytes);
    if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return MapBlock(static_cast<double*>(p));
}

}  // namespace tavrin
