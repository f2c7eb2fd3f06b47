// The front end in tavrin._core: images and options to a template, to gray
// images, or to the maps that tavrin.learn takes, all done by the core
// (src/run, src/images, src/filters, src/options). Only conversions live
// here: Python values to the core's GivenOptions and ImageRequest (arrays
// read in place through their strides), the core's results to NumPy arrays
// indexed [x, y] (x the row), and the core's faults to the package's
// exceptions (tavrin._faults). The core runs without the GIL; its hooks take
// it back to hand over a line or a count and to look for Ctrl-C.
#include "src/python/front_end.h"

#include "src/options/options.h"
#include "src/pictures/template_pictures.h"
#include "src/run/learn.h"
#include "src/run/learn_template.h"
#include "src/detect/detect.h"
#include "src/run/score_images.h"
#include "src/template/template.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using Array = py::array_t<double>;

// Text the core takes (UTF-8) from a Python str; what cannot be encoded is
// written as an escape, so that no value makes the conversion fail.
std::string utf8(const py::handle& text) {
    return py::bytes(py::str(text).attr("encode")("utf-8", "backslashreplace")).cast<std::string>();
}

// Text from the core, which keeps file names as the system's bytes: decoded
// as os.fsdecode does, so a name that is not UTF-8 comes back as it was.
py::str fsText(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (text == nullptr) throw py::error_already_set();
    // The decoder hands over a new reference, so it is stolen; borrowing would add a second count
    // that nobody releases.
    return py::reinterpret_steal<py::str>(text);
}

