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
//   tavrinCore('writeTemplate', result, file)
//   result = tavrinCore('readTemplate', file)
//   files = tavrinCore('writeTemplateCsv', result, folder [, scored])
//   [files, counts] = tavrinCore('writeTemplatePictures', result, folder, pictureOptions...)
//   [sketches, counts] = tavrinCore('drawScoredImages', result, scored, file, pictureOptions...)
//   [score, scored] = tavrinCore('scoreImages', result, images [, verbose])
// opts... is a scalar struct and/or name-value pairs (the pairs win).
#include "mex.h"
#include "src/core/kept_memory.h"
#include "src/run/learn.h"
#include "src/run/learn_template.h"
#include "src/run/run_support.h"
#include "src/detect/detect.h"
#include "src/run/score_images.h"
#include "src/pictures/template_pictures.h"
#include "src/template/template.h"

#ifdef TAVRIN_OCTAVE
#include <octave/pager.h>
#include <octave/quit.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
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

// Seconds of each stage, as the timing fields hold them.
Array secondsStruct(const std::vector<std::pair<const char*, double>>& stages) {
    std::vector<const char*> names;
    for (const auto& stage : stages) names.push_back(stage.first);
    Array out = structOf(names);
    for (const auto& stage : stages) setField(out.get(), stage.first, scalar(stage.second));
    return out;
}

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
                        : stage == Stage::Scoring   ? "scoring image"
                                                    : "searching image";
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
    Array timing = secondsStruct({{"read", learned.timing.read}, {"filter", learned.timing.filter},
                                  {"select", learned.timing.select}, {"total", learned.timing.total}});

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

// ---- Templates and pictures ------------------------------------------------
// A result (learnTemplate's or readTemplate's) or scoreImages' scored struct
// read into the core's types. Faults of the value given are BadInput whose
// subject is the argument ("result", "scored", "folder"), so that each front
// function raises its own identifier.

Fault badArgument(const char* argument, const std::string& message) {
    return makeFault(FaultKind::BadInput, argument, message);
}

// The field of a scalar struct, or a fault naming it.
Fault fieldOf(const mxArray* s, const char* argument, const char* name, const mxArray*& out) {
    out = mxIsStruct(s) && mxGetNumberOfElements(s) == 1 ? mxGetField(s, 0, name) : nullptr;
    if (out != nullptr) return {};
    if (!mxIsStruct(s) || mxGetNumberOfElements(s) != 1)
        return badArgument(argument, std::string(argument) + " must be a scalar struct, not " + describe(s));
    return badArgument(argument, std::string(argument) + " lacks the field " + name);
}

Fault numbersField(const mxArray* s, const char* argument, const char* name, std::vector<double>& out) {
    const mxArray* value = nullptr;
    if (Fault fault = fieldOf(s, argument, name, value)) return fault;
    if (!numbersOf(value, out))
        return badArgument(argument, std::string(argument) + "." + name + " must be numbers, not " + describe(value));
    return {};
}

Fault textsField(const mxArray* s, const char* argument, const char* name, std::vector<std::string>& out) {
    const mxArray* value = nullptr;
    if (Fault fault = fieldOf(s, argument, name, value)) return fault;
    if (!mxIsCell(value)) return badArgument(argument, std::string(argument) + "." + name + " must be a cell of texts");
    out.resize(mxGetNumberOfElements(value));
    for (std::size_t k = 0; k < out.size(); ++k) {
        const mxArray* entry = mxGetCell(value, k);
        if (entry == nullptr || !textOf(entry, out[k]))
            return badArgument(argument, std::string(argument) + "." + name + "{" + std::to_string(k + 1) + "} is not a text");
    }
    return {};
}

// A cell of rows-by-cols real matrices.
Fault mapsField(const mxArray* s, const char* argument, const char* name, int rows, int cols,
                std::vector<GrayImage>& out) {
    const mxArray* value = nullptr;
    if (Fault fault = fieldOf(s, argument, name, value)) return fault;
    const std::string field = std::string(argument) + "." + name;
    if (!mxIsCell(value)) return badArgument(argument, field + " must be a cell of images");
    out.resize(mxGetNumberOfElements(value));
    for (std::size_t k = 0; k < out.size(); ++k) {
        const mxArray* entry = mxGetCell(value, k);
        GrayImage& image = out[k];
        if (entry == nullptr || mxGetNumberOfDimensions(entry) != 2 || static_cast<int>(mxGetM(entry)) != rows ||
            static_cast<int>(mxGetN(entry)) != cols || !numbersOf(entry, image.pixels))
            return badArgument(argument, field + "{" + std::to_string(k + 1) + "} must be a " + std::to_string(rows) +
                                             "-by-" + std::to_string(cols) + " real matrix");
        image.rows = rows;
        image.cols = cols;
    }
    return {};
}

