// Detection against its front end: four pages of 480 x 640 (the demo
// letters at several sizes on white, with a gray ramp), searched with the
// demo's template over the default pyramid (nine scales, 0.5 to 2), at
// slant 0 alone (upright) and at slants 0 and 0.2 (italic):
//
//   Pyramid/<slants>/threads:<n>  the front end's own cost for the pages'
//                         pyramids: each page (at a slant, widened as its
//                         sheared copy is) resized to every scale and
//                         filtered into the template's response maps, as
//                         detect does it
//   Detect/<slants>/threads:<n>   detect() of the four pages; counters
//                         pyramid_ms and rescore_ms, the time of its stages
//                         (DetectTiming)
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON
//   cmake --build build/bench --target tavrin_bench
//   build/bench/tavrin_bench --benchmark_filter='^(Pyramid|Detect)/'
#include "src/core/worker_pool.h"
#include "src/detect/detect.h"
#include "src/run/run_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kNumPage = 4, kRows = 480, kCols = 640;

tavrin::GivenValue number(double v) { return tavrin::GivenValue{tavrin::GivenValue::Number, {v}, ""}; }

const tavrin::Template& demoTemplate() {
    static const tavrin::Template t = [] {
        tavrin::GivenOptions given;
        given[tavrin::Option::Verbose] = number(0);
        tavrin::LearnedTemplate run;
        tavrin::learnTemplate(tavrin::ImageRequest{TAVRIN_DEMO_IMAGES, {}}, given, 6, {}, run);
        return tavrin::templateOf(run);
    }();
    return t;
}

// Page p: a ramp from white to light gray with demo letters of 50 to 150
// pixels pasted along a diagonal.
const std::vector<tavrin::GrayImage>& pages() {
    static const std::vector<tavrin::GrayImage> made = [] {
        std::vector<tavrin::GrayImage> letters, out;
        std::vector<std::string> names;
        tavrin::readImages(tavrin::ImageRequest{TAVRIN_DEMO_IMAGES, {}}, 4, {}, letters, names);
        for (int p = 0; p < kNumPage; ++p) {
            tavrin::GrayImage page{kRows, kCols, std::vector<double>(static_cast<std::size_t>(kRows) * kCols)};
            for (int y = 0; y < kCols; ++y)
                for (int x = 0; x < kRows; ++x) page.pixels[x + static_cast<std::size_t>(y) * kRows] = 1 - 0.2 * y / kCols;
            for (int k = 0; k < 4; ++k) {
                const int side = 50 + 30 * ((k + p) % 4), row = 20 + 110 * k, col = 30 + 150 * k;
                tavrin::GrayImage letter;
                tavrin::resizeImage(letters[static_cast<std::size_t>(5 * p + k) % letters.size()], side, side, letter);
                for (int y = 0; y < side && col + y < kCols; ++y)
                    for (int x = 0; x < side && row + x < kRows; ++x) {
                        double& at = page.pixels[row + x + static_cast<std::size_t>(col + y) * kRows];
                        at = std::min(at, letter.pixels[x + static_cast<std::size_t>(y) * side]);
                    }
            }
            out.push_back(std::move(page));
        }
        return out;
    }();
    return made;
}

tavrin::ImageRequest pageRequest() {
    tavrin::ImageRequest request;
    for (const tavrin::GrayImage& page : pages()) request.sources.push_back(tavrin::arraySource(page));
    return request;
}

tavrin::DetectOptions slanted(const std::vector<double>& slants) {
    tavrin::DetectOptions o;
    o.slants = slants;
    return o;
}

void Pyramid(benchmark::State& state, int threads, std::vector<double> slants) {
    const tavrin::TemplateOptions& o = demoTemplate().options;
    const tavrin::FilterBank bank = tavrin::gaborBank(o.numOrient, o.halfSize);
    const std::vector<double> scales = tavrin::pyramidScales(tavrin::DetectOptions());
    tavrin::WorkerPool pool(threads);
    std::vector<double> maps;
    for (auto _ : state) {
        for (const tavrin::GrayImage& page : pages())
            for (const double slant : slants) {
                // The filters cost the same whatever the pixels: the page
                // stretched to the sheared copy's width stands for it.
                const int cols = kCols + static_cast<int>(std::ceil(std::fabs(slant) * kRows));
                for (const double s : scales) {
                    tavrin::GrayImage sized;
                    tavrin::resizeImage(page, static_cast<int>(std::lround(kRows / s)),
                                        static_cast<int>(std::lround(cols / s)), sized);
                    const std::size_t n = static_cast<std::size_t>(sized.rows) * sized.cols;
                    maps.resize(n * o.numOrient);
                    const std::vector<double*> table =
                        tavrin::mapTable(maps.data(), static_cast<std::size_t>(o.numOrient), n);
                    if (tavrin::Fault f = tavrin::responseMaps(&sized, 1, bank, o.saturation, table.data(), pool))
                        state.SkipWithError(f.message.c_str());
                }
            }
        benchmark::DoNotOptimize(maps.data());
    }
}

void Detect(benchmark::State& state, int threads, std::vector<double> slants) {
    const tavrin::ImageRequest request = pageRequest();
    tavrin::DetectTiming sum;
    for (auto _ : state) {
        tavrin::Detections out;
        if (tavrin::Fault f = tavrin::detect(demoTemplate(), request, slanted(slants), threads, {}, out))
            state.SkipWithError(f.message.c_str());
        benchmark::DoNotOptimize(out.found.data());
        sum.pyramid += out.timing.pyramid;
        sum.rescore += out.timing.rescore;
    }
    const double perRun = 1e3 / static_cast<double>(state.iterations());
    state.counters["pyramid_ms"] = sum.pyramid * perRun;
    state.counters["rescore_ms"] = sum.rescore * perRun;
}

const int registered = [] {
    const std::vector<std::pair<std::string, std::vector<double>>> searches = {{"slants:0", {0}},
                                                                                {"slants:0,0.2", {0, 0.2}}};
    for (const auto& [name, slants] : searches)
        for (const int threads : {1, 4}) {
            const std::string suffix = "/" + name + "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(("Pyramid" + suffix).c_str(), Pyramid, threads, slants)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Detect" + suffix).c_str(), Detect, threads, slants)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    return 0;
}();

}  // namespace
