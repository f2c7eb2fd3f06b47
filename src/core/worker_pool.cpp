#include "src/core/worker_pool.h"

#include <exception>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin {
namespace {

// About a twentieth of a millisecond of pauses: longer than the gap between
// two runs of the selection, far shorter than a call.
constexpr int spinLimit = 2000;

// A short wait between two polls: x86's pause (which also leaves the core
// to its sibling thread), and on ARM an isb, which waits about as long (its
// yield does nothing on many cores). Elsewhere the poll simply spins.
inline void pauseBriefly() {
#if defined(__SSE2__)
    _mm_pause();
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    __asm__ __volatile__("isb" ::: "memory");
#endif
}

template <typename Ready>
bool spinUntil(Ready ready) {
    for (int i = 0; i < spinLimit; ++i) {
        if (ready()) return true;
        pauseBriefly();
    }
    return false;
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
    for (int w = 1; w < threads; ++w) {
        try {
            workers_.emplace_back([this, w] { work(w); });
        } catch (const std::exception&) {
            // No thread, or no memory for one, to be had: the calling thread
            // and the workers started share the items.
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    stopping_.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void WorkerPool::take(unsigned long long generation, int participant) {
    for (;;) {
        unsigned long long ticket = ticket_.load(std::memory_order_acquire);
        if (ticket >> 32 != generation) return;
        // Read after the ticket: a count of the next run can only be seen
        // once its set-up has closed this run's ticket, and then the
        // exchange below fails.
        const unsigned count = count_.load(std::memory_order_acquire);
        if ((ticket & 0xffffffffu) >= count) return;
        if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
        // The item is this run's: the run cannot end, nor the next one be
        // set up, before it is done.
        call_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed),
                                              static_cast<int>(ticket & 0xffffffffu), participant);
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == static_cast<int>(count)) {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

void WorkerPool::runItems(int count, Call call, const void* context) {
    if (workers_.empty() || count <= 1) {
        for (int item = 0; item < count; ++item) call(context, item, 0);
        return;
    }
    // First a generation that hands out nothing, so that no worker still
    // looking at the last run can take an item of this one before it is
    // set up; then the run itself.
    ticket_.store(++generation_ << 32 | 0xffffffffu, std::memory_order_relaxed);
    call_.store(call, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    count_.store(static_cast<unsigned>(count), std::memory_order_release);
    done_.store(0, std::memory_order_relaxed);
    ticket_.store(++generation_ << 32, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    wake_.notify_all();
    take(generation_, 0);
    const auto finished = [this, count] { return done_.load(std::memory_order_acquire) == count; };
    if (spinUntil(finished)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, finished);
}

void WorkerPool::work(int participant) {
    unsigned long long seen = 0;
    const auto published = [&] {
        return stopping_.load(std::memory_order_acquire) || ticket_.load(std::memory_order_acquire) >> 32 != seen;
    };
    for (;;) {
        if (!spinUntil(published)) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, published);
        }
        if (stopping_.load(std::memory_order_acquire)) return;
        seen = ticket_.load(std::memory_order_acquire) >> 32;
        take(seen, participant);
    }
}

}  // namespace tavrin
