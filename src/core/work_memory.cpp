/*
 * Obtains a run's blocks and records each in held_ with its origin, so that release returns it to
 * the kept memory or to the hook it came from. block and table pass what they obtain through hold;
 * giveBack ends one record early, and releaseAll ends the rest.
 */
#include "src/core/work_memory.h"

#include "src/core/kept_memory.h"

#include <cstring>
#include <new>
#include <utility>

namespace tavrin {

WorkMemory::WorkMemory(WorkMemory&& other) noexcept
    : hooks_(other.hooks_), keepTables_(other.keepTables_), held_(std::move(other.held_)) {
    // With no records left, other's destructor cannot release blocks that now belong here.
    other.held_.clear();
}

WorkMemory& WorkMemory::operator=(WorkMemory&& other) noexcept {
    if (this != &other) {
        // Must come before hooks_ is replaced: the old blocks go back through the hooks that
        // allocated them.
        releaseAll();
        hooks_ = other.hooks_;
        keepTables_ = other.keepTables_;
        held_ = std::move(other.held_);
        other.held_.clear();
    }
    return *this;
}

// A block that cannot be recorded is given back at once: it could not be
// released later.
void WorkMemory::hold(Held held) {
    try {
        held_.push_back(held);
    } catch (const std::bad_alloc&) {
        release(held);
        throw OutOfMemory{static_cast<double>(sizeof(Held))};
    }
}

void* WorkMemory::block(std::size_t count, std::size_t size) {
    void* start = hooks_.allocate(hooks_.context, count, size);
    if (start == nullptr) throw OutOfMemory{static_cast<double>(count) * static_cast<double>(size)};
    hold(Held{start, false});
    return start;
}

void* WorkMemory::table(std::size_t bytes, Fill fill) {
    // fill is not needed here, since the hook's memory is already zero-filled.
    if (!keepTables_ || bytes == 0) return block(bytes, 1);
    void* start = takeKeptBlock(bytes);
    if (start == nullptr) throw OutOfMemory{static_cast<double>(bytes)};
    hold(Held{start, true});
    if (fill == Fill::Zero) std::memset(start, 0, bytes);
    return start;
}

void WorkMemory::giveBack(void* block) {
    // A pointer without a record, null included, matches nothing and is ignored.
    for (auto h = held_.begin(); h != held_.end(); ++h)
        if (h->start == block) {
            release(*h);
            held_.erase(h);
            return;
        }
}

void WorkMemory::release(const Held& held) noexcept {
    if (held.kept)
        giveBackKeptBlock(held.start);
    else
        hooks_.release(hooks_.context, held.start);
}

void WorkMemory::releaseAll() noexcept {
    for (auto h = held_.rbegin(); h != held_.rend(); ++h) release(*h);
    held_.clear();
}

}  // namespace tavrin
