// Entry point of the tavrinCore command: the way of the Octave and MATLAB
// front into the host-free run from images to a template. It only converts:
// mx arrays to the core's types and back, the core's faults to errors, the
// run's hooks to the host's printing. Every rule (options, images, filters,
// selection) is the core's.
//   result = tavrinCore('learnTemplate', images, opts...)
//   [gray, names, opts] = tavrinCore('readImages', images, opts...)
//   [responseMaps, inhibitionMaps, symbolMaps] = tavrinCore('frontEndMaps', images, opts...)
//   opts = tavrinCore('options', opts...)
//   filter = tavrinCore('filterParameters', opts...)
//   symbols = tavrinCore('elementSymbols', opts...)
// opts... is a scalar struct and/or name-value pairs (the pairs win).
#include "mex.h"
#include "src/core/kept_memory.h"
#include "src/run/learn.h"
#include "src/run/learn_template.h"
#include "src/template/template.h"

#ifdef TAVRIN_OCTAVE
#include <octave/pager.h>
#include <octave/quit.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

// ---- Arrays and text -------------------------------------------------------

struct DestroyArray {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
// An array not yet handed to the caller or to a struct or cell that owns it.
using Array = std::unique_ptr<mxArray, DestroyArray>;

struct FreeBlock {
    void operator()(void* block) const { mxFree(block); }
};

// The classes of the values a call may hold, by id: Octave's mxGetClassName
// keeps a copy of the name that it never frees.
struct ClassInfo {
    mxClassID id;
    const char* name;
    bool numeric;  // numbers or logical, with their element type
    PixelType type;
};
const ClassInfo kClasses[] = {
    {mxLOGICAL_CLASS, "logical", true, PixelType::Logical}, {mxINT8_CLASS, "int8", true, PixelType::Int8},
    {mxUINT8_CLASS, "uint8", true, PixelType::Uint8},       {mxINT16_CLASS, "int16", true, PixelType::Int16},
    {mxUINT16_CLASS, "uint16", true, PixelType::Uint16},    {mxINT32_CLASS, "int32", true, PixelType::Int32},
    {mxUINT32_CLASS, "uint32", true, PixelType::Uint32},    {mxINT64_CLASS, "int64", true, PixelType::Int64},
    {mxUINT64_CLASS, "uint64", true, PixelType::Uint64},    {mxSINGLE_CLASS, "single", true, PixelType::Single},
    {mxDOUBLE_CLASS, "double", true, PixelType::Double},    {mxCHAR_CLASS, "char", false, PixelType::Double},
    {mxCELL_CLASS, "cell", false, PixelType::Double},       {mxSTRUCT_CLASS, "struct", false, PixelType::Double},
    {mxFUNCTION_CLASS, "function_handle", false, PixelType::Double},
};

const ClassInfo* classOf(const mxArray* a) {
    for (const ClassInfo& info : kClasses)
        if (info.id == mxGetClassID(a)) return &info;
    return nullptr;
}

bool isRowText(const mxArray* a) {
    return mxIsChar(a) && mxGetNumberOfDimensions(a) == 2 && (mxGetM(a) == 1 || mxIsEmpty(a));
}

// The text of a char row vector or of a MATLAB string scalar; false for
// anything else.
bool textOf(const mxArray* a, std::string& out) {
#ifndef TAVRIN_OCTAVE
    if (mxIsClass(a, "string") && mxGetNumberOfElements(a) == 1) {  // Octave has no string class
        mxArray* in = const_cast<mxArray*>(a);
        mxArray* converted = nullptr;
        if (mexCallMATLAB(1, &converted, 1, &in, "char") != 0) return false;
        const Array owned(converted);
        return textOf(owned.get(), out);
    }
#endif
    if (!isRowText(a)) return false;
    const std::unique_ptr<char, FreeBlock> text(mxArrayToString(a));
    out = text ? text.get() : "";
    return true;
}

// What a value is, for messages: its text when it is text, else its class.
std::string describe(const mxArray* a) {
    std::string text;
    if (textOf(a, text)) return "'" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "'";
    if (mxIsComplex(a)) return "a complex number";
    if (mxIsSparse(a)) return "a sparse matrix";
    const ClassInfo* info = classOf(a);
    return info != nullptr ? std::string("a ") + info->name : "an object";
}

// The element type of a real, full numeric or logical array.
bool pixelType(const mxArray* a, PixelType& type) {
    const ClassInfo* info = classOf(a);
    if (info == nullptr || !info->numeric || mxIsComplex(a) || mxIsSparse(a)) return false;
    type = info->type;
    return true;
}

template <typename T>
void copyValues(const mxArray* a, std::vector<double>& out) {
    const auto* data = static_cast<const T*>(mxGetData(a));
    const std::size_t n = mxGetNumberOfElements(a);
    out.assign(data, data + (data != nullptr ? n : 0));
}

// Every element of a real, full numeric or logical array as a double, as
// the value was given (no scaling); false for any other value.
bool numbersOf(const mxArray* a, std::vector<double>& out) {
    PixelType type;
    if (!pixelType(a, type)) return false;
    switch (type) {
        case PixelType::Logical: copyValues<mxLogical>(a, out); break;
        case PixelType::Int8: copyValues<std::int8_t>(a, out); break;
        case PixelType::Uint8: copyValues<std::uint8_t>(a, out); break;
        case PixelType::Int16: copyValues<std::int16_t>(a, out); break;
        case PixelType::Uint16: copyValues<std::uint16_t>(a, out); break;
        case PixelType::Int32: copyValues<std::int32_t>(a, out); break;
        case PixelType::Uint32: copyValues<std::uint32_t>(a, out); break;
        case PixelType::Int64: copyValues<std::int64_t>(a, out); break;
        case PixelType::Uint64: copyValues<std::uint64_t>(a, out); break;
        case PixelType::Single: copyValues<float>(a, out); break;
        case PixelType::Double: copyValues<double>(a, out); break;
    }
    return true;
}

Array scalar(double value) { return Array(mxCreateDoubleScalar(value)); }

Array column(const std::vector<double>& values) {
    Array a(mxCreateUninitNumericMatrix(values.size(), 1, mxDOUBLE_CLASS, mxREAL));
    if (!values.empty()) std::memcpy(mxGetPr(a.get()), values.data(), values.size() * sizeof(double));
    return a;
}

Array matrix(int rows, int cols, const double* values) {
    Array a(mxCreateUninitNumericMatrix(rows, cols, mxDOUBLE_CLASS, mxREAL));
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (count > 0) std::memcpy(mxGetPr(a.get()), values, count * sizeof(double));
    return a;
}

Array structOf(const std::vector<const char*>& names) {
    return Array(mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), const_cast<const char**>(names.data())));
}

