// The run from images to a template: read, resize, filter, select.
#include "src/run/learn_template.h"

#include "src/core/worker_pool.h"
#include "src/run/learn.h"
#include "src/run/run_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <new>

namespace tavrin {
namespace {

// Turns a request for images and the given options into a learned template. learnTemplate drives
// the run: prepareImages settles the options and yields images of one size, frontEndMaps fills map
// buffers that learnTemplate owns, and learn writes the selected elements through raw pointers
// into the result's vectors. The order matters, since buffer sizes come from the resolved options
// and the step sketches from the number of elements selected. Small adapters carry the caller's
// hooks into the filters and the learning core, and failures travel back as a returned Fault.
void print(const RunHooks& hooks, const char* line) {
    if (hooks.print != nullptr) hooks.print(hooks.context, line);
}

// stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
// gives false, and imageSources then takes it as the name of a single file.
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The bytes of numImage * numOrient maps of `mapSize` doubles, or 0 when
// the count does not fit a size_t.
std::size_t mapBytes(std::size_t numMaps, std::size_t mapSize) {
    // Dividing the limit instead of multiplying the counts keeps the test itself from wrapping.
    // The zero check guards the division, and a zero mapSize yields 0 below anyway. For example,
    // 160 maps of 10000 doubles take 12800000 bytes.
    if (mapSize != 0 && numMaps > SIZE_MAX / sizeof(double) / mapSize) return 0;
    return numMaps * mapSize * sizeof(double);
}

// The learning core's hooks over the run's: printing and warnings pass on,
// allocation is the core's own.
struct LearnContext {
    const RunHooks* hooks;
    // Gates printed lines alone; learnWarn passes warnings on whether or not this is set.
    bool verbose;
};

void learnPrint(void* context, const char* line) {
    const auto* c = static_cast<const LearnContext*>(context);
    if (c->verbose) print(*c->hooks, line);
}

void learnWarn(void* context, Warning warning, const char* message) {
    const auto* c = static_cast<const LearnContext*>(context);
    if (c->hooks->warn != nullptr) c->hooks->warn(c->hooks->context, warning, message);
}

bool learnCancelled(void* context) { return cancelled(*static_cast<const LearnContext*>(context)->hooks); }

// The filters' hooks over the run's.
struct FilterContext {
    const RunHooks* hooks;
    bool verbose;
    // The total for progress reports, since the filters' callback is told just how many images are
    // done.
    int numImage;
};

bool filterCancelled(void* context) { return cancelled(*static_cast<const FilterContext*>(context)->hooks); }

void filterProgress(void* context, int done) {
    const auto* c = static_cast<const FilterContext*>(context);
    progress(*c->hooks, c->verbose, Stage::Filtering, done, c->numImage);
}

}  // namespace

ImageSource arraySource(const GrayImage& image) {
    ImageSource source;
    source.isFile = false;
    source.array.data = image.pixels.data();
    source.array.rows = image.rows;
    source.array.cols = image.cols;
    // Columns lie one after another, so moving one column over skips a column's worth of pixels:
    // in a 3 x 4 image the second column starts at element 3.
    source.array.colStride = image.rows;
    return source;
}

Fault imageSources(const ImageRequest& request, std::vector<ImageSource>& sources, std::vector<std::string>& names) {
    // A list given by the caller wins, and the folder is looked at only when the list is empty.
    // The copy leaves the request unchanged.
    sources = request.sources;
    std::size_t prefix = 0;  // where a listed file's name begins in its path
    if (sources.empty()) {
        if (request.folder.empty()) return makeFault(FaultKind::NoImages, "", "no images were given");
        std::vector<std::string> files;
        if (isFolder(request.folder)) {
            if (Fault fault = listImageFiles(request.folder, files)) return fault;
            // The length to cut covers the folder and one slash: "pics" and "pics/" both give 5,
            // so "pics/a.png" is named "a.png". The prefix stays 0 for a single file or a given
            // list, whose names are kept whole. The folder is known not to be empty here, as
            // back() requires.
            prefix = request.folder.size() + (request.folder.back() == '/' ? 0 : 1);
        } else {
            files.push_back(request.folder);
        }
        for (std::string& file : files) {
            sources.emplace_back();
            sources.back().file = std::move(file);
        }
    }
    // The list must start empty because its growing length numbers the arrays: an array in third
    // place becomes "image 3", even when the two sources before it are files.
    names.clear();
    for (const ImageSource& source : sources)
        names.push_back(source.isFile ? source.file.substr(prefix) : "image " + std::to_string(names.size() + 1));
    return Fault();
}

Fault readSources(const std::vector<ImageSource>& sources, const std::vector<std::string>& names, int first,
                  int count, WorkerPool& pool, GrayImage* images) {
    // One slot per item lets the threads record their faults without a lock, and keeps the order
    // of the images for the search afterwards.
    std::vector<Fault> faults(static_cast<std::size_t>(count));
    pool.run(count, [&](int item, int) {
        // Sources and names are indexed in the whole list, images and faults within this chunk:
        // with first = 16, item 3 reads source 19 into images[3].
        const std::size_t k = static_cast<std::size_t>(first + item);
        GrayImage& image = images[item];
        Fault& fault = faults[static_cast<std::size_t>(item)];
        // Running out of memory is caught inside the item, so that it becomes the fault of that
        // image and takes its place in the order with the others.
        try {
            fault = sources[k].isFile ? readImageFile(sources[k].file, image)
                                      : grayFromArray(sources[k].array, names[k], image);
        } catch (const std::bad_alloc&) {
            fault = outOfMemory(names[k].c_str());
        }
    });
    // The first fault in the order of the images, whatever thread met it.
    for (const Fault& fault : faults)
        if (fault) return fault;
    return Fault();
}

Fault readImages(const ImageRequest& request, int numThreads, const RunHooks& hooks,
                 std::vector<GrayImage>& images, std::vector<std::string>& names) {
    try {
        std::vector<ImageSource> sources;
        if (Fault fault = imageSources(request, sources, names)) return fault;
        const int count = static_cast<int>(sources.size());
        // All slots exist before reading starts, so each chunk can write through a plain pointer
        // into the vector without it growing.
        images.assign(static_cast<std::size_t>(count), GrayImage());
        // More threads than images would have nothing to do; the inner maximum keeps the count
        // from falling to 0 for an empty list.
        WorkerPool pool(std::min(numThreads, std::max(count, 1)));
        // The chunk is the distance between two polls for a cancel request. With 4 threads it is 8
        // images, so 20 images are read as 8, 8 and 4, and progress reports 8, 16 and 20.
        const int chunk = pool.size() * kItemsPerThread;
        for (int first = 0; first < count; first += chunk) {
            if (cancelled(hooks)) return cancelledFault();
            const int size = std::min(chunk, count - first);
            if (Fault fault = readSources(sources, names, first, size, pool, images.data() + first)) return fault;
            // Passed as verbose unconditionally: prepareImages has already removed the progress
            // hook when the given options ask for silence.
            progress(hooks, true, Stage::Reading, first + size, count);
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory("the images");
    }
    return Fault();
}

// An empty list also gives false. `size` is written only on success, so the caller must not read
// it otherwise.
bool commonSize(const std::vector<GrayImage>& images, int size[2]) {
    if (images.empty()) return false;
    for (const GrayImage& image : images)
        if (image.rows != images[0].rows || image.cols != images[0].cols) return false;
    size[0] = images[0].rows;
    size[1] = images[0].cols;
    return true;
}

void resizeImages(std::vector<GrayImage>& images, const TemplateOptions& options, int numThreads) {
    WorkerPool pool(std::min(numThreads, std::max(static_cast<int>(images.size()), 1)));
    pool.run(static_cast<int>(images.size()), [&](int k, int) {
        GrayImage& image = images[static_cast<std::size_t>(k)];
        // An image already at the wanted size is left as it is, which saves the work and keeps its
        // pixels exactly.
        if (image.rows == options.imageSize[0] && image.cols == options.imageSize[1]) return;
        // The result goes into a separate image first, because the source's pixels and size are
        // still being read while it is made.
        GrayImage resized;
        resizeImage(image, options.imageSize[0], options.imageSize[1], resized);
        image = std::move(resized);
    });
}

Fault frontEndMaps(const std::vector<GrayImage>& images, const TemplateOptions& options, int numThreads,
                   const RunHooks& hooks, double* const* responses, double* const* factors,
                   double* const* symbols) {
    const int numImage = static_cast<int>(images.size());
    try {
        const FilterBank bank = gaborBank(options.numOrient, options.halfSize);
        // Not limited by the number of images, since the same pool also computes the factor maps,
        // whose number depends on the orientations alone.
        WorkerPool pool(numThreads);
        // All the images in one call, which transforms the filters once,
        // telling of its progress and asking for a cancel request as it goes
        // (as the factor maps ask too).
        FilterContext context{&hooks, options.verbose, numImage};
        if (Fault fault = responseMaps(images.data(), numImage, bank, options.saturation, responses, pool,
                                       filterCancelled, &context, Convolution::ByRule, filterProgress))
            return fault;
        if (!inhibitionFactors(bank, options.inhibitionCutoff, factors, &pool, filterCancelled, &context))
            return cancelledFault();
        // The symbols depend on the number of orientations and the filter size, not on the images
        // or the filter responses.
        elementSymbols(options.numOrient, options.halfSize, symbols);
    } catch (const std::bad_alloc&) {
        return outOfMemory("filtering the images");
    }
    return Fault();
}

Fault prepareImages(const ImageRequest& request, const GivenOptions& given, int numThreads, const RunHooks& hooks,
                    TemplateOptions& options, std::vector<GrayImage>& images, std::vector<std::string>& names) {
    // Options at fault are refused before any image is read; only the
    // image size waits for the images, whose own size may be its default.
    if (Fault fault = resolveOptions(given, nullptr, options); fault && fault.subject != "imageSize") return fault;

    // When the early check stopped at the image size, `options` still
    // holds the defaults: whether to show progress is read from what was given.
    const GivenValue& verbose = given[Option::Verbose];
    // A copy, so that dropping the progress hook for reading leaves the caller's hooks intact for
    // later stages.
    RunHooks readHooks = hooks;
    if (verbose.state == GivenValue::Number && verbose.values == std::vector<double>{0}) readHooks.progress = nullptr;
    if (Fault fault = readImages(request, numThreads, readHooks, images, names)) return fault;
    int size[2];
    // The second resolution lets no fault through, the image size included. The shared size is
    // passed only when commonSize has filled it; with images of different sizes the resolver gets
    // null and must do with the given options.
    if (Fault fault = resolveOptions(given, commonSize(images, size) ? size : nullptr, options)) return fault;
    // Must follow the second resolution, which settles options.imageSize. From here on the images
    // all have that size, as the map buffers assume.
    resizeImages(images, options, numThreads);
    return Fault();
}

// `out` is filled as the stages finish, so after a returned fault it may hold partial results and
// is not to be used.
Fault learnTemplate(const ImageRequest& request, const GivenOptions& given, int numThreads, const RunHooks& hooks,
                    LearnedTemplate& out) {
    const Clock::time_point started = Clock::now();
    TemplateOptions options;
    std::vector<GrayImage> images;
    std::vector<std::string> names;
    if (Fault fault = prepareImages(request, given, numThreads, hooks, options, images, names)) return fault;
    // This time also covers resolving the options and resizing, not just reading the files.
    out.timing.read = secondsSince(started);
    if (options.verbose) {
        char line[160];
        std::snprintf(line, sizeof line, "%d images at %d x %d pixels\n", static_cast<int>(images.size()),
                      options.imageSize[0], options.imageSize[1]);
        print(hooks, line);
    }

    const int numImage = static_cast<int>(images.size());
    const int numOrient = options.numOrient;
    const int h = options.halfSize;
    // Each factor is widened before the product, so a large image size cannot overflow int.
    const std::size_t mapSize =
        static_cast<std::size_t>(options.imageSize[0]) * static_cast<std::size_t>(options.imageSize[1]);
    const std::size_t numMaps = static_cast<std::size_t>(numImage) * static_cast<std::size_t>(numOrient);
    // The sides follow from the filter's half size h: for h = 10 a factor map is 41 x 41, or 1681
    // doubles, and a symbol 21 x 21, or 441.
    const std::size_t factorSize = static_cast<std::size_t>(4 * h + 1) * static_cast<std::size_t>(4 * h + 1);
    const std::size_t symbolSize = static_cast<std::size_t>(2 * h + 1) * static_cast<std::size_t>(2 * h + 1);
    const std::size_t numElement = static_cast<std::size_t>(options.numElement);
    // Refused before numMaps * mapSize is used for an allocation, where a wrapped product would
    // give a block far too small.
    if (mapBytes(numMaps, mapSize) == 0)
        return outOfMemory("the response maps");

    Clock::time_point stage = Clock::now();
    Outcome outcome;
    try {
        // Written in full by the filters before they are read: not cleared.
        const MapBlock responses = mapBlock(numMaps * mapSize);
        std::vector<double> factors(static_cast<std::size_t>(numOrient) * numOrient * factorSize);
        std::vector<double> symbols(static_cast<std::size_t>(numOrient) * symbolSize);
        // The tables only point into the blocks above, which must live until the last use of
        // `problem`. Image i at orientation o is map i + o * numImage: with 3 images, image 1 at
        // orientation 2 is map 7.
        const std::vector<double*> responseTable = mapTable(responses.get(), numMaps, mapSize);
        const std::vector<double*> factorTable =
            mapTable(factors.data(), static_cast<std::size_t>(numOrient) * numOrient, factorSize);
        const std::vector<double*> symbolTable = mapTable(symbols.data(), static_cast<std::size_t>(numOrient), symbolSize);
        if (Fault fault = frontEndMaps(images, options, numThreads, hooks, responseTable.data(), factorTable.data(),
                                       symbolTable.data()))
            return fault;
        out.timing.filter = secondsSince(stage);
        if (cancelled(hooks)) return cancelledFault();

        stage = Clock::now();
        // The core writes through raw pointers and cannot grow these vectors, so they get room for
        // every element asked for and are cut to the number selected afterwards.
        out.orient.assign(numElement, 0.0);
        out.x.assign(numElement, 0.0);
        out.y.assign(numElement, 0.0);
        out.mean.assign(numElement, 0.0);
        out.gain.assign(numElement, 0.0);
        out.imageScore.assign(static_cast<std::size_t>(numImage), 0.0);
        out.templateSketch.assign(mapSize, 0.0);
        out.imageSketches.assign(static_cast<std::size_t>(numImage), std::vector<double>(mapSize, 0.0));
        std::vector<double*> imageTable;
        // These pointers stay good only while the sketches are not resized or reallocated.
        for (std::vector<double>& sketch : out.imageSketches) imageTable.push_back(sketch.data());
        std::vector<const double*> constFactors(factorTable.begin(), factorTable.end());
        std::vector<const double*> constSymbols(symbolTable.begin(), symbolTable.end());

        Problem problem;
        // Assigns just the Params part of the problem; the pointers and settings that belong to
        // the run are filled in below.
        static_cast<Params&>(problem) = learnerParams(options, numImage);
        problem.responseMaps = responseTable.data();
        problem.factorMaps = constFactors.data();
        problem.symbolMaps = constSymbols.data();
        problem.selectedOrient = out.orient.data();
        problem.selectedX = out.x.data();
        problem.selectedY = out.y.data();
        problem.selectedMean = out.mean.data();
        problem.selectedGain = out.gain.data();
        problem.imageScore = out.imageScore.data();
        problem.templateSketch = out.templateSketch.data();
        problem.imageSketches = imageTable.data();
        problem.numThreads = numThreads;
        problem.keepWorkMemory = true;

        LearnContext context{&hooks, options.verbose};
        const Hooks standard = standardHooks();
        // The three callbacks cast their context back to LearnContext, so that is the type that
        // must be passed here, and it must outlive the call to learn.
        const Hooks learnHooks{&context, standard.allocate, standard.release, learnPrint, learnWarn, learnCancelled};
        outcome = learn(problem, learnHooks);
        // Tested first, because any other fault is turned into one of memory below.
        if (outcome.fault == FaultKind::Cancelled) return cancelledFault();
        // The options were checked above, so what the core refuses is memory.
        if (outcome.fault != FaultKind::None) return makeFault(FaultKind::OutOfMemory, "", outcome.message);

        // One step sketch per step made, not per step asked for.
        const std::size_t n = static_cast<std::size_t>(outcome.numSelected);
        // If 40 elements were asked for and 25 selected, 25 entries remain. Shrinking a vector
        // does not move its storage, so the pointers held by `problem` stay valid for
        // drawStepSketches.
        for (std::vector<double>* v : {&out.orient, &out.x, &out.y, &out.mean, &out.gain}) v->resize(n);
        out.stepSketches.assign(n, std::vector<double>(mapSize, 0.0));
        std::vector<double*> stepTable;
        for (std::vector<double>& sketch : out.stepSketches) stepTable.push_back(sketch.data());
        problem.stepSketches = stepTable.data();
        // Drawn after learning, since only now is the number of sketches known. The time counts as
        // part of selection.
        drawStepSketches(problem, outcome.numSelected);
    } catch (const std::bad_alloc&) {
        return outOfMemory("the maps and sketches");
    }
    out.timing.select = secondsSince(stage);
    out.timing.total = secondsSince(started);
    if (options.verbose) {
        char line[200];
        std::snprintf(line, sizeof line, "Timing: read %.2f s, filter %.2f s, select %.2f s, total %.2f s\n",
                      out.timing.read, out.timing.filter, out.timing.select, out.timing.total);
        print(hooks, line);
    }
    out.numSelected = outcome.numSelected;
    out.options = options;
    out.filter = filterParameters(h);
    // Names and images are moved out last, once nothing in the run reads them any more.
    out.names = std::move(names);
    out.images = std::move(images);
    return Fault();
}

Template templateOf(const LearnedTemplate& learned) {
    Template t;
    t.options = learned.options;
    t.filter = templateFilter(learned.options);
    // The learned arrays hold orientation and position as doubles, while a template element takes
    // them as int. Only the first numSelected entries are read.
    for (int k = 0; k < learned.numSelected; ++k)
        t.elements.push_back({static_cast<int>(learned.orient[k]), static_cast<int>(learned.x[k]),
                              static_cast<int>(learned.y[k]), learned.mean[k], learned.gain[k]});
    t.names = learned.names;
    t.imageScore = learned.imageScore;
    return t;
}

}  // namespace tavrin
