// The pictures against the learning they draw: the demo's call on the
// letter images (bench/workloads.h) once, then each picture drawn and
// written as PNG, for the demo's 27 images and 30 steps and for grids of 100
// tiles (the letters and the steps repeated):
//
//   Pictures/learn                the letters' whole call, the reference
//   Pictures/<picture>/<tiles>    one picture drawn and written; counters
//                                 draw_ms, write_ms and ofLearning, the
//                                 picture's time over the call's
//
// The image sketches stand in for the gray images (the arguments hold no
// images, and a picture's time does not depend on its pixels).
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON
//   cmake --build build/bench && bash bench/write_letter_args.sh build/bench/letters.args
//   build/bench/tavrin_bench --benchmark_filter=Pictures
#include "bench/workloads.h"
#include "src/core/arguments.h"
#include "src/pictures/pictures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What the letters' call learned, as the pictures take it.
struct Learned {
    int rows = 0, cols = 0;
    double threshold = 0;
    tavrin::Elements elements;
    std::vector<double> mean, gain, scores;
    tavrin::Symbols symbols;
    std::vector<tavrin::GrayImage> images;
    std::vector<std::vector<double>> sketches;
    std::vector<std::string> names;
    double callSeconds = 0;  // the fastest of a few calls
};

std::vector<double> values(const CallArgs& a, tavrin::Input k, int count) {
    const double* v = CallArgs::data(a[k]);
    return std::vector<double>(v, v + count);
}

std::unique_ptr<Learned> learnLetters() {
    const bench::Inputs& in = bench::inputsOf("letters");
    auto out = std::make_unique<Learned>();
    out->callSeconds = 1e9;
    std::unique_ptr<CallArgs> args;
    for (int run = 0; run < 3; ++run) {
        args = std::make_unique<CallArgs>(in.params);
        in.copyInto(*args);
        const Clock::time_point start = Clock::now();
        const host::CallResult r = args->run();
        out->callSeconds = std::min(out->callSeconds, secondsSince(start));
        if (r.raised) throw std::runtime_error(r.error.text);
    }
    const Params& p = in.params;
    out->rows = p.sizeX;
    out->cols = p.sizeY;
    out->threshold = p.threshold;
    out->elements = {values(*args, tavrin::SelectedOrient, p.numElement), values(*args, tavrin::SelectedX, p.numElement),
                     values(*args, tavrin::SelectedY, p.numElement)};
    out->mean = values(*args, tavrin::SelectedMean, p.numElement);
    out->gain = values(*args, tavrin::SelectedGain, p.numElement);
    out->scores = values(*args, tavrin::ImageScore, p.numImage);
    out->symbols.halfSize = p.halfSize;
    out->symbols.maps = in.symbols;
    const std::size_t size = static_cast<std::size_t>(p.sizeX) * static_cast<std::size_t>(p.sizeY);
    for (int i = 0; i < p.numImage; ++i) {
        const double* drawn = CallArgs::data(args->imageSketch(i));
        out->sketches.emplace_back(drawn, drawn + size);
        tavrin::GrayImage image{p.sizeX, p.sizeY, std::vector<double>(size)};
        for (std::size_t k = 0; k < size; ++k) image.pixels[k] = 1 - drawn[k];
        out->images.push_back(std::move(image));
        out->names.push_back("letter " + std::to_string(i + 1) + ".png");
    }
    return out;
}

// Made once; null, with the reason, when the letter file is missing.
const Learned* learned(std::string& why) {
    static std::string reason;
    static const std::unique_ptr<Learned> kept = [] {
        try {
            return learnLetters();
        } catch (const std::exception& e) {
            reason = e.what();
            return std::unique_ptr<Learned>();
        }
    }();
    why = reason;
    return kept.get();
}

// The letters repeated to `tiles` images, or their elements to `tiles` steps.
template <typename T>
std::vector<T> repeated(const std::vector<T>& v, int count) {
    std::vector<T> out;
    for (int k = 0; k < count; ++k) out.push_back(v[static_cast<std::size_t>(k) % v.size()]);
    return out;
}

