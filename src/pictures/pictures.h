// The pictures of a learned template, drawn once for every front as 8-bit
// RGB rasters (writePng makes the files): the template, the images with
// their deformed templates, the template growing step by step, and the
// scores of the steps. Images, sketches and symbols are column-major, x
// (the row) fastest, as the rest of the core keeps them; elements count
// orientations from 0 and rows and columns from 1. Text is drawn in the
// label font (text.h); grids are ceil(sqrt(n)) tiles to a row, each under
// its label, and a grid that leaves tiles out says so at its top.
//
// Faults: BadInput for inputs that do not go together (sizes, counts, an
// element with no symbol); BadOption for a scale or maxTiles below 1 or a
// picture of more than 2^27 pixels; UnreadableFile for a missing font;
// OutOfMemory. Nothing is thrown.
#pragma once

#include "src/core/fault.h"
#include "src/images/images.h"
#include "src/pictures/raster.h"
#include "src/pictures/text.h"

#include <string>
#include <vector>

namespace tavrin {

enum class TileOrder { Input, Descend, Ascend };  // the images' tiles: as given, or by score

struct PictureOptions {
    int scale = 1;     // every pixel of an image drawn as scale x scale pixels
    int maxTiles = 64;  // at most this many tiles in a grid
    TileOrder order = TileOrder::Input;
    std::string font = kLabelFont;
};

// About 320 pixels a tile: max(1, round(320 / max(rows, cols))), halves
// rounded away from zero, so 4 for 80-pixel images, 3 for 128 and 1 from
// 214 on.
int defaultScale(int rows, int cols);

// The options as a front has them, checked: scale NaN takes the default for
// images of rows x cols; order "input", "descend" or "ascend". BadOption,
// subject the option, for a scale or maxTiles that is not a whole number of
// at least 1 or another order.
Fault resolvePictureOptions(double scale, double maxTiles, const std::string& order, int rows, int cols,
                            PictureOptions& out);

// Selected elements, as LearnedTemplate holds them. An element with a NaN
// entry (not selected) is not drawn.
struct Elements {
    std::vector<double> orient, x, y;
};

// The symbols the elements are drawn with: maps[o] is the
// (2 halfSize + 1)^2 symbol of orientation o.
struct Symbols {
    int halfSize = 0;
    std::vector<std::vector<double>> maps;
};

// The symbols the learner draws with (elementSymbols in filters.h).
Fault elementSymbolSet(int numOrient, int halfSize, Symbols& out);

// A grid and how many of its tiles were shown: fronts say it on the
// console when fewer than all.
struct GridPicture {
    Raster raster;
    int shown = 0, total = 0;
};

// The elements drawn with their symbols, dark on white, scale times
// enlarged: what the learner's template sketch shows.
Fault templatePicture(int rows, int cols, const Elements& elements, const Symbols& symbols, int scale,
                      Raster& out);

// Tile k holds elements 1..k, the k-th in red, labelled by stepLabel; with
// more elements than maxTiles, the steps of shownSteps. One blank tile
// "no element" when there are none.
Fault stepsPicture(int rows, int cols, const Elements& elements, const Symbols& symbols,
                   const PictureOptions& options, GridPicture& out);

// The steps a grid of at most maxTiles shows: round(linspace(1, n,
// min(n, maxTiles))), halves up, without repeats.
std::vector<int> shownSteps(int numSelected, int maxTiles);

// "k", or "k = j" when element k (from 1) is element j < k selected again.
std::string stepLabel(const Elements& elements, int k);

// How an image is shown under a sketch: its own range, from min(0, lowest)
// to max(1, highest), spans 40 % gray to white, and the sketch's ink (its
// value clipped to [0, 1]) is laid over it in red.
struct FadeRange {
    double lo = 0, hi = 1;
};
FadeRange fadeRange(const std::vector<double>& pixels);
Rgb sketchedPixel(double value, const FadeRange& range, double sketch);

// Every image faded (its own range, from min(0, lowest) to max(1, highest),
// spans 40 % gray to white), its sketch laid over it in red, under its
// name (without folders, unless two names differ only there) and
// "k: score", k counting the images from 1 as given; in the options' order,
// at most maxTiles. For the training images the sketches are the learned
// image sketches; for scored images those of scoredSketches.
Fault imagesPicture(const std::vector<GrayImage>& images, const std::vector<std::vector<double>>& sketches,
                    const std::vector<std::string>& names, const std::vector<double>& scores,
                    const PictureOptions& options, GridPicture& out);

// Where an image found each element of a template (orientation from 0,
// row and column from 1) and its local maximum there.
struct ImagePlaces {
    std::vector<double> orient, x, y, localMax;
};

// The sketch of each scored image as the learner draws a training image:
// element k where the image's local maximum at it is above 0, at the
// image's place for the first deformedDrawCount elements and at the
// template's for the others.
Fault scoredSketches(int rows, int cols, const Elements& elements, const std::vector<ImagePlaces>& places,
                     int deformedDrawCount, const Symbols& symbols, std::vector<std::vector<double>>& sketches);

// The value axis of the score plot: round ticks (1, 2 or 5 times a power
// of 10) with their labels, from the one at or below the lowest of every
// finite mean and gain, the threshold and 0, to the one at or above the
// highest; lo and hi are the end ticks.
struct PlotAxis {
    double lo = 0, hi = 1;
    std::vector<double> ticks;
    std::vector<std::string> labels;
};
PlotAxis scoreAxis(const std::vector<double>& means, const std::vector<double>& gains, double threshold);

// The mean score (blue) and the gain (red) of each step, the threshold
// dashed in the means' colour and labelled as applying to them, a legend,
// and, when every gain is negative, a note saying why that is no failure.
Fault scorePlot(const std::vector<double>& means, const std::vector<double>& gains, double threshold,
                const std::string& font, Raster& out);

}  // namespace tavrin