// The options of a result, checked as learning checks them.
Fault resultOptions(const mxArray* result, TemplateOptions& options) {
    const mxArray* value = nullptr;
    if (Fault fault = fieldOf(result, "result", "options", value)) return fault;
    GivenOptions given;
    Fault fault = mxIsStruct(value) ? givenOptions(&value, 1, 1, given)
                                    : makeFault(FaultKind::BadOption, "", "they are not a struct");
    if (!fault) fault = resolveOptions(given, nullptr, options);
    return fault ? badArgument("result", "the options of the template are not learnTemplate's: " + fault.message) : Fault();
}

// The elements of a result: five vectors of one length.
Fault resultElements(const mxArray* result, Elements& e, std::vector<double>& mean, std::vector<double>& gain) {
    const mxArray* value = nullptr;
    if (Fault fault = fieldOf(result, "result", "elements", value)) return fault;
    Fault fault;
    if ((fault = numbersField(value, "result.elements", "orient", e.orient)) ||
        (fault = numbersField(value, "result.elements", "x", e.x)) ||
        (fault = numbersField(value, "result.elements", "y", e.y)) ||
        (fault = numbersField(value, "result.elements", "mean", mean)) ||
        (fault = numbersField(value, "result.elements", "gain", gain)))
        return badArgument("result", fault.message);
    const std::size_t n = e.orient.size();
    if (e.x.size() != n || e.y.size() != n || mean.size() != n || gain.size() != n)
        return badArgument("result", "result.elements must hold orient, x, y, mean and gain of one length");
    return {};
}

// The template of a result as its file keeps it; the training names and
// scores only when `training`.
Fault resultTemplate(const mxArray* result, bool training, Template& t) {
    Elements e;
    std::vector<double> mean, gain;
    Fault fault;
    if ((fault = resultOptions(result, t.options)) || (fault = resultElements(result, e, mean, gain))) return fault;
    t.filter = templateFilter(t.options);
    t.elements.resize(e.orient.size());
    for (std::size_t k = 0; k < e.orient.size(); ++k) {
        const double place[3] = {e.orient[k], e.x[k], e.y[k]};
        for (const double v : place)
            if (!(std::fabs(v) < 1e9 && v == std::floor(v)))
                return badArgument("result", "element " + std::to_string(k + 1) +
                                                 " of the template has an orient, x or y that is not a whole number");
        t.elements[k] = TemplateElement{static_cast<int>(place[0]), static_cast<int>(place[1]),
                                        static_cast<int>(place[2]), mean[k], gain[k]};
    }
    if (!training) return {};
    if ((fault = textsField(result, "result", "names", t.names))) return fault;
    return numbersField(result, "result", "imageScore", t.imageScore);
}

// A non-empty text naming a file or folder.
Fault pathArgument(const Call& call, int k, const char* what, std::string& path) {
    if (call.nrhs <= k || !textOf(call.prhs[k], path) || path.empty())
        return badArgument("folder", std::string("the ") + what + " must be a non-empty text");
    return {};
}

Fault setPictureOption(const std::string& name, const mxArray* value, double& scale, double& maxTiles,
                       std::string& order) {
    if (name == "order") {
        if (!textOf(value, order)) return makeFault(FaultKind::BadOption, name, "option order must be 'input', 'descend' or 'ascend'");
        return {};
    }
    double* number = name == "scale" ? &scale : name == "maxTiles" ? &maxTiles : nullptr;
    if (number == nullptr)
        return makeFault(FaultKind::BadOption, name, "unknown option '" + name + "'; the options are scale, maxTiles and order");
    std::vector<double> values;
    if (!numbersOf(value, values) || values.size() != 1 || mxIsLogical(value))
        return makeFault(FaultKind::BadOption, name, name + " must be a whole number of at least 1, not " + describe(value));
    *number = values[0];
    return {};
}