void setField(mxArray* s, const char* name, Array value) { mxSetField(s, 0, name, value.release()); }

// A 1-by-n cell of the maps, each freed once copied, so that a map is held
// once at a time rather than twice.
Array cellOfMaps(std::vector<std::vector<double>>& maps, int rows, int cols) {
    Array cell(mxCreateCellMatrix(1, maps.size()));
    for (std::size_t k = 0; k < maps.size(); ++k) {
        mxSetCell(cell.get(), k, matrix(rows, cols, maps[k].data()).release());
        std::vector<double>().swap(maps[k]);
    }
    return cell;
}

Array cellOfNames(const std::vector<std::string>& names) {
    Array cell(mxCreateCellMatrix(1, names.size()));
    for (std::size_t k = 0; k < names.size(); ++k) mxSetCell(cell.get(), k, mxCreateString(names[k].c_str()));
    return cell;
}

Array cellOfImages(std::vector<GrayImage>& images) {
    Array cell(mxCreateCellMatrix(1, images.size()));
    for (std::size_t k = 0; k < images.size(); ++k) {
        GrayImage& image = images[k];
        mxSetCell(cell.get(), k, matrix(image.rows, image.cols, image.pixels.data()).release());
        std::vector<double>().swap(image.pixels);
    }
    return cell;
}

// A cellRows-by-cellCols cell of new rows-by-cols maps, and the table of
// their data (in the cell's linear order) for the core to fill.
Array cellOfBlankMaps(std::size_t cellRows, std::size_t cellCols, int rows, int cols, std::vector<double*>& data) {
    Array cell(mxCreateCellMatrix(cellRows, cellCols));
    data.assign(cellRows * cellCols, nullptr);
    for (std::size_t k = 0; k < data.size(); ++k) {
        mxArray* map = mxCreateUninitNumericMatrix(rows, cols, mxDOUBLE_CLASS, mxREAL);
        mxSetCell(cell.get(), k, map);
        data[k] = mxGetPr(map);
    }
    return cell;
}

