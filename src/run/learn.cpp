// The one entry of the core: check, build, select; the run's WorkMemory
// gives its memory back on every way out.
#include "src/run/learn.h"

#include "src/buckets/buckets.h"
#include "src/core/learn_state.h"
#include "src/core/worker_pool.h"
#include "src/scoring/scoring.h"
#include "src/selection/selection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tavrin {
namespace {

void* callocHook(void*, std::size_t count, std::size_t size) { return std::calloc(count > 0 ? count : 1, size); }
void freeHook(void*, void* block) { std::free(block); }
void printHook(void*, const char* line) { std::fputs(line, stdout); }
void warnHook(void*, Warning, const char* message) { std::fprintf(stderr, "warning: %s\n", message); }

}  // namespace

Hooks standardHooks() { return Hooks{nullptr, callocHook, freeHook, printHook, warnHook}; }

int defaultThreadCount() {
    if (const char* env = std::getenv("TAVRIN_THREADS")) {
        const int n = std::atoi(env);
        if (n >= 1) return std::min(n, maxThreads);
    }
    // Every hardware thread: both the initial scores and the per-image work
    // of each selection step keep gaining up to the machine's count (bench/).
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(maxThreads)));
}

void drawStepSketches(const Problem& problem, int numSelected) {
    tavrin::drawStepSketches(makeState(problem, Hooks{}), numSelected);
}

Outcome learn(const Problem& problem, const Hooks& hooks) {
    Outcome outcome;
    ParamFault fault;
    if (!checkParams(problem, fault)) {
        outcome.fault = fault.kind;
        outcome.input = fault.input;
        std::memcpy(outcome.message, fault.message, sizeof outcome.message);
        return outcome;
    }
    // With nothing to select, the run leaves every array as it was.
    if (problem.numElement <= 0) return outcome;

    LearnState s = makeState(problem, hooks);
    s.numThreads = std::clamp(s.numThreads, 1, maxThreads);
    // One pool for every stage of the run; with one thread it starts none.
    WorkerPool pool(s.numThreads);
    s.pool = &pool;
    // All work memory is obtained here, before the selection writes anything.
    // A stage that the caller stopped is left unfinished, and so is the run.
    const auto going = [&] { return !s.cancel.asked(); };
    try {
        buildShiftTables(s);
        initPooledScores(s);
        if (going()) buildBuckets(s);
        if (going()) allocSelectionWork(s);
    } catch (const OutOfMemory& failed) {
        outcome.fault = FaultKind::OutOfMemory;
        std::snprintf(outcome.message, sizeof outcome.message, "cannot obtain %.0f bytes of work memory",
                      failed.bytes);
        return outcome;
    }
    if (going()) outcome.numSelected = selectElements(s);
    if (s.stepSketches != nullptr) tavrin::drawStepSketches(s, outcome.numSelected);
    if (!going()) {
        outcome.fault = FaultKind::Cancelled;
        std::snprintf(outcome.message, sizeof outcome.message, "interrupted after %d of %d elements",
                      outcome.numSelected, s.numElement);
    }
    return outcome;  // s.memory gives back the work memory, as on every way out
}

}  // namespace tavrin
