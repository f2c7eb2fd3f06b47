// The state of a run and its way to the host: every allocation, line and
// warning of the stages goes through the hooks that the front installed.
#include "src/core/learn_state.h"

#include <cstdarg>
#include <cstdio>

namespace tavrin {
namespace {

template <typename T>
T* allocZeroed(const LearnState& s, int n) {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    void* block = s.hooks.allocate(s.hooks.context, count, sizeof(T));
    if (block == nullptr) throw OutOfMemory{static_cast<double>(count) * sizeof(T)};
    return static_cast<T*>(block);
}

template <typename T>
void releaseRows(const LearnState& s, T** rows, int count) {
    if (rows == nullptr) return;
    for (int r = 0; r < count; ++r) release(s, rows[r]);
    release(s, rows);
}

// A table whose rows cannot all be had is given back whole: its unfilled
// entries are still the null of the zero fill.
template <typename T>
T** allocRows(const LearnState& s, int count, int length) {
    T** rows = allocZeroed<T*>(s, count);
    try {
        for (int r = 0; r < count; ++r) rows[r] = allocZeroed<T>(s, length);
    } catch (const OutOfMemory&) {
        releaseRows(s, rows, count);
        throw;
    }
    return rows;
}

}  // namespace

LearnState makeState(const Problem& problem, const Hooks& hooks) {
    LearnState s;
    static_cast<Problem&>(s) = problem;
    s.hooks = hooks;
    s.bucketWidth = bucketWidth(problem);
    return s;
}

double* allocDoubles(const LearnState& s, int n) { return allocZeroed<double>(s, n); }
int* allocInts(const LearnState& s, int n) { return allocZeroed<int>(s, n); }
double** allocDoubleRows(const LearnState& s, int count, int length) { return allocRows<double>(s, count, length); }
int** allocIntRows(const LearnState& s, int count, int length) { return allocRows<int>(s, count, length); }

void release(const LearnState& s, void* block) {
    if (block != nullptr) s.hooks.release(s.hooks.context, block);
}
void freeRows(const LearnState& s, double** rows, int count) { releaseRows(s, rows, count); }
void freeRows(const LearnState& s, int** rows, int count) { releaseRows(s, rows, count); }

namespace {

struct Text {
    char chars[256];
};

Text formatted(const char* format, va_list args) {
    Text text;
    std::vsnprintf(text.chars, sizeof text.chars, format, args);
    return text;
}

}  // namespace

void printLine(const LearnState& s, const char* format, ...) {
    if (s.hooks.print == nullptr) return;
    va_list args;
    va_start(args, format);
    const Text line = formatted(format, args);
    va_end(args);
    s.hooks.print(s.hooks.context, line.chars);
}

void warn(const LearnState& s, const char* id, const char* format, ...) {
    if (s.hooks.warn == nullptr) return;
    va_list args;
    va_start(args, format);
    const Text message = formatted(format, args);
    va_end(args);
    s.hooks.warn(s.hooks.context, id, message.chars);
}

}  // namespace tavrin