// ---- Options -----------------------------------------------------------------

// A number of any numeric class or logical as doubles; an empty one ([]) as
// not given; anything else as not a number, shown by its text or class.
Fault setOption(const std::string& name, const mxArray* value, GivenOptions& given) {
    GivenValue v;
    if (numbersOf(value, v.values)) {
        if (!v.values.empty()) v.state = GivenValue::Number;
    } else {
        v.state = GivenValue::NotANumber;
        v.text = describe(value);
    }
    return giveOption(given, name, std::move(v));
}

// A scalar struct and/or name-value pairs, the pairs applied after the
// struct so that they win. `first` is the place of args[0] among the
// arguments of the caller's function, for messages.
Fault givenOptions(const mxArray* const* args, int count, int first, GivenOptions& given) {
    int k = 0;
    if (count > 0 && mxIsStruct(args[0])) {
        if (mxGetNumberOfElements(args[0]) != 1)
            return makeFault(FaultKind::BadOption, "", "the options must be a scalar struct");
        for (int f = 0; f < mxGetNumberOfFields(args[0]); ++f) {
            const Fault fault = setOption(mxGetFieldNameByNumber(args[0], f), mxGetFieldByNumber(args[0], 0, f), given);
            if (fault) return fault;
        }
        k = 1;
    }
    if ((count - k) % 2 != 0) {
        std::string last;
        if (textOf(args[count - 1], last)) last = " (" + last + ")";
        return makeFault(FaultKind::BadOption, "",
                         "options come as a struct or as name-value pairs; the last option" + last + " has no value");
    }
    for (; k < count; k += 2) {
        std::string name;
        if (!textOf(args[k], name))
            return makeFault(FaultKind::BadOption, "",
                             "option names must be text; argument " + std::to_string(first + k) + " is " +
                                 describe(args[k]));
        const Fault fault = setOption(name, args[k + 1], given);
        if (fault) return fault;
    }
    return {};
}

Array optionValue(const TemplateOptions& o, Option option) {
    switch (option) {
        case Option::NumOrient: return scalar(o.numOrient);
        case Option::HalfSize: return scalar(o.halfSize);
        case Option::LocationShiftLimit: return scalar(o.locationShiftLimit);
        case Option::SubsampleStep: return scalar(o.subsampleStep);
        case Option::OrientShiftLimit: return scalar(o.orientShiftLimit);
        case Option::NumElement: return scalar(o.numElement);
        case Option::Saturation: return scalar(o.saturation);
        case Option::LikelihoodMode: return scalar(o.likelihoodMode);
        case Option::Threshold: return scalar(o.threshold);
        case Option::NumBucket: return scalar(o.numBucket);
        case Option::DeformedDrawCount: return scalar(o.deformedDrawCount);
        case Option::ImageSize: {
            Array size(mxCreateDoubleMatrix(1, 2, mxREAL));
            mxGetPr(size.get())[0] = o.imageSize[0];
            mxGetPr(size.get())[1] = o.imageSize[1];
            return size;
        }
        case Option::InhibitionCutoff: return scalar(o.inhibitionCutoff);
        case Option::Verbose: return Array(mxCreateLogicalScalar(o.verbose));
        case Option::Count: break;
    }
    return scalar(0);
}

// Every option, in the order of the table, each a double (verbose a logical).
Array optionsStruct(const TemplateOptions& o) {
    std::vector<const char*> names;
    for (int k = 0; k < kNumOptions; ++k) names.push_back(optionInfo(Option(k)).name);
    Array s = structOf(names);
    for (int k = 0; k < kNumOptions; ++k) setField(s.get(), names[k], optionValue(o, Option(k)));
    return s;
}

// ---- Images ------------------------------------------------------------------