// The fault as the exception tavrin._faults makes of it, raised.
[[noreturn]] void raiseFault(const tavrin::Fault& fault) {
    // Needs the GIL, since it imports a module and calls into it. The functions below call it
    // before they release the GIL or after the releasing scope has closed.
    py::object error = py::module_::import("tavrin._faults")
                           .attr("fault_error")(fault.kind, fsText(fault.subject), fsText(fault.message));
    // fault_error returns an exception object rather than raising it. Setting it as the pending
    // error lets error_already_set pick it up and carry it through the C++ frames to the caller.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// ---------------------------------------------------------------- options

bool isBool(const py::handle& value) {
    // NumPy's bool is not a subclass of Python's bool, so the C check alone would miss the
    // elements of a NumPy array of truth values.
    return PyBool_Check(value.ptr()) || py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// A real number of Python or NumPy, not a bool, as a double.
bool asNumber(const py::handle& value, double& out) {
    // Python counts bool as a Real, so bools have to be turned away before the Real test. On a
    // false return `out` keeps the value it had.
    if (isBool(value) || !py::isinstance(value, py::module_::import("numbers").attr("Real"))) return false;
    const double v = PyFloat_AsDouble(value.ptr());
    // -1.0 is both an ordinary result and the sign of an error, so the pending error decides which
    // it is.
    if (v == -1.0 && PyErr_Occurred()) {  // an int beyond the doubles
        // The error has to be cleared, or it would stay pending and surface in some later,
        // unrelated Python call. The caller reports the value as not a number instead.
        PyErr_Clear();
        return false;
    }
    out = v;
    return true;
}

// One option's value: None is absent; a bool is a number only for a flag
// (verbose, likelihood_mode); imageSize takes a sequence, whose numbers the
// check counts.
tavrin::GivenValue givenValue(tavrin::Option option, const py::handle& value) {
    tavrin::GivenValue given;
    if (value.is_none()) return given;
    given.state = tavrin::GivenValue::Number;
    double v = 0;
    // A bool for an option that is no flag falls through the whole chain: asNumber refuses it and
    // it is no sequence, so it ends as NotANumber with its repr, such as True, for the message.
    if (isBool(value) && tavrin::optionInfo(option).kind == tavrin::OptionKind::Flag) {
        given.values.push_back(value.cast<bool>() ? 1 : 0);
    } else if (asNumber(value, v)) {
        given.values.push_back(v);
    } else if (option == tavrin::Option::ImageSize && py::isinstance<py::sequence>(value) &&
               !py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value)) {
        for (const py::handle item : value) {
            // One bad item marks the whole sequence. The number pushed for it is a leftover of the
            // item before, which does no harm because the values of a NotANumber are cleared
            // below.
            if (!asNumber(item, v)) given.state = tavrin::GivenValue::NotANumber;
            given.values.push_back(v);
        }
    } else {
        given.state = tavrin::GivenValue::NotANumber;
    }
    if (given.state == tavrin::GivenValue::NotANumber) {
        // The numbers give way to the repr of what was passed, so that a message can quote the
        // value as the caller wrote it.
        given.values.clear();
        given.text = utf8(py::repr(value));
    }
    return given;
}

// The options of a dict of their names (snake_case, or camelCase as the
// core also takes them).
tavrin::GivenOptions givenOptions(const py::dict& options) {
    tavrin::GivenOptions given;
    for (const auto item : options) {
        // utf8 would turn any key into text, so the key 3 would pass as the name "3". The test
        // keeps such keys from being taken for option names.
        if (!py::isinstance<py::str>(item.first))
            throw py::type_error("option names are text; got " + utf8(py::repr(item.first)));
        const std::string name = utf8(item.first);
        const tavrin::Option option = tavrin::findOption(name);
        // Option::Count is what findOption gives for a name it does not know. givenValue looks the
        // option up in the table, so the conversion is skipped and giveOption judges the name with
        // an absent value.
        const tavrin::GivenValue value = option == tavrin::Option::Count ? tavrin::GivenValue()
                                                                         : givenValue(option, item.second);
        if (const tavrin::Fault fault = tavrin::giveOption(given, name, value)) raiseFault(fault);
    }
    return given;
}

// The options by their snake_case names, in the table's order: whole
// numbers as int, reals as float, verbose as bool, image_size as (rows, cols).
py::dict optionDict(const tavrin::TemplateOptions& o) {
    py::dict out;
    for (int k = 0; k < tavrin::kNumOptions; ++k) {
        const auto option = static_cast<tavrin::Option>(k);
        py::object value;
        // value holds no Python object until a case sets it, so an option added to the enum needs
        // its own case here before the assignment below can store it.
        switch (option) {
        case tavrin::Option::NumOrient: value = py::int_(o.numOrient); break;
        case tavrin::Option::HalfSize: value = py::int_(o.halfSize); break;
        case tavrin::Option::LocationShiftLimit: value = py::int_(o.locationShiftLimit); break;
        case tavrin::Option::SubsampleStep: value = py::int_(o.subsampleStep); break;
        case tavrin::Option::OrientShiftLimit: value = py::int_(o.orientShiftLimit); break;
        case tavrin::Option::NumElement: value = py::int_(o.numElement); break;
        case tavrin::Option::Saturation: value = py::float_(o.saturation); break;
        case tavrin::Option::LikelihoodMode: value = py::int_(o.likelihoodMode); break;
        case tavrin::Option::Threshold: value = py::float_(o.threshold); break;
        case tavrin::Option::NumBucket: value = py::int_(o.numBucket); break;
        case tavrin::Option::DeformedDrawCount: value = py::int_(o.deformedDrawCount); break;
        case tavrin::Option::ImageSize: value = py::make_tuple(o.imageSize[0], o.imageSize[1]); break;
        case tavrin::Option::InhibitionCutoff: value = py::float_(o.inhibitionCutoff); break;
        case tavrin::Option::Verbose: value = py::bool_(o.verbose); break;
        case tavrin::Option::Count: break;
        }
        // The key is derived from the table's own name, which keeps this dict in step with
        // optionTable and with the names that givenOptions reads back.
        out[py::str(tavrin::snakeCase(tavrin::optionInfo(option).name))] = value;
    }
    return out;
}

// ImageSize leaves the switch and takes the final return, so the function has a result on each
// path while the switch still lists the kinds one by one.
const char* kindText(tavrin::OptionKind kind) {
    switch (kind) {
    case tavrin::OptionKind::Whole: return "whole";
    case tavrin::OptionKind::Real: return "real";
    case tavrin::OptionKind::Flag: return "flag";
    case tavrin::OptionKind::ImageSize: break;
    }
    return "image_size";
}

// (name, snake name, kind, (lowest, highest) or None, default text, help)
// of every option, in the table's order; the range of imageSize is that of
// a side, and a real option's is stated by the check.
py::list optionTable() {
    py::list table;
    for (int k = 0; k < tavrin::kNumOptions; ++k) {
        const tavrin::OptionInfo& info = tavrin::optionInfo(static_cast<tavrin::Option>(k));
        py::object range = py::none();
        if (info.kind != tavrin::OptionKind::Real)
            range = py::make_tuple(static_cast<long long>(info.lowest), static_cast<long long>(info.highest));
        table.append(py::make_tuple(info.name, tavrin::snakeCase(info.name), kindText(info.kind), range,
                                    info.defaultText, info.help));
    }
    return table;
}

// An unknown common size is passed as a null pointer and not as the {0, 0} in `size`, so that the
// core can tell no size from a size. The dict that comes back holds the resolved options, defaults
// included.
py::dict resolveOptions(const py::dict& options, const py::object& commonSize) {
    const tavrin::GivenOptions given = givenOptions(options);
    int size[2] = {0, 0};
    if (!commonSize.is_none()) {
        const auto pair = commonSize.cast<std::pair<int, int>>();
        size[0] = pair.first;
        size[1] = pair.second;
    }
    tavrin::TemplateOptions resolved;
    if (const tavrin::Fault fault = tavrin::resolveOptions(given, commonSize.is_none() ? nullptr : size, resolved))
        raiseFault(fault);
    return optionDict(resolved);
}

// ---------------------------------------------------------------- hooks

// The caller's callbacks (None for none) and the warnings of a run. A
// callback that raises, or Ctrl-C, leaves its exception pending in this
// thread and stops the run at the next poll; raisePending raises it once the
// core has returned.
class Callbacks {
public:
    Callbacks(py::object onLine, py::object onProgress)
        : onLine_(std::move(onLine)), onProgress_(std::move(onProgress)) {}

    // The hooks are plain function pointers made from lambdas that capture nothing, and they find
    // their way back through the context. That is this object's address, so it has to stay where
    // it is and outlive the run that uses the hooks.
    tavrin::RunHooks hooks() {
        tavrin::RunHooks h;
        h.context = this;
        h.print = [](void* c, const char* line) {
            static_cast<Callbacks*>(c)->call(static_cast<Callbacks*>(c)->onLine_, line);
        };
        h.progress = [](void* c, tavrin::Stage stage, int done, int total) {
            // Indexed by the number of the stage, so the order of these names must follow the
            // order of the Stage enum, and a new stage needs a name here.
            static const char* const names[] = {"reading", "filtering", "selecting", "scoring", "detecting"};
            static_cast<Callbacks*>(c)->call(static_cast<Callbacks*>(c)->onProgress_,
                                             names[static_cast<int>(stage)], done, total);
        };
        h.cancelled = [](void* c) { return static_cast<Callbacks*>(c)->cancelled(); };
        // Takes no GIL because it stores plain C++ data. The list becomes Python objects after the
        // run, when learnTemplate puts it into its result.
        h.warn = [](void* c, tavrin::Warning warning, const char* message) {
            // A warning that cannot be stored for want of memory is lost.
            try {
                static_cast<Callbacks*>(c)->warnings.emplace_back(warning, message);
            } catch (...) {
            }
        };
        return h;
    }

    // With the GIL held, after the run.
    void raisePending() const {
        // error_already_set takes the pending exception out of the thread's state, so this has to
        // run on the thread where the hook left it.
        if (pending_) throw py::error_already_set();
    }

    // Filled by the warn hook during the run, in the order in which the core reports them.
    std::vector<std::pair<tavrin::Warning, std::string>> warnings;

private:
    // The callback is taken by reference because copying a py::object changes its reference count,
    // which needs the GIL. The None test compares pointers and can come before the GIL is taken,
    // so a run without callbacks does not pay for it.
    template <typename... Args>
    void call(const py::object& callback, Args... args) {
        if (callback.is_none() || pending_) return;
        py::gil_scoped_acquire held;
        try {
            callback(args...);
        } catch (py::error_already_set& e) {
            // Catching the exception took it out of Python's error state. restore puts it back,
            // where it stays pending after the GIL is released again, since the scope reuses this
            // thread's own Python state.
            e.restore();
            // From here on call returns at once and cancelled answers true, so no further Python
            // code runs with an exception pending and the first exception is the one raised.
            pending_ = true;
        } catch (...) {
            PyErr_SetString(PyExc_RuntimeError, "a callback of the run failed");
            pending_ = true;
        }
    }

    // Python's signal handlers run here, on the thread that called the run:
    // Ctrl-C raises KeyboardInterrupt within one poll.
    bool cancelled() {
        // Answered without the GIL and without running handlers, since a handler must not run on
        // top of an exception that is already pending.
        if (pending_) return true;
        py::gil_scoped_acquire held;
        // A nonzero result means that a handler raised. Its exception is left in place for
        // raisePending, just as one from a callback is.
        pending_ = PyErr_CheckSignals() != 0;
        return pending_;
    }

    // Releasing these references needs the GIL, so a Callbacks object is declared outside the
    // scope that gives the GIL up.
    py::object onLine_, onProgress_;
    bool pending_ = false;
};

// The core's outcome, with the GIL held again: what a callback or Ctrl-C
// left pending wins over the Cancelled fault it caused.
void finish(const Callbacks& callbacks, const tavrin::Fault& fault) {
    callbacks.raisePending();
    if (fault) raiseFault(fault);
}

// ---------------------------------------------------------------- images

// A request and the arrays that it reads in place, held while the core runs.
struct Images {
    tavrin::ImageRequest request;
    // The pixel pointers in `request` lead into the buffers of these arrays. Moving a py::array
    // into the vector, or the vector growing, moves the handles and not the buffers, so the
    // pointers stay good.
    std::vector<py::array> arrays;
};

bool isPath(const py::handle& value) {
    return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
           py::isinstance(value, py::module_::import("os").attr("PathLike"));
}

// A path in the system's bytes, as os.fsencode gives it.
std::string pathBytes(const py::handle& path) {
    // fsencode accepts the three kinds that isPath does. It also turns the surrogate escapes of
    // fsText back into their bytes, so a name that the core gave out finds the same file when it
    // is passed in again.
    return py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
}

std::string shapeText(const py::array& a) {
    return utf8(py::str(a.attr("shape")));
}

// An array whose pixels the core can read in place: native byte order,
// strides in whole elements, and an element type that the core knows
// (other floats, such as float16, become float64). Sets `type`; false for
// values that are not real numbers.
bool readable(py::array& a, tavrin::PixelType& type) {
    // `a` is replaced when a conversion is needed, so callers take pixel pointers after this call
    // and keep the array it leaves behind. The kind is read before the conversion; complex
    // numbers, text and objects are refused.
    const char kind = a.dtype().kind();
    const py::ssize_t size = a.itemsize();
    if (kind == 'f' && size != 4 && size != 8) a = a.attr("astype")("float64");
    else if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') return false;
    // The core reads elements straight from memory, so a big-endian array on a little-endian
    // machine would give wrong numbers without this conversion.
    if (!a.dtype().attr("isnative").cast<bool>()) a = a.attr("astype")(a.dtype().attr("newbyteorder")("="));
    // PixelArray counts strides in elements, which a packed record breaks: a float64 field
    // followed by one byte has a stride of 9, not a multiple of 8. One contiguous copy settles it
    // for the remaining dimensions too.
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
        if (a.strides(d) % a.itemsize() != 0) a = py::module_::import("numpy").attr("ascontiguousarray")(a);
    using T = tavrin::PixelType;
    static const T ints[] = {T::Int8, T::Int16, T::Int32, T::Int64};
    static const T uints[] = {T::Uint8, T::Uint16, T::Uint32, T::Uint64};
    const int bytes = static_cast<int>(a.itemsize());
    // The position in the two tables above, by width: 1, 2, 4 and 8 bytes give 0, 1, 2 and 3. Both
    // tables must keep that order.
    const int index = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
    switch (a.dtype().kind()) {
    case 'b': type = T::Logical; break;
    case 'i': type = ints[index]; break;
    case 'u': type = uints[index]; break;
    // Floats of other widths became float64 above, so what arrives here has 4 or 8 bytes.
    default: type = bytes == 4 ? T::Single : T::Double; break;
    }
    return true;
}

// Image `first` of `a` (dimensions from `axis` on: rows, columns and, for
// three, channels) as a PixelArray.
tavrin::PixelArray pixelArray(const py::array& a, tavrin::PixelType type, py::ssize_t axis, py::ssize_t first) {
    // axis is 0 for an array that is one image and 1 for a stack. A contiguous float32 stack of
    // shape (5, 40, 60) has strides of 9600, 240 and 4 bytes, so image 2 starts at byte 19200 with
    // a row stride of 60 and a column stride of 1.
    tavrin::PixelArray p;
    p.data = static_cast<const char*>(a.data()) + (axis ? first * a.strides(0) : 0);
    p.type = type;
    p.rows = a.shape(axis);
    p.cols = a.shape(axis + 1);
    // The division leaves no remainder because readable has run on the array first. A reversed
    // view gives a negative stride, which carries over as it is.
    p.rowStride = a.strides(axis) / a.itemsize();
    p.colStride = a.strides(axis + 1) / a.itemsize();
    // True for a single colour image, with three dimensions from axis 0. A stack of gray images
    // also has three dimensions, but from axis 1 on two are left, so its channel fields keep their
    // defaults.
    if (a.ndim() == axis + 3) {
        p.channels = a.shape(axis + 2);
        p.channelStride = a.strides(axis + 2) / a.itemsize();
    }
    return p;
}

// The name goes in twice: as the subject of the fault, for code that looks for it, and as the
// start of the message, for people.
tavrin::Fault badImage(const std::string& name, const std::string& message) {
    return tavrin::makeFault(tavrin::FaultKind::BadImage, name, name + " " + message);
}

// One entry of a list that is not a file name: a gray (rows, cols) or
// colour (rows, cols, 3) array of any real type, or what NumPy makes one of.
tavrin::Fault addArray(const py::handle& entry, std::size_t k, Images& out) {
    // Names count from 1 while k counts from 0, so the first entry of a list is "image 1".
    const std::string name = "image " + std::to_string(k + 1);
    // An array comes back as it is, without a copy; nested lists of numbers become a new array.
    // What NumPy cannot convert raises NumPy's own exception here instead of a fault.
    py::array a = py::module_::import("numpy").attr("asarray")(entry);
    tavrin::PixelType type;
    if (!readable(a, type))
        return badImage(name, "holds values of type " + utf8(py::str(a.dtype())) + ", not real numbers");
    if (a.ndim() != 2 && a.ndim() != 3)
        return badImage(name, "is an array of shape " + shapeText(a) +
                                  ", not a gray (rows, cols) or colour (rows, cols, 3) image");
    tavrin::ImageSource source;
    source.isFile = false;
    // Taken after readable, which may have put another array in place of `a`. The move into
    // out.arrays below keeps that array's buffer alive.
    source.array = pixelArray(a, type, 0, 0);
    out.request.sources.push_back(source);
    out.arrays.push_back(std::move(a));
    return {};
}

// The images as the core takes them: a folder or one file (str, bytes or
// os.PathLike), a list or tuple of file names and arrays, or an array of
// gray images (num_image, rows, cols). None of them is what the core
// refuses as no images.
tavrin::Fault imageRequest(const py::handle& images, Images& out) {
    if (isPath(images)) {
        out.request.folder = pathBytes(images);  // the core reads a file named so as that one file
        return {};
    }
    if (py::isinstance<py::array>(images)) {
        py::array a = py::reinterpret_borrow<py::array>(images);
        tavrin::PixelType type;
        // A bare array is always read as a stack. A colour image of shape (rows, cols, 3)
        // therefore counts as `rows` gray images of cols x 3 and must be put into a list to be one
        // image.
        if (a.ndim() != 3)
            return tavrin::makeFault(tavrin::FaultKind::BadInput, "images",
                                     "an array of images must be (num_image, rows, cols); got shape " +
                                         shapeText(a) + " (pass a list to give one image)");
        if (!readable(a, type))
            return tavrin::makeFault(tavrin::FaultKind::BadImage, "images",
                                     "the images hold values of type " + utf8(py::str(a.dtype())) +
                                         ", not real numbers");
        // The images share one buffer, so each source gets its own offset into it and the array
        // itself is kept once, after the loop. An array of no images leaves no sources.
        for (py::ssize_t i = 0; i < a.shape(0); ++i) {
            tavrin::ImageSource source;
            source.isFile = false;
            source.array = pixelArray(a, type, 1, i);
            out.request.sources.push_back(source);
        }
        out.arrays.push_back(std::move(a));
        return {};
    }
    if (!py::isinstance<py::list>(images) && !py::isinstance<py::tuple>(images))
        return tavrin::makeFault(tavrin::FaultKind::BadInput, "images",
                                 "images must be a folder, a file name, a list of file names and arrays, or an "
                                 "array (num_image, rows, cols); got " +
                                     utf8(py::str(py::type::of(images).attr("__name__"))));
    const auto entries = py::reinterpret_borrow<py::sequence>(images);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const py::object entry = entries[k];
        if (isPath(entry)) {
            tavrin::ImageSource source;
            source.file = pathBytes(entry);
            out.request.sources.push_back(source);
        } else if (const tavrin::Fault fault = addArray(entry, k, out)) {
            return fault;
        }
    }
    return {};
}

