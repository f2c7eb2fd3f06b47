// Benchmarks of the workloads of bench/workloads.h (small, medium, large and
// the demo's letters), each at 1, 2, 4 and all hardware threads, with the
// floor measured in the same run:
//
//   Call/<workload>/threads:<n>     the whole call through our host, with its
//                                   peak work memory against the maps' size
//   Stages/<workload>/threads:<n>   the four stages of a call timed one by one
//                                   (counters in ms); the time is their sum
//   MapPass/<workload>/threads:<n>  one streaming pass over the response maps
//
// and the bucketed selection against choosing each element by a scan of all
// candidates. bench/README.md has the figures and how to compare two builds.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON
//   cmake --build build/bench && build/bench/tavrin_bench
#include "bench/workloads.h"
#include "src/buckets/buckets.h"
#include "src/core/kept_memory.h"
#include "src/core/worker_pool.h"
#include "src/scoring/scoring.h"
#include "src/selection/selection.h"
#include "tests/support/staged_call.h"
#include "tests/support/stage_probes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

std::vector<int> threadCounts() {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> counts;
    for (int n : {1, 2, 4, all})
        if (n <= all && std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
    return counts;
}

// The workload's inputs, or the benchmark skipped with the reason.
const bench::Inputs* inputsOrSkip(benchmark::State& state, const std::string& workload) {
    try {
        return &bench::inputsOf(workload);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

void Call(benchmark::State& state, const std::string& workload, int threads) {
    const bench::Inputs* in = inputsOrSkip(state, workload);
    if (!in) return;
    setenv("TAVRIN_THREADS", std::to_string(threads).c_str(), 1);
    double peak = 0;
    std::optional<CallArgs> args;
    for (auto _ : state) {
        // The arguments of the last call are released, and fresh ones made,
        // outside the timing.
        state.PauseTiming();
        args.reset();
        args.emplace(in->params);
        in->copyInto(*args);
        state.ResumeTiming();
        const host::CallResult r = args->run();
        if (r.raised) state.SkipWithError(r.error.text.c_str());
        // The host's peak and the tables in memory the process keeps (the
        // blocks of this workload: a smaller run does not keep larger ones).
        peak = static_cast<double>(r.peakBytes + tavrin::keptBytes());
    }
    unsetenv("TAVRIN_THREADS");
    state.counters["workBytes"] = peak;
    state.counters["workBytes/mapBytes"] = peak / in->mapBytes();
}

void Stages(benchmark::State& state, const std::string& workload, int threads) {
    const bench::Inputs* in = inputsOrSkip(state, workload);
    if (!in) return;
    using Clock = std::chrono::steady_clock;
    double sums[4] = {};
    for (auto _ : state) {
        StagedCall c(in->params);
        in->copyInto(c.args);
        c.s.numThreads = threads;
        // The stages share one pool, as in a call.
        tavrin::WorkerPool pool(threads);
        c.s.pool = &pool;
        double total = 0;
        int k = 0;
        const auto timed = [&](auto stage) {
            const Clock::time_point start = Clock::now();
            stage(c.s);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            sums[k++] += seconds;
            total += seconds;
        };
        timed([](tavrin::LearnState& s) { tavrin::buildShiftTables(s); });
        timed([](tavrin::LearnState& s) { tavrin::initPooledScores(s); });
        timed([](tavrin::LearnState& s) {
            tavrin::buildBuckets(s);
            tavrin::allocSelectionWork(s);
        });
        timed([](tavrin::LearnState& s) { tavrin::selectElements(s); });
        state.SetIterationTime(total);
    }
    const char* names[4] = {"shiftTables_ms", "initialScores_ms", "buckets_ms", "selection_ms"};
    for (int k = 0; k < 4; ++k)
        state.counters[names[k]] = benchmark::Counter(1e3 * sums[k] / static_cast<double>(state.iterations()));
}

// The floor for any call: every response read once, the maps split evenly
// among the threads.
void MapPass(benchmark::State& state, const std::string& workload, int threads) {
    const bench::Inputs* in = inputsOrSkip(state, workload);
    if (!in) return;
    CallArgs args(in->params);
    in->copyInto(args);
    const std::vector<mxArray*>& maps = args[tavrin::ResponseMaps]->cells;
    std::vector<double> sums(static_cast<std::size_t>(threads));
    const auto pass = [&](int t) {
        double sum = 0;
        for (std::size_t k = static_cast<std::size_t>(t); k < maps.size(); k += static_cast<std::size_t>(threads))
            for (double v : *maps[k]->data) sum += v;
        sums[static_cast<std::size_t>(t)] = sum;
    };
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) workers.emplace_back(pass, t);
        pass(0);
        for (auto& w : workers) w.join();
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["mapBytes"] = in->mapBytes();
}

// Registered workload by workload, so that each one's inputs are made once.
const int registered = [] {
    for (const std::string& w : bench::workloadNames())
        for (int n : threadCounts()) {
            const std::string suffix = w + "/threads:" + std::to_string(n);
            benchmark::RegisterBenchmark(("Call/" + suffix).c_str(), Call, w, n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Stages/" + suffix).c_str(), Stages, w, n)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
            benchmark::RegisterBenchmark(("MapPass/" + suffix).c_str(), MapPass, w, n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    return 0;
}();

// Selection passes on states prepared outside the timing: by bucket lists, or
// by the straightforward scan of every grid candidate for the best score.
template <bool bucketed>
void Selection(benchmark::State& state) {
    const bench::Inputs in = bench::randomInputs(bench::withDefaults(
        static_cast<int>(state.range(2)), static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    for (auto _ : state) {
        state.PauseTiming();
        StagedCall c(in.params);
        in.copyInto(c.args);
        c.s.numThreads = 8;
        tavrin::WorkerPool pool(c.s.numThreads);  // one pool for the run, as in a call
        c.s.pool = &pool;
        tavrin::buildShiftTables(c.s);
        tavrin::initPooledScores(c.s);
        tavrin::buildBuckets(c.s);
        tavrin::allocSelectionWork(c.s);
        state.ResumeTiming();
        if (bucketed) {
            tavrin::selectElements(c.s);
            continue;
        }
        const tavrin::CandidateGrid grid = tavrin::candidateGrid(c.s);
        const int step = c.s.subsampleStep;
        for (int i = 0; i < c.s.numElement; ++i) {
            double best = -1e10;
            int bo = 0, bx = 0, by = 0;
            for (int gx = grid.first; gx <= grid.lastX; ++gx)
                for (int gy = grid.first; gy <= grid.lastY; ++gy)
                    for (int o = 0; o < c.s.numOrient; ++o) {
                        const double v = c.s.pooledScore[o][tavrin::pixelIndex(gx * step, gy * step, c.s.sizeX, c.s.sizeY)];
                        if (v > best) best = v, bo = o, bx = gx * step, by = gy * step;
                    }
            for (int g = 0; g < c.s.numImage; ++g) {
                const tavrin::ArgMax at = storedArgMax(c.s, g, bo, bx, by);
                if (storedMaximum(c.s, g, bo, bx, by) > 0) inhibitAround(c.s, g, at.orient, at.x, at.y);
            }
        }
    }
}
BENCHMARK_TEMPLATE(Selection, true)->Args({128, 2, 20})->Args({320, 1, 2})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Selection, false)->Args({128, 2, 20})->Args({320, 1, 2})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
