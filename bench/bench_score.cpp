// Scoring images against making their maps: 100 images (the 27 demo files,
// in turn), read, resized to 80 x 80 and filtered into 16 orientations
// (the demo's options), then scored with one template or with six that
// share those front-end options (learned once from the demo images with
// other shift limits, steps, score modes and element counts):
//
//   FrontEnd/threads:<n>               readImages, resizeImages and frontEndMaps
//                                      of the 100 images, as learnTemplate makes them
//   Score/templates:<k>/threads:<n>    scoreImages of the 100 images with k templates;
//                                      counters read_ms, filter_ms and score_ms, the
//                                      time of its stages (ScoringTiming)
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON
//   cmake --build build/bench --target tavrin_bench
//   build/bench/tavrin_bench --benchmark_filter='^(FrontEnd|Score)/'
#include "src/run/run_support.h"
#include "src/run/score_images.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNumImage = 100;

tavrin::ImageRequest hundredImages() {
    std::vector<tavrin::ImageSource> sources;
    std::vector<std::string> names;
    tavrin::ImageRequest request;
    if (tavrin::imageSources(tavrin::ImageRequest{TAVRIN_DEMO_IMAGES, {}}, sources, names)) return request;
    for (int k = 0; k < kNumImage; ++k) request.sources.push_back(sources[k % sources.size()]);
    return request;
}

tavrin::GivenValue number(double v) { return tavrin::GivenValue{tavrin::GivenValue::Number, {v}, ""}; }

// The six templates; the first is the demo's.
const std::vector<tavrin::Template>& templates() {
    static const std::vector<tavrin::Template> learned = [] {
        const std::vector<std::map<tavrin::Option, double>> changes{
            {},
            {{tavrin::Option::LikelihoodMode, 0}},
            {{tavrin::Option::LocationShiftLimit, 2}},
            {{tavrin::Option::OrientShiftLimit, 0}},
            {{tavrin::Option::NumElement, 40}},
            {{tavrin::Option::SubsampleStep, 2}}};
        std::vector<tavrin::Template> out;
        for (const auto& change : changes) {
            tavrin::GivenOptions given;
            given[tavrin::Option::Verbose] = number(0);
            for (const auto& [option, value] : change) given[option] = number(value);
            tavrin::LearnedTemplate run;
            if (tavrin::learnTemplate(tavrin::ImageRequest{TAVRIN_DEMO_IMAGES, {}}, given, 6, {}, run)) return out;
            out.push_back(tavrin::templateOf(run));
        }
        return out;
    }();
    return learned;
}

void FrontEnd(benchmark::State& state, int threads) {
    const tavrin::ImageRequest request = hundredImages();
    const tavrin::TemplateOptions& options = templates().at(0).options;
    const std::size_t numOrient = options.numOrient, h = options.halfSize;
    const std::size_t mapSize = static_cast<std::size_t>(options.imageSize[0]) * options.imageSize[1];
    const std::size_t factorSize = (4 * h + 1) * (4 * h + 1), symbolSize = (2 * h + 1) * (2 * h + 1);
    std::vector<double> responses(kNumImage * numOrient * mapSize), factors(numOrient * numOrient * factorSize),
        symbols(numOrient * symbolSize);
    const std::vector<double*> responseTable = tavrin::mapTable(responses.data(), kNumImage * numOrient, mapSize);
    const std::vector<double*> factorTable = tavrin::mapTable(factors.data(), numOrient * numOrient, factorSize);
    const std::vector<double*> symbolTable = tavrin::mapTable(symbols.data(), numOrient, symbolSize);
    for (auto _ : state) {
        std::vector<tavrin::GrayImage> images;
        std::vector<std::string> names;
        tavrin::Fault fault = tavrin::readImages(request, threads, {}, images, names);
        if (!fault) {
            tavrin::resizeImages(images, options, threads);
            fault = tavrin::frontEndMaps(images, options, threads, {}, responseTable.data(), factorTable.data(),
                                         symbolTable.data());
        }
        if (fault) state.SkipWithError(fault.message.c_str());
        benchmark::DoNotOptimize(responses.data());
    }
}

void Score(benchmark::State& state, int numTemplates, int threads) {
    const tavrin::ImageRequest request = hundredImages();
    const std::vector<tavrin::Template> some(templates().begin(), templates().begin() + numTemplates);
    tavrin::ScoringTiming sum;
    for (auto _ : state) {
        tavrin::ScoredImages out;
        if (tavrin::Fault fault = tavrin::scoreImages(some, request, threads, {}, out))
            state.SkipWithError(fault.message.c_str());
        benchmark::DoNotOptimize(out.templates.data());
        sum.read += out.timing.read;
        sum.filter += out.timing.filter;
        sum.score += out.timing.score;
    }
    const double perRun = 1e3 / static_cast<double>(state.iterations());
    state.counters["read_ms"] = sum.read * perRun;
    state.counters["filter_ms"] = sum.filter * perRun;
    state.counters["score_ms"] = sum.score * perRun;
}

const int registered = [] {
    for (const int threads : {1, 6}) {
        const std::string suffix = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(("FrontEnd" + suffix).c_str(), FrontEnd, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const int numTemplates : {1, 6})
            benchmark::RegisterBenchmark(("Score/templates:" + std::to_string(numTemplates) + suffix).c_str(), Score,
                                         numTemplates, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    return 0;
}();

}  // namespace
