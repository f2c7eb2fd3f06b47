// The Python module tavrin._core: the learning core over NumPy arrays. It
// copies the caller's maps into the core's layout on many threads
// (work_maps), takes fresh float64 arrays already in the core's layout (the
// package's learn() makes them), checks that they are, runs
// the core without the GIL (taking it back only to hand a printed line to
// the caller's callback and to let Python's signal handlers run), and
// returns the core's outcome with the results.
// Turning the outcome into exceptions and warnings is left to the package,
// which names the parameters as its callers know them.
#include "src/core/kept_memory.h"
#include "src/core/worker_pool.h"
#include "src/python/front_end.h"
#include "src/run/learn.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// Only C-contiguous float64 arrays, never a converted copy: the core writes
// into the responses, and the package reads the suppressed maps back.
using Array = py::array_t<double, py::array::c_style>;

// What the hooks hand over: the warnings, kept until the GIL is held again,
// and each printed line to `onLine` (unless None) as the core prints it.
struct Collected {
    std::vector<std::pair<tavrin::Warning, std::string>> warnings;
    py::object onLine;
    // A Python exception is pending in this thread: the callback's, or a
    // signal handler's (KeyboardInterrupt for Ctrl-C). It ends the run.
    bool pending = false;
};

// The hooks run inside the core and must not throw through it: a warning
// that cannot be stored for want of memory is lost, and an exception of the
// callback stays pending until the core returns, which the cancelled hook
// then asks for soon.
void printLine(void* context, const char* line) {
    auto* collected = static_cast<Collected*>(context);
    if (collected->onLine.is_none() || collected->pending) return;
    py::gil_scoped_acquire held;
    try {
        collected->onLine(line);
    } catch (py::error_already_set& e) {
        e.restore();
        collected->pending = true;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "a printed line could not be passed on");
        collected->pending = true;
    }
}

// Runs the signal handlers that are due (in the main thread; elsewhere
// Python runs none): Ctrl-C's handler raises KeyboardInterrupt, which stays
// pending and stops the run.
bool checkSignals(void* context) {
    auto* collected = static_cast<Collected*>(context);
    if (!collected->pending) {
        py::gil_scoped_acquire held;
        collected->pending = PyErr_CheckSignals() != 0;
    }
    return collected->pending;
}

void collectWarning(void* context, tavrin::Warning warning, const char* message) {
    try {
        static_cast<Collected*>(context)->warnings.emplace_back(warning, message);
    } catch (...) {
    }
}

// A zero-filled array of the given shape.
Array zeros(std::vector<py::ssize_t> shape) {
    Array a(std::move(shape));
    std::fill(a.mutable_data(), a.mutable_data() + a.size(), 0.0);
    return a;
}

// The caller's maps, (numImage, numOrient, sizeX, sizeY) float64 with any
// strides, as a fresh array in the core's layout, (numOrient, numImage,
// sizeY, sizeX): map i + o * numImage, x fastest; and whether every value
// is finite. One map per item on `threads` threads, so that the fresh
// memory of the copy is first touched by all of them at once: touching
// memory for the first time is the slowest part of a call (in a virtual
// machine whose host takes back the pages a guest frees, NumPy's copy on
// one thread took 3 s of a 4.4 s first call on 2.3 GB of maps;
// bench/first_call.py). Tiles of 32 x 32 keep the transposed reads within
// a few cache lines.
py::tuple workMaps(const py::array_t<double, 0>& maps, int threads) {
    if (maps.ndim() != 4) throw std::invalid_argument("maps: not of 4 dimensions");
    const py::ssize_t numImage = maps.shape(0), numOrient = maps.shape(1), sizeX = maps.shape(2), sizeY = maps.shape(3);
    Array work({numOrient, numImage, sizeY, sizeX});
    const auto* base = reinterpret_cast<const char*>(maps.data());
    const py::ssize_t strides[4] = {maps.strides(0), maps.strides(1), maps.strides(2), maps.strides(3)};
    double* to = work.mutable_data();
    std::atomic<bool> finite{true};
    {
        py::gil_scoped_release unlocked;
        tavrin::WorkerPool pool(std::clamp(threads, 1, tavrin::maxThreads));
        constexpr py::ssize_t tile = 32;
        pool.run(static_cast<int>(numImage * numOrient), [&](int map, int) {
            const char* from = base + (map % numImage) * strides[0] + (map / numImage) * strides[1];
            double* mine = to + static_cast<py::ssize_t>(map) * sizeX * sizeY;
            bool allFinite = true;
            for (py::ssize_t y0 = 0; y0 < sizeY; y0 += tile)
                for (py::ssize_t x0 = 0; x0 < sizeX; x0 += tile)
                    for (py::ssize_t y = y0; y < std::min(y0 + tile, sizeY); ++y)
                        for (py::ssize_t x = x0; x < std::min(x0 + tile, sizeX); ++x) {
                            const double v = *reinterpret_cast<const double*>(from + x * strides[2] + y * strides[3]);
                            allFinite &= std::isfinite(v);
                            mine[x + y * sizeX] = v;
                        }
            if (!allFinite) finite.store(false, std::memory_order_relaxed);
        });
    }
    return py::make_tuple(work, finite.load());
}