// A scale first, then a struct and/or name-value pairs of scale, maxTiles
// and order, resolved for images of rows x cols.
Fault pictureOptions(const Call& call, int first, int rows, int cols, PictureOptions& out) {
    double scale = std::numeric_limits<double>::quiet_NaN(), maxTiles = 64;
    std::string order = "input";
    int k = first;
    if (k < call.nrhs && !mxIsStruct(call.prhs[k]) && !mxIsChar(call.prhs[k])) {
        if (Fault fault = setPictureOption("scale", call.prhs[k], scale, maxTiles, order)) return fault;
        ++k;
    }
    if (k < call.nrhs && mxIsStruct(call.prhs[k])) {
        const mxArray* s = call.prhs[k++];
        if (mxGetNumberOfElements(s) != 1) return makeFault(FaultKind::BadOption, "", "the options must be a scalar struct");
        for (int f = 0; f < mxGetNumberOfFields(s); ++f)
            if (Fault fault = setPictureOption(mxGetFieldNameByNumber(s, f), mxGetFieldByNumber(s, 0, f), scale, maxTiles, order))
                return fault;
    }
    if ((call.nrhs - k) % 2 != 0) return makeFault(FaultKind::BadOption, "", "options come as name-value pairs or a struct");
    for (; k < call.nrhs; k += 2) {
        std::string name;
        if (!textOf(call.prhs[k], name)) return makeFault(FaultKind::BadOption, "", "options come as name-value pairs or a struct");
        if (Fault fault = setPictureOption(name, call.prhs[k + 1], scale, maxTiles, order)) return fault;
    }
    return resolvePictureOptions(scale, maxTiles, order, rows, cols, out);
}

Array filterStruct(const TemplateFilter& f) {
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
    return filter;
}

Fault writeTemplateCall(const Call& call) {
    Template t;
    std::string file;
    Fault fault;
    if (call.nrhs < 2) return badArgument("result", "writeTemplate needs a template and a file name");
    if ((fault = resultTemplate(call.prhs[1], true, t)) || (fault = pathArgument(call, 2, "file name", file))) return fault;
    return writeTemplateFile(t, file);
}

Fault readTemplateCall(const Call& call) {
    std::string file;
    Template t;
    if (call.nrhs < 2 || !textOf(call.prhs[1], file))
        return makeFault(FaultKind::BadTemplate, "", "the template file must be named by a text");
    if (Fault fault = readTemplateFile(file, t)) return fault;
    std::vector<double> orient, x, y, mean, gain;
    for (const TemplateElement& e : t.elements) {
        orient.push_back(e.orient);
        x.push_back(e.x);
        y.push_back(e.y);
        mean.push_back(e.mean);
        gain.push_back(e.gain);
    }
    Array elements = structOf({"orient", "x", "y", "mean", "gain"});
    setField(elements.get(), "orient", column(orient));
    setField(elements.get(), "x", column(x));
    setField(elements.get(), "y", column(y));
    setField(elements.get(), "mean", column(mean));
    setField(elements.get(), "gain", column(gain));
    Array result = structOf({"elements", "options", "filter", "names", "imageScore"});
    setField(result.get(), "elements", std::move(elements));
    setField(result.get(), "options", optionsStruct(t.options));
    setField(result.get(), "filter", filterStruct(t.filter));
    setField(result.get(), "names", cellOfNames(t.names));
    setField(result.get(), "imageScore", column(t.imageScore));
    giveOutputs(call, {&result});
    return {};
}

Array filesStruct(const std::vector<std::pair<const char*, std::string>>& files) {
    std::vector<const char*> names;
    for (const auto& file : files) names.push_back(file.first);
    Array s = structOf(names);
    for (const auto& file : files) setField(s.get(), file.first, Array(mxCreateString(file.second.c_str())));
    return s;
}

// writeTemplateCsv(result, folder [, scored]): the scores of the training
// images, or of the images scored.
Fault writeTemplateCsvCall(const Call& call) {
    Template t;
    std::string folder;
    std::vector<std::string> names;
    std::vector<double> scores;
    Fault fault;
    if (call.nrhs < 2) return badArgument("result", "writeTemplateCsv needs a template and a folder");
    if ((fault = resultTemplate(call.prhs[1], call.nrhs < 4, t)) || (fault = pathArgument(call, 2, "folder", folder)))
        return fault;
    if (call.nrhs >= 4) {
        if ((fault = textsField(call.prhs[3], "scored", "names", names)) ||
            (fault = numbersField(call.prhs[3], "scored", "score", scores)))
            return fault;
        if (names.size() != scores.size()) return badArgument("scored", "scored must have a score for each name");
    } else {
        names = t.names;
        scores = t.imageScore;
        if (names.size() != scores.size()) return badArgument("result", "the template must have a score for each name");
    }
    const std::filesystem::path base(folder);
    const std::string elementsFile = (base / "elements.csv").string(), scoresFile = (base / "scores.csv").string();
    if ((fault = makeFolder(folder)) || (fault = writeElementsCsv(t, elementsFile)) ||
        (fault = writeScoresCsv(names, scores, scoresFile)))
        return fault;
    Array files = filesStruct({{"elements", elementsFile}, {"scores", scoresFile}});
    giveOutputs(call, {&files});
    return {};
}

