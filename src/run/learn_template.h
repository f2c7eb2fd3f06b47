// Images to a template, the whole run below every front: the images read
// (files decoded, arrays converted) and resized, the options resolved, the
// maps made by the filter front end and the elements selected by the
// learning core. Octave, MATLAB, Python and the command line call these and
// only convert, so the same images and options give the same bytes.
#pragma once

#include "src/core/fault.h"
#include "src/core/problem.h"
#include "src/filters/filters.h"
#include "src/images/images.h"
#include "src/options/options.h"
#include "src/template/template.h"

#include <string>
#include <vector>

namespace tavrin {

class WorkerPool;

// One image as the caller gave it: a file name, or an array in memory
// (named "image k", k counting from 1, unless the front names it).
struct ImageSource {
    bool isFile = true;
    std::string file;
    PixelArray array;
};

// A gray image of the core as a source, read in place: it must outlive the
// run it is given to.
ImageSource arraySource(const GrayImage& image);

// Where the images come from: a folder (every image file in it, in the
// order of their names), or a list.
struct ImageRequest {
    std::string folder;  // used when `sources` is empty
    std::vector<ImageSource> sources;
};

enum class Stage { Reading, Filtering, Selecting, Scoring, Detecting };

// The front's services, each called on the thread that called the run.
// Any may be null.
struct RunHooks {
    void* context = nullptr;
    // One whole line, newline included: each selected element's line and
    // the closing line of times, when verbose.
    void (*print)(void* context, const char* line) = nullptr;
    // `done` of `total` items of a stage finished, when verbose.
    void (*progress)(void* context, Stage stage, int done, int total) = nullptr;
    // Polled between pieces of work; true ends the run with a Cancelled fault.
    bool (*cancelled)(void* context) = nullptr;
    // A warning of the learning core, such as Warning::CandidatesExhausted.
    void (*warn)(void* context, Warning warning, const char* message) = nullptr;
};

// The images of the request in their order, and their names: a file's name
// as given, a folder's files by their names within it (so that a template
// keeps no path of the machine that learned it), an array "image k"; its
// sources, or every image file of its folder; a folder that is a file is
// that one file.
Fault imageSources(const ImageRequest& request, std::vector<ImageSource>& sources, std::vector<std::string>& names);

// sources[first .. first + count - 1] decoded and converted to gray into
// images[0 .. count - 1] on the pool's threads; the first fault in their
// order.
Fault readSources(const std::vector<ImageSource>& sources, const std::vector<std::string>& names, int first,
                  int count, WorkerPool& pool, GrayImage* images);

// Every image of the request (imageSources), decoded and converted to gray
// at its own size, with its name, on `numThreads` threads; the first fault
// in their order is returned.
Fault readImages(const ImageRequest& request, int numThreads, const RunHooks& hooks,
                 std::vector<GrayImage>& images, std::vector<std::string>& names);

// The rows and columns every image shares, for resolveOptions; false when
// they differ.
bool commonSize(const std::vector<GrayImage>& images, int size[2]);

// Each image resized to options.imageSize, in place.
void resizeImages(std::vector<GrayImage>& images, const TemplateOptions& options, int numThreads);

// The images of the request and the options resolved for them, in the
// order every front follows: the options checked before any image is read
// (but for the image size, whose default may be the images' own size), the
// images read, the options resolved with their common size, the images
// resized. Progress of reading is reported when the options are verbose.
Fault prepareImages(const ImageRequest& request, const GivenOptions& given, int numThreads, const RunHooks& hooks,
                    TemplateOptions& options, std::vector<GrayImage>& images, std::vector<std::string>& names);

// The maps the learning core takes, for images of options.imageSize:
// responses[i + o * numImage] (rows * cols each), factors[a + b * numOrient]
// ((4h+1)^2 each), symbols[o] ((2h+1)^2 each); the caller allocates them.
Fault frontEndMaps(const std::vector<GrayImage>& images, const TemplateOptions& options, int numThreads,
                   const RunHooks& hooks, double* const* responses, double* const* factors,
                   double* const* symbols);

struct Timing {
    double read = 0, filter = 0, select = 0, total = 0;  // seconds
};

struct LearnedTemplate {
    TemplateOptions options;
    FilterParameters filter;
    std::vector<std::string> names;
    std::vector<GrayImage> images;  // resized, gray
    int numSelected = 0;            // fewer than numElement when the candidates ran out
    // numSelected entries each; orient from 0, x and y from 1.
    std::vector<double> orient, x, y, mean, gain;
    std::vector<double> imageScore;                       // one per image
    std::vector<double> templateSketch;                   // rows * cols
    std::vector<std::vector<double>> imageSketches;       // one per image
    std::vector<std::vector<double>> stepSketches;        // numSelected
    Timing timing;
};

// The whole run. With options.verbose, prints through the hooks.
Fault learnTemplate(const ImageRequest& request, const GivenOptions& options, int numThreads,
                    const RunHooks& hooks, LearnedTemplate& out);

// The template of a run: its options, their filter, the selected elements,
// the names of the images and their scores.
Template templateOf(const LearnedTemplate& learned);

}  // namespace tavrin