// One entry of a cell of images: a file name, or an array read in place.
Fault imageSource(const mxArray* entry, int k, ImageSource& source) {
    if (textOf(entry, source.file)) return {};
    const std::string name = "image " + std::to_string(k + 1);
    PixelArray& a = source.array;
    const mwSize ndims = mxGetNumberOfDimensions(entry);
    if (!pixelType(entry, a.type) || ndims > 3)
        return makeFault(FaultKind::BadImage, name,
                         name + " is not a grayscale or RGB image: it is " +
                             (ndims > 3 ? std::to_string(ndims) + "-D" : describe(entry)));
    const mwSize* dims = mxGetDimensions(entry);
    source.isFile = false;
    a.data = mxGetData(entry);
    a.rows = static_cast<long long>(dims[0]);
    a.cols = static_cast<long long>(dims[1]);
    a.channels = ndims == 3 ? static_cast<long long>(dims[2]) : 1;
    a.rowStride = 1;
    a.colStride = a.rows;
    a.channelStride = a.rows * a.cols;
    return {};
}

// A cell of images and file names, or the name of a folder or of one file
// (the core tells them apart).
Fault imageRequest(const mxArray* images, ImageRequest& request) {
    if (textOf(images, request.folder)) return {};
    if (!mxIsCell(images))
        return makeFault(FaultKind::BadInput, "",
                         "images must be a cell array of images or file names, a folder or a file name; got " +
                             describe(images));
    const std::size_t count = mxGetNumberOfElements(images);
    if (count == 0) return makeFault(FaultKind::NoImages, "", "no images were given (an empty cell)");
    request.sources.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const mxArray* entry = mxGetCell(images, k);
        if (entry == nullptr)
            return makeFault(FaultKind::BadImage, "image " + std::to_string(k + 1),
                             "image " + std::to_string(k + 1) + " is empty");
        const Fault fault = imageSource(entry, static_cast<int>(k), request.sources[k]);
        if (fault) return fault;
    }
    return {};
}

// ---- The host's side of a run ----------------------------------------------

struct Host {
    bool verbose = true;     // warnings shown, else kept for lastwarn only
    bool onTerminal = false;
    std::vector<std::pair<std::string, std::string>> warnings;  // raised once the run has returned
};

// Hooks run inside the core and must not throw through it.
void printLine(void*, const char* line) {
    try {
        mexPrintf("%s", line);
    } catch (...) {
    }
}

// "label k/n" (the form of progressLine.m): on a terminal rewritten in place
// at every call and closed when k == n; into a file or a pipe only the
// closing line, so that logs stay short. The selection is not shown: its
// lines per element are its progress.
void progressLine(void* context, Stage stage, int done, int total) {
    if (stage == Stage::Selecting) return;
    const char* label = stage == Stage::Reading     ? "reading image"
                        : stage == Stage::Filtering ? "filtering image"
                                                    : "scoring image";
    try {
        if (static_cast<const Host*>(context)->onTerminal) {
            mexPrintf("\r%s %d/%d%s", label, done, total, done == total ? "\n" : "");
#ifdef TAVRIN_OCTAVE
            octave::flush_stdout();  // Octave holds what mexPrintf prints until a flush
#endif
        } else if (done == total) {
            mexPrintf("%s %d/%d\n", label, done, total);
        }
    } catch (...) {
    }
}

bool interrupted(void*) {
#ifdef TAVRIN_OCTAVE
    // Raised by Octave's SIGINT handler (> 0: an interrupt is pending) and
    // read here on the calling thread, as Octave's own loops read it. It is
    // left pending: the error it becomes is what a catch of the caller
    // consumes, and without one Octave stops as for any Ctrl-C.
    return octave_interrupt_state > 0;
#else
    return false;  // MATLAB offers a MEX file no documented way to see Ctrl-C
#endif
}

// The identifiers of the core's warnings, as learnTemplate documents them.
const char* warningId(Warning warning) {
    switch (warning) {
        case Warning::CandidatesExhausted: return "Tavrin1:candidatesExhausted";
    }
    return "learnTemplate:warning";
}

void keepWarning(void* context, Warning warning, const char* message) {
    try {
        static_cast<Host*>(context)->warnings.emplace_back(warningId(warning), message);
    } catch (...) {
    }
}

Host newHost() {
    Host host;
#ifdef TAVRIN_OCTAVE
    host.onTerminal = isatty(STDOUT_FILENO) == 1;
#endif
    return host;
}