void requireShape(const Array& a, const char* name, std::vector<py::ssize_t> shape) {
    bool same = a.ndim() == static_cast<py::ssize_t>(shape.size());
    for (py::ssize_t d = 0; same && d < a.ndim(); ++d) same = a.shape(d) == shape[static_cast<std::size_t>(d)];
    if (!same) throw std::invalid_argument(std::string(name) + ": not in the layout that the core takes");
}

// Pointers to `count` consecutive maps of `size` doubles each.
template <typename T>
std::vector<T*> mapTable(T* data, py::ssize_t count, py::ssize_t size) {
    std::vector<T*> table(static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < count; ++k) table[static_cast<std::size_t>(k)] = data + k * size;
    return table;
}

py::object inputName(tavrin::Input input) {
    if (input == tavrin::NumInputs) return py::none();
    return py::str(tavrin::kInputs[input].name);
}

// A refused parameter as (fault kind, input name, message), or None.
py::object checkParams(const tavrin::Params& p) {
    tavrin::ParamFault fault;
    if (tavrin::checkParams(p, fault)) return py::none();
    return py::make_tuple(fault.kind, inputName(fault.input), fault.message);
}

tavrin::Params makeParams(py::ssize_t numImage, py::ssize_t numOrient, py::ssize_t sizeX, py::ssize_t sizeY,
                          int halfSize, int locationShiftLimit, int orientShiftLimit, int subsampleStep,
                          int numElement, double saturation, int likelihoodMode, double threshold, int numBucket,
                          int deformedDrawCount) {
    tavrin::Params p;
    // The package has checked that the shape's counts fit an int.
    p.numImage = static_cast<int>(numImage);
    p.numOrient = static_cast<int>(numOrient);
    p.sizeX = static_cast<int>(sizeX);
    p.sizeY = static_cast<int>(sizeY);
    p.halfSize = halfSize;
    p.locationShiftLimit = locationShiftLimit;
    p.orientShiftLimit = orientShiftLimit;
    p.subsampleStep = subsampleStep;
    p.numElement = numElement;
    p.saturation = saturation;
    p.likelihoodMode = likelihoodMode;
    p.threshold = threshold;
    p.numBucket = numBucket;
    p.deformedDrawCount = deformedDrawCount;
    return p;
}

