// The work memory of one run, with one owner. Every block it hands out is
// recorded and given back when the owner ends: on every way out of a run,
// a hook's exception (as Octave's mxCalloc throws) included, so that no path
// can leave a block behind or a kept table marked in use.
#pragma once

#include "src/core/problem.h"

#include <cstddef>
#include <vector>

namespace tavrin {

// Thrown inside the core when memory cannot be had; learn turns it into
// its outcome.
struct OutOfMemory {
    double bytes;
};

// Fill::Zero clears a table; Fill::WrittenFirst leaves kept memory as the
// last run left it, for a table the run writes in full before it reads it.
enum class Fill { Zero, WrittenFirst };

class WorkMemory {
public:
    WorkMemory() = default;
    // Blocks from `hooks`; the large tables from the memory the process keeps
    // (kept_memory.h) when `keepTables`.
    WorkMemory(const Hooks& hooks, bool keepTables) : hooks_(hooks), keepTables_(keepTables) {}
    WorkMemory(WorkMemory&& other) noexcept;
    WorkMemory& operator=(WorkMemory&& other) noexcept;
    WorkMemory(const WorkMemory&) = delete;
    WorkMemory& operator=(const WorkMemory&) = delete;
    ~WorkMemory() { releaseAll(); }

    // count * size zero-filled bytes from the allocate hook.
    void* block(std::size_t count, std::size_t size);
    // The block of a large table: kept memory when the run keeps its tables
    // (cleared for Fill::Zero), else a block from the hook.
    void* table(std::size_t bytes, Fill fill);
    // Gives back a block before the run ends (a stage's scratch).
    void giveBack(void* block);

private:
    struct Held {
        void* start;
        bool kept;
    };
    void hold(Held held);
    void release(const Held& held) noexcept;
    void releaseAll() noexcept;

    Hooks hooks_{};
    bool keepTables_ = false;
    std::vector<Held> held_;
};

}  // namespace tavrin
