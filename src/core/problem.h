// The data of one learning run and the host's services, as a front hands them
// to the core: plain pointers into the front's arrays (column-major maps, as
// MATLAB keeps them) and hooks through which the core allocates, prints and
// warns. No host header is included.
#pragma once

#include "src/core/params.h"

#include <cstddef>

namespace tavrin {

// The most threads a run starts: beyond the cores of any machine it runs on.
constexpr int maxThreads = 256;

// The parameters (Problem is a Params) and the data of one run.
struct Problem : Params {
    // Map of image i and orientation o at i + o * numImage, sizeX * sizeY
    // doubles each; multiplied in place by the suppression.
    double* const* responseMaps = nullptr;
    // Factor map of the pair (a, b) at a + b * numOrient, (4h+1)^2 each.
    const double* const* factorMaps = nullptr;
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
    // numElement maps, drawn into once the selection ends (sketch k: the
    // elements from step k on); null: not drawn, for a front that makes only
    // as many maps as steps were made and draws them with drawStepSketches.
    double* const* stepSketches = nullptr;
    // Threads of the run, the caller's included, at most maxThreads (more are
    // taken as that many); the results do not depend on it.
    int numThreads = 1;
    // The two large tables in memory the process keeps for later runs
    // (kept_memory.h) rather than from `allocate`: a front that calls learn
    // again and again pays their page faults once. The results do not
    // depend on it.
    bool keepWorkMemory = false;
};

// What the core warns of; each front words it in its own terms.
enum class Warning {
    CandidatesExhausted,  // fewer than numElement elements could be selected
};

// The host's services. Every hook is called on the thread that called learn,
// never from a worker thread. `allocate` returns zero-filled memory or null
// when it has none; `print` receives one whole line, newline included.
// `cancelled` (may be null) is asked between selection steps and, at most
// every few milliseconds, inside the long stages; true ends the run with
// FaultKind::Cancelled.
struct Hooks {
    void* context = nullptr;
    void* (*allocate)(void* context, std::size_t count, std::size_t size) = nullptr;
    void (*release)(void* context, void* block) = nullptr;
    void (*print)(void* context, const char* line) = nullptr;
    void (*warn)(void* context, Warning warning, const char* message) = nullptr;
    bool (*cancelled)(void* context) = nullptr;
};

}  // namespace tavrin