// ---------------------------------------------------------------- results

// A new array of `shape` whose last two axes are x and y with x fastest, as
// the core writes its maps: map k of the leading axes (C order) starts at
// k * rows * cols.
Array mapArray(std::vector<py::ssize_t> shape) {
    // Needs at least two axes. The shape {2, 3, 4} gets strides of 96, 8 and 24 bytes: x steps by
    // one double, y by a column of 3, and the leading axis by a map of 12.
    const std::size_t n = shape.size();
    std::vector<py::ssize_t> strides(n);
    py::ssize_t step = static_cast<py::ssize_t>(sizeof(double));
    strides[n - 2] = step;
    strides[n - 1] = step * shape[n - 2];
    step *= shape[n - 2] * shape[n - 1];
    // Starts at axis n - 3 and goes down, because the test lowers d before the body uses it. The
    // last leading axis gets the smallest step, which is what C order means.
    for (std::size_t d = n - 2; d-- > 0;) {
        strides[d] = step;
        step *= shape[d];
    }
    // The memory is new and its values are unset, so whoever asks for the array has to write each
    // map before handing it to Python.
    return Array(std::move(shape), std::move(strides));
}

// Pointers to the `count` maps of `a`, map k at k * size doubles.
std::vector<double*> mapTable(Array& a, py::ssize_t count, py::ssize_t size) {
    // The maps must lie one after another, as they do in a mapArray with one leading axis. The
    // pointers are good for as long as the array lives.
    std::vector<double*> table(static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < count; ++k) table[static_cast<std::size_t>(k)] = a.mutable_data() + k * size;
    return table;
}

// Pointers to the maps of a mapArray whose two leading axes index a pair
// (p, q), in the core's order, p the faster: the map of (p, q) at p + q * P
// (images and orientations of the responses, the pairs of the factors).
std::vector<double*> pairTable(Array& a) {
    // The array keeps (p, q) at map p * Q + q while the core counts p + q * P. With P = 2 and Q =
    // 3, the pair (1, 0) is entry 1 of the table and points to map 3 in memory, so the core's
    // order needs no reordered copy.
    const py::ssize_t P = a.shape(0), Q = a.shape(1), size = a.shape(2) * a.shape(3);
    std::vector<double*> table(static_cast<std::size_t>(P * Q));
    for (py::ssize_t p = 0; p < P; ++p)
        for (py::ssize_t q = 0; q < Q; ++q)
            table[static_cast<std::size_t>(p + q * P)] = a.mutable_data() + (p * Q + q) * size;
    return table;
}

// A copy of a column-major rows x cols map, as (rows, cols).
Array mapOf(const std::vector<double>& pixels, int rows, int cols) {
    Array a = mapArray({rows, cols});
    // One plain copy is enough because mapArray lays a map out just as the core does; the strides
    // make it read as (rows, cols) in Python. `pixels` must hold rows * cols values.
    std::memcpy(a.mutable_data(), pixels.data(), static_cast<std::size_t>(a.size()) * sizeof(double));
    return a;
}

// Copies of `count` column-major rows x cols maps, map(k) the k-th, as
// (count, rows, cols).
template <typename Map>
Array stackOf(std::size_t count, int rows, int cols, const Map& map) {
    // A count of 0 gives an array of shape (0, rows, cols), so callers can still read the image
    // size from it. Each map(k) must hold rows * cols values, since that many are copied whatever
    // its length.
    Array a = mapArray({static_cast<py::ssize_t>(count), rows, cols});
    const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    for (std::size_t k = 0; k < count; ++k)
        std::memcpy(a.mutable_data() + k * size, map(k).data(), size * sizeof(double));
    return a;
}

Array sketchStack(const std::vector<std::vector<double>>& sketches, const tavrin::TemplateOptions& o) {
    // The return type is spelled out because a deduced one would drop the reference and copy each
    // sketch before stackOf copies it again.
    return stackOf(sketches.size(), o.imageSize[0], o.imageSize[1], [&](std::size_t k) -> const std::vector<double>& {
        return sketches[k];
    });
}

Array grayStack(const std::vector<tavrin::GrayImage>& images, const tavrin::TemplateOptions& o) {
    return stackOf(images.size(), o.imageSize[0], o.imageSize[1], [&](std::size_t k) -> const std::vector<double>& {
        return images[k].pixels;
    });
}

py::list nameList(const std::vector<std::string>& names) {
    py::list out;
    for (const std::string& name : names) out.append(fsText(name));
    return out;
}

Array vectorArray(const std::vector<double>& v, int count) {
    Array a(count);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes. `count` may be less than the length of v, and then the first entries are taken.
    if (count) std::memcpy(a.mutable_data(), v.data(), static_cast<std::size_t>(count) * sizeof(double));
    return a;
}

// The core's positions (from 1) as 0-based indices, its orientations as integers.
py::array_t<long long> indexArray(const std::vector<double>& v, int count, long long base) {
    py::array_t<long long> a(count);
    // The core keeps these whole numbers as doubles. Base 1 turns position 1 into index 0, and
    // base 0 leaves an orientation's number as it is.
    for (int k = 0; k < count; ++k) a.mutable_data()[k] = static_cast<long long>(v[static_cast<std::size_t>(k)]) - base;
    return a;
}

// ---------------------------------------------------------------- calls

// Threads of a call: the default when None, at most maxThreads as for the
// learning core.
int threadCount(const py::object& threads) {
    // A request of 0 or less becomes 1 and one above the limit becomes maxThreads, so neither
    // raises an error.
    return threads.is_none() ? tavrin::defaultThreadCount() : std::clamp(threads.cast<int>(), 1, tavrin::maxThreads);
}

