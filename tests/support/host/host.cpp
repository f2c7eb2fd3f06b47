// Our in-memory host: the MEX operations Tavrin1 calls, over mxArray records
// owned by a Workspace, with an allocator that zero-fills, tracks every block
// and reclaims what a call leaves behind.
#include "tests/support/host/host.h"
#include "tests/support/host/octave/quit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

namespace host {
namespace {

// Carries an error from mexErrMsgIdAndTxt up to call(). It does not derive from std::exception, so
// a handler for that type on the way does not catch it.
struct Raised {
    Message message;
};

}  // namespace

struct CallScope::Record {
    // Maps each block still held to the size requested, which mxFree needs to lower the byte
    // count.
    std::unordered_map<void*, std::size_t> blocks;
    std::size_t bytes = 0;
    long requests = 0;  // mxCalloc calls, refused ones included
    CallResult result;
};

namespace {

using CallRecord = CallScope::Record;
// Points to the record of the living CallScope, which owns it, and is null between calls.
CallRecord* current = nullptr;
bool echo = false;
// The cap and the refused request number outlast a call, so a test that sets them must reset them
// for the next one.
std::size_t allocationCap = 0;
long refusedAllocation = -1;

// Use outside a call aborts rather than throws, because no call() would be there to catch the
// error.
CallRecord& activeCall() {
    if (current == nullptr) {
        std::fputs("host: MEX operation used outside a call\n", stderr);
        std::abort();
    }
    return *current;
}

std::string format(const char* fmt, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves the original
    // for the writing pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

}  // namespace

mxArray* Workspace::add(std::unique_ptr<mxArray> array) {
    // The container holds pointers, so the address handed out stays valid as more arrays are
    // added, until the Workspace ends.
    arrays_.push_back(std::move(array));
    return arrays_.back().get();
}

mxArray* Workspace::ofClass(ClassId classId, std::size_t rows, std::size_t cols) {
    auto array = std::make_unique<mxArray>();
    array->classId = classId;
    array->rows = rows;
    array->cols = cols;
    // Like the real hosts, data is there for every class, cells included, so
    // that a gateway reading it without checking the class would go wrong.
    array->data = std::make_shared<std::vector<double>>(rows * cols, 0.0);
    if (classId == ClassId::Cell) array->cells.assign(rows * cols, nullptr);
    return add(std::move(array));
}

mxArray* Workspace::matrix(std::size_t rows, std::size_t cols, double fill) {
    mxArray* array = ofClass(ClassId::Double, rows, cols);
    array->data->assign(rows * cols, fill);
    return array;
}

mxArray* Workspace::values(std::size_t rows, std::size_t cols, const std::vector<double>& column_major) {
    // The values are listed column by column: for 2 x 3, six are needed, and the second one is row
    // 2 of column 1.
    if (column_major.size() != rows * cols) throw std::invalid_argument("host: values do not fill the array");
    mxArray* array = ofClass(ClassId::Double, rows, cols);
    *array->data = column_major;
    return array;
}

mxArray* Workspace::scalar(double value) { return matrix(1, 1, value); }

mxArray* Workspace::cell(std::size_t rows, std::size_t cols) { return ofClass(ClassId::Cell, rows, cols); }

// Copying the record copies the shared pointer, not the buffer, so a write through one array shows
// in the other. A cell array's copy points to the same elements.
mxArray* Workspace::sharedCopy(const mxArray* array) { return add(std::make_unique<mxArray>(*array)); }

CallScope::CallScope() : record_(std::make_unique<Record>()) {
    // There is one current record for the whole program, so a second scope would take over the
    // first one's allocations.
    if (current != nullptr) {
        std::fputs("host: calls cannot overlap\n", stderr);
        std::abort();
    }
    current = record_.get();
}

CallScope::~CallScope() {
    current = nullptr;
    // Only blocks never passed to mxFree are still in the map, so nothing is freed twice.
    for (auto& block : record_->blocks) std::free(block.first);
}

CallResult CallScope::result() const {
    CallResult result = record_->result;
    result.blocksReclaimed = record_->blocks.size();
    return result;
}

CallResult call(const std::vector<const mxArray*>& args, int nlhs) {
    CallScope scope;
    // There is one slot more than asked for, so plhs[0] can be written even when nlhs is 0, as MEX
    // functions may do.
    std::vector<mxArray*> outputs(static_cast<std::size_t>(nlhs > 0 ? nlhs : 0) + 1, nullptr);
    try {
        mexFunction(nlhs, outputs.data(), static_cast<int>(args.size()), const_cast<const mxArray**>(args.data()));
    } catch (const Raised& raised) {
        current->result.raised = true;
        current->result.error = raised.message;
    }
    // The result must be taken while the scope lives, because its destructor frees the blocks
    // counted here.
    CallResult result = scope.result();
    for (const mxArray* output : outputs) result.outputsCreated += output != nullptr;
    return result;
}

void setEcho(bool on) { echo = on; }

void setAllocationCap(std::size_t bytes) { allocationCap = bytes; }

void refuseAllocation(long k) { refusedAllocation = k; }

}  // namespace host

using host::activeCall;

sig_atomic_t octave_interrupt_state = 0;

double mxGetScalar(const mxArray* array) {
    return array->data && !array->data->empty() ? (*array->data)[0] : 0.0;
}

double* mxGetPr(const mxArray* array) {
    return array->data && !array->data->empty() ? array->data->data() : nullptr;
}

mxArray* mxGetCell(const mxArray* cell, mwIndex index) {
    // An index past the end gives null, just like a missing element.
    return index < cell->cells.size() ? cell->cells[index] : nullptr;
}

std::size_t mxGetNumberOfElements(const mxArray* array) { return array->rows * array->cols; }
std::size_t mxGetM(const mxArray* array) { return array->rows; }
std::size_t mxGetN(const mxArray* array) { return array->cols; }
std::size_t mxGetNumberOfDimensions(const mxArray* array) { return array->ndims; }

int mxGetString(const mxArray* array, char* buffer, std::size_t size) {
    if (array->classId != host::ClassId::Char || size == 0) return 1;
    const std::string& text = array->storage;  // a char array made by typeinfo holds its text here
    // One byte is kept for the terminator. Text that does not fit is cut and reported by a result
    // of 1: "abc" in a buffer of 3 gives "ab".
    const std::size_t n = std::min(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
    return n < text.size();
}

// Suits the arrays that mexCallMATLAB makes with new. Those of a Workspace have an owner already
// and would be deleted twice.
void mxDestroyArray(mxArray* array) { delete array; }

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
    activeCall();
    if (std::string(name) != "typeinfo" || nlhs != 1 || nrhs != 1) {
        std::fprintf(stderr, "host: mexCallMATLAB answers typeinfo of one array only, not %s\n", name);
        std::abort();
    }
    // The caller owns the answer and must release it with mxDestroyArray. It is not in the block
    // map, so the end of the call does not reclaim it.
    auto* answer = new mxArray;
    answer->classId = host::ClassId::Char;
    answer->rows = 1;
    answer->cols = prhs[0]->storage.size();
    answer->storage = prhs[0]->storage;
    plhs[0] = answer;
    return 0;
}

const char* mxGetClassName(const mxArray* array) {
    switch (array->classId) {
        case host::ClassId::Double: return "double";
        case host::ClassId::Single: return "single";
        case host::ClassId::Int32: return "int32";
        case host::ClassId::Char: return "char";
        case host::ClassId::Logical: return "logical";
        case host::ClassId::Cell: return "cell";
    }
    return "unknown";
}
bool mxIsDouble(const mxArray* array) { return array->classId == host::ClassId::Double; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
bool mxIsCell(const mxArray* array) { return array->classId == host::ClassId::Cell; }

namespace {
void (*atExit)() = nullptr;
}  // namespace

int mexAtExit(void (*exitFunction)()) {
    // A later registration replaces the earlier one.
    atExit = exitFunction;
    return 0;
}

void host::clearCommand() {
    // The registration is kept, so clearing again calls the function again.
    if (atExit != nullptr) atExit();
}

void* mxCalloc(std::size_t n, std::size_t size) {
    auto& call = activeCall();
    // Tested by division, because the product itself would wrap to a small number and pass as a
    // modest request.
    const bool overflows = size != 0 && n > SIZE_MAX / size;
    const std::size_t bytes = overflows ? SIZE_MAX : n * size;
    const std::size_t cap = host::allocationCap;
    // The room left is computed without going below zero, even if the cap was lowered under what
    // is already held. With a cap of 100 and 80 held, 20 bytes pass and 21 are refused.
    const bool capped = cap != 0 && bytes > cap - std::min(call.bytes, cap);
    // The count goes up whatever the verdict, so request numbers do not depend on the cap. It
    // starts at 0 and never matches -1.
    const bool refused = call.requests++ == host::refusedAllocation;
    // A zero-byte request still gets a block of its own, as a distinct pointer.
    void* block = overflows || capped || refused ? nullptr : std::calloc(bytes > 0 ? bytes : 1, 1);
    // This call throws, so a refused request changes neither the block map nor the byte counts.
    if (block == nullptr) mexErrMsgIdAndTxt("", "failed to allocate %zu bytes", bytes);
    call.blocks.emplace(block, bytes);
    call.bytes += bytes;
    // The peak follows the bytes held at one time, not the sum of all requests.
    if (call.bytes > call.result.peakBytes) call.result.peakBytes = call.bytes;
    ++call.result.blocksAllocated;
    return block;
}

void mxFree(void* block) {
    if (block == nullptr) return;
    auto& call = activeCall();
    const auto found = call.blocks.find(block);
    // A second mxFree of the same block ends here too, since the first one erased its entry.
    if (found == call.blocks.end()) {
        std::fputs("host: mxFree of a block that is not allocated\n", stderr);
        std::abort();
    }
    call.bytes -= found->second;
    call.blocks.erase(found);
    std::free(block);
}

int mexPrintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = host::format(fmt, args);
    va_end(args);
    activeCall().result.printed += text;
    if (host::echo) std::cout << text << std::flush;
    return static_cast<int>(text.size());
}

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    host::Raised raised{{id, host::format(fmt, args)}};
    va_end(args);
    // Checks that a call is active, so misuse aborts with a clear message instead of ending in an
    // uncaught exception.
    activeCall();
    throw raised;
}

void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    activeCall().result.warnings.push_back({id, host::format(fmt, args)});
    va_end(args);
}