Array countsStruct(const std::vector<std::pair<const char*, int>>& counts) {
    std::vector<const char*> names;
    for (const auto& count : counts) names.push_back(count.first);
    Array s = structOf(names);
    for (const auto& count : counts) setField(s.get(), count.first, scalar(count.second));
    return s;
}

// [files, counts] = writeTemplatePictures(result, folder, pictureOptions...)
Fault writeTemplatePicturesCall(const Call& call) {
    TrainedTemplate t;
    std::string folder;
    Template file;
    Fault fault;
    if (call.nrhs < 2) return badArgument("result", "writeTemplatePictures needs a template and a folder");
    const mxArray* result = call.prhs[1];
    if ((fault = resultOptions(result, t.options)) || (fault = resultElements(result, t.elements, t.mean, t.gain)))
        return fault;
    const int rows = t.options.imageSize[0], cols = t.options.imageSize[1];
    std::vector<GrayImage> sketches;
    if ((fault = mapsField(result, "result", "images", rows, cols, t.images)) ||
        (fault = mapsField(result, "result", "imageSketches", rows, cols, sketches)) ||
        (fault = textsField(result, "result", "names", t.names)) ||
        (fault = numbersField(result, "result", "imageScore", t.scores)) ||
        (fault = pathArgument(call, 2, "folder", folder)))
        return fault;
    for (GrayImage& sketch : sketches) t.sketches.push_back(std::move(sketch.pixels));
    PictureOptions options;
    TemplatePictureFiles files;
    if ((fault = pictureOptions(call, 3, rows, cols, options)) ||
        (fault = writeTemplatePictures(t, options, folder, files)))
        return fault;
    Array names = filesStruct(
        {{"template", files.templateFile}, {"images", files.images}, {"steps", files.steps}, {"scores", files.scores}});
    Array counts = countsStruct({{"imagesShown", files.imagesShown}, {"imagesTotal", files.imagesTotal},
                                 {"stepsShown", files.stepsShown}, {"stepsTotal", files.stepsTotal}});
    giveOutputs(call, {&names, &counts});
    return {};
}

// A numImage-by-numSelected matrix of scored: row i for image i.
Fault placesField(const mxArray* scored, const char* name, std::size_t numImages, std::size_t numSelected,
                  std::vector<double> ImagePlaces::*member, std::vector<ImagePlaces>& places) {
    const mxArray* value = nullptr;
    std::vector<double> values;
    if (Fault fault = fieldOf(scored, "scored", name, value)) return fault;
    if (!numbersOf(value, values) || mxGetNumberOfDimensions(value) != 2 || mxGetM(value) != numImages ||
        mxGetN(value) != numSelected)
        return badArgument("scored", std::string("scored.") + name + " must be a " + std::to_string(numImages) +
                                         "-by-" + std::to_string(numSelected) + " matrix: one row per image, one column per element");
    for (std::size_t i = 0; i < numImages; ++i) {
        std::vector<double>& row = places[i].*member;
        row.resize(numSelected);
        for (std::size_t k = 0; k < numSelected; ++k) row[k] = values[k * numImages + i];
    }
    return {};
}

