// One learning run over plain arrays: the core's only entry. A front fills a
// Problem with pointers to its data (column-major maps, as MATLAB keeps them)
// and installs the Hooks through which the core allocates, prints and warns;
// the core includes no host header.
#pragma once

#include "src/core/params.h"

#include <cstddef>

namespace tavrin {

// The parameters (Problem is a Params) and the data of one run.
struct Problem : Params {
    // Map of image i and orientation o at i + o * numImage, sizeX * sizeY
    // doubles each; multiplied in place by the suppression.
    double* const* responseMaps = nullptr;
    // Factor map of the pair (a, b) at a + b * numOrient, (4h+1)^2 each.
    const double* const* inhibitionMaps = nullptr;
    // Symbol of orientation o at o, (2h+1)^2 each.
    const double* const* symbolMaps = nullptr;
    // numElement entries each; entry k is written at step k.
    double* selectedOrient = nullptr;
    double* selectedX = nullptr;
    double* selectedY = nullptr;
    double* selectedMean = nullptr;
    double* selectedGain = nullptr;
    double* imageScore = nullptr;      // numImage entries, added to
    double* templateSketch = nullptr;  // sizeX * sizeY, drawn into
    double* const* imageSketches = nullptr;  // numImage maps, drawn into
    double* const* stepSketches = nullptr;   // numElement maps, drawn into
    int numThreads = 1;  // threads of the run, the caller's included; the results do not depend on it
    // The two large tables in memory the process keeps for later runs
    // (kept_memory.h) rather than from `allocate`: a front that calls learn
    // again and again pays their page faults once. The results do not
    // depend on it.
    bool keepWorkMemory = false;
};

// The host's services. Every hook is called on the thread that called learn,
// never from a worker thread. `allocate` returns zero-filled memory or null
// when it has none; `print` receives one whole line, newline included.
struct Hooks {
    void* context = nullptr;
    void* (*allocate)(void* context, std::size_t count, std::size_t size) = nullptr;
    void (*release)(void* context, void* block) = nullptr;
    void (*print)(void* context, const char* line) = nullptr;
    void (*warn)(void* context, const char* id, const char* message) = nullptr;
};

// Hooks over calloc, free, stdout and stderr.
Hooks standardHooks();

struct Outcome {
    const char* id = nullptr;  // null: the run completed
    Input input = NumInputs;   // the parameter at fault, where there is one
    char message[400] = {};
    int numSelected = 0;  // elements selected; fewer than numElement when the candidates ran out
};

// Checks the parameters (checkParams), obtains all work memory, runs the
// stages in their order and releases the work memory. A refused parameter
// or memory that cannot be had ("Tavrin1:outOfMemory") is reported before
// anything is written. The caller guarantees the arrays' extents
// (requiredExtent) and that no written array shares memory with another.
Outcome learn(const Problem& problem, const Hooks& hooks);

// Threads to use when the caller names none: TAVRIN_THREADS if set (1 runs
// no thread besides the caller's), else every hardware thread.
int defaultThreadCount();

}  // namespace tavrin