RunHooks runHooks(Host& host) {
    RunHooks hooks;
    hooks.context = &host;
    hooks.print = printLine;
    hooks.progress = progressLine;
    hooks.cancelled = interrupted;
    hooks.warn = keepWarning;
    return hooks;
}

// Shown when verbose, else kept for lastwarn only, as a quiet run prints
// nothing. warning(id, '%s', message) shows the message as it is, where
// mexWarnMsgIdAndTxt would put the command's name before it in Octave.
void raiseWarnings(const Host& host) {
    for (const auto& warning : host.warnings) {
        const char* id = warning.first.c_str();
        const char* message = warning.second.c_str();
        if (host.verbose) {
            mxArray* args[3] = {mxCreateString(id), mxCreateString("%s"), mxCreateString(message)};
            mexCallMATLAB(0, nullptr, 3, args, "warning");
        } else {
            mxArray* args[2] = {mxCreateString(message), mxCreateString(id)};
            mexCallMATLAB(0, nullptr, 2, args, "lastwarn");
        }
    }
}

// ---- Operations ------------------------------------------------------------

struct Call {
    int nlhs;
    mxArray** plhs;
    int nrhs;
    const mxArray* const* prhs;
};

Fault noImagesGiven() {
    return makeFault(FaultKind::NoImages, "",
                     "learnTemplate needs images: a folder, a file name or a cell array of images, e.g. "
                     "learnTemplate('my/images', 'numElement', 40)");
}

// The images and the options of a call (images, opts...).
Fault imagesAndOptions(const Call& call, ImageRequest& request, GivenOptions& given) {
    if (call.nrhs < 2) return noImagesGiven();
    const Fault fault = givenOptions(call.prhs + 2, call.nrhs - 2, 2, given);
    return fault ? fault : imageRequest(call.prhs[1], request);
}

// The images of a call read, the options resolved with the images' common
// size and the images resized to imageSize.
struct Prepared {
    Host host = newHost();
    std::vector<GrayImage> images;
    std::vector<std::string> names;
    TemplateOptions options;
};

// Reading is shown unless it is of images already read (showReading false).
Fault prepareCall(const Call& call, bool showReading, Prepared& p) {
    ImageRequest request;
    GivenOptions given;
    Fault fault = imagesAndOptions(call, request, given);
    if (fault) return fault;
    RunHooks hooks = runHooks(p.host);
    if (!showReading) hooks.progress = nullptr;
    if ((fault = prepareImages(request, given, defaultThreadCount(), hooks, p.options, p.images, p.names)))
        return fault;
    p.host.verbose = p.options.verbose;
    return {};
}

// Hands the outputs asked for to the caller (the first also when none is
// asked for, as ans); the others are freed with their arrays.
void giveOutputs(const Call& call, std::initializer_list<Array*> outputs) {
    int k = 0;
    for (Array* output : outputs)
        if (k < std::max(call.nlhs, 1)) call.plhs[k++] = output->release();
}

Fault resolvedOptions(const Call& call, TemplateOptions& options) {
    GivenOptions given;
    const Fault fault = givenOptions(call.prhs + 1, call.nrhs - 1, 1, given);
    return fault ? fault : resolveOptions(given, nullptr, options);
}

Fault learnTemplateCall(const Call& call) {
    ImageRequest request;
    GivenOptions given;
    Fault fault = imagesAndOptions(call, request, given);
    if (fault) return fault;
    Host host = newHost();
    LearnedTemplate learned;
    // A session calls the run again and again: its large tables stay with
    // the process until the command is cleared (clear tavrinCore).
    mexAtExit(releaseKeptMemory);
    if ((fault = learnTemplate(request, given, defaultThreadCount(), runHooks(host), learned))) return fault;
    host.verbose = learned.options.verbose;

    const int rows = learned.options.imageSize[0];
    const int cols = learned.options.imageSize[1];
    Array elements = structOf({"orient", "x", "y", "mean", "gain"});
    setField(elements.get(), "orient", column(learned.orient));
    setField(elements.get(), "x", column(learned.x));
    setField(elements.get(), "y", column(learned.y));
    setField(elements.get(), "mean", column(learned.mean));
    setField(elements.get(), "gain", column(learned.gain));
    Array timing = structOf({"read", "filter", "select", "total"});
    setField(timing.get(), "read", scalar(learned.timing.read));
    setField(timing.get(), "filter", scalar(learned.timing.filter));
    setField(timing.get(), "select", scalar(learned.timing.select));
    setField(timing.get(), "total", scalar(learned.timing.total));

    Array result = structOf({"elements", "templateSketch", "imageSketches", "stepSketches", "imageScore", "images",
                             "names", "options", "timing"});
    setField(result.get(), "elements", std::move(elements));
    setField(result.get(), "templateSketch", matrix(rows, cols, learned.templateSketch.data()));
    setField(result.get(), "imageSketches", cellOfMaps(learned.imageSketches, rows, cols));
    setField(result.get(), "stepSketches", cellOfMaps(learned.stepSketches, rows, cols));
    setField(result.get(), "imageScore", column(learned.imageScore));
    setField(result.get(), "images", cellOfImages(learned.images));
    setField(result.get(), "names", cellOfNames(learned.names));
    setField(result.get(), "options", optionsStruct(learned.options));
    setField(result.get(), "timing", std::move(timing));
    raiseWarnings(host);
    giveOutputs(call, {&result});
    return {};
}