// [sketches, counts] = drawScoredImages(result, scored, file, pictureOptions...)
Fault drawScoredImagesCall(const Call& call) {
    ImagesToDraw s;
    std::vector<double> mean, gain;
    std::string file;
    Fault fault;
    if (call.nrhs < 3) return badArgument("result", "drawScoredImages needs a template, scored images and a file name");
    if ((fault = resultOptions(call.prhs[1], s.options)) || (fault = resultElements(call.prhs[1], s.elements, mean, gain)))
        return fault;
    const mxArray* scored = call.prhs[2];
    const int rows = s.options.imageSize[0], cols = s.options.imageSize[1];
    if ((fault = mapsField(scored, "scored", "images", rows, cols, s.images)) ||
        (fault = textsField(scored, "scored", "names", s.names)) ||
        (fault = numbersField(scored, "scored", "score", s.scores)))
        return fault;
    const std::size_t numImages = s.images.size(), numSelected = s.elements.orient.size();
    s.places.resize(numImages);
    if ((fault = placesField(scored, "orient", numImages, numSelected, &ImagePlaces::orient, s.places)) ||
        (fault = placesField(scored, "x", numImages, numSelected, &ImagePlaces::x, s.places)) ||
        (fault = placesField(scored, "y", numImages, numSelected, &ImagePlaces::y, s.places)) ||
        (fault = placesField(scored, "localMax", numImages, numSelected, &ImagePlaces::localMax, s.places)) ||
        (fault = pathArgument(call, 3, "file name", file)))
        return fault;
    PictureOptions options;
    ScoredDrawing drawing;
    if ((fault = pictureOptions(call, 4, rows, cols, options)) || (fault = drawScoredImages(s, options, file, drawing)))
        return fault;
    Array sketches = cellOfMaps(drawing.sketches, rows, cols);
    Array counts = countsStruct({{"imagesShown", drawing.shown}, {"imagesTotal", drawing.total}});
    giveOutputs(call, {&sketches, &counts});
    return {};
}

// [score, scored] = scoreImages(result, images [, verbose]): the images
// read and resized with the template's options, then scored by the core
// from those arrays, so that scored holds the images drawScoredImages draws.
Fault scoreImagesCall(const Call& call) {
    if (call.nrhs < 3) return badArgument("result", "scoreImages needs a template and images");
    Template t;
    Fault fault = resultTemplate(call.prhs[1], false, t);
    if (fault) return fault;
    const mxArray* options = mxGetField(call.prhs[1], 0, "options");
    ImageRequest request;
    GivenOptions given;
    if ((fault = givenOptions(&options, 1, 1, given)) ||
        (call.nrhs > 3 && (fault = setOption("verbose", call.prhs[3], given))) ||
        (fault = imageRequest(call.prhs[2], request)))
        return fault;
    Prepared p;
    const Clock::time_point started = Clock::now();
    if ((fault = prepareImages(request, given, defaultThreadCount(), runHooks(p.host), p.options, p.images, p.names)))
        return fault;
    const double read = secondsSince(started);
    p.host.verbose = t.options.verbose = p.options.verbose;
    ImageRequest arrays;
    for (const GrayImage& image : p.images) arrays.sources.push_back(arraySource(image));
    ScoredImages scored;
    RunHooks hooks = runHooks(p.host);
    if (!p.options.verbose) hooks.progress = nullptr;  // the core's scoring shows its progress to any hook
    if ((fault = scoreImages({t}, arrays, defaultThreadCount(), hooks, scored))) return fault;
    const ScoringTiming& time = scored.timing;
    if (p.options.verbose)
        mexPrintf("Timing: read %.2f s, filter %.2f s, score %.2f s, total %.2f s\n", read, time.filter, time.score,
                  read + time.total);

    const ImageScores& s = scored.templates[0];
    const std::size_t numImages = p.images.size(), numSelected = t.elements.size();
    Array places[4];
    std::vector<double> ImagePlaces::*members[4] = {&ImagePlaces::orient, &ImagePlaces::x, &ImagePlaces::y,
                                                     &ImagePlaces::localMax};
    for (int m = 0; m < 4; ++m) {
        places[m] = Array(mxCreateDoubleMatrix(numImages, numSelected, mxREAL));
        double* data = mxGetPr(places[m].get());
        for (std::size_t i = 0; i < numImages; ++i)
            for (std::size_t k = 0; k < numSelected; ++k) data[k * numImages + i] = (s.places[i].*members[m])[k];
    }
    Array timing = secondsStruct(
        {{"read", read}, {"filter", time.filter}, {"score", time.score}, {"total", read + time.total}});
    Array score = column(s.score);
    Array result = structOf({"score", "orient", "x", "y", "localMax", "images", "names", "timing"});
    setField(result.get(), "score", column(s.score));
    setField(result.get(), "orient", std::move(places[0]));
    setField(result.get(), "x", std::move(places[1]));
    setField(result.get(), "y", std::move(places[2]));
    setField(result.get(), "localMax", std::move(places[3]));
    setField(result.get(), "images", cellOfImages(p.images));
    setField(result.get(), "names", cellOfNames(p.names));
    setField(result.get(), "timing", std::move(timing));
    raiseWarnings(p.host);
    giveOutputs(call, {&score, &result});
    return {};
}

