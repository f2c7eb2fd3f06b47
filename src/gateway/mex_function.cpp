// Entry point of the Tavrin1 command: 26 inputs, no outputs; every result is
// written into the caller's arrays. The gateway checks the call, converts it
// and hands it to the core; it holds no learning logic of its own.
#include "src/core/kept_memory.h"
#include "src/gateway/gateway.h"
#include "src/gateway/validate_call.h"

#include <algorithm>
#include <cmath>

#ifdef TAVRIN_OCTAVE
#include <octave/quit.h>
#endif

namespace tavrin {
namespace {

// Octave's mxCalloc throws when it has no memory, an error without an
// identifier; MATLAB ends the command. Caught here, on the calling thread,
// before it can unwind through the core, so that every refusal is reported
// as Tavrin1:outOfMemory.
void* allocateHook(void*, std::size_t count, std::size_t size) {
    try {
        return mxCalloc(count, size);
    } catch (...) {
        return nullptr;
    }
}

// Entry k points to the data of cell element k, in linear (column-major)
// order: response map (i, o) at i + o * numImage, factor map (a, b) at
// a + b * numOrient.
double** cellTable(const mxArray* const prhs[], Input k, long long count) {
    count = std::max(count, 0LL);
    auto** table = static_cast<double**>(allocateHook(nullptr, static_cast<std::size_t>(count), sizeof(double*)));
    if (table == nullptr)
        mexErrMsgIdAndTxt(faultId(FaultKind::OutOfMemory), "argument %d (%s): cannot obtain %.0f bytes for its table",
                          k + 1, kInputs[k].name, static_cast<double>(count) * sizeof(double*));
    for (long long e = 0; e < count; ++e) table[e] = mxGetPr(mxGetCell(prhs[k], static_cast<mwIndex>(e)));
    return table;
}

void releaseHook(void*, void* block) { mxFree(block); }
void printHook(void*, const char* line) { mexPrintf("%s", line); }

#ifdef TAVRIN_OCTAVE
// Octave's Ctrl-C handler only marks an interrupt pending, for Octave to act
// on when control comes back to it; read on the calling thread, it stops the
// run, and the command raises Tavrin1:interrupted. MATLAB has no documented
// way to ask, so there Ctrl-C is honoured when the call ends.
bool interruptPending(void*) { return octave_interrupt_state > 0; }
#else
constexpr bool (*interruptPending)(void*) = nullptr;
#endif
void warnHook(void*, Warning warning, const char* message) { mexWarnMsgIdAndTxt(warningId(warning), "%s", message); }

}  // namespace

int roundInput(double v) { return static_cast<int>(std::floor(v + 0.5)); }

void unpackArguments(Problem& problem, const mxArray* const prhs[]) {
    for (int k = 0; k < NumInputs; ++k) {
        if (int* field = integerField(problem, Input(k))) *field = roundInput(mxGetScalar(prhs[k]));
        if (double* field = realField(problem, Input(k))) *field = mxGetScalar(prhs[k]);
    }
    const auto table = [&](Input k) { return cellTable(prhs, k, requiredExtent(k, problem).count); };
    problem.responseMaps = table(ResponseMaps);
    problem.factorMaps = table(InhibitionMaps);
    problem.symbolMaps = table(SymbolMaps);
    problem.imageSketches = table(ImageSketches);
    problem.stepSketches = table(StepSketches);
    problem.selectedOrient = mxGetPr(prhs[SelectedOrient]);
    problem.selectedX = mxGetPr(prhs[SelectedX]);
    problem.selectedY = mxGetPr(prhs[SelectedY]);
    problem.selectedMean = mxGetPr(prhs[SelectedMean]);
    problem.selectedGain = mxGetPr(prhs[SelectedGain]);
    problem.imageScore = mxGetPr(prhs[ImageScore]);
    problem.templateSketch = mxGetPr(prhs[TemplateSketch]);
}

Hooks mexHooks() { return Hooks{nullptr, allocateHook, releaseHook, printHook, warnHook, interruptPending}; }

const char* faultId(FaultKind kind) {
    switch (kind) {
        case FaultKind::OutOfRange: return "Tavrin1:outOfRange";
        case FaultKind::NotFinite: return "Tavrin1:notFinite";
        case FaultKind::OutOfMemory: return "Tavrin1:outOfMemory";
        case FaultKind::Cancelled: return "Tavrin1:interrupted";
        default: return "Tavrin1:failed";  // no fault of the core's checks or run
    }
}

const char* warningId(Warning warning) {
    switch (warning) {
        case Warning::CandidatesExhausted: return "Tavrin1:candidatesExhausted";
    }
    return "Tavrin1:warning";
}

}  // namespace tavrin

extern "C" void mexFunction(int nlhs, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
    // A bad call is refused before anything is allocated or written.
    tavrin::validateCall(nlhs, nrhs, prhs);
    tavrin::Problem problem;
    tavrin::unpackArguments(problem, prhs);
    problem.numThreads = tavrin::defaultThreadCount();
    // A session calls the command again and again: the large tables stay
    // with the process until the command is cleared (clear Tavrin1).
    problem.keepWorkMemory = true;
    mexAtExit(tavrin::releaseKeptMemory);
    const tavrin::Outcome outcome = tavrin::learn(problem, tavrin::mexHooks());
    // The call was checked in full, so the core can refuse it only for want
    // of memory; a parameter fault is still reported in the gateway's form.
    if (outcome.fault == tavrin::FaultKind::None) return;
    const char* id = tavrin::faultId(outcome.fault);
    if (outcome.input == tavrin::NumInputs) mexErrMsgIdAndTxt(id, "%s", outcome.message);
    mexErrMsgIdAndTxt(id, "argument %d (%s): %s", outcome.input + 1, tavrin::kInputs[outcome.input].name,
                      outcome.message);
}