Fault readImagesCall(const Call& call) {
    Prepared p;
    const Fault fault = prepareCall(call, true, p);
    if (fault) return fault;
    Array gray = cellOfImages(p.images);
    Array names = cellOfNames(p.names);
    Array options = optionsStruct(p.options);
    giveOutputs(call, {&gray, &names, &options});
    return {};
}

Fault frontEndMapsCall(const Call& call) {
    Prepared p;
    // The images are mostly those readImages gave: their reading is not shown again.
    Fault fault = prepareCall(call, false, p);
    if (fault) return fault;
    const TemplateOptions& o = p.options;
    const int h = o.halfSize;
    std::vector<double*> responses, factors, symbols;
    Array responseCell = cellOfBlankMaps(p.images.size(), o.numOrient, o.imageSize[0], o.imageSize[1], responses);
    Array factorCell = cellOfBlankMaps(o.numOrient, o.numOrient, 4 * h + 1, 4 * h + 1, factors);
    Array symbolCell = cellOfBlankMaps(1, o.numOrient, 2 * h + 1, 2 * h + 1, symbols);
    fault = frontEndMaps(p.images, o, defaultThreadCount(), runHooks(p.host), responses.data(), factors.data(),
                         symbols.data());
    if (fault) return fault;
    giveOutputs(call, {&responseCell, &factorCell, &symbolCell});
    return {};
}

Fault optionsCall(const Call& call) {
    TemplateOptions options;
    const Fault fault = resolvedOptions(call, options);
    if (fault) return fault;
    Array opts = optionsStruct(options);
    giveOutputs(call, {&opts});
    return {};
}

// The numbers of the front end as the template file's "filter" object holds
// them, in its order.
Fault filterParametersCall(const Call& call) {
    TemplateOptions options;
    const Fault fault = resolvedOptions(call, options);
    if (fault) return fault;
    const TemplateFilter f = templateFilter(options);
    const FilterParameters& p = f.parameters;
    Array filter = structOf({"kind", "size", "sigmaAcross", "sigmaAlong", "wavelength", "normalisationSize",
                             "normalisationFloor", "saturation", "inhibitionCutoff", "grayWeights", "background"});
    mxArray* s = filter.get();
    setField(s, "kind", Array(mxCreateString(f.kind.c_str())));
    setField(s, "size", scalar(p.size));
    setField(s, "sigmaAcross", scalar(p.sigmaAcross));
    setField(s, "sigmaAlong", scalar(p.sigmaAlong));
    setField(s, "wavelength", scalar(p.wavelength));
    setField(s, "normalisationSize", scalar(p.normalisationSize));
    setField(s, "normalisationFloor", scalar(p.normalisationFloor));
    setField(s, "saturation", scalar(f.saturation));
    setField(s, "inhibitionCutoff", scalar(f.inhibitionCutoff));
    setField(s, "grayWeights", matrix(1, 3, f.grayWeights));
    setField(s, "background", scalar(f.background));
    giveOutputs(call, {&filter});
    return {};
}

