// Images scored with learned templates, below every front: each image read
// once, its maps made once for each set of front-end options among the
// templates, and each template's elements replayed on them by the learning
// core's own search and suppression, as a training image lives through the
// selection. On a template's training images the scores are its learned
// image scores, bit for bit.
#pragma once

#include "src/core/fault.h"
#include "src/pictures/pictures.h"
#include "src/run/learn_template.h"
#include "src/template/template.h"

#include <string>
#include <vector>

namespace tavrin {

// What one template gives the images, in their order.
struct ImageScores {
    std::vector<double> score;          // the sum of the elements' terms
    std::vector<ImagePlaces> places;    // where each element was found, and its local maximum there
};

struct ScoringTiming {
    double read = 0, filter = 0, score = 0, total = 0;  // seconds
};

struct ScoredImages {
    std::vector<std::string> names;      // as readImages names the images
    std::vector<ImageScores> templates;  // one per template, in their order
    ScoringTiming timing;
};

// Scores every image of `request` with every template. An image's maps are
// those learnTemplate makes with the template's options (imageSize,
// numOrient, halfSize, saturation, inhibitionCutoff; templates that share
// them share the maps), and its score under the template is the learner's:
// the elements in their order, each adding the term of the image's local
// maximum v at it ((1 - 1/m) v - ln m, or m sqrt(v), m its mean) and, where
// v > 0, suppressing the maps around the place where v lies for the
// elements after it. The images go through in groups of a few per thread,
// so memory does not grow with their number; the results are the same at
// any thread count. Progress (Stage::Scoring, images done of all) goes to
// hooks.progress when it is given, after each group; hooks.cancelled is
// polled between pieces of work.
//
// Faults: BadInput when no template is given; a template that
// checkTemplate refuses, its fault with "templates[t]." before the field;
// the faults of reading the images, the first in their order; Cancelled;
// OutOfMemory. `out` is written only when there is no fault.
Fault scoreImages(const std::vector<Template>& templates, const ImageRequest& request, int numThreads,
                  const RunHooks& hooks, ScoredImages& out);

}  // namespace tavrin
