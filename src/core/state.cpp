// The state of a run and its way to the host: every allocation, line and
// warning of the stages goes through the hooks that the front installed.
#include "src/core/learn_state.h"

#include "src/core/kept_memory.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tavrin {
namespace {

template <typename T>
T* allocZeroed(const LearnState& s, int n) {
    return static_cast<T*>(allocBlock(s, n > 0 ? static_cast<std::size_t>(n) : 0, sizeof(T)));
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

// A table whose rows lie one after the other in one block: one allocation
// and one run of pages instead of one per row. rows[0] is the block, kept
// memory when the front asks for it, cleared unless the run writes the
// table in full before it reads it.
template <typename T>
T** allocTable(const LearnState& s, int count, int length, Fill fill) {
    T** rows = allocZeroed<T*>(s, count);
    if (count == 0) return rows;
    try {
        const std::size_t entries = static_cast<std::size_t>(count) * static_cast<std::size_t>(length);
        if (entries > SIZE_MAX / sizeof(T)) throw OutOfMemory{static_cast<double>(entries) * sizeof(T)};
        if (!s.keepWorkMemory || entries == 0) {
            rows[0] = static_cast<T*>(allocBlock(s, entries, sizeof(T)));
        } else if ((rows[0] = static_cast<T*>(takeKeptBlock(entries * sizeof(T)))) == nullptr) {
            throw OutOfMemory{static_cast<double>(entries) * sizeof(T)};
        } else if (fill == Fill::Zero) {
            std::memset(rows[0], 0, entries * sizeof(T));
        }
    } catch (const OutOfMemory&) {
        release(s, rows);
        throw;
    }
    for (int r = 1; r < count; ++r) rows[r] = rows[0] + static_cast<std::size_t>(r) * static_cast<std::size_t>(length);
    return rows;
}

template <typename T>
void releaseTable(const LearnState& s, T** rows, int count) {
    if (rows == nullptr) return;
    if (count > 0 && !giveBackKeptBlock(rows[0])) release(s, rows[0]);
    release(s, rows);
}

}  // namespace

void* allocBlock(const LearnState& s, std::size_t count, std::size_t size) {
    void* block = s.hooks.allocate(s.hooks.context, count, size);
    if (block == nullptr) throw OutOfMemory{static_cast<double>(count) * size};
    return block;
}

int tableLength(long long entries) {
    if (entries > 2147483647LL) throw OutOfMemory{static_cast<double>(entries)};
    return static_cast<int>(entries);
}

LearnState makeState(const Problem& problem, const Hooks& hooks) {
    LearnState s;
    static_cast<Problem&>(s) = problem;
    s.hooks = hooks;
    s.bucketWidth = bucketWidth(problem);
    s.grid = candidateGrid(problem);
    if (!s.grid.empty()) {
        s.gridRows = s.grid.lastX - s.grid.first + 1;
        s.numCells = s.gridRows * (s.grid.lastY - s.grid.first + 1);
    }
    return s;
}

int* allocInts(const LearnState& s, int n) { return allocZeroed<int>(s, n); }
int** allocIntRows(const LearnState& s, int count, int length) { return allocRows<int>(s, count, length); }

void release(const LearnState& s, void* block) {
    if (block != nullptr) s.hooks.release(s.hooks.context, block);
}
double** allocDoubleTable(const LearnState& s, int count, int length, Fill fill) {
    return allocTable<double>(s, count, length, fill);
}
int** allocIntTable(const LearnState& s, int count, int length, Fill fill) {
    return allocTable<int>(s, count, length, fill);
}
unsigned char** allocByteTable(const LearnState& s, int count, int length, Fill fill) {
    return allocTable<unsigned char>(s, count, length, fill);
}
void freeTable(const LearnState& s, double** rows, int count) { releaseTable(s, rows, count); }
void freeTable(const LearnState& s, int** rows, int count) { releaseTable(s, rows, count); }
void freeTable(const LearnState& s, unsigned char** rows, int count) { releaseTable(s, rows, count); }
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

void warn(const LearnState& s, Warning warning, const char* format, ...) {
    if (s.hooks.warn == nullptr) return;
    va_list args;
    va_start(args, format);
    const Text message = formatted(format, args);
    va_end(args);
    s.hooks.warn(s.hooks.context, warning, message.chars);
}

}  // namespace tavrin