// One run. `responses` is (numOrient, numImage, sizeY, sizeX): map i + o *
// numImage is column-major with x fastest, as the core reads it; the core
// multiplies it in place. `factors` is (numOrient b, numOrient a, 4h+1,
// 4h+1), `symbols` (numOrient, 2h+1, 2h+1), both column-major per map.
py::dict learn(Array responses, const Array& factors, const Array& symbols, const tavrin::Params& params,
               int threads, py::object onLine) {
    if (responses.ndim() != 4) throw std::invalid_argument("responses: not in the layout that the core takes");
    const py::ssize_t numOrient = params.numOrient, numImage = params.numImage;
    const py::ssize_t sizeX = params.sizeX, sizeY = params.sizeY, h = params.halfSize;
    const py::ssize_t numElement = std::max(params.numElement, 0);
    requireShape(responses, "responses", {numOrient, numImage, sizeY, sizeX});
    requireShape(factors, "factors", {numOrient, numOrient, 4 * h + 1, 4 * h + 1});
    requireShape(symbols, "symbols", {numOrient, 2 * h + 1, 2 * h + 1});

    Array orient = zeros({numElement}), x = zeros({numElement}), y = zeros({numElement});
    Array mean = zeros({numElement}), gain = zeros({numElement}), imageScore = zeros({numImage});
    Array templateSketch = zeros({sizeY, sizeX});
    Array imageSketches = zeros({numImage, sizeY, sizeX});

    const py::ssize_t mapSize = sizeX * sizeY;
    const std::vector<double*> responseTable = mapTable(responses.mutable_data(), numOrient * numImage, mapSize);
    const std::vector<const double*> factorTable =
        mapTable(factors.data(), numOrient * numOrient, (4 * h + 1) * (4 * h + 1));
    const std::vector<const double*> symbolTable = mapTable(symbols.data(), numOrient, (2 * h + 1) * (2 * h + 1));
    const std::vector<double*> imageTable = mapTable(imageSketches.mutable_data(), numImage, mapSize);

    tavrin::Problem problem;
    static_cast<tavrin::Params&>(problem) = params;
    problem.responseMaps = responseTable.data();
    problem.factorMaps = factorTable.data();
    problem.symbolMaps = symbolTable.data();
    problem.selectedOrient = orient.mutable_data();
    problem.selectedX = x.mutable_data();
    problem.selectedY = y.mutable_data();
    problem.selectedMean = mean.mutable_data();
    problem.selectedGain = gain.mutable_data();
    problem.imageScore = imageScore.mutable_data();
    problem.templateSketch = templateSketch.mutable_data();
    problem.imageSketches = imageTable.data();
    // The step sketches are made below, one per step made, not numElement.
    problem.numThreads = threads;
    // The large tables stay with the process for the next call
    // (tavrin.release_work_memory gives them back).
    problem.keepWorkMemory = true;

    Collected collected;
    collected.onLine = std::move(onLine);
    // Memory from calloc and free, as the core's standard hooks have it.
    const tavrin::Hooks standard = tavrin::standardHooks();
    const tavrin::Hooks hooks{&collected, standard.allocate, standard.release, printLine, collectWarning, checkSignals};

    tavrin::Outcome outcome;
    {
        // Every array above is owned here, so no Python code can touch them.
        py::gil_scoped_release unlocked;
        outcome = tavrin::learn(problem, hooks);
    }
    if (collected.pending) throw py::error_already_set();
    Array stepSketches = zeros({outcome.numSelected, sizeY, sizeX});
    const std::vector<double*> stepTable = mapTable(stepSketches.mutable_data(), outcome.numSelected, mapSize);
    problem.stepSketches = stepTable.data();
    {
        py::gil_scoped_release unlocked;
        tavrin::drawStepSketches(problem, outcome.numSelected);
    }
    return py::dict("fault"_a = outcome.fault, "input"_a = inputName(outcome.input), "message"_a = std::string(outcome.message),
                    "num_selected"_a = outcome.numSelected, "warnings"_a = collected.warnings, "orient"_a = orient, "x"_a = x, "y"_a = y, "mean"_a = mean,
                    "gain"_a = gain, "image_score"_a = imageScore, "template_sketch"_a = templateSketch,
                    "image_sketches"_a = imageSketches, "step_sketches"_a = stepSketches,
                    "responses"_a = responses);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The tavrin learning core over NumPy arrays; use tavrin.learn, which prepares its inputs.";

    py::enum_<tavrin::FaultKind>(m, "FaultKind")
        .value("NONE", tavrin::FaultKind::None)
        .value("BAD_OPTION", tavrin::FaultKind::BadOption)
        .value("UNKNOWN_OPTION", tavrin::FaultKind::UnknownOption)
        .value("BAD_INPUT", tavrin::FaultKind::BadInput)
        .value("NO_IMAGES", tavrin::FaultKind::NoImages)
        .value("UNREADABLE_FILE", tavrin::FaultKind::UnreadableFile)
        .value("BAD_IMAGE", tavrin::FaultKind::BadImage)
        .value("CANNOT_WRITE", tavrin::FaultKind::CannotWrite)
        .value("OUT_OF_MEMORY", tavrin::FaultKind::OutOfMemory)
        .value("CANCELLED", tavrin::FaultKind::Cancelled)
        .value("BAD_TEMPLATE", tavrin::FaultKind::BadTemplate)
        .value("OUT_OF_RANGE", tavrin::FaultKind::OutOfRange)
        .value("NOT_FINITE", tavrin::FaultKind::NotFinite);
    py::enum_<tavrin::Warning>(m, "Warning").value("CANDIDATES_EXHAUSTED", tavrin::Warning::CandidatesExhausted);
    py::class_<tavrin::Params>(m, "Params");
    m.def("params", &makeParams, "num_image"_a, "num_orient"_a, "size_x"_a, "size_y"_a, "half_size"_a,
          "location_shift_limit"_a, "orient_shift_limit"_a, "subsample_step"_a, "num_element"_a, "saturation"_a,
          "likelihood_mode"_a, "threshold"_a, "num_bucket"_a, "deformed_draw_count"_a,
          "The parameters of one run; every count must fit a 32-bit int.");
    m.def("check_params", &checkParams, "params"_a,
          "The core's range check: None, or (FaultKind, input name, message) for the first fault.");
    m.def("work_maps", &workMaps, "maps"_a.noconvert(), "threads"_a,
          "The float64 maps (num_image, num_orient, size_x, size_y), any strides, copied on that many threads "
          "into a fresh array in the core's layout; returns (copy, whether every value is finite).");
    m.def("learn", &learn, "responses"_a.noconvert(), "factors"_a.noconvert(), "symbols"_a.noconvert(),
          "params"_a, "threads"_a, "on_line"_a = py::none(),
          "One run of the core over arrays in its layout; returns the outcome and results. on_line, unless "
          "None, is called with each printed line as the core prints it.");
    m.def("release_work_memory", &tavrin::releaseKeptMemory,
          "Frees the work memory kept from earlier calls for later ones (none is in use between calls).");
    m.def("kept_work_bytes", &tavrin::keptBytes, "Bytes of work memory kept for later calls.");
    m.def("default_thread_count", &tavrin::defaultThreadCount,
          "Threads used when none are named: TAVRIN_THREADS if set, else the machine's default.");
    addFrontEnd(m);
}
