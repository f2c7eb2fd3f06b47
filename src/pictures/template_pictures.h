// The two whole picture operations of every front, so that no front lays
// out pictures itself: the four pictures of a learned template written into
// a folder, and the picture of images scored with a template.
//
// Faults: those of pictures.h (BadInput, BadOption, UnreadableFile,
// OutOfMemory) and CannotWrite, subject the path, for a folder that cannot
// be made or a file that cannot be written. Nothing is thrown.
#pragma once

#include "src/core/fault.h"
#include "src/images/images.h"
#include "src/options/options.h"
#include "src/pictures/pictures.h"

#include <string>
#include <vector>

namespace tavrin {

// A learned template as its pictures show it: the options it was learned
// with, its elements in the order of selection with the mean and the gain
// of each step, and the training images with their sketches, names and
// scores.
struct TrainedTemplate {
    TemplateOptions options;
    Elements elements;
    std::vector<double> mean, gain;
    std::vector<GrayImage> images;
    std::vector<std::vector<double>> sketches;
    std::vector<std::string> names;
    std::vector<double> scores;
};

// The files written (full names) and how many tiles of each grid were
// shown of how many.
struct TemplatePictureFiles {
    std::string templateFile, images, steps, scores;
    int imagesShown = 0, imagesTotal = 0;
    int stepsShown = 0, stepsTotal = 0;
};

// template.png (templatePicture), images.png (imagesPicture), steps.png
// (stepsPicture), each scale times enlarged, and scores.png (scorePlot)
// in `folder`, made if missing. Every picture is drawn before any file is
// written, so a fault in the inputs leaves the folder as it was.
Fault writeTemplatePictures(const TrainedTemplate& t, const PictureOptions& options, const std::string& folder,
                            TemplatePictureFiles& out);

// The folder made with its parents if it does not exist (the CSV tables
// of a template go into one too). CannotWrite, subject the folder, when it
// cannot be made or a file has its name; an empty name is the current folder.
Fault makeFolder(const std::string& folder);

// Images scored with a template: the template's options and elements, and
// for each image where it found every element, its name and its score.
struct ImagesToDraw {
    TemplateOptions options;
    Elements elements;
    std::vector<ImagePlaces> places;
    std::vector<GrayImage> images;
    std::vector<std::string> names;
    std::vector<double> scores;
};

// The sketch of each image (scoredSketches) and how many of the images the
// picture shows.
struct ScoredDrawing {
    std::vector<std::vector<double>> sketches;
    int shown = 0, total = 0;
};

// The picture of imagesPicture for scored images, with the sketches of
// scoredSketches, written to `file`; its folder is made if missing.
Fault drawScoredImages(const ImagesToDraw& s, const PictureOptions& options, const std::string& file,
                       ScoredDrawing& out);

}  // namespace tavrin
