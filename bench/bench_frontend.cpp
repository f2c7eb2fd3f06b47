// Benchmarks of the filter front end, 16 orientations, time per image:
//
//   ResponseMaps/<rows>x<cols>/h:<h>/threads:<n>  responseMaps as the rule
//                                                 chooses, over 8 random images
//   FftFloor/<rows>x<cols>/h:<h>/threads:<n>      the floor: per image, one
//                                                 inverse complex transform of
//                                                 the padded size per orientation
//   Convolution/<direct|fourier>/<rows>x<cols>/h:<h>  either way of filtering
//                                                 on one thread, for the rule
//   InhibitionFactors/<h>                         the 16 x 16 factor maps
//
// bench/README.md has the figures and the command.
#include "src/core/worker_pool.h"
#include "src/filters/filters.h"
#include "tests/support/random.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// These two fix the work of one timed run: 8 images at 16 orientations make 128 maps in Filtering
// and 128 transforms in FftFloor, which is why both can report time per image through perImage.
constexpr int kNumOrient = 16;
constexpr int kNumImage = 8;

// An image size with the half size h of the filters applied to it. name() gives the middle of a
// benchmark's name, so Size{80, 80, 4} becomes "80x80/h:4".
struct Size {
    int rows, cols, h;
    std::string name() const {
        return std::to_string(rows) + "x" + std::to_string(cols) + "/h:" + std::to_string(h);
    }
};

// Time per image, from the iterations' total.
void perImage(benchmark::State& state, int numImage) {
    // The rate is images per second, and kInvert turns it into seconds per image: 8 images over 10
    // iterations in 2 s are 40 per second, shown as 0.025 s.
    state.counters["perImage"] = benchmark::Counter(static_cast<double>(numImage) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Serves both ResponseMaps and Convolution, which differ in how and in the threads. Images,
// filters, map memory and the pool are made before the loop, so only the filtering is timed.
void Filtering(benchmark::State& state, Size size, int threads, tavrin::Convolution how, int numImage) {
    // The fixed seed gives each benchmark of one size the same pixels, so direct and fourier are
    // compared on equal input.
    testing_support::Random random(7);
    std::vector<tavrin::GrayImage> images(numImage);
    for (tavrin::GrayImage& g : images) {
        g.rows = size.rows;
        g.cols = size.cols;
        for (int k = 0; k < size.rows * size.cols; ++k) g.pixels.push_back(random.uniform());
    }
    const tavrin::FilterBank bank = tavrin::gaborBank(kNumOrient, size.h);
    // One map per image and orientation. The pointers taken below stay valid because maps is not
    // resized after them.
    std::vector<std::vector<double>> maps(numImage * kNumOrient, std::vector<double>(size.rows * size.cols));
    std::vector<double*> pointers;
    for (auto& m : maps) pointers.push_back(m.data());
    tavrin::WorkerPool pool(threads);
    for (auto _ : state) {
        const tavrin::Fault fault =
            tavrin::responseMaps(images.data(), numImage, bank, 6, pointers.data(), pool, nullptr, nullptr, how);
        if (fault) state.SkipWithError(fault.message.c_str());
        benchmark::DoNotOptimize(pointers.data());
    }
    perImage(state, numImage);
}

void FftFloor(benchmark::State& state, Size size, int threads) {
    // The images grow by h on every side, as filters of that reach need at the borders: 80 with h
    // 4 becomes 88, and 300 with h 15 becomes 330.
    const int rows = size.rows + 2 * size.h, cols = size.cols + 2 * size.h;
    tavrin::WorkerPool pool(threads);
    // One buffer per worker, picked by the worker number p in the loop, because the transforms run
    // in place and two at once must not share memory.
    std::vector<fftw_complex*> buffers;
    for (int p = 0; p < pool.size(); ++p) {
        // Zeros stay zeros, transform after transform in place; the time
        // does not depend on the values but for subnormal ones.
        buffers.push_back(fftw_alloc_complex(static_cast<std::size_t>(rows) * cols));
        for (int k = 0; k < rows * cols; ++k) buffers.back()[k][0] = buffers.back()[k][1] = 0.0;
    }
    // FFTW takes the slowest varying dimension first, so columns come before rows for column-major
    // images. FFTW_ESTIMATE plans without running trial transforms. The plan is made here, before
    // the pool has work, because FFTW's planner is not thread-safe while fftw_execute_dft is.
    const fftw_plan plan = fftw_plan_dft_2d(cols, rows, buffers[0], buffers[0], FFTW_BACKWARD, FFTW_ESTIMATE);
    // One plan serves all the buffers, since each is used in place like the planned one and comes
    // from fftw_alloc_complex, which gives them the same alignment.
    for (auto _ : state)
        pool.run(kNumImage * kNumOrient, [&](int, int p) { fftw_execute_dft(plan, buffers[p], buffers[p]); });
    fftw_destroy_plan(plan);
    for (fftw_complex* b : buffers) fftw_free(b);
    perImage(state, kNumImage);
}

void InhibitionFactors(benchmark::State& state) {
    // Two filters that reach h pixels each can overlap at offsets from -2h to 2h, hence 4h + 1
    // values a side: 17 for h 4, 61 for h 15.
    const int h = static_cast<int>(state.range(0)), side = 4 * h + 1;
    const tavrin::FilterBank bank = tavrin::gaborBank(kNumOrient, h);
    std::vector<std::vector<double>> factors(kNumOrient * kNumOrient, std::vector<double>(side * side));
    std::vector<double*> pointers;
    for (auto& m : factors) pointers.push_back(m.data());
    for (auto _ : state) {
        tavrin::inhibitionFactors(bank, 0.2, pointers.data());
        benchmark::DoNotOptimize(pointers.data());
    }
}
// The half sizes are those of the two ResponseMaps sizes, so the figures can be set beside each
// other.
BENCHMARK(InhibitionFactors)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond);

// The value is not used: initializing it runs the lambda before main, which is when the benchmarks
// must be registered. Real time is used where the pool has several threads, as the main thread's
// CPU time would leave out the workers' share.
const int registered = [] {
    for (const Size size : {Size{80, 80, 4}, Size{300, 300, 15}})
        for (const int threads : {1, 4}) {
            const std::string suffix = size.name() + "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(("ResponseMaps/" + suffix).c_str(), Filtering, size, threads,
                                         tavrin::Convolution::ByRule, kNumImage)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("FftFloor/" + suffix).c_str(), FftFloor, size, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    // Both ways at each half size from 2 to 10, so that the h where fourier overtakes direct can
    // be read off for a small and a large image.
    for (const int side : {80, 300})
        for (int h = 2; h <= 10; ++h)
            for (const auto& way : {std::make_pair("direct", tavrin::Convolution::Direct),
                                    std::make_pair("fourier", tavrin::Convolution::Fourier)})
                benchmark::RegisterBenchmark(
                    (std::string("Convolution/") + way.first + "/" + Size{side, side, h}.name()).c_str(), Filtering,
                    Size{side, side, h}, 1, way.second, kNumImage)
                    ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