// Works in three phases: Python values become C++ ones with the GIL held, the core runs without
// it, and the results become NumPy arrays once it is held again. The other calls that run the core
// with hooks follow the same pattern.
py::dict learnTemplate(const py::object& images, const py::dict& options, const py::object& threads,
                       py::object onLine, py::object onProgress) {
    // Options come before images, so a bad option is reported before any image is looked at.
    const tavrin::GivenOptions given = givenOptions(options);
    const int numThreads = threadCount(threads);
    Images request;
    if (const tavrin::Fault fault = imageRequest(images, request)) raiseFault(fault);
    Callbacks callbacks(std::move(onLine), std::move(onProgress));
    const tavrin::RunHooks hooks = callbacks.hooks();
    tavrin::LearnedTemplate t;
    tavrin::Fault fault;
    {
        // The core sees C++ values and raw pixel pointers here. `request` still holds the arrays
        // behind those pointers, and the hooks take the GIL back whenever they need Python.
        py::gil_scoped_release unlocked;
        fault = tavrin::learnTemplate(request.request, given, numThreads, hooks, t);
    }
    // Has to come before `t` is read, since a run that failed or was stopped may have filled it in
    // part.
    finish(callbacks, fault);

    // The columns are cut to the number of elements selected, which may be fewer than were asked
    // for.
    const int n = t.numSelected;
    // Positions lose 1 to become NumPy indices while orientations keep their numbers. elementsOf
    // adds the 1 back when such a result is passed in again.
    return py::dict("orient"_a = indexArray(t.orient, n, 0), "x"_a = indexArray(t.x, n, 1),
                    "y"_a = indexArray(t.y, n, 1), "mean"_a = vectorArray(t.mean, n), "gain"_a = vectorArray(t.gain, n),
                    "image_score"_a = vectorArray(t.imageScore, static_cast<int>(t.imageScore.size())),
                    "template_sketch"_a = mapOf(t.templateSketch, t.options.imageSize[0], t.options.imageSize[1]),
                    "image_sketches"_a = sketchStack(t.imageSketches, t.options),
                    "step_sketches"_a = sketchStack(t.stepSketches, t.options), "options"_a = optionDict(t.options),
                    "names"_a = nameList(t.names), "images"_a = grayStack(t.images, t.options),
                    "timing"_a = py::dict("read"_a = t.timing.read, "filter"_a = t.timing.filter,
                                          "select"_a = t.timing.select, "total"_a = t.timing.total),
                    "warnings"_a = callbacks.warnings);
}

// The images of a request read by `read(request, threads, hooks, gray,
// names)` without the GIL, the caller's progress callback told of them.
template <typename Read>
void readRequest(const py::object& images, int numThreads, py::object onProgress, const Read& read,
                 std::vector<tavrin::GrayImage>& gray, std::vector<std::string>& names) {
    // Lives until the end of the function, which keeps the caller's arrays in memory for as long
    // as `read` uses their pixels.
    Images request;
    if (const tavrin::Fault fault = imageRequest(images, request)) raiseFault(fault);
    Callbacks callbacks(py::none(), std::move(onProgress));
    const tavrin::RunHooks hooks = callbacks.hooks();
    tavrin::Fault fault;
    {
        py::gil_scoped_release unlocked;
        // `read` runs without the GIL, so it must not touch Python objects. Its results go into
        // the caller's vectors, which are ready to use once finish has returned without raising.
        fault = read(request.request, numThreads, hooks, gray, names);
    }
    finish(callbacks, fault);
}

py::tuple readImages(const py::object& images, const py::dict& options, const py::object& threads,
                     py::object onProgress) {
    const tavrin::GivenOptions given = givenOptions(options);
    std::vector<tavrin::GrayImage> gray;
    std::vector<std::string> names;
    // Filled by prepareImages inside the lambda and read after readRequest returns. grayStack
    // needs its image size to shape the result.
    tavrin::TemplateOptions resolved;
    readRequest(
        images, threadCount(threads), std::move(onProgress),
        [&](const tavrin::ImageRequest& request, int numThreads, const tavrin::RunHooks& hooks,
            std::vector<tavrin::GrayImage>& g, std::vector<std::string>& n) {
            return tavrin::prepareImages(request, given, numThreads, hooks, resolved, g, n);
        },
        gray, names);
    return py::make_tuple(grayStack(gray, resolved), nameList(names), optionDict(resolved));
}

py::tuple decodeImages(const py::object& images, const py::object& threads, py::object onProgress) {
    std::vector<tavrin::GrayImage> gray;
    std::vector<std::string> names;
    // The core's reader already has the signature that readRequest expects, so no lambda is
    // needed. No options are involved, as nothing is resized.
    readRequest(images, threadCount(threads), std::move(onProgress), tavrin::readImages, gray, names);
    py::list out;
    // A list and not one stack, because images at their own sizes need not share a shape.
    for (const tavrin::GrayImage& image : gray) out.append(mapOf(image.pixels, image.rows, image.cols));
    return py::make_tuple(out, nameList(names));
}

// (files, names): the images of a request one by one, in the core's order
// and with its names; files[k] is the file of image k, or None for an
// array (entry k of a list, image k of an array of images).
py::tuple imageSourceList(const py::object& images) {
    Images request;
    if (const tavrin::Fault fault = imageRequest(images, request)) raiseFault(fault);
    std::vector<tavrin::ImageSource> sources;
    std::vector<std::string> names;
    // Runs with the GIL held and without hooks, so it gives no progress and does not look for
    // Ctrl-C.
    if (const tavrin::Fault fault = tavrin::imageSources(request.request, sources, names)) raiseFault(fault);
    py::list files;
    // The conversion to py::object gives both branches of the conditional one type; a str and None
    // have none in common otherwise.
    for (const tavrin::ImageSource& source : sources) files.append(source.isFile ? py::object(fsText(source.file)) : py::none());
    return py::make_tuple(files, nameList(names));
}

py::tuple frontEndMaps(const py::object& grayImages, const py::dict& options, const py::object& threads,
                       py::object onProgress) {
    const tavrin::GivenOptions given = givenOptions(options);
    const int numThreads = threadCount(threads);
    py::array pixels = py::module_::import("numpy").attr("asarray")(grayImages);
    tavrin::PixelType type;
    // The order matters: the number of dimensions is settled before shape(0) is read, and
    // readable, which may convert the array, comes last. An empty stack is refused because gray[0]
    // gives the image size below.
    if (pixels.ndim() != 3 || pixels.shape(0) == 0 || !readable(pixels, type))
        raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "gray",
                                     "gray must be real images (num_image, rows, cols); got shape " +
                                         shapeText(pixels) + " of " + utf8(py::str(pixels.dtype()))));
    const int numImage = static_cast<int>(pixels.shape(0));
    std::vector<tavrin::GrayImage> gray(static_cast<std::size_t>(numImage));
    // Each image is converted into a GrayImage of its own, so the run below works on these and no
    // longer on the caller's pixels.
    for (int i = 0; i < numImage; ++i) {
        const std::string name = "image " + std::to_string(i + 1);
        if (const tavrin::Fault fault =
                tavrin::grayFromArray(pixelArray(pixels, type, 1, i), name, gray[static_cast<std::size_t>(i)]))
            raiseFault(fault);
    }
    tavrin::TemplateOptions o;
    // Slices of one array have one shape, so the first image's size is that of all of them and can
    // serve as the common size.
    int size[2] = {gray[0].rows, gray[0].cols};
    if (const tavrin::Fault fault = tavrin::resolveOptions(given, size, o)) raiseFault(fault);
    // An image_size option may ask for a size other than that of the images. The arrays below are
    // shaped by the images, so the two have to agree before the core writes into them.
    if (o.imageSize[0] != size[0] || o.imageSize[1] != size[1])
        raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "gray",
                                     "gray: images of " + std::to_string(size[0]) + " x " + std::to_string(size[1]) +
                                         " but imageSize " + std::to_string(o.imageSize[0]) + " x " +
                                         std::to_string(o.imageSize[1]) + " (read_images resizes them)"));

    const py::ssize_t numOrient = o.numOrient, rows = size[0], cols = size[1];
    // A half size of 8 gives symbols of 17 x 17 and factors of 33 x 33.
    const py::ssize_t side = 2 * o.halfSize + 1, factorSide = 4 * o.halfSize + 1;
    Array responses = mapArray({numImage, numOrient, rows, cols});
    // Entry i + o * numImage is the map of image i and orientation o, so the core runs through the
    // images first although the array puts the orientations of one image side by side.
    const std::vector<double*> responseTable = pairTable(responses);
    Array factors = mapArray({numOrient, numOrient, factorSide, factorSide});
    const std::vector<double*> factorTable = pairTable(factors);
    Array symbols = mapArray({numOrient, side, side});
    const std::vector<double*> symbolTable = mapTable(symbols, numOrient, side * side);

    Callbacks callbacks(py::none(), std::move(onProgress));
    const tavrin::RunHooks hooks = callbacks.hooks();
    tavrin::Fault fault;
    {
        // No Python code has seen the three new arrays yet, so the core can write into them
        // without the GIL. They stay owned by this function while the tables point into them.
        py::gil_scoped_release unlocked;
        fault = tavrin::frontEndMaps(gray, o, numThreads, hooks, responseTable.data(), factorTable.data(),
                                     symbolTable.data());
    }
    finish(callbacks, fault);
    return py::make_tuple(responses, factors, symbols);
}

Array elementSymbols(int numOrient, int halfSize) {
    const tavrin::OptionInfo& orient = tavrin::optionInfo(tavrin::Option::NumOrient);
    const tavrin::OptionInfo& half = tavrin::optionInfo(tavrin::Option::HalfSize);
    // Two bare numbers come in here, not a dict of options, so the option check does not see them.
    // The bounds are taken from the same table, before the sizes are used to allocate memory.
    if (numOrient < orient.lowest || numOrient > orient.highest || halfSize < half.lowest || halfSize > half.highest)
        throw py::value_error("element_symbols: num_orient or half_size out of range");
    const py::ssize_t side = 2 * halfSize + 1;
    Array symbols = mapArray({numOrient, side, side});
    const std::vector<double*> table = mapTable(symbols, numOrient, side * side);
    tavrin::elementSymbols(numOrient, halfSize, table.data());
    return symbols;
}


// ---------------------------------------------------------------- template

