/*
 * Recycles malloc'd blocks through one process-wide list guarded by one mutex. Taking a block
 * marks its entry as in use; handing it back only clears the mark, so memory and old contents
 * stay. Listed memory goes back to the system when a request finds no fitting block or a release
 * is asked for, and blocks in use are passed over both times.
 */
#include "src/core/kept_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace tavrin {
namespace {

struct Block {
    void* start;
    std::size_t bytes;
    bool inUse;
};

std::mutex& lock() {
    static std::mutex m;
    return m;
}

// Never destroyed: blocks kept until the process ends stay reachable (and
// are no leak), and a run on another thread at exit still finds the list.
std::vector<Block>& blocks() {
    static std::vector<Block>* kept = new std::vector<Block>;
    return *kept;
}

// The caller must hold the lock. Survivors slide forward in place, k never passing the entry being
// read, so the resize only shrinks.
void freeUnused(std::vector<Block>& kept) {
    std::size_t k = 0;
    for (const Block& b : kept)
        if (b.inUse)
            kept[k++] = b;
        else
            std::free(b.start);
    kept.resize(k);
}

}  // namespace

void* takeKeptBlock(std::size_t bytes) {
    bytes = bytes > 0 ? bytes : 1;
    const std::lock_guard<std::mutex> guard(lock());
    std::vector<Block>& kept = blocks();
    Block* best = nullptr;
    // Best fit: a request for 100 bytes accepts blocks of 100 to 201, as 201 / 2 rounds down to
    // 100.
    for (Block& b : kept)
        if (!b.inUse && b.bytes >= bytes && b.bytes / 2 <= bytes && (best == nullptr || b.bytes < best->bytes))
            best = &b;
    if (best != nullptr) {
        best->inUse = true;
        return best->start;
    }
    freeUnused(kept);
    void* start = std::malloc(bytes);
    if (start == nullptr) return nullptr;
    try {
        kept.push_back(Block{start, bytes, true});
    } catch (...) {
        std::free(start);
        return nullptr;
    }
    return start;
}

bool giveBackKeptBlock(void* block) {
    const std::lock_guard<std::mutex> guard(lock());
    for (Block& b : blocks())
        if (b.start == block) {
            b.inUse = false;
            return true;
        }
    return false;
}

void overwriteKeptMemory(unsigned char value) {
    const std::lock_guard<std::mutex> guard(lock());
    for (const Block& b : blocks())
        if (!b.inUse) std::memset(b.start, value, b.bytes);
}

void releaseKeptMemory() {
    const std::lock_guard<std::mutex> guard(lock());
    freeUnused(blocks());
}

std::size_t keptBytes() {
    const std::lock_guard<std::mutex> guard(lock());
    std::size_t total = 0;
    for (const Block& b : blocks()) total += b.bytes;
    return total;
}

}  // namespace tavrin
