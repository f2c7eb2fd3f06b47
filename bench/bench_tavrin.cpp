// Benchmarks of a realistic call, each paired with a baseline measured in the
// same run: the whole call against one memory pass over the response maps,
// the threaded initial scores against one thread, and the bucketed selection
// against choosing every element by a scan of all candidates.
//
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON
//   cmake --build build/bench && build/bench/tavrin_bench
#include "src/buckets/buckets.h"
#include "src/scoring/scoring.h"
#include "src/selection/selection.h"
#include "tests/support/staged_call.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace testing_support;

namespace {

// 20 images of 128 x 128 on a grid of step 2; or fewer, larger images on a
// dense grid, where a scan of all candidates gets expensive.
Params realistic(int size = 128, int step = 2, int numImage = 20) {
    Params p;
    p.numImage = numImage;
    p.numOrient = 16;
    p.halfSize = 4;
    p.sizeX = size;
    p.sizeY = size;
    p.locationShiftLimit = 3;
    p.orientShiftLimit = 1;
    p.subsampleStep = step;
    p.numElement = 40;
    p.saturation = 6;
    p.threshold = 0.5;
    p.numBucket = 100;
    p.deformedDrawCount = 40;
    return p;
}

// Responses mostly weak with a long tail of strong ones below saturation (as
// the filter front end's saturating transform gives), a diamond-shaped
// suppression of every response near an element, and flat symbols.
void fill(const CallArgs& a) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    for (int i = 0; i < a.p.numImage; ++i)
        for (int o = 0; o < a.p.numOrient; ++o)
            for (double& v : *a.response(i, o)->data) {
                v = 5.9 * std::pow(value(random), 6);
            }
    const int w = 4 * a.p.halfSize + 1;
    for (int k = 0; k < a.p.numOrient * a.p.numOrient; ++k) {
        mxArray* f = a.factor(k % a.p.numOrient, k / a.p.numOrient);
        for (int x = 1; x <= w; ++x)
            for (int y = 1; y <= w; ++y) a.at(f, x, y) = std::abs(x - (w + 1) / 2) + std::abs(y - (w + 1) / 2) <= a.p.halfSize ? 0.0 : 1.0;
    }
    for (int o = 0; o < a.p.numOrient; ++o) std::fill(a.symbol(o)->data->begin(), a.symbol(o)->data->end(), 1.0);
}

void WholeCall(benchmark::State& state) {
    std::size_t peak = 0, inputBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CallArgs a(realistic());
        fill(a);
        inputBytes = 8u * a.p.numImage * a.p.numOrient * a.p.sizeX * a.p.sizeY;
        state.ResumeTiming();
        peak = a.run().peakBytes;
    }
    state.counters["workBytes/mapBytes"] = static_cast<double>(peak) / static_cast<double>(inputBytes);
}
BENCHMARK(WholeCall)->Unit(benchmark::kMillisecond);

// The floor for any call: read every response once.
void MapPass(benchmark::State& state) {
    CallArgs a(realistic());
    fill(a);
    for (auto _ : state) {
        double sum = 0;
        for (const mxArray* m : a.args[tavrin::ResponseMaps]->cells)
            for (double v : *m->data) sum += v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(MapPass)->Unit(benchmark::kMillisecond);

void InitialScores(benchmark::State& state) {
    StagedCall c(realistic());
    fill(c.args);
    c.s.numThreads = static_cast<int>(state.range(0));
    tavrin::buildShiftTables(c.s);
    for (auto _ : state) {
        tavrin::initPooledScores(c.s);
        state.PauseTiming();
        const int rows = c.s.numImage * c.s.numOrient;
        tavrin::freeRows(c.s, c.s.pooledScore, c.s.numOrient);
        tavrin::freeRows(c.s, c.s.localMax, rows);
        for (int** t : {c.s.argX, c.s.argY, c.s.argOrient}) tavrin::freeRows(c.s, t, rows);
        state.ResumeTiming();
    }
}
BENCHMARK(InitialScores)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Selection passes on states prepared outside the timing: by bucket lists, or
// by the straightforward scan of every grid candidate for the best score.
template <bool bucketed>
void Selection(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        StagedCall c(realistic(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                               static_cast<int>(state.range(2))));
        fill(c.args);
        c.s.numThreads = 8;
        tavrin::buildShiftTables(c.s);
        tavrin::initPooledScores(c.s);
        tavrin::buildBuckets(c.s);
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
            const int p = tavrin::pixelIndex(bx, by, c.s.sizeX, c.s.sizeY);
            for (int g = 0; g < c.s.numImage; ++g) {
                const int r = g + bo * c.s.numImage;
                if (c.s.localMax[r][p] > 0) tavrin::inhibitAround(c.s, g, c.s.argOrient[r][p], c.s.argX[r][p], c.s.argY[r][p]);
            }
        }
    }
}
BENCHMARK_TEMPLATE(Selection, true)->Args({128, 2, 20})->Args({320, 1, 2})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Selection, false)->Args({128, 2, 20})->Args({320, 1, 2})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