// A core operation run without the GIL (it touches no Python object), its
// fault raised.
template <typename Operation>
void runCore(const Operation& operation) {
    // The fault is kept outside the inner scope and raised after that scope has taken the GIL
    // back, because raiseFault calls into Python. No hooks are passed along, so Ctrl-C takes
    // effect after the operation has ended.
    tavrin::Fault fault;
    {
        py::gil_scoped_release unlocked;
        fault = operation();
    }
    if (fault) raiseFault(fault);
}

// A name as the template file keeps it: UTF-8 text. A file name that is not
// UTF-8 (os.fsencode's bytes) is kept with its odd bytes as escapes ("\xff").
std::string templateName(const py::handle& name) {
    const py::bytes bytes = py::module_::import("os").attr("fsencode")(name);
    return utf8(bytes.attr("decode")("utf-8", "backslashreplace"));
}

// A Result's elements (x and y from 0) as the template keeps them. Entries
// beyond an int become the nearest int, which checkTemplate refuses as off
// the grid.
std::vector<tavrin::TemplateElement> elementsOf(const std::vector<long long>& orient, const std::vector<long long>& x,
                                                const std::vector<long long>& y, const std::vector<double>& mean,
                                                const std::vector<double>& gain) {
    const std::size_t n = orient.size();
    // Entry k of the five columns describes one element, so a shorter column would be read past
    // its end below.
    if (x.size() != n || y.size() != n || mean.size() != n || gain.size() != n)
        raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "elements",
                                     "orient, x, y, mean and gain must hold as many entries each"));
    // A plain cast would wrap: 4294967297 would become 1, a position that looks valid. Clamped, it
    // becomes the largest int.
    const auto narrow = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    std::vector<tavrin::TemplateElement> elements;
    for (std::size_t k = 0; k < n; ++k)
        elements.push_back({narrow(orient[k]), narrow(x[k] + 1), narrow(y[k] + 1), mean[k], gain[k]});
    return elements;
}

// The template of a Result's fields, the options by their Python names
// (checked as learning checks them).
tavrin::Template templateOf(const std::vector<long long>& orient, const std::vector<long long>& x,
                            const std::vector<long long>& y, const std::vector<double>& mean,
                            const std::vector<double>& gain, const py::dict& options, const py::list& names,
                            const std::vector<double>& imageScore) {
    tavrin::Template t;
    t.elements = elementsOf(orient, x, y, mean, gain);
    // No common size is passed, since no images are at hand; the image size has to come from the
    // options or their defaults.
    if (const tavrin::Fault fault = tavrin::resolveOptions(givenOptions(options), nullptr, t.options))
        raiseFault(fault);
    // The filter follows from the resolved options, so the caller does not pass one and the two
    // cannot disagree.
    t.filter = tavrin::templateFilter(t.options);
    for (const py::handle name : names) t.names.push_back(templateName(name));
    t.imageScore = imageScore;
    return t;
}

// The template of a dict of a Result's fields (orient, x, y, mean, gain,
// options, names, image_score).
tavrin::Template templateOfFields(const py::dict& t) {
    // The casts copy the columns into C++ vectors, so the template no longer depends on the
    // caller's arrays and can be used without the GIL. A field that is missing raises KeyError.
    return templateOf(t["orient"].cast<std::vector<long long>>(), t["x"].cast<std::vector<long long>>(),
                      t["y"].cast<std::vector<long long>>(), t["mean"].cast<std::vector<double>>(),
                      t["gain"].cast<std::vector<double>>(), t["options"].cast<py::dict>(), t["names"].cast<py::list>(),
                      t["image_score"].cast<std::vector<double>>());
}

// The template file's "filter" object, by the file's names.
py::dict filterDict(const tavrin::TemplateFilter& f) {
    // These keys are camelCase, as in the template file, while optionDict gives snake_case ones
    // for Python callers.
    const tavrin::FilterParameters& p = f.parameters;
    return py::dict("kind"_a = f.kind, "size"_a = p.size, "sigmaAcross"_a = p.sigmaAcross,
                    "sigmaAlong"_a = p.sigmaAlong, "wavelength"_a = p.wavelength,
                    "normalisationSize"_a = p.normalisationSize, "normalisationFloor"_a = p.normalisationFloor,
                    "grayWeights"_a = std::vector<double>(f.grayWeights, f.grayWeights + 3),
                    "background"_a = f.background, "saturation"_a = f.saturation,
                    "inhibitionCutoff"_a = f.inhibitionCutoff);
}

py::dict templateFilter(const py::dict& options) {
    tavrin::TemplateOptions o;
    if (const tavrin::Fault fault = tavrin::resolveOptions(givenOptions(options), nullptr, o)) raiseFault(fault);
    return filterDict(tavrin::templateFilter(o));
}

void saveTemplate(const std::vector<long long>& orient, const std::vector<long long>& x,
                  const std::vector<long long>& y, const std::vector<double>& mean, const std::vector<double>& gain,
                  const py::dict& options, const py::list& names, const std::vector<double>& imageScore,
                  const py::object& path) {
    // The template is built and its options are checked before the path is used, so a fault in the
    // fields leaves a file that is already there untouched.
    const tavrin::Template t = templateOf(orient, x, y, mean, gain, options, names, imageScore);
    if (const tavrin::Fault fault = tavrin::writeTemplateFile(t, pathBytes(path))) raiseFault(fault);
}

py::dict loadTemplate(const py::object& path) {
    tavrin::Template t;
    // Converted before runCore because pathBytes calls Python and needs the GIL.
    const std::string file = pathBytes(path);
    runCore([&] { return tavrin::readTemplateFile(file, t); });
    const int n = static_cast<int>(t.elements.size());
    py::array_t<long long> orient(n), x(n), y(n);
    Array mean(n), gain(n);
    for (int k = 0; k < n; ++k) {
        const tavrin::TemplateElement& e = t.elements[static_cast<std::size_t>(k)];
        orient.mutable_data()[k] = e.orient;
        // The file counts positions from 1 and Python from 0. elementsOf does the opposite, so a
        // template that is loaded and saved keeps its positions: 1 becomes 0 and then 1 again.
        x.mutable_data()[k] = e.x - 1;
        y.mutable_data()[k] = e.y - 1;
        mean.mutable_data()[k] = e.mean;
        gain.mutable_data()[k] = e.gain;
    }
    return py::dict("orient"_a = orient, "x"_a = x, "y"_a = y, "mean"_a = mean, "gain"_a = gain,
                    "image_score"_a = vectorArray(t.imageScore, static_cast<int>(t.imageScore.size())),
                    "options"_a = optionDict(t.options), "filter"_a = filterDict(t.filter),
                    "names"_a = nameList(t.names));
}

// The CSV tables as bytes (for an open file) or written to a path.
py::bytes elementsCsv(const std::vector<long long>& orient, const std::vector<long long>& x,
                      const std::vector<long long>& y, const std::vector<double>& mean,
                      const std::vector<double>& gain, const py::object& path) {
    // Only the elements are filled in; options, names and scores keep their defaults, as the
    // caller has none to give.
    tavrin::Template t;
    t.elements = elementsOf(orient, x, y, mean, gain);
    if (path.is_none()) return py::bytes(tavrin::elementsCsvText(t));
    if (const tavrin::Fault fault = tavrin::writeElementsCsv(t, pathBytes(path))) raiseFault(fault);
    // With a path the table goes to the file, and the empty bytes merely keep one return type for
    // both ways of calling.
    return py::bytes();
}

// The file names as the system has them, so that a spreadsheet finds the files.
std::vector<std::string> pathList(const py::list& names) {
    // These are the raw bytes of each name, whereas templateName writes odd bytes as escapes. The
    // former opens the file and the latter fits into UTF-8 text.
    std::vector<std::string> out;
    for (const py::handle name : names) out.push_back(pathBytes(name));
    return out;
}

py::bytes scoresCsv(const py::list& names, const std::vector<double>& scores, const py::object& path) {
    tavrin::Fault fault;
    std::string text;
    if (path.is_none())
        fault = tavrin::scoresCsvText(pathList(names), scores, text);
    else
        fault = tavrin::writeScoresCsv(pathList(names), scores, pathBytes(path));
    if (fault) raiseFault(fault);
    // After writing to a path `text` is still empty, so the caller gets empty bytes, as from
    // elementsCsv.
    return py::bytes(text);
}

py::bytes scoresTable(const py::list& names, const std::vector<std::string>& headers,
                      const std::vector<std::vector<double>>& columns) {
    std::string text;
    if (const tavrin::Fault fault = tavrin::scoresTableText(pathList(names), headers, columns, text))
        raiseFault(fault);
    // Returned as bytes and not as str because the names are in the system's bytes, which need not
    // be UTF-8.
    return py::bytes(text);
}


// ---------------------------------------------------------------- pictures

// Maps (count, rows, cols) indexed [x, y], any strides and real type, as
// the core keeps them: column-major, x fastest.
std::vector<std::vector<double>> mapsOf(const py::array_t<double, py::array::forcecast>& maps, const char* name) {
    if (maps.ndim() != 3)
        raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, name,
                                     std::string(name) + " must be (count, rows, cols); got shape " + shapeText(maps)));
    // This accessor skips bounds checks for speed, so the loops below have to stay within the
    // shape. The test above gives the caller a named fault before it could fail on the number of
    // dimensions.
    const auto a = maps.unchecked<3>();
    std::vector<std::vector<double>> out(static_cast<std::size_t>(a.shape(0)));
    for (py::ssize_t k = 0; k < a.shape(0); ++k) {
        std::vector<double>& map = out[static_cast<std::size_t>(k)];
        map.resize(static_cast<std::size_t>(a.shape(1) * a.shape(2)));
        // x runs in the inner loop, so the map is written from front to back. With 5 rows, the
        // value at x = 2, y = 1 goes to place 7.
        for (py::ssize_t y = 0; y < a.shape(2); ++y)
            for (py::ssize_t x = 0; x < a.shape(1); ++x) map[static_cast<std::size_t>(x + y * a.shape(1))] = a(k, x, y);
    }
    return out;
}

