// The state of a run and its way to the host: every allocation, line and
// warning of the stages goes through the hooks that the front installed.
#include "src/core/learn_state.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tavrin {
namespace {

// A table whose rows lie one after the other in one block, from the hook or
// (kept) from s.memory's table memory.
template <typename T>
T** allocTable(LearnState& s, int count, int length, bool kept, Fill fill) {
    // The row pointers come from the hook even for a kept table, so a table is two records: to
    // give it back early, pass rows[0] first, then rows. A count below 1 stops after the pointer
    // block.
    T** rows = static_cast<T**>(allocBlock(s, static_cast<std::size_t>(count > 0 ? count : 0), sizeof(T*)));
    if (count <= 0) return rows;
    const std::size_t entries = static_cast<std::size_t>(count) * static_cast<std::size_t>(length > 0 ? length : 0);
    // The kept path takes a single byte count, which must not wrap: with a 64-bit size_t, 2^61
    // doubles would come out as 0 bytes.
    if (entries > SIZE_MAX / sizeof(T)) throw OutOfMemory{static_cast<double>(entries) * sizeof(T)};
    rows[0] = static_cast<T*>(kept ? s.memory.table(entries * sizeof(T), fill) : allocBlock(s, entries, sizeof(T)));
    for (int r = 1; r < count; ++r) rows[r] = rows[0] + static_cast<std::size_t>(r) * static_cast<std::size_t>(length);
    return rows;
}

}  // namespace

void* allocBlock(LearnState& s, std::size_t count, std::size_t size) { return s.memory.block(count, size); }

int* allocInts(LearnState& s, int n) {
    return static_cast<int*>(allocBlock(s, n > 0 ? static_cast<std::size_t>(n) : 0, sizeof(int)));
}

void giveBack(LearnState& s, void* block) { s.memory.giveBack(block); }

// Row lengths are int, so 2147483647 entries pass and 2147483648 throw instead of narrowing to a
// negative length.
int tableLength(long long entries) {
    if (entries > 2147483647LL) throw OutOfMemory{static_cast<double>(entries)};
    return static_cast<int>(entries);
}

// These rows come from the hook, hence zero-filled; the tables below may lie in kept memory, where
// only Fill::Zero clears them.
int** allocIntRows(LearnState& s, int count, int length) { return allocTable<int>(s, count, length, false, Fill::Zero); }
double** allocDoubleTable(LearnState& s, int count, int length, Fill fill) {
    return allocTable<double>(s, count, length, true, fill);
}
int** allocIntTable(LearnState& s, int count, int length, Fill fill) {
    return allocTable<int>(s, count, length, true, fill);
}
unsigned char** allocByteTable(LearnState& s, int count, int length, Fill fill) {
    return allocTable<unsigned char>(s, count, length, true, fill);
}

// Once the hook has answered true, the answer sticks and the hook is not asked again. A call
// sooner than interval after the last question returns false without asking.
bool Cancellation::poll(const Hooks& hooks) {
    if (asked() || hooks.cancelled == nullptr) return asked();
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPoll_ < interval) return false;
    lastPoll_ = now;
    if (hooks.cancelled(hooks.context)) asked_.store(true, std::memory_order_relaxed);
    return asked();
}

LearnState makeState(const Problem& problem, const Hooks& hooks) {
    LearnState s;
    static_cast<Problem&>(s) = problem;
    s.hooks = hooks;
    s.memory = WorkMemory(hooks, problem.keepWorkMemory);
    s.bucketWidth = bucketWidth(problem);
    s.grid = candidateGrid(problem);
    if (!s.grid.empty()) {
        // Both ends count, hence the + 1: first 3, lastX 10 and lastY 6 give 8 rows and 8 * 4 = 32
        // cells.
        s.gridRows = s.grid.lastX - s.grid.first + 1;
        s.numCells = s.gridRows * (s.grid.lastY - s.grid.first + 1);
    }
    return s;
}


namespace {

struct Text {
    char chars[256];
};

Text formatted(const char* format, va_list args) {
    Text text;
    // Text beyond 255 characters is dropped, a final newline included; the terminator always fits.
    std::vsnprintf(text.chars, sizeof text.chars, format, args);
    return text;
}

}  // namespace

void printLine(const LearnState& s, const char* format, ...) {
    if (s.hooks.print == nullptr) return;
    va_list args;
    va_start(args, format);
    const Text line = formatted(format, args);
    // The list is closed before the hook runs, so an exception from the hook cannot skip va_end.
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
