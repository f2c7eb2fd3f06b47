// Threads for the stages of one run, started once and reused by every stage,
// so that no step of the selection pays for starting threads. The workers
// run plain computations over the work arrays only: they never call a hook.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

class WorkerPool {
public:
    // Up to threads - 1 workers besides the calling thread; fewer when the
    // system refuses more, and none for threads <= 1.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The calling thread and the workers.
    int size() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls job(item, participant) for every item 0 .. count - 1, spread over
    // the participants (0 is the calling thread, which takes part), and
    // returns when all have finished.
    template <typename Job>
    void run(int count, const Job& job) {
        runItems(count, [](const void* context, int item, int participant) {
            (*static_cast<const Job*>(context))(item, participant);
        }, &job);
    }

private:
    using Call = void (*)(const void* context, int item, int participant);
    void runItems(int count, Call call, const void* context);
    void work(int participant);
    void take(unsigned long long generation, int participant);

    std::vector<std::thread> workers_;
    // A run is published by a new generation in the high half of the ticket,
    // whose low half counts the items handed out. An item is taken only
    // while the ticket still names its run, so a worker that comes late
    // finds nothing left and the run never waits for it (it waits only for
    // the items taken). A worker that has just finished spins a little
    // before it sleeps, since the selection starts its runs in quick
    // succession.
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::atomic<unsigned long long> ticket_{0};
    unsigned long long generation_ = 0;
    std::atomic<Call> call_{nullptr};
    std::atomic<const void*> context_{nullptr};
    std::atomic<unsigned> count_{0};
    std::atomic<int> done_{0};  // items of the run finished
    std::atomic<bool> stopping_{false};
};

}  // namespace tavrin