std::vector<tavrin::GrayImage> grayOf(const py::array_t<double, py::array::forcecast>& images) {
    // Comes first because it checks for three dimensions, which the reads of shape(1) and shape(2)
    // below rely on.
    std::vector<std::vector<double>> maps = mapsOf(images, "images");
    std::vector<tavrin::GrayImage> gray(maps.size());
    for (std::size_t k = 0; k < maps.size(); ++k)
        gray[k] = {static_cast<int>(images.shape(1)), static_cast<int>(images.shape(2)), std::move(maps[k])};
    return gray;
}

// Positions from 0 as the core's, from 1.
std::vector<double> fromOne(const std::vector<double>& v) {
    std::vector<double> out(v);
    for (double& e : out) e += 1;
    return out;
}

tavrin::Elements elementsFromZero(const std::vector<double>& orient, const std::vector<double>& x,
                                  const std::vector<double>& y) {
    // Entry k of the three columns is one element, so they must be equally long before the core
    // walks them side by side.
    if (x.size() != orient.size() || y.size() != orient.size())
        raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "elements",
                                     "orient, x and y must hold as many entries each"));
    return {orient, fromOne(x), fromOne(y)};
}

tavrin::TemplateOptions resolvedOptions(const py::dict& options) {
    tavrin::TemplateOptions o;
    if (const tavrin::Fault fault = tavrin::resolveOptions(givenOptions(options), nullptr, o)) raiseFault(fault);
    return o;
}

// scale None takes the default for the options' image size.
tavrin::PictureOptions pictureOptions(const tavrin::TemplateOptions& o, const py::object& scale, double maxTiles,
                                      const std::string& order) {
    // NaN stands for no scale given, as no usable scale equals it. resolvePictureOptions then has
    // the image size from which to work out the default.
    double s = std::numeric_limits<double>::quiet_NaN();
    if (!scale.is_none() && (isBool(scale) || !asNumber(scale, s)))
        raiseFault(tavrin::makeFault(tavrin::FaultKind::BadOption, "scale",
                                     "scale must be a whole number of at least 1; got " + utf8(py::repr(scale))));
    tavrin::PictureOptions out;
    if (const tavrin::Fault fault =
            tavrin::resolvePictureOptions(s, maxTiles, order, o.imageSize[0], o.imageSize[1], out))
        raiseFault(fault);
    return out;
}

py::tuple writePictures(const py::dict& options, const std::vector<double>& orient, const std::vector<double>& x,
                        const std::vector<double>& y, const std::vector<double>& mean, const std::vector<double>& gain,
                        const py::array_t<double, py::array::forcecast>& images,
                        const py::array_t<double, py::array::forcecast>& sketches, const py::list& names,
                        const std::vector<double>& scores, const py::object& folder, const py::object& scale,
                        double maxTiles, const std::string& order) {
    tavrin::TrainedTemplate t;
    t.options = resolvedOptions(options);
    // Settled before the images and sketches are converted, so a bad scale or order is refused
    // before the large copies are made.
    const tavrin::PictureOptions picture = pictureOptions(t.options, scale, maxTiles, order);
    t.elements = elementsFromZero(orient, x, y);
    t.mean = mean;
    t.gain = gain;
    // The images and sketches are copied into the template, which leaves the core independent of
    // the caller's arrays while it draws without the GIL.
    t.images = grayOf(images);
    t.sketches = mapsOf(sketches, "sketches");
    t.names = pathList(names);
    t.scores = scores;
    // The path is converted here and not in the lambda, since the lambda runs without the GIL.
    const std::string where = pathBytes(folder);
    tavrin::TemplatePictureFiles files;
    runCore([&] { return tavrin::writeTemplatePictures(t, picture, where, files); });
    const py::dict paths("template"_a = fsText(files.templateFile), "images"_a = fsText(files.images),
                         "steps"_a = fsText(files.steps), "scores"_a = fsText(files.scores));
    // Each pair is (shown, total), so the caller can tell when a grid holds fewer tiles than there
    // were images or steps.
    return py::make_tuple(paths, py::dict("images"_a = py::make_tuple(files.imagesShown, files.imagesTotal),
                                          "steps"_a = py::make_tuple(files.stepsShown, files.stepsTotal)));
}

py::tuple drawScored(const py::dict& options, const std::vector<double>& orient, const std::vector<double>& x,
                     const std::vector<double>& y, const py::array_t<double, py::array::forcecast>& foundOrient,
                     const py::array_t<double, py::array::forcecast>& foundX,
                     const py::array_t<double, py::array::forcecast>& foundY,
                     const py::array_t<double, py::array::forcecast>& localMax,
                     const py::array_t<double, py::array::forcecast>& images, const py::list& names,
                     const std::vector<double>& scores, const py::object& file, const py::object& scale,
                     double maxTiles, const std::string& order) {
    tavrin::ImagesToDraw s;
    s.options = resolvedOptions(options);
    const tavrin::PictureOptions picture = pictureOptions(s.options, scale, maxTiles, order);
    s.elements = elementsFromZero(orient, x, y);
    s.images = grayOf(images);
    const py::ssize_t numImage = static_cast<py::ssize_t>(s.images.size()), n = static_cast<py::ssize_t>(orient.size());
    // Row i belongs to image i and column k to element k of the template, so the four arrays must
    // have the same shape. Checked here, a mismatch is a named fault and not an index error from
    // the loop below.
    for (const auto* a : {&foundOrient, &foundX, &foundY, &localMax})
        if (a->ndim() != 2 || a->shape(0) != numImage || a->shape(1) != n)
            raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "scores",
                                         "the scores' places must be (num_image, num_selected)"));
    for (py::ssize_t i = 0; i < numImage; ++i) {
        tavrin::ImagePlaces places;
        for (py::ssize_t k = 0; k < n; ++k) {
            places.orient.push_back(foundOrient.at(i, k));
            // Positions gain 1 for the core, while the orientation and the local maximum are
            // passed as they are. placesOf takes the 1 off again on the way out.
            places.x.push_back(foundX.at(i, k) + 1);
            places.y.push_back(foundY.at(i, k) + 1);
            places.localMax.push_back(localMax.at(i, k));
        }
        s.places.push_back(std::move(places));
    }
    s.names = pathList(names);
    s.scores = scores;
    const std::string where = pathBytes(file);
    tavrin::ScoredDrawing drawing;
    runCore([&] { return tavrin::drawScoredImages(s, picture, where, drawing); });
    // The sketches all have the image size of the resolved options, so they fit into one stack.
    return py::make_tuple(sketchStack(drawing.sketches, s.options), drawing.shown, drawing.total);
}

// ---------------------------------------------------------------- scoring

// The places of one template's elements in every image, (numImage, n)
// each: orient, x and y from 0, and the local maximum there.
py::dict placesOf(const tavrin::ImageScores& scores, std::size_t n) {
    // The number of elements comes from the template and not from the places, so a result without
    // images still has the shape (0, n).
    const py::ssize_t numImage = static_cast<py::ssize_t>(scores.places.size()), count = static_cast<py::ssize_t>(n);
    py::array_t<long long> orient({numImage, count}), x({numImage, count}), y({numImage, count});
    Array localMax({numImage, count});
    for (py::ssize_t i = 0; i < numImage; ++i) {
        const tavrin::ImagePlaces& p = scores.places[static_cast<std::size_t>(i)];
        for (py::ssize_t k = 0; k < count; ++k) {
            const std::size_t e = static_cast<std::size_t>(k);
            orient.mutable_at(i, k) = static_cast<long long>(p.orient[e]);
            // Cut to a whole number first and shifted afterwards: position 1 of the core becomes
            // index 0.
            x.mutable_at(i, k) = static_cast<long long>(p.x[e]) - 1;
            y.mutable_at(i, k) = static_cast<long long>(p.y[e]) - 1;
            localMax.mutable_at(i, k) = p.localMax[e];
        }
    }
    return py::dict("score"_a = vectorArray(scores.score, static_cast<int>(numImage)), "orient"_a = orient, "x"_a = x,
                    "y"_a = y, "local_max"_a = localMax);
}