// ---- Detection ---------------------------------------------------------------

// One option of detectTemplate: scales [min max step], threshold ([] for
// the template's default), maxDetections, overlap, slants, verbose.
Fault setDetectOption(const std::string& name, const mxArray* value, DetectOptions& o, bool& verbose) {
    std::vector<double> v;
    const bool numbers = numbersOf(value, v) && !mxIsLogical(value);
    if (name == "scales") {
        if (!numbers || v.size() != 3)
            return makeFault(FaultKind::BadOption, name, "option scales must be [min max step]; got " + describe(value));
        o.minScale = v[0];
        o.maxScale = v[1];
        o.scaleStep = v[2];
        return {};
    }
    if (name == "slants") {
        if (!numbers) return makeFault(FaultKind::BadOption, name, "option slants must be numbers; got " + describe(value));
        o.slants = v;
        return {};
    }
    if (name == "threshold" && numbers && v.empty()) {
        o.thresholdGiven = false;
        return {};
    }
    if (name == "verbose") {
        if (!numbersOf(value, v) || v.size() != 1 || (v[0] != 0 && v[0] != 1))
            return makeFault(FaultKind::BadOption, name, "option verbose must be true or false; got " + describe(value));
        verbose = v[0] != 0;
        return {};
    }
    double* number = name == "threshold" ? &o.threshold : name == "maxDetections" ? &o.maxDetections
                     : name == "overlap"  ? &o.overlap
                                          : nullptr;
    if (number == nullptr)
        return makeFault(FaultKind::BadOption, name,
                         "unknown option '" + name +
                             "'; the options are scales, threshold, maxDetections, overlap, slants and verbose");
    if (!numbers || v.size() != 1)
        return makeFault(FaultKind::BadOption, name, "option " + name + " must be a number; got " + describe(value));
    *number = v[0];
    o.thresholdGiven = o.thresholdGiven || name == "threshold";
    return {};
}

Fault detectOptions(const Call& call, int first, DetectOptions& o, bool& verbose) {
    if ((call.nrhs - first) % 2 != 0) return makeFault(FaultKind::BadOption, "", "options come as name-value pairs");
    for (int k = first; k < call.nrhs; k += 2) {
        std::string name;
        if (!textOf(call.prhs[k], name)) return makeFault(FaultKind::BadOption, "", "options come as name-value pairs");
        if (Fault fault = setDetectOption(name, call.prhs[k + 1], o, verbose)) return fault;
    }
    return checkDetectOptions(o);
}

// The detections as detectTemplate gives them: a struct of columns (image,
// rank, row and col from 1; places numDetection-by-numElement).
Array detectionsStruct(const Detections& d, std::size_t numElement) {
    const std::size_t n = d.found.size();
    std::vector<double> columns[9];
    std::vector<std::string> names;
    Array places[4];
    std::vector<double> ImagePlaces::*members[4] = {&ImagePlaces::orient, &ImagePlaces::x, &ImagePlaces::y,
                                                     &ImagePlaces::localMax};
    for (int m = 0; m < 4; ++m) places[m] = Array(mxCreateDoubleMatrix(n, numElement, mxREAL));
    for (std::size_t i = 0; i < n; ++i) {
        const Detection& e = d.found[i];
        const double values[9] = {e.image + 1.0, static_cast<double>(e.rank), e.score, e.row + 1.0, e.col + 1.0,
                                  static_cast<double>(e.height), static_cast<double>(e.width), e.scale, e.slant};
        for (int c = 0; c < 9; ++c) columns[c].push_back(values[c]);
        names.push_back(e.name);
        for (int m = 0; m < 4; ++m)
            for (std::size_t k = 0; k < numElement; ++k) mxGetPr(places[m].get())[k * n + i] = (e.places.*members[m])[k];
    }
    const char* fields[] = {"image", "rank", "score", "row", "col", "height", "width", "scale", "slant"};
    Array out = structOf({"image", "name", "rank", "score", "row", "col", "height", "width", "scale", "slant",
                          "orient", "x", "y", "localMax", "names", "threshold", "timing"});
    for (int c = 0; c < 9; ++c) setField(out.get(), fields[c], column(columns[c]));
    setField(out.get(), "name", cellOfNames(names));
    setField(out.get(), "orient", std::move(places[0]));
    setField(out.get(), "x", std::move(places[1]));
    setField(out.get(), "y", std::move(places[2]));
    setField(out.get(), "localMax", std::move(places[3]));
    setField(out.get(), "names", cellOfNames(d.names));
    setField(out.get(), "threshold", scalar(d.threshold));
    setField(out.get(), "timing", secondsStruct({{"read", d.timing.read}, {"pyramid", d.timing.pyramid},
                                                 {"rescore", d.timing.rescore}, {"total", d.timing.total}}));
    return out;
}