void Learn(benchmark::State& state) {
    std::string why;
    const Learned* l = learned(why);
    if (l == nullptr) return state.SkipWithError(why.c_str());
    for (auto _ : state) state.SetIterationTime(l->callSeconds);
}

using Draw = tavrin::Fault (*)(const Learned&, int tiles, tavrin::Raster&);

void Picture(benchmark::State& state, Draw draw, int tiles) {
    std::string why;
    const Learned* l = learned(why);
    if (l == nullptr) return state.SkipWithError(why.c_str());
    const std::string path = "/tmp/tavrin_bench_picture.png";
    double drawSeconds = 0, writeSeconds = 0;
    for (auto _ : state) {
        tavrin::Raster raster;
        Clock::time_point start = Clock::now();
        if (tavrin::Fault fault = draw(*l, tiles, raster)) return state.SkipWithError(fault.message.c_str());
        drawSeconds += secondsSince(start);
        start = Clock::now();
        if (tavrin::Fault fault = tavrin::writePng(raster, path)) return state.SkipWithError(fault.message.c_str());
        writeSeconds += secondsSince(start);
    }
    std::remove(path.c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["draw_ms"] = 1e3 * drawSeconds / n;
    state.counters["write_ms"] = 1e3 * writeSeconds / n;
    state.counters["ofLearning"] = (drawSeconds + writeSeconds) / n / l->callSeconds;
}

tavrin::PictureOptions options(const Learned& l, int tiles) {
    tavrin::PictureOptions o;
    o.scale = tavrin::defaultScale(l.rows, l.cols);
    o.maxTiles = tiles;
    return o;
}

tavrin::Fault templatePicture(const Learned& l, int, tavrin::Raster& out) {
    return tavrin::templatePicture(l.rows, l.cols, l.elements, l.symbols, options(l, 1).scale, out);
}

tavrin::Fault imagesPicture(const Learned& l, int tiles, tavrin::Raster& out) {
    std::vector<std::string> names = repeated(l.names, tiles);
    for (std::size_t k = 0; k < names.size(); ++k) names[k] = std::to_string(k + 1) + " " + names[k];
    tavrin::GridPicture grid;
    const tavrin::Fault fault = tavrin::imagesPicture(repeated(l.images, tiles), repeated(l.sketches, tiles), names,
                                                      repeated(l.scores, tiles), options(l, tiles), grid);
    out = std::move(grid.raster);
    return fault;
}

tavrin::Fault stepsPicture(const Learned& l, int tiles, tavrin::Raster& out) {
    const tavrin::Elements e{repeated(l.elements.orient, tiles), repeated(l.elements.x, tiles),
                             repeated(l.elements.y, tiles)};
    tavrin::GridPicture grid;
    const tavrin::Fault fault = tavrin::stepsPicture(l.rows, l.cols, e, l.symbols, options(l, tiles), grid);
    out = std::move(grid.raster);
    return fault;
}

tavrin::Fault scorePlot(const Learned& l, int, tavrin::Raster& out) {
    return tavrin::scorePlot(l.mean, l.gain, l.threshold, tavrin::kLabelFont, out);
}

const int registered = [] {
    benchmark::RegisterBenchmark("Pictures/learn", Learn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    struct Entry {
        const char* name;
        Draw draw;
        std::vector<int> tiles;  // the demo's count, and 100 for the grids
    };
    const Entry entries[] = {{"template", templatePicture, {1}},
                             {"images", imagesPicture, {27, 100}},
                             {"steps", stepsPicture, {30, 100}},
                             {"scores", scorePlot, {30}}};
    for (const Entry& e : entries)
        for (const int tiles : e.tiles)
            benchmark::RegisterBenchmark((std::string("Pictures/") + e.name + "/" + std::to_string(tiles)).c_str(),
                                         Picture, e.draw, tiles)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    return 0;
}();

}  // namespace