// templates: dicts of a Result's fields (orient, x, y, mean, gain, options,
// names, image_score).
py::tuple scoreImages(const py::list& templates, const py::object& images, const py::object& threads,
                      py::object onProgress) {
    std::vector<tavrin::Template> list;
    // The templates are converted before the images, so a fault in one of them is raised before
    // any image is looked at.
    for (const py::handle entry : templates) list.push_back(templateOfFields(py::reinterpret_borrow<py::dict>(entry)));
    const int numThreads = threadCount(threads);
    Images request;
    if (const tavrin::Fault fault = imageRequest(images, request)) raiseFault(fault);
    Callbacks callbacks(py::none(), std::move(onProgress));
    const tavrin::RunHooks hooks = callbacks.hooks();
    tavrin::ScoredImages scored;
    tavrin::Fault fault;
    {
        py::gil_scoped_release unlocked;
        fault = tavrin::scoreImages(list, request.request, numThreads, hooks, scored);
    }
    finish(callbacks, fault);
    py::list perTemplate;
    // The scores come in the order of the templates passed in, which is what pairs
    // scored.templates[k] with the number of elements of list[k].
    for (std::size_t k = 0; k < list.size(); ++k)
        perTemplate.append(placesOf(scored.templates[k], list[k].elements.size()));
    const tavrin::ScoringTiming& t = scored.timing;
    return py::make_tuple(perTemplate, nameList(scored.names),
                          py::dict("read"_a = t.read, "filter"_a = t.filter, "score"_a = t.score, "total"_a = t.total));
}

// ---------------------------------------------------------------- detection

py::list listImageFiles(const py::object& folder) {
    std::vector<std::string> files;
    runCore([&] { return tavrin::listImageFiles(pathBytes(folder), files); });
    py::list out;
    for (const std::string& f : files) out.append(fsText(f));
    return out;
}


double optionNumber(const py::dict& options, const char* name, double absent) {
    // A key that is missing and a key set to None mean the same, so callers may pass their own
    // None defaults straight on.
    if (!options.contains(name) || options[name].is_none()) return absent;
    double v = 0;
    // asNumber refuses bools too, so True for an overlap raises TypeError and is not read as 1.
    if (!asNumber(options[name], v)) {
        PyErr_SetString(PyExc_TypeError, (std::string(name) + " must be a real number").c_str());
        throw py::error_already_set();
    }
    return v;
}

// A number or a sequence of numbers, as doubles.
std::vector<double> optionNumbers(const py::dict& options, const char* name, const std::vector<double>& absent) {
    if (!options.contains(name) || options[name].is_none()) return absent;
    const py::object value = options[name];
    std::vector<double> out;
    double v = 0;
    // A single number is taken as a sequence of one, so slants=5 and slants=[5] mean the same.
    if (asNumber(value, v)) return {v};
    const bool sequence = py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value) &&
                          !py::isinstance<py::bytes>(value);
    if (sequence)
        for (const py::handle item : value) {
            // Stopping at the first bad item leaves `out` shorter than the value, which the test
            // below detects: [0, "a", 5] gives 1 number for 3 items.
            if (!asNumber(item, v)) break;
            out.push_back(v);
        }
    // The length is asked for after the sequence test has passed, since len() of a value without a
    // length would raise an error of its own and hide this message.
    if (!sequence || out.size() != py::len(value)) {
        PyErr_SetString(PyExc_TypeError, (std::string(name) + " must be a sequence of real numbers").c_str());
        throw py::error_already_set();
    }
    return out;
}

// min_scale, max_scale, scale_step, threshold (None: the template's
// default), max_detections, overlap, slants; absent ones take their
// defaults.
tavrin::DetectOptions detectOptions(const py::dict& options) {
    const tavrin::DetectOptions defaults;
    tavrin::DetectOptions o;
    o.minScale = optionNumber(options, "min_scale", defaults.minScale);
    o.maxScale = optionNumber(options, "max_scale", defaults.maxScale);
    o.scaleStep = optionNumber(options, "scale_step", defaults.scaleStep);
    // Kept apart from the number because 0 is a threshold that a caller may mean. The 0 passed as
    // the fallback below is just a filler for when none was given.
    o.thresholdGiven = options.contains("threshold") && !options["threshold"].is_none();
    o.threshold = optionNumber(options, "threshold", 0);
    o.maxDetections = optionNumber(options, "max_detections", defaults.maxDetections);
    o.overlap = optionNumber(options, "overlap", defaults.overlap);
    o.slants = optionNumbers(options, "slants", defaults.slants);
    return o;
}

// The detections as columns: image, rank, row and col from 0, and the
// places (num_detection, num_element) with x and y from 0.
py::dict detectionColumns(const std::vector<tavrin::Detection>& found, std::size_t numElement) {
    // The number of elements is passed in because `found` may be empty; the places then have the
    // shape (0, m), and code that reads the second axis still works.
    const py::ssize_t n = static_cast<py::ssize_t>(found.size()), m = static_cast<py::ssize_t>(numElement);
    py::array_t<long long> image(n), rank(n), row(n), col(n), height(n), width(n);
    Array score(std::vector<py::ssize_t>{n}), scale(std::vector<py::ssize_t>{n}), slant(std::vector<py::ssize_t>{n});
    py::array_t<long long> orient({n, m}), x({n, m}), y({n, m});
    Array localMax({n, m});
    py::list name;
    for (py::ssize_t i = 0; i < n; ++i) {
        const tavrin::Detection& d = found[static_cast<std::size_t>(i)];
        image.mutable_at(i) = d.image;
        name.append(fsText(d.name));
        rank.mutable_at(i) = d.rank;
        score.mutable_at(i) = d.score;
        // The box is copied as it comes, since row and col already count from 0, unlike the places
        // of the elements below.
        row.mutable_at(i) = d.row;
        col.mutable_at(i) = d.col;
        height.mutable_at(i) = d.height;
        width.mutable_at(i) = d.width;
        scale.mutable_at(i) = d.scale;
        slant.mutable_at(i) = d.slant;
        for (py::ssize_t k = 0; k < m; ++k) {
            const std::size_t e = static_cast<std::size_t>(k);
            orient.mutable_at(i, k) = static_cast<long long>(d.places.orient[e]);
            // The places count from 1 in the core, so x and y lose 1 here; detectionsOf adds it
            // again.
            x.mutable_at(i, k) = static_cast<long long>(d.places.x[e]) - 1;
            y.mutable_at(i, k) = static_cast<long long>(d.places.y[e]) - 1;
            localMax.mutable_at(i, k) = d.places.localMax[e];
        }
    }
    return py::dict("image"_a = image, "name"_a = name, "rank"_a = rank, "score"_a = score, "row"_a = row,
                    "col"_a = col, "height"_a = height, "width"_a = width, "scale"_a = scale, "slant"_a = slant, "orient"_a = orient,
                    "x"_a = x, "y"_a = y, "local_max"_a = localMax);
}

// The columns of detectionColumns back as detections; the slants and places
// only when `places` (for pictures).
std::vector<tavrin::Detection> detectionsOf(const py::dict& d, bool places) {
    const auto image = d["image"].cast<std::vector<long long>>(), rank = d["rank"].cast<std::vector<long long>>();
    const auto row = d["row"].cast<std::vector<long long>>(), col = d["col"].cast<std::vector<long long>>();
    const auto height = d["height"].cast<std::vector<long long>>(), width = d["width"].cast<std::vector<long long>>();
    const auto score = d["score"].cast<std::vector<double>>(), scale = d["scale"].cast<std::vector<double>>();
    const py::list name = d["name"].cast<py::list>();
    const std::size_t n = image.size();
    // The columns come from the caller and are indexed side by side below, so one that is shorter
    // would be read past its end.
    if (rank.size() != n || row.size() != n || col.size() != n || height.size() != n || width.size() != n ||
        score.size() != n || scale.size() != n || name.size() != n)
        raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "detections",
                                     "every column of the detections must hold as many entries"));
    // Values beyond an int are held at its limits, as a plain cast could wrap them into numbers
    // that look valid.
    const auto narrow = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    std::vector<tavrin::Detection> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        tavrin::Detection& e = out[i];
        e.image = narrow(image[i]);
        // Turns the name back into the bytes that fsText decoded in detectionColumns, so names
        // that are not UTF-8 survive the round trip.
        e.name = pathBytes(name[i]);
        e.rank = narrow(rank[i]);
        e.score = score[i];
        e.row = narrow(row[i]);
        e.col = narrow(col[i]);
        e.height = narrow(height[i]);
        e.width = narrow(width[i]);
        e.scale = scale[i];
    }
    // These columns are read on request, so a dict without slants and places is enough for the
    // CSV.
    if (places) {
        const auto slant = d["slant"].cast<std::vector<double>>();
        if (slant.size() != n)
            raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "detections",
                                         "every column of the detections must hold as many entries"));
        for (std::size_t i = 0; i < n; ++i) out[i].slant = slant[i];
        const py::array_t<double, py::array::forcecast> orient(d["orient"]), x(d["x"]), y(d["y"]), v(d["local_max"]);
        // orient is first in the list, so its two dimensions are confirmed before orient.shape(1)
        // is read as the width that the other arrays are held to.
        for (const auto* a : {&orient, &x, &y, &v})
            if (a->ndim() != 2 || a->shape(0) != static_cast<py::ssize_t>(n) || a->shape(1) != orient.shape(1))
                raiseFault(tavrin::makeFault(tavrin::FaultKind::BadInput, "detections",
                                             "orient, x, y and local_max must be (num_detection, num_element)"));
        for (std::size_t i = 0; i < n; ++i)
            for (py::ssize_t k = 0; k < orient.shape(1); ++k) {
                const py::ssize_t r = static_cast<py::ssize_t>(i);
                out[i].places.orient.push_back(orient.at(r, k));
                // A place at x = 12 in the core leaves detectionColumns as 11 and is 12 again
                // here.
                out[i].places.x.push_back(x.at(r, k) + 1);
                out[i].places.y.push_back(y.at(r, k) + 1);
                out[i].places.localMax.push_back(v.at(r, k));
            }
    }
    return out;
}

