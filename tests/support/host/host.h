// Test-side view of our in-memory host: making argument arrays and running one
// call of mexFunction the way MATLAB or Octave would, with what the call
// printed, warned, raised and left unreleased.
#pragma once

#include "mex.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class ClassId { Double, Single, Int32, Char, Logical, Cell };

}  // namespace host

struct mxArray {
    host::ClassId classId = host::ClassId::Double;
    bool complex = false;
    bool sparse = false;
    std::size_t rows = 0, cols = 0;  // cols: the product of every dimension after the first
    std::size_t ndims = 2;
    // The storage form Octave reports through typeinfo: "matrix", or a
    // compact one ("double_range", "diagonal matrix", ...) whose data pointer
    // would be a temporary copy.
    std::string storage = "matrix";
    // Numeric data of every class is kept as doubles; sharing the pointer
    // models copies that share one buffer until one is changed.
    std::shared_ptr<std::vector<double>> data;
    std::vector<mxArray*> cells;  // a null entry is a missing element
};

namespace host {

struct Message {
    std::string id;
    std::string text;
};

struct CallResult {
    bool raised = false;
    Message error;
    std::vector<Message> warnings;
    std::string printed;
    std::size_t outputsCreated = 0;  // entries of plhs the call set
    std::size_t blocksAllocated = 0;
    std::size_t blocksReclaimed = 0;  // left unreleased, reclaimed at the return
    std::size_t peakBytes = 0;
};

// Owns the arrays of one test or fuzz input.
class Workspace {
public:
    mxArray* matrix(std::size_t rows, std::size_t cols, double fill = 0.0);
    mxArray* values(std::size_t rows, std::size_t cols, const std::vector<double>& column_major);
    mxArray* scalar(double value);
    mxArray* ofClass(ClassId classId, std::size_t rows, std::size_t cols);
    mxArray* cell(std::size_t rows, std::size_t cols);  // elements start missing
    mxArray* sharedCopy(const mxArray* array);          // b = a: same buffer

private:
    mxArray* add(std::unique_ptr<mxArray> array);
    std::deque<std::unique_ptr<mxArray>> arrays_;
};

// One call as a host makes it: allocations are tracked and, at the return or
// on an error, whatever the call did not release is reclaimed.
CallResult call(const std::vector<const mxArray*>& args, int nlhs = 0);

// The host side of a call without mexFunction, so that tests can run single
// stages: MEX operations work while it lives, and its end reclaims what is
// left. One at a time.
class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    // What has happened so far; blocksReclaimed counts the blocks still held.
    CallResult result() const;

    struct Record;

private:
    std::unique_ptr<Record> record_;
};

// What `clear Tavrin1` does: calls the function the command registered with
// mexAtExit, if any.
void clearCommand();

// When set, printed output is also written to stdout (examples, debugging).
void setEcho(bool echo);

// Caps the bytes a call may hold at once (0: no cap). A request beyond it,
// like one the system refuses, raises an error without an identifier, as
// Octave's mxCalloc does ("failed to allocate N bytes"): the C++ exception
// unwinds through whatever called it.
void setAllocationCap(std::size_t bytes);
// Refuses mxCalloc number k (from 0) of every call from now on, in the same
// way; -1 refuses none.
void refuseAllocation(long k);

}  // namespace host