Fault elementSymbolsCall(const Call& call) {
    TemplateOptions options;
    const Fault fault = resolvedOptions(call, options);
    if (fault) return fault;
    const int side = 2 * options.halfSize + 1;
    std::vector<double*> symbols;
    Array cell = cellOfBlankMaps(1, options.numOrient, side, side, symbols);
    elementSymbols(options.numOrient, options.halfSize, symbols.data());
    giveOutputs(call, {&cell});
    return {};
}

struct Operation {
    const char* name;
    Fault (*run)(const Call&);
    int maxOutputs;
};
const Operation kOperations[] = {
    {"learnTemplate", learnTemplateCall, 1},       {"readImages", readImagesCall, 3},
    {"frontEndMaps", frontEndMapsCall, 3},         {"options", optionsCall, 1},
    {"filterParameters", filterParametersCall, 1}, {"elementSymbols", elementSymbolsCall, 1},
};

// ---- Errors --------------------------------------------------------------------

const char* errorId(FaultKind kind) {
    switch (kind) {
        case FaultKind::BadOption:
        case FaultKind::UnknownOption: return "learnTemplate:badOption";
        case FaultKind::BadInput: return "learnTemplate:badInput";
        case FaultKind::NoImages: return "learnTemplate:noImages";
        case FaultKind::UnreadableFile: return "learnTemplate:unreadableFile";
        case FaultKind::BadImage: return "learnTemplate:badImage";
        case FaultKind::CannotWrite: return "writeTemplate:cannotWrite";
        case FaultKind::BadTemplate: return "readTemplate:badFile";
        case FaultKind::OutOfMemory: return "learnTemplate:outOfMemory";
        case FaultKind::Cancelled: return "learnTemplate:interrupted";
        case FaultKind::OutOfRange:
        case FaultKind::NotFinite: return "learnTemplate:badOption";  // the core's own checks, after the options'
        case FaultKind::None: break;
    }
    return nullptr;
}

// An error as it will be raised: plain data only, as MATLAB may leave
// mexFunction through an error without running destructors.
struct Raised {
    const char* id = nullptr;
    char message[1024] = {};
};

void record(Raised& raised, const char* id, const std::string& message) {
    raised.id = id;
    std::snprintf(raised.message, sizeof raised.message, "%s", message.c_str());
}

// Runs the operation; every C++ object of the call lives and dies in here.
void run(const Call& call, Raised& raised) {
    try {
        std::string name;
        if (call.nrhs < 1 || !textOf(call.prhs[0], name)) {
            record(raised, "tavrinCore:badCall", "the first argument must name an operation, e.g. 'learnTemplate'");
            return;
        }
        for (const Operation& operation : kOperations) {
            if (name != operation.name) continue;
            if (call.nlhs > operation.maxOutputs) {
                record(raised, "tavrinCore:badCall",
                       name + " gives at most " + std::to_string(operation.maxOutputs) + " outputs");
                return;
            }
            Fault fault = operation.run(call);
            // A Ctrl-C that came during a stage that does not poll for it
            // (the factor maps) ends the call the same way.
            if (!fault && interrupted(nullptr)) fault = makeFault(FaultKind::Cancelled, "", "interrupted");
            if (fault) record(raised, errorId(fault.kind), fault.message);
            return;
        }
        std::string known;
        for (const Operation& operation : kOperations) known += (known.empty() ? "" : ", ") + std::string(operation.name);
        record(raised, "tavrinCore:badCall", "no operation is called '" + name + "'; the operations are " + known);
    } catch (const std::bad_alloc&) {
        record(raised, "learnTemplate:outOfMemory", "out of memory for the results");
    }
}

// error(struct) raises the message as it is: mexErrMsgIdAndTxt would put
// the command's name before it in Octave.
void raise(const Raised& raised) {
    const char* fields[] = {"message", "identifier"};
    mxArray* error = mxCreateStructMatrix(1, 1, 2, fields);
    mxSetField(error, 0, "message", mxCreateString(raised.message));
    mxSetField(error, 0, "identifier", mxCreateString(raised.id));
    mexCallMATLAB(0, nullptr, 1, &error, "error");
    mexErrMsgIdAndTxt(raised.id, "%s", raised.message);  // not reached: error does not return
}

}  // namespace
}  // namespace tavrin

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    tavrin::Raised raised;
    tavrin::run(tavrin::Call{nlhs, plhs, nrhs, prhs}, raised);
    if (raised.id != nullptr) tavrin::raise(raised);
}
