#include "src/core/kept_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace tavrin {
namespace {

struct Block {
    void* start;
    std::size_t bytes;
    bool inUse;
};

constexpr std::size_t kHugePage = std::size_t{2} << 20;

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

constexpr std::size_t kPage = 4096;

// The size a request is kept at: whole 2 MiB pages from 2 MiB on, whole
// pages below, so that small tables do not take a huge page each.
std::size_t blockSize(std::size_t bytes) {
    const std::size_t unit = bytes >= kHugePage ? kHugePage : kPage;
    return (bytes + unit - 1) / unit * unit;
}

// Large blocks on 2 MiB pages: the tables are read at scattered places, and
// on huge pages those reads miss the TLB far less (the more so in a virtual
// machine). A hint; where it is refused nothing changes.
void* newBlock(std::size_t bytes) {
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : kPage;
#if defined(_WIN32)
    void* start = _aligned_malloc(bytes, alignment);
#else
    void* start = std::aligned_alloc(alignment, bytes);
#endif
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (start != nullptr && alignment == kHugePage) madvise(start, bytes, MADV_HUGEPAGE);
#endif
    return start;
}

void freeBlock(void* start) {
#if defined(_WIN32)
    _aligned_free(start);
#else
    std::free(start);
#endif
}

void freeUnused(std::vector<Block>& kept) {
    std::size_t k = 0;
    for (const Block& b : kept)
        if (b.inUse)
            kept[k++] = b;
        else
            freeBlock(b.start);
    kept.resize(k);
}

}  // namespace

void* takeKeptBlock(std::size_t bytes) {
    if (bytes > SIZE_MAX - kHugePage) return nullptr;
    bytes = blockSize(bytes);
    const std::lock_guard<std::mutex> guard(lock());
    std::vector<Block>& kept = blocks();
    Block* best = nullptr;
    for (Block& b : kept)
        if (!b.inUse && b.bytes >= bytes && b.bytes / 2 <= bytes && (best == nullptr || b.bytes < best->bytes))
            best = &b;
    if (best != nullptr) {
        best->inUse = true;
        return best->start;
    }
    freeUnused(kept);
    void* start = newBlock(bytes);
    if (start == nullptr) return nullptr;
    try {
        kept.push_back(Block{start, bytes, true});
    } catch (...) {
        freeBlock(start);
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