py::dict detect(const py::dict& fields, const py::object& images, const py::dict& options, const py::object& threads,
                py::object onProgress) {
    // The template and the options are converted before the images are looked at, so their faults
    // and type errors are raised first.
    const tavrin::Template t = templateOfFields(fields);
    const tavrin::DetectOptions o = detectOptions(options);
    const int numThreads = threadCount(threads);
    Images request;
    if (const tavrin::Fault fault = imageRequest(images, request)) raiseFault(fault);
    Callbacks callbacks(py::none(), std::move(onProgress));
    const tavrin::RunHooks hooks = callbacks.hooks();
    tavrin::Detections found;
    tavrin::Fault fault;
    {
        py::gil_scoped_release unlocked;
        // The template and the options are copies in C++, and `request` keeps the pixel arrays
        // alive, so the search can run while other Python threads do.
        fault = tavrin::detect(t, request.request, o, numThreads, hooks, found);
    }
    finish(callbacks, fault);
    const tavrin::DetectTiming& time = found.timing;
    // The width of the places is taken from the template, so it is right when nothing was found.
    // The threshold is returned because the caller may have left it to the default.
    return py::dict("detections"_a = detectionColumns(found.found, t.elements.size()), "names"_a = nameList(found.names),
                    "threshold"_a = found.threshold,
                    "timing"_a = py::dict("read"_a = time.read, "pyramid"_a = time.pyramid, "rescore"_a = time.rescore,
                                          "total"_a = time.total));
}

py::bytes detectionsCsv(const py::dict& detections, const py::object& path) {
    // False leaves out the slants and places, so these columns need not be in the dict.
    const std::vector<tavrin::Detection> found = detectionsOf(detections, false);
    if (!path.is_none()) {
        const std::string where = pathBytes(path);
        runCore([&] { return tavrin::writeDetectionsCsv(found, where); });
    }
    // The text is returned whether or not a file was written, unlike in elementsCsv and scoresCsv,
    // which return empty bytes after writing.
    return py::bytes(tavrin::detectionsCsvText(found));
}

py::list writeDetectionPictures(const py::dict& fields, const py::object& images, const py::dict& detections,
                                const py::list& names, const py::object& folder, int scale, const py::object& threads) {
    const tavrin::Template t = templateOfFields(fields);
    tavrin::Detections d;
    // True reads the slants and the places as well, since the pictures need them; a dict without
    // these columns fails here.
    d.found = detectionsOf(detections, true);
    d.names = pathList(names);
    const int numThreads = threadCount(threads);
    Images request;
    if (const tavrin::Fault fault = imageRequest(images, request)) raiseFault(fault);
    // Converted while the GIL is held, before the lambda runs without it.
    const std::string where = pathBytes(folder);
    std::vector<std::string> paths;
    // `request` is still alive here and holds the arrays whose pixels the core reads. There is no
    // Callbacks object, so this call reports no progress.
    runCore([&] { return tavrin::writeDetectionPictures(t, request.request, d, where, scale, numThreads, paths); });
    py::list out;
    for (const std::string& p : paths) out.append(fsText(p));
    return out;
}

}  // namespace

// The module registers FaultKind and Warning before it calls this. raiseFault passes a FaultKind
// to Python and learnTemplate returns Warnings, so both conversions depend on that registration.
void addFrontEnd(py::module_& m) {
    m.def("option_table", &optionTable,
          "Every option as (name, snake_name, kind, (lowest, highest) or None, default text, help), in the "
          "order of the template file.");
    // common_size defaults to None, which resolveOptions passes on as a null pointer.
    m.def("resolve_options", &resolveOptions, "options"_a, "common_size"_a = py::none(),
          "The options (a dict of snake_case names) checked, every default filled in; common_size is the "
          "(rows, cols) that every image shares, if known.");
    m.def("learn_template", &learnTemplate, "images"_a, "options"_a, "threads"_a = py::none(),
          "on_line"_a = py::none(), "on_progress"_a = py::none(),
          "Images to a template: a dict of the results. on_line(line) receives each printed line, "
          "on_progress(stage, done, total) the progress of each stage, when verbose.");
    m.def("read_images", &readImages, "images"_a, "options"_a, "threads"_a = py::none(),
          "on_progress"_a = py::none(),
          "(gray (num_image, rows, cols), names, options): the images read, made gray and resized to the "
          "resolved options' image_size.");
    m.def("decode_images", &decodeImages, "images"_a, "threads"_a = py::none(), "on_progress"_a = py::none(),
          "(gray, names): every image read and made gray at its own size, a list of (rows, cols) arrays; "
          "read_images of these gives the same bytes as of the files.");
    m.def("image_sources", &imageSourceList, "images"_a,
          "(files, names): the images one by one in the order and with the names the core gives them; "
          "files[k] is image k's file, or None for an array (entry k of a list, image k of an array).");
    m.def("front_end_maps", &frontEndMaps, "gray"_a, "options"_a, "threads"_a = py::none(),
          "on_progress"_a = py::none(),
          "(responses (num_image, num_orient, rows, cols), inhibition (num_orient, num_orient, 4h+1, 4h+1), "
          "symbols (num_orient, 2h+1, 2h+1)) of gray images of the options' image_size, indexed [x, y].");
    m.def("template_filter", &templateFilter, "options"_a,
          "The template file's filter object for the options (a dict of snake_case names).");
    m.def("element_symbols", &elementSymbols, "num_orient"_a, "half_size"_a,
          "(num_orient, 2h+1, 2h+1): the picture drawn for an element of each orientation.");
    // The names are matched to the C++ parameters by position. orient, x and y have the same type,
    // so swapping two of them here or in saveTemplate would still compile and would mix up the
    // columns.
    m.def("save_template", &saveTemplate, "orient"_a, "x"_a, "y"_a, "mean"_a, "gain"_a, "options"_a, "names"_a,
          "image_score"_a, "path"_a,
          "Writes the template file (x and y from 0, the options by their Python names), checked first.");
    m.def("load_template", &loadTemplate, "path"_a,
          "The template file read and checked, as a dict of a Result's fields (x and y from 0).");
    m.def("elements_csv", &elementsCsv, "orient"_a, "x"_a, "y"_a, "mean"_a, "gain"_a, "path"_a = py::none(),
          "elements.csv written to path, or its bytes when path is None.");
    m.def("scores_csv", &scoresCsv, "names"_a, "scores"_a, "path"_a = py::none(),
          "scores.csv written to path, or its bytes when path is None.");
    m.def("scores_table", &scoresTable, "names"_a, "headers"_a, "columns"_a,
          "The bytes of a scores table of several columns (image,name,<headers>...), one row per name.");
    m.def("score_images", &scoreImages, "templates"_a, "images"_a, "threads"_a = py::none(),
          "on_progress"_a = py::none(),
          "([per template: dict of score (num_image,), orient, x, y (from 0) and local_max (num_image, "
          "num_selected)], names, timing): the images read once and scored with every template.");
    m.def("list_image_files", &listImageFiles, "folder"_a,
          "The image files of a folder (joined to its name), in the order in which the core reads them.");
    // A default-made DetectOptions is also where detectOptions gets its fallbacks, so the numbers
    // shown to Python are the ones in effect when an option is left out.
    const tavrin::DetectOptions defaults;
    // The threshold is missing here because its default depends on the template. max_detections is
    // cast so that Python sees a whole number and not a float.
    m.attr("DETECT_DEFAULTS") = py::dict("min_scale"_a = defaults.minScale, "max_scale"_a = defaults.maxScale,
                                         "scale_step"_a = defaults.scaleStep,
                                         "max_detections"_a = static_cast<int>(defaults.maxDetections),
                                         "overlap"_a = defaults.overlap, "slants"_a = defaults.slants);
    m.def("detect", &detect, "template"_a, "images"_a, "options"_a, "threads"_a = py::none(),
          "on_progress"_a = py::none(),
          "{detections: columns (image, rank, row, col from 0), names, threshold, timing}: the template "
          "sought over the pyramid of every image (options: min_scale, max_scale, scale_step, threshold, "
          "max_detections, overlap, slants).");
    m.def("detections_csv", &detectionsCsv, "detections"_a, "path"_a = py::none(),
          "The detections' CSV written to path, or its bytes when path is None.");
    m.def("write_detection_pictures", &writeDetectionPictures, "template"_a, "images"_a, "detections"_a,
          "names"_a, "folder"_a, "scale"_a, "threads"_a = py::none(),
          "A picture of every image with its detections written into folder; returns the paths.");
    // scale has no default value here, so the caller must pass it, but it may be None, which
    // pictureOptions turns into the default for the image size.
    m.def("write_pictures", &writePictures, "options"_a, "orient"_a, "x"_a, "y"_a, "mean"_a, "gain"_a,
          "images"_a, "sketches"_a, "names"_a, "scores"_a, "folder"_a, "scale"_a, "max_tiles"_a, "order"_a,
          "The four pictures of a learned template (x and y from 0) written into folder; returns (paths by "
          "picture, (shown, total) tiles of the images and steps grids).");
    m.def("draw_scored_images", &drawScored, "options"_a, "orient"_a, "x"_a, "y"_a, "found_orient"_a,
          "found_x"_a, "found_y"_a, "local_max"_a, "images"_a, "names"_a, "scores"_a, "file"_a, "scale"_a,
          "max_tiles"_a, "order"_a,
          "Scored images with their deformed templates written to file; returns (sketches, shown, total).");
}
