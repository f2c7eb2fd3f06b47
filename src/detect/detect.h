// Finding a learned template in larger images: every position of every
// scale of a pyramid scored at once, the best places scored again exactly
// as scoreImages scores the window cut out there, and the overlapping
// ones among them dropped. Below every front, as the learning run is.
#pragma once

#include "src/core/fault.h"
#include "src/pictures/pictures.h"
#include "src/run/learn_template.h"
#include "src/template/template.h"

#include <string>
#include <vector>

namespace tavrin {

// Scale s looks for the object in a box s times the template's window
// (options.imageSize): the image is resized by 1 / s and the window placed
// at each of its pixels. The scales run from minScale to maxScale, each
// scaleStep times the one before (2^(1/4) by default: nine scales from 0.5
// to 2).
constexpr double kDefaultScaleStep = 1.189207115002721;

struct DetectOptions {
    double minScale = 0.5, maxScale = 2, scaleStep = kDefaultScaleStep;
    // Detections scoring below this are not reported; when it is not given,
    // defaultThreshold of the template.
    bool thresholdGiven = false;
    double threshold = 0;
    double maxDetections = 10;  // per image, a whole number
    // Of two detections whose boxes overlap by more than this (the area of
    // their intersection over that of the smaller box), the lower is
    // dropped: a window on a part of a found object goes with its duplicates.
    double overlap = 0.5;
    // The slants searched: slant s looks for the object leaning s columns
    // to the right for each row upwards (italic type leans about 0.2, 11
    // degrees); the image is sheared back by s before its pyramid is made,
    // so that the template meets such an object upright. Each slant costs
    // a pyramid.
    std::vector<double> slants{0.0};
};

// Each option as the fronts name it: "scales", "threshold", "maxDetections",
// "overlap", "slants". BadOption, subject the option: scales that are not
// finite, minScale not above 0, an empty range (maxScale below minScale), a
// step not above 1 or more than kMaxScales scales; a threshold that is NaN;
// maxDetections not a whole number from 1 to 10^6; an overlap outside
// [0, 1]; no slants, more than kMaxSlants, one repeated or one outside
// [-1, 1].
constexpr int kMaxScales = 256;
constexpr int kMaxSlants = 16;
Fault checkDetectOptions(const DetectOptions& options);

// The pyramid's scales, from the smallest: minScale * scaleStep^k up to
// maxScale; one within 1e-9 of maxScale or of 1 is exactly that.
std::vector<double> pyramidScales(const DetectOptions& options);

// Half the median of the template's finite training scores, or -Inf when
// it has none. A window that holds the object scores about as the training
// images did; half of their median lets a partly hidden or more deformed
// instance through, while windows of background, where most elements find
// little, score far lower (in likelihood mode each such element adds about
// -ln m < 0).
double defaultThreshold(const Template& t);

// One detection. The box is in the pixels of the input image.
struct Detection {
    int image = 0;  // of the request, from 0
    std::string name;
    int rank = 0;  // from 1, by score within its image
    double score = 0;
    int row = 0, col = 0;  // the box's top left corner, from 0
    int height = 0, width = 0;
    double scale = 0;
    double slant = 0;  // the slant of the window: its row r from the box's top
                       // starts s * (height / 2 - r - 0.5) columns right of the box
    // Where the window found each element and its local maximum there
    // (rows and columns from 1 within the template's window), as scoreImages
    // gives them for the window.
    ImagePlaces places;
};

struct DetectTiming {
    double read = 0, pyramid = 0, rescore = 0, total = 0;  // seconds
};

struct Detections {
    std::vector<std::string> names;  // every image of the request, in its order
    std::vector<Detection> found;    // image by image, by rank
    double threshold = 0;            // as applied
    DetectTiming timing;
};

// The images of `request` searched for template `t`. For each scale the
// image's maps are made as learning makes them, each element's local
// maximum over its shifts and turns found at every pixel, and the score of
// the window at every placement summed from the elements' terms: the
// template's score without the suppression between elements, which
// scoreImages applies; at every slant, the image sheared back first. The
// peaks of that map (the highest in their 3 x 3 neighbourhood), over all
// scales and slants, are thinned by overlap of their boxes in the image;
// the best 4 * maxDetections of them are scored exactly (scoreImages of the
// window cut out of the sheared image, resized to the template's size;
// at slant 0 the image itself), thinned again by
// overlap in the order of the exact scores, and those at or above the
// threshold reported, at most maxDetections an image.
//
// Faults: those of checkTemplate and checkDetectOptions; those of reading
// the images, the first in their order; BadImage, subject the image's name,
// for an image smaller than the window at every scale or one whose resized
// image at some scale would exceed kMaxImagePixels; Cancelled; OutOfMemory.
// The images go through one at a time, each on the pool's threads; the
// results are the same at any thread count. A resized image of more than
// 2^21 pixels is filtered in bands of columns, so that memory stays within
// a few hundred megabytes whatever the image's size. Progress (Stage::Detecting,
// images done of all) after each image.
Fault detect(const Template& t, const ImageRequest& request, const DetectOptions& options, int numThreads,
             const RunHooks& hooks, Detections& out);

// "image,name,rank,score,row,col,height,width,scale": a row per detection,
// image, row and col counted from 1 as in the other tables, the name
// quoted, numbers as formatNumber writes them. The slant is not a column:
// the box says where the object is, as at slant 0.
std::string detectionsCsvText(const std::vector<Detection>& found);
Fault writeDetectionsCsv(const std::vector<Detection>& found, const std::string& path);

// Image `image` faded, each detection's box outlined with its rank and
// score above it, and the template as the window found it (its elements at
// their places, leaning by the detection's slant) drawn in red over the box.
// `scale` enlarges the picture.
Fault detectionPicture(const Template& t, const GrayImage& image, const std::vector<Detection>& found,
                       int scale, Raster& out);

// A picture of every image of the request with its detections, written to
// `folder` (made if missing) as "<k>-<file name>.png", k counting the images
// from 1 (zero-padded to one width) and the file name without its folders
// and extension; the paths written, in the images' order.
Fault writeDetectionPictures(const Template& t, const ImageRequest& request, const Detections& detections,
                             const std::string& folder, int scale, int numThreads, std::vector<std::string>& paths);

}  // namespace tavrin