// The columns of detectionsStruct back as detections (the slants and
// places too when `places`).
Fault detectionsOf(const mxArray* d, bool places, std::size_t numElement, std::vector<Detection>& out) {
    const char* fields[] = {"image", "rank", "score", "row", "col", "height", "width", "scale"};
    std::vector<double> columns[8];
    std::vector<std::string> names;
    Fault fault;
    for (int c = 0; c < 8; ++c)
        if ((fault = numbersField(d, "detections", fields[c], columns[c]))) return fault;
    if ((fault = textsField(d, "detections", "name", names))) return fault;
    const std::size_t n = names.size();
    for (const std::vector<double>& c : columns)
        if (c.size() != n) return badArgument("detections", "every field of the detections must hold one entry per detection");
    const auto whole = [](double v) {
        return static_cast<int>(std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : -1e9);
    };
    out.assign(n, Detection());
    for (std::size_t i = 0; i < n; ++i) {
        Detection& e = out[i];
        e.image = whole(columns[0][i]) - 1;
        e.name = names[i];
        e.rank = whole(columns[1][i]);
        e.score = columns[2][i];
        e.row = whole(columns[3][i]) - 1;
        e.col = whole(columns[4][i]) - 1;
        e.height = whole(columns[5][i]);
        e.width = whole(columns[6][i]);
        e.scale = columns[7][i];
    }
    if (!places) return {};
    std::vector<double> slants;
    if ((fault = numbersField(d, "detections", "slant", slants))) return fault;
    if (slants.size() != n) return badArgument("detections", "every field of the detections must hold one entry per detection");
    for (std::size_t i = 0; i < n; ++i) out[i].slant = slants[i];
    std::vector<ImagePlaces> found(n);
    if ((fault = placesField(d, "orient", n, numElement, &ImagePlaces::orient, found)) ||
        (fault = placesField(d, "x", n, numElement, &ImagePlaces::x, found)) ||
        (fault = placesField(d, "y", n, numElement, &ImagePlaces::y, found)) ||
        (fault = placesField(d, "localMax", n, numElement, &ImagePlaces::localMax, found)))
        return badArgument("detections", fault.message);
    for (std::size_t i = 0; i < n; ++i) out[i].places = found[i];
    return {};
}

// d = detectTemplate(result, images, options...)
Fault detectCall(const Call& call) {
    if (call.nrhs < 3) return badArgument("result", "detectTemplate needs a template and images");
    Template t;
    DetectOptions options;
    bool verbose = false;
    ImageRequest request;
    Fault fault;
    if ((fault = resultTemplate(call.prhs[1], true, t)) || (fault = detectOptions(call, 3, options, verbose)) ||
        (fault = imageRequest(call.prhs[2], request)))
        return fault;
    Host host = newHost();
    host.verbose = verbose;
    RunHooks hooks = runHooks(host);
    if (!verbose) hooks.progress = nullptr;
    Detections found;
    if ((fault = detect(t, request, options, defaultThreadCount(), hooks, found))) return fault;
    if (verbose)
        mexPrintf("%d images, %d detections\nTiming: read %.2f s, pyramid %.2f s, rescore %.2f s, total %.2f s\n",
                  static_cast<int>(found.names.size()), static_cast<int>(found.found.size()), found.timing.read,
                  found.timing.pyramid, found.timing.rescore, found.timing.total);
    Array d = detectionsStruct(found, t.elements.size());
    giveOutputs(call, {&d});
    return {};
}

// writeDetectionsCsv(d, file)
Fault writeDetectionsCsvCall(const Call& call) {
    std::vector<Detection> found;
    std::string file;
    Fault fault;
    if (call.nrhs < 3) return badArgument("detections", "writeDetectionsCsv needs detections and a file name");
    if ((fault = detectionsOf(call.prhs[1], false, 0, found)) || (fault = pathArgument(call, 2, "file name", file)) ||
        (fault = writeDetectionsCsv(found, file)))
        return fault;
    return {};
}

