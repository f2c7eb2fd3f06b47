// The Python module tavrin._core: the learning core over NumPy arrays. It
// takes fresh float64 arrays already in the core's layout (the package's
// learn() makes them from the caller's arrays), checks that they are, runs
// the core without the GIL (taking it back only to hand a printed line to
// the caller's callback), and returns the core's outcome with the results.
// Turning the outcome into exceptions and warnings is left to the package,
// which names the parameters as its callers know them.
#include "src/core/kept_memory.h"
#include "src/core/learn.h"
#include "src/python/front_end.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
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
    std::vector<std::pair<std::string, std::string>> warnings;
    py::object onLine;
    bool callbackFailed = false;  // its exception is pending in this thread
};

// The hooks run inside the core and must not throw through it: a warning
// that cannot be stored for want of memory is lost, and an exception of the
// callback stays pending until the core returns, the callback unused since.
void printLine(void* context, const char* line) {
    auto* collected = static_cast<Collected*>(context);
    if (collected->onLine.is_none() || collected->callbackFailed) return;
    py::gil_scoped_acquire held;
    try {
        collected->onLine(line);
    } catch (py::error_already_set& e) {
        e.restore();
        collected->callbackFailed = true;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "a printed line could not be passed on");
        collected->callbackFailed = true;
    }
}

void collectWarning(void* context, const char* id, const char* message) {
    try {
        static_cast<Collected*>(context)->warnings.emplace_back(id, message);
    } catch (...) {
    }
}

// A zero-filled array of the given shape.
Array zeros(std::vector<py::ssize_t> shape) {
    Array a(std::move(shape));
    std::fill(a.mutable_data(), a.mutable_data() + a.size(), 0.0);
    return a;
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

// A refused parameter as (id, input name, message), or None.
py::object checkParams(const tavrin::Params& p) {
    tavrin::ParamFault fault;
    if (tavrin::checkParams(p, fault)) return py::none();
    return py::make_tuple(fault.id, inputName(fault.input), fault.message);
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
// multiplies it in place. `inhibition` is (numOrient b, numOrient a, 4h+1,
// 4h+1), `symbols` (numOrient, 2h+1, 2h+1), both column-major per map.
py::dict learn(Array responses, const Array& inhibition, const Array& symbols, const tavrin::Params& params,
               int threads, py::object onLine) {
    if (responses.ndim() != 4) throw std::invalid_argument("responses: not in the layout that the core takes");
    const py::ssize_t numOrient = params.numOrient, numImage = params.numImage;
    const py::ssize_t sizeX = params.sizeX, sizeY = params.sizeY, h = params.halfSize;
    const py::ssize_t numElement = std::max(params.numElement, 0);
    requireShape(responses, "responses", {numOrient, numImage, sizeY, sizeX});
    requireShape(inhibition, "inhibition", {numOrient, numOrient, 4 * h + 1, 4 * h + 1});
    requireShape(symbols, "symbols", {numOrient, 2 * h + 1, 2 * h + 1});

    Array orient = zeros({numElement}), x = zeros({numElement}), y = zeros({numElement});
    Array mean = zeros({numElement}), gain = zeros({numElement}), imageScore = zeros({numImage});
    Array templateSketch = zeros({sizeY, sizeX});
    Array imageSketches = zeros({numImage, sizeY, sizeX});
    Array stepSketches = zeros({numElement, sizeY, sizeX});

    const py::ssize_t mapSize = sizeX * sizeY;
    const std::vector<double*> responseTable = mapTable(responses.mutable_data(), numOrient * numImage, mapSize);
    const std::vector<const double*> inhibitionTable =
        mapTable(inhibition.data(), numOrient * numOrient, (4 * h + 1) * (4 * h + 1));
    const std::vector<const double*> symbolTable = mapTable(symbols.data(), numOrient, (2 * h + 1) * (2 * h + 1));
    const std::vector<double*> imageTable = mapTable(imageSketches.mutable_data(), numImage, mapSize);
    const std::vector<double*> stepTable = mapTable(stepSketches.mutable_data(), numElement, mapSize);

    tavrin::Problem problem;
    static_cast<tavrin::Params&>(problem) = params;
    problem.responseMaps = responseTable.data();
    problem.inhibitionMaps = inhibitionTable.data();
    problem.symbolMaps = symbolTable.data();
    problem.selectedOrient = orient.mutable_data();
    problem.selectedX = x.mutable_data();
    problem.selectedY = y.mutable_data();
    problem.selectedMean = mean.mutable_data();
    problem.selectedGain = gain.mutable_data();
    problem.imageScore = imageScore.mutable_data();
    problem.templateSketch = templateSketch.mutable_data();
    problem.imageSketches = imageTable.data();
    problem.stepSketches = stepTable.data();
    problem.numThreads = threads;
    // The large tables stay with the process for the next call
    // (tavrin.release_work_memory gives them back).
    problem.keepWorkMemory = true;

    Collected collected;
    collected.onLine = std::move(onLine);
    // Memory from calloc and free, as the core's standard hooks have it.
    const tavrin::Hooks standard = tavrin::standardHooks();
    const tavrin::Hooks hooks{&collected, standard.allocate, standard.release, printLine, collectWarning};

    tavrin::Outcome outcome;
    {
        // Every array above is owned here, so no Python code can touch them.
        py::gil_scoped_release unlocked;
        outcome = tavrin::learn(problem, hooks);
    }
    if (collected.callbackFailed) throw py::error_already_set();
    return py::dict("id"_a = outcome.id == nullptr ? py::object(py::none()) : py::object(py::str(outcome.id)),
                    "input"_a = inputName(outcome.input), "message"_a = std::string(outcome.message),
                    "num_selected"_a = outcome.numSelected, "warnings"_a = collected.warnings, "orient"_a = orient, "x"_a = x, "y"_a = y, "mean"_a = mean,
                    "gain"_a = gain, "image_score"_a = imageScore, "template_sketch"_a = templateSketch,
                    "image_sketches"_a = imageSketches, "step_sketches"_a = stepSketches,
                    "responses"_a = responses);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The tavrin learning core over NumPy arrays; use tavrin.learn, which prepares its inputs.";

    py::class_<tavrin::Params>(m, "Params");
    m.def("params", &makeParams, "num_image"_a, "num_orient"_a, "size_x"_a, "size_y"_a, "half_size"_a,
          "location_shift_limit"_a, "orient_shift_limit"_a, "subsample_step"_a, "num_element"_a, "saturation"_a,
          "likelihood_mode"_a, "threshold"_a, "num_bucket"_a, "deformed_draw_count"_a,
          "The parameters of one run; every count must fit a 32-bit int.");
    m.def("check_params", &checkParams, "params"_a,
          "The core's range check: None, or (id, input name, message) for the first fault.");
    m.def("learn", &learn, "responses"_a.noconvert(), "inhibition"_a.noconvert(), "symbols"_a.noconvert(),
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