// files = drawDetections(result, images, d, folder [, scale])
Fault drawDetectionsCall(const Call& call) {
    if (call.nrhs < 5) return badArgument("result", "drawDetections needs a template, images, detections and a folder");
    Template t;
    Detections d;
    ImageRequest request;
    std::string folder;
    double scale = 1;
    std::vector<double> given;
    Fault fault;
    if ((fault = resultTemplate(call.prhs[1], false, t)) || (fault = imageRequest(call.prhs[2], request)) ||
        (fault = detectionsOf(call.prhs[3], true, t.elements.size(), d.found)) ||
        (fault = textsField(call.prhs[3], "detections", "names", d.names)) ||
        (fault = pathArgument(call, 4, "folder", folder)))
        return fault;
    if (call.nrhs > 5) {
        if (!numbersOf(call.prhs[5], given) || given.size() != 1 || !(given[0] >= 1 && given[0] <= 64) ||
            given[0] != std::floor(given[0]))
            return makeFault(FaultKind::BadOption, "scale", "option scale must be a whole number from 1 to 64");
        scale = given[0];
    }
    std::vector<std::string> paths;
    if ((fault = writeDetectionPictures(t, request, d, folder, static_cast<int>(scale), defaultThreadCount(), paths)))
        return fault;
    Array files = cellOfNames(paths);
    giveOutputs(call, {&files});
    return {};
}

// The numbers of the front end as the template file's "filter" object holds
// them, in its order.
Fault filterParametersCall(const Call& call) {
    TemplateOptions options;
    const Fault fault = resolvedOptions(call, options);
    if (fault) return fault;
    Array filter = filterStruct(templateFilter(options));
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
    // The front function whose identifiers its faults take ("readTemplate:badFile"),
    // or none for those of learnTemplate.
    const char* front = nullptr;
};
const Operation kOperations[] = {
    {"learnTemplate", learnTemplateCall, 1},       {"readImages", readImagesCall, 3},
    {"frontEndMaps", frontEndMapsCall, 3},         {"options", optionsCall, 1},
    {"filterParameters", filterParametersCall, 1}, {"elementSymbols", elementSymbolsCall, 1},
    {"writeTemplate", writeTemplateCall, 0, "writeTemplate"},
    {"readTemplate", readTemplateCall, 1, "readTemplate"},
    {"writeTemplateCsv", writeTemplateCsvCall, 1, "writeTemplateCsv"},
    {"writeTemplatePictures", writeTemplatePicturesCall, 2, "writeTemplatePictures"},
    {"drawScoredImages", drawScoredImagesCall, 2, "drawScoredImages"},
    {"scoreImages", scoreImagesCall, 2, "scoreImages"},
    {"detect", detectCall, 1, "detectTemplate"},
    {"writeDetectionsCsv", writeDetectionsCsvCall, 0, "writeDetectionsCsv"},
    {"drawDetections", drawDetectionsCall, 1, "drawDetections"},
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

// The identifier of a fault of a template, picture or scoring operation:
// the front function's own, as its help lists them. The images and the
// options of learning keep learnTemplate's, as for learning.
std::string frontErrorId(const std::string& front, const Fault& fault) {
    const bool pictures = front == "writeTemplatePictures" || front == "drawScoredImages" || front == "drawDetections";
    switch (fault.kind) {
        case FaultKind::BadOption:
        case FaultKind::UnknownOption:
            if (front == "detectTemplate") return front + ":badOption";
            if (!pictures) break;
            return front + (fault.subject == "scale" ? ":badScale" : ":badOption");
        case FaultKind::CannotWrite: return front + ":cannotWrite";
        case FaultKind::BadTemplate: return front + (front == "readTemplate" ? ":badFile" : ":badResult");
        case FaultKind::UnreadableFile:
            if (front == "readTemplate") return front + ":badFile";
            break;
        case FaultKind::BadInput:
            if (fault.subject == "scored") return front + ":badScored";
            if (fault.subject == "detections") return front + ":badDetections";
            if (fault.subject == "folder") return front + ":badFolder";
            if (fault.subject == "result" || pictures) return front + ":badResult";
            break;
        default: break;
    }
    return errorId(fault.kind);
}

// An error as it will be raised: plain data only, as MATLAB may leave
// mexFunction through an error without running destructors.
struct Raised {
    const char* id = nullptr;
    char idText[64] = {};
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
            if (fault && operation.front != nullptr) {
                std::snprintf(raised.idText, sizeof raised.idText, "%s", frontErrorId(operation.front, fault).c_str());
                record(raised, raised.idText, fault.message);
            } else if (fault) {
                record(raised, errorId(fault.kind), fault.message);
            }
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
