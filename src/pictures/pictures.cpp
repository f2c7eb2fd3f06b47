// The template, its steps and the images with their deformed templates.
#include "src/pictures/pictures.h"

#include "src/filters/filters.h"
#include "src/options/options.h"
#include "src/selection/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <numeric>
#include <set>

namespace tavrin {
namespace {

// Light grey that drawGrid fills behind a tile's label lines, so the strip stands out from the
// white gaps around the tiles.
constexpr Rgb kLabelStrip{224, 224, 224};
// Fractions of full brightness, not bytes. stepsPicture reaches the same red by its own formula, 1
// - 0.15 = 0.85 for the red channel and 0 for the others, so a change here needs a matching change
// to its 0.15.
constexpr double kRed[3] = {0.85, 0, 0};
// Pixels between tiles and around the grid, and around the text of a label.
constexpr int kGap = 4;
constexpr int kPad = 3;
// The largest picture drawn: a scale or tile count that would give more is
// refused rather than left to exhaust memory.
constexpr long long kMaxPicturePixels = 1LL << 27;

Fault badInput(const std::string& subject, const std::string& message) {
    return makeFault(FaultKind::BadInput, subject, message);
}

Fault outOfMemory() { return makeFault(FaultKind::OutOfMemory, "", "not enough memory for the picture"); }

Fault badOption(const std::string& name, const std::string& expected, const std::string& got) {
    return makeFault(FaultKind::BadOption, name, "option " + name + " must be " + expected + "; got " + got);
}

// Returns an empty Fault when the scale is usable. Callers write `if (Fault fault = ...) return
// fault;`, which relies on an empty Fault testing false and a filled one testing true.
Fault checkScale(int scale) {
    return scale < 1 ? badOption("scale", "a whole number of at least 1", std::to_string(scale)) : Fault();
}

// Reports the scale first, so a call with both values wrong names only the scale. A maxTiles of at
// least 1 also ensures that imagesPicture, which refuses an empty image list, has at least one
// tile to hand to drawGrid.
Fault checkOptions(const PictureOptions& options) {
    if (Fault fault = checkScale(options.scale)) return fault;
    return options.maxTiles < 1 ? badOption("maxTiles", "a whole number of at least 1", std::to_string(options.maxTiles))
                                : Fault();
}

Fault checkSize(int rows, int cols) {
    // The sides are tested before the product, so two negative sides cannot pass as a positive
    // area, and the product is taken in long long because two large ints could overflow an int.
    if (rows < 1 || cols < 1 || static_cast<long long>(rows) * cols > kMaxImagePixels)
        return badInput("imageSize", "the images must be at least 1 x 1 and at most " + std::to_string(kMaxImagePixels) +
                                         " pixels; got " + std::to_string(rows) + " x " + std::to_string(cols));
    return Fault();
}

// In doubles, so that no product of a scale and a size can overflow.
Fault checkPictureSize(double rows, double cols) {
    // Besides limiting memory, this bounds each side when both are at least 1: neither can exceed
    // the pixel limit of 2^27 = 134217728. Callers rely on that to compute the sides in int
    // afterwards, so the check has to come before those multiplications.
    if (rows * cols > static_cast<double>(kMaxPicturePixels))
        return makeFault(FaultKind::BadOption, "scale",
                         "the picture would be " + formatNumber(rows) + " x " + formatNumber(cols) +
                             " pixels, more than " + std::to_string(kMaxPicturePixels) +
                             ": give a smaller scale or maxTiles");
    return Fault();
}

// NaN fails because it is not equal to itself, and an infinity fails against the finite bounds, so
// a value that passes can be cast to an integer type holding lo to hi.
bool whole(double v, double lo, double hi) { return v == std::floor(v) && v >= lo && v <= hi; }

// Element k of a table, checked, as the whole numbers it is drawn at.
struct Stamp {
    // False means that the element is left out without being an error. The coordinates below then
    // mean nothing, and stamp() tests this before using them.
    bool drawn = false;
    int orient = 0, x = 0, y = 0;
};

// stampSymbol is handed a bare pointer and halfSize, with no length, so each map's size has to be
// confirmed here. With halfSize 8 the side is 17 and each map must hold 289 values.
Fault checkSymbols(const Symbols& symbols) {
    const std::size_t side = static_cast<std::size_t>(2 * symbols.halfSize + 1);
    if (symbols.halfSize < 0 || symbols.maps.empty()) return badInput("symbols", "there are no symbols to draw with");
    for (const std::vector<double>& map : symbols.maps)
        if (map.size() != side * side) return badInput("symbols", "every symbol must be (2 halfSize + 1)^2 values");
    return Fault();
}

Fault checkStamp(double orient, double x, double y, int k, const Symbols& symbols, Stamp& out) {
    // NaN in one of the three numbers marks the element as not drawn, and the others are then not
    // checked: (NaN, 2.5, 7) returns no fault although 2.5 is not whole.
    out.drawn = !(std::isnan(orient) || std::isnan(x) || std::isnan(y));
    if (!out.drawn) return Fault();
    // Positions far outside any image are clipped away whole; the bound keeps them in an int.
    constexpr double kFar = 1e9;
    // The orientation later indexes symbols.maps unchecked, so its upper bound is the number of
    // maps less one: with 16 maps, 15 passes and 16 is refused.
    if (!whole(orient, 0, static_cast<double>(symbols.maps.size()) - 1) || !whole(x, -kFar, kFar) ||
        !whole(y, -kFar, kFar))
        return badInput("elements", "element " + std::to_string(k + 1) + " is not an orientation from 0 to " +
                                        std::to_string(symbols.maps.size() - 1) + " at whole x and y; got (" +
                                        formatNumber(orient) + ", " + formatNumber(x) + ", " + formatNumber(y) + ")");
    out.orient = static_cast<int>(orient);
    out.x = static_cast<int>(x);
    out.y = static_cast<int>(y);
    return Fault();
}

// Turns the parallel arrays into stamps, with stamps[k] belonging to element k. Elements that are
// not drawn keep their slot, so indices still match the table and the per-image places. The
// symbols are checked first because checkStamp uses their count.
Fault checkElements(const Elements& e, const Symbols& symbols, std::vector<Stamp>& stamps) {
    if (Fault fault = checkSymbols(symbols)) return fault;
    if (e.x.size() != e.orient.size() || e.y.size() != e.orient.size())
        return badInput("elements", "the elements' orient, x and y must have one entry each");
    stamps.resize(e.orient.size());
    for (std::size_t k = 0; k < stamps.size(); ++k)
        if (Fault fault = checkStamp(e.orient[k], e.x[k], e.y[k], static_cast<int>(k), symbols, stamps[k]))
            return fault;
    return Fault();
}

void stamp(std::vector<double>& sketch, int rows, int cols, const Symbols& symbols, const Stamp& s) {
    if (s.drawn)
        stampSymbol(sketch.data(), rows, cols, symbols.maps[static_cast<std::size_t>(s.orient)].data(),
                    symbols.halfSize, s.x, s.y);
}

// Clamps to [0, 1]. The argument order matters for NaN: std::max(0.0, v) returns its first
// argument when the comparison is false, so NaN becomes 0, meaning no ink, instead of reaching a
// pixel.
double ink(double v) { return std::min(1.0, std::max(0.0, v)); }

// A tile's pixels, row by row (x * cols + y), at the images' size.
using TilePixels = std::vector<Rgb>;

// Pixel (x, y) of a column-major map.
double valueAt(const std::vector<double>& map, int rows, int x, int y) {
    // Widened before multiplying so the index is not computed in int. With 80 rows, pixel (3, 2)
    // is at 3 + 2 * 80 = 163. The tiles are row-major instead, so the painters read through this
    // function and write at x * cols + y.
    return map[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rows)];
}

// The tile enlarged scale times with its top left corner at (top, left).
void placeTile(Raster& raster, int top, int left, const TilePixels& tile, int rows, int cols, int scale) {
    // Bytes in one enlarged row at three per pixel: 80 columns at scale 4 give 960.
    const std::size_t rowBytes = static_cast<std::size_t>(cols) * scale * 3;
    for (int x = 0; x < rows; ++x) {
        // Only the first raster row of each tile row is built pixel by pixel, and the loop below
        // copies it scale - 1 times. The caller must have made the raster large enough, as there
        // is no bounds check here.
        std::uint8_t* first = raster.at(top + x * scale, left);
        std::uint8_t* p = first;
        for (int y = 0; y < cols; ++y) {
            const Rgb c = tile[static_cast<std::size_t>(x) * cols + y];
            for (int k = 0; k < scale; ++k, p += 3) {
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
        for (int k = 1; k < scale; ++k) std::memcpy(raster.at(top + x * scale + k, left), first, rowBytes);
    }
}

// Text on one line within [left, left + width): drawn smaller when a
// label had to be lengthened past the width to stay distinct.
void drawTextLine(Font& font, Raster& raster, const std::u32string& text, int size, int left, int top, int width) {
    int fitted = size;
    while (fitted > 6 && font.width(text, fitted) > width) --fitted;
    // The baseline comes from the ascent of the requested size, not the fitted one, so shrunken
    // labels line up with full-size ones in neighbouring tiles.
    font.draw(raster, text, fitted, left, top + font.ascent(size), kBlack, left, left + width);
}

// Tiles of rows x cols pixels, each painted by `paint` and enlarged scale
// times, ceil(sqrt(n)) to a row, each under a strip with its label lines;
// `note`, when not empty, on a line above the grid (which is widened for
// it when it is the wider).
Fault drawGrid(int numTiles, int rows, int cols, const std::vector<std::vector<std::string>>& labels,
               const std::function<void(int, TilePixels&)>& paint, const std::string& note,
               const PictureOptions& options, Raster& out) {
    // Checks a single enlarged tile first, because tileRows and tileCols below are int products
    // that an unchecked scale could overflow. The whole grid is checked again once the font has
    // given the label heights.
    if (Fault fault = checkPictureSize(static_cast<double>(rows) * options.scale, static_cast<double>(cols) * options.scale))
        return fault;
    Font font;
    if (Fault fault = font.open(options.font)) return fault;
    // At 320 pixels across the label size is 16, at 240 it is 12, and at 100 the quotient 5 is
    // raised to 10.
    const int tileRows = rows * options.scale, tileCols = cols * options.scale;
    // About 20 characters across a tile, within what reads well.
    const int size = std::min(16, std::max(10, tileCols / 20));
    const int lineHeight = font.lineHeight(size);
    std::size_t numLines = 0;
    // The tile with the most lines sets the strip height for every tile, which keeps the grid
    // regular.
    for (const std::vector<std::string>& lines : labels) numLines = std::max(numLines, lines.size());
    const int strip = numLines > 0 ? static_cast<int>(numLines) * lineHeight + 2 * kPad : 0;
    const int noteSize = std::max(14, size);
    const int noteStrip = note.empty() ? 0 : font.lineHeight(noteSize) + 2 * kPad;

    // Smallest whole number whose square is at least numTiles, found without floating point. Five
    // tiles give 3 columns and, rounding up, (5 + 2) / 3 = 2 rows.
    int columns = 1;
    while (columns * columns < numTiles) ++columns;
    const int gridRows = (numTiles + columns - 1) / columns;
    // Each cell includes the gap after it, below and to the right, so the totals add only one more
    // kGap for the leading edge. These are long long because the grid's total is not yet known to
    // fit an int.
    const long long cellRows = strip + static_cast<long long>(tileRows) + kGap;
    const long long cellCols = static_cast<long long>(tileCols) + kGap;
    const std::u32string noteText = decodeUtf8(note);
    const long long height = kGap + noteStrip + gridRows * cellRows;
    const long long width = std::max(kGap + columns * cellCols, 2LL * kGap + font.width(noteText, noteSize));
    // Must precede the Raster, since the casts to int on the next line depend on the limit. Faults
    // up to this point leave `out` untouched.
    if (Fault fault = checkPictureSize(static_cast<double>(height), static_cast<double>(width))) return fault;
    out = Raster(static_cast<int>(height), static_cast<int>(width), kWhite);
    if (!note.empty()) drawTextLine(font, out, noteText, noteSize, kGap, kGap + kPad, static_cast<int>(width) - 2 * kGap);

    // Line j of every tile made distinct across the tiles.
    std::vector<std::vector<std::u32string>> shown(static_cast<std::size_t>(numTiles));
    // Works one line index at a time across the tiles, because distinctness is needed between
    // tiles and not within one. A tile with fewer lines contributes an empty text, so each
    // shown[t] ends with exactly numLines entries and can be indexed by j below.
    for (std::size_t j = 0; j < numLines; ++j) {
        std::vector<std::u32string> texts(static_cast<std::size_t>(numTiles));
        for (std::size_t t = 0; t < texts.size(); ++t)
            if (j < labels[t].size()) texts[t] = decodeUtf8(labels[t][j]);
        const std::vector<std::u32string> fitted = distinctLabels(font, texts, size, tileCols - 2 * kPad);
        for (std::size_t t = 0; t < texts.size(); ++t) shown[t].push_back(fitted[t]);
    }
    // One buffer serves all tiles and is not cleared in between, so `paint` has to write each of
    // its pixels or the previous tile would show through.
    TilePixels pixels(static_cast<std::size_t>(rows) * cols);
    // Tiles are painted strictly in increasing t, once each. The painter in stepsPicture
    // accumulates ink from tile to tile and depends on this order.
    for (int t = 0; t < numTiles; ++t) {
        const int top = kGap + noteStrip + static_cast<int>((t / columns) * cellRows);
        const int left = kGap + static_cast<int>((t % columns) * cellCols);
        if (strip > 0) {
            fillRect(out, top, left, strip, tileCols, kLabelStrip);
            for (std::size_t j = 0; j < numLines; ++j)
                drawTextLine(font, out, shown[static_cast<std::size_t>(t)][j], size, left + kPad,
                         top + kPad + static_cast<int>(j) * lineHeight, tileCols - 2 * kPad);
        }
        paint(t, pixels);
        placeTile(out, top + strip, left, pixels, rows, cols, options.scale);
    }
    return Fault();
}

// Each name without its folders, unless another name with the same file
// name differs in its folders.
std::vector<std::string> tileNames(const std::vector<std::string>& names) {
    auto fileName = [](const std::string& name) {
        const std::size_t cut = name.find_last_of("/\\");
        return cut == std::string::npos ? name : name.substr(cut + 1);
    };
    // Collects the distinct full names behind each file name. "a/1.png", "b/1.png" and "a/2.png"
    // become "a/1.png", "b/1.png" and "2.png". The same full name given twice counts once in the
    // set, so both copies are shortened.
    std::map<std::string, std::set<std::string>> byFileName;
    for (const std::string& name : names) byFileName[fileName(name)].insert(name);
    std::vector<std::string> out;
    for (const std::string& name : names) out.push_back(byFileName[fileName(name)].size() > 1 ? name : fileName(name));
    return out;
}

std::string scoreText(int k, double score) {
    char text[64];
    // Two decimals for a finite score, as in "3: 12.50". snprintf stops at the buffer's 64 bytes
    // including the terminator, so a huge score is cut short. NaN and infinities go through
    // formatNumber for a fixed spelling.
    if (std::isfinite(score))
        std::snprintf(text, sizeof text, "%d: %.2f", k, score);
    else
        std::snprintf(text, sizeof text, "%d: %s", k, formatNumber(score).c_str());
    return text;
}

// The images' indices in the tiles' order: by score, NaN last, ties as given.
std::vector<int> tileOrder(const std::vector<double>& scores, TileOrder order) {
    std::vector<int> index(scores.size());
    std::iota(index.begin(), index.end(), 0);
    if (order == TileOrder::Input) return index;
    const bool descend = order == TileOrder::Descend;
    // The sort is stable so that equal scores keep the order given.
    std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
        const double sa = scores[static_cast<std::size_t>(a)], sb = scores[static_cast<std::size_t>(b)];
        // NaN has to be handled apart, since plain < or > on it would break the ordering that
        // std::stable_sort requires. A number precedes NaN in either direction and two NaNs tie:
        // scores {2, NaN, 5} descending give the indices 2, 0, 1.
        if (std::isnan(sa) || std::isnan(sb)) return !std::isnan(sa) && std::isnan(sb);
        return descend ? sa > sb : sa < sb;
    });
    return index;
}

}  // namespace

// Widens the range from FadeRange's own initial values. A NaN pixel changes nothing, because
// std::min and std::max return their first argument when the comparison is false; swapping the
// arguments would let NaN in.
FadeRange fadeRange(const std::vector<double>& pixels) {
    FadeRange range;
    for (const double v : pixels) {
        range.lo = std::min(range.lo, v);
        range.hi = std::max(range.hi, v);
    }
    return range;
}

Rgb sketchedPixel(double value, const FadeRange& range, double sketch) {
    // Maps the image's range onto 0.4 to 1, so its darkest pixel is still a mid grey and the red
    // sketch stands out on it.
    const double faded = 0.4 + 0.6 * (value - range.lo) / (range.hi - range.lo);
    const double a = ink(sketch);
    // Blends from the faded grey to kRed by the amount of ink. One value serves green and blue
    // because kRed has the same number for both. Half ink on the brightest pixel gives 0.925 for
    // red and 0.5 for the other two.
    const std::uint8_t gb = level((1 - a) * faded + a * kRed[1]);
    return Rgb{level((1 - a) * faded + a * kRed[0]), gb, gb};
}

Fault elementSymbolSet(int numOrient, int halfSize, Symbols& out) {
    if (numOrient < 1 || halfSize < 0)
        return badInput("symbols", "symbols need at least one orientation and a half size of at least 0; got " +
                                       std::to_string(numOrient) + " and " + std::to_string(halfSize));
    try {
        out.halfSize = halfSize;
        const std::size_t side = static_cast<std::size_t>(2 * halfSize + 1);
        out.maps.assign(static_cast<std::size_t>(numOrient), std::vector<double>(side * side));
        std::vector<double*> table;
        // elementSymbols writes straight into the maps through these pointers, so out.maps must
        // already have its final size; resizing it after this loop could leave them dangling.
        for (std::vector<double>& map : out.maps) table.push_back(map.data());
        elementSymbols(numOrient, halfSize, table.data());
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    return Fault();
}

int defaultScale(int rows, int cols) {
    // Aims for a longer side of about 320 pixels: 80 gives 4, and 1000 rounds to 0 and is raised
    // to 1. The inner max avoids dividing by zero when the size is 0.
    return std::max(1, static_cast<int>(std::lround(320.0 / std::max(1, std::max(rows, cols)))));
}

Fault resolvePictureOptions(double scale, double maxTiles, const std::string& order, int rows, int cols,
                            PictureOptions& out) {
    constexpr double kLargest = 1 << 20;
    // NaN stands for a scale that was not given, and passes here to be replaced by defaultScale
    // below. maxTiles has no such escape, so NaN there is a fault.
    if (!std::isnan(scale) && !whole(scale, 1, kLargest))
        return badOption("scale", "a whole number of at least 1", formatNumber(scale));
    if (!whole(maxTiles, 1, kLargest)) return badOption("maxTiles", "a whole number of at least 1", formatNumber(maxTiles));
    // Built apart and copied to `out` only at the end, so a fault leaves the caller's options as
    // they were. The font is carried over from `out` because it is not among the values resolved
    // here.
    PictureOptions resolved;
    if (order == "input")
        resolved.order = TileOrder::Input;
    else if (order == "descend")
        resolved.order = TileOrder::Descend;
    else if (order == "ascend")
        resolved.order = TileOrder::Ascend;
    else
        return badOption("order", "input, descend or ascend", "'" + order + "'");
    resolved.scale = std::isnan(scale) ? defaultScale(rows, cols) : static_cast<int>(scale);
    resolved.maxTiles = static_cast<int>(maxTiles);
    resolved.font = out.font;
    out = resolved;
    return Fault();
}

Fault templatePicture(int rows, int cols, const Elements& elements, const Symbols& symbols, int scale,
                      Raster& out) {
    std::vector<Stamp> stamps;
    if (Fault fault = checkSize(rows, cols)) return fault;
    if (Fault fault = checkElements(elements, symbols, stamps)) return fault;
    if (Fault fault = checkScale(scale)) return fault;
    // Has to come before rows * scale is computed in int for the Raster below.
    if (Fault fault = checkPictureSize(static_cast<double>(rows) * scale, static_cast<double>(cols) * scale)) return fault;
    try {
        std::vector<double> sketch(static_cast<std::size_t>(rows) * cols, 0.0);
        for (const Stamp& s : stamps) stamp(sketch, rows, cols, symbols, s);
        TilePixels tile(sketch.size());
        for (int x = 0; x < rows; ++x) {
            for (int y = 0; y < cols; ++y) {
                // Ink is inverted, so no ink gives white and full ink black.
                const std::uint8_t v = level(1 - ink(valueAt(sketch, rows, x, y)));
                tile[static_cast<std::size_t>(x) * cols + y] = Rgb{v, v, v};
            }
        }
        out = Raster(rows * scale, cols * scale, kWhite);
        placeTile(out, 0, 0, tile, rows, cols, scale);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    return Fault();
}

// Picks at most maxTiles step numbers, counted from 1, including the first and last when there are
// two or more. No elements give an empty list, and a single tile shows the last step, which is the
// complete template.
std::vector<int> shownSteps(int numSelected, int maxTiles) {
    const long long n = numSelected, m = std::min(numSelected, maxTiles);
    std::vector<int> steps;
    if (m == 1) steps.push_back(numSelected);
    // Step t of m - 1 lies at 1 + (n - 1) t / (m - 1): rounded in whole numbers.
    for (long long t = 0; m > 1 && t < m; ++t) {
        // Adding half the divisor before dividing rounds to nearest, with halves going up. For n =
        // 6 and m = 3, t = 1 gives 1 + (10 + 2) / 4 = 4 from the exact 3.5, so the steps are 1, 4
        // and 6.
        const int step = static_cast<int>(1 + (2 * (n - 1) * t + (m - 1)) / (2 * (m - 1)));
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    }
    return steps;
}

std::string stepLabel(const Elements& e, int k) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    // Finds the earliest element at the same orientation and place, so a third element repeating
    // the first is labelled "3 = 1". Elements holding NaN match nothing, as NaN is unequal to
    // itself, and get their plain number.
    for (std::size_t j = 0; j < i; ++j)
        if (e.orient[j] == e.orient[i] && e.x[j] == e.x[i] && e.y[j] == e.y[i])
            return std::to_string(k) + " = " + std::to_string(j + 1);
    return std::to_string(k);
}

Fault stepsPicture(int rows, int cols, const Elements& elements, const Symbols& symbols,
                   const PictureOptions& options, GridPicture& out) {
    std::vector<Stamp> stamps;
    if (Fault fault = checkSize(rows, cols)) return fault;
    if (Fault fault = checkElements(elements, symbols, stamps)) return fault;
    if (Fault fault = checkOptions(options)) return fault;
    const int n = static_cast<int>(stamps.size());
    try {
        const std::vector<int> steps = shownSteps(n, options.maxTiles);
        std::vector<std::vector<std::string>> labels;
        for (const int k : steps) labels.push_back({stepLabel(elements, k)});
        // With no elements there are no steps, but this one label makes drawGrid paint a single
        // blank tile. The painter uses k = 0 for it and stamps nothing.
        if (n == 0) labels.push_back({"no element"});
        const std::size_t size = static_cast<std::size_t>(rows) * cols;
        // Elements before the tile's step, stamped as the tiles go.
        std::vector<double> earlier(size, 0.0), newest(size);
        int stamped = 0;
        auto paint = [&](int t, TilePixels& tile) {
            const int k = n == 0 ? 0 : steps[static_cast<std::size_t>(t)];
            // Catches up with the steps skipped since the previous tile, leaving out element k
            // itself. For steps 1, 4 and 6, the second tile stamps elements 1 to 3 and the third
            // adds 4 and 5. `stamped` only moves forward, so the ink is never rebuilt.
            for (; stamped < k - 1; ++stamped) stamp(earlier, rows, cols, symbols, stamps[static_cast<std::size_t>(stamped)]);
            std::fill(newest.begin(), newest.end(), 0.0);
            if (k > 0) stamp(newest, rows, cols, symbols, stamps[static_cast<std::size_t>(k - 1)]);
            for (int x = 0; x < rows; ++x) {
                for (int y = 0; y < cols; ++y) {
                    const double before = ink(valueAt(earlier, rows, x, y)), now = ink(valueAt(newest, rows, x, y));
                    const std::uint8_t other = level(1 - std::max(before, now));
                    // Earlier ink darkens all three channels, while the newest takes only 0.15
                    // from red. New ink alone therefore gives (0.85, 0, 0), and where full earlier
                    // ink lies beneath it the pixel stays black.
                    tile[static_cast<std::size_t>(x) * cols + y] = Rgb{level(1 - std::max(before, 0.15 * now)), other, other};
                }
            }
        };
        std::string note;
        if (static_cast<int>(steps.size()) < n)
            note = std::to_string(steps.size()) + " of " + std::to_string(n) +
                   " steps shown, spread evenly from the first to the last";
        // Set before drawing, so these counts are filled in even when drawGrid then returns a
        // fault. With no elements both are 0 although one tile is drawn.
        out.shown = static_cast<int>(steps.size());
        out.total = n;
        return drawGrid(static_cast<int>(labels.size()), rows, cols, labels, paint, note, options, out.raster);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

Fault imagesPicture(const std::vector<GrayImage>& images, const std::vector<std::vector<double>>& sketches,
                    const std::vector<std::string>& names, const std::vector<double>& scores,
                    const PictureOptions& options, GridPicture& out) {
    if (images.empty()) return badInput("images", "there are no images to draw");
    const int rows = images[0].rows, cols = images[0].cols;
    if (Fault fault = checkSize(rows, cols)) return fault;
    if (Fault fault = checkOptions(options)) return fault;
    const std::size_t size = static_cast<std::size_t>(rows) * cols;
    // The four lists are read with the same index k below, so their lengths must agree before
    // anything is looked up.
    if (sketches.size() != images.size() || names.size() != images.size() || scores.size() != images.size())
        return badInput("images", "every image needs a sketch, a name and a score");
    // valueAt does no bounds checking, so each image and sketch has to match the first image's
    // size before a tile is painted. The fault's subject is the name of the image concerned.
    for (std::size_t k = 0; k < images.size(); ++k)
        if (images[k].rows != rows || images[k].cols != cols || images[k].pixels.size() != size ||
            sketches[k].size() != size)
            return badInput(names[k], "image " + std::to_string(k + 1) + " and its sketch must be " +
                                          std::to_string(rows) + " x " + std::to_string(cols) + " like the first");
    try {
        const int total = static_cast<int>(images.size());
        std::vector<int> order = tileOrder(scores, options.order);
        // Cut only after sorting, so the tiles kept are the best or worst scored, as the note
        // says. NaN scores sort last and are the first to be dropped.
        order.resize(static_cast<std::size_t>(std::min(total, options.maxTiles)));
        const std::vector<std::string> shownNames = tileNames(names);
        std::vector<std::vector<std::string>> labels;
        // The number beside the score is the image's position in the input counted from 1, not its
        // place in the grid, so it still identifies the image after sorting.
        for (const int k : order)
            labels.push_back({shownNames[static_cast<std::size_t>(k)], scoreText(k + 1, scores[static_cast<std::size_t>(k)])});
        auto paint = [&](int t, TilePixels& tile) {
            const std::size_t k = static_cast<std::size_t>(order[static_cast<std::size_t>(t)]);
            const std::vector<double>& pixels = images[k].pixels;
            // Taken per image, so each one is stretched over its own range; grey levels are not
            // comparable between tiles.
            const FadeRange range = fadeRange(pixels);
            for (int x = 0; x < rows; ++x)
                for (int y = 0; y < cols; ++y)
                    tile[static_cast<std::size_t>(x) * cols + y] =
                        sketchedPixel(valueAt(pixels, rows, x, y), range, valueAt(sketches[k], rows, x, y));
        };
        std::string note;
        const int shown = static_cast<int>(order.size());
        if (shown < total) {
            const char* which = options.order == TileOrder::Descend  ? " with the highest scores"
                                : options.order == TileOrder::Ascend ? " with the lowest scores"
                                                                     : " first given";
            note = std::to_string(shown) + " of " + std::to_string(total) + " images shown: the " +
                   std::to_string(shown) + which;
        }
        out.shown = shown;
        out.total = total;
        return drawGrid(shown, rows, cols, labels, paint, note, options, out.raster);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

Fault scoredSketches(int rows, int cols, const Elements& elements, const std::vector<ImagePlaces>& places,
                     int deformedDrawCount, const Symbols& symbols, std::vector<std::vector<double>>& sketches) {
    std::vector<Stamp> stamps;
    if (Fault fault = checkSize(rows, cols)) return fault;
    if (Fault fault = checkElements(elements, symbols, stamps)) return fault;
    const std::size_t n = stamps.size();
    try {
        // Replaces whatever the caller had with one blank map per image. A fault found later in
        // the loop leaves some of them drawn and others blank, so the result is complete only when
        // no fault is returned.
        sketches.assign(places.size(), std::vector<double>(static_cast<std::size_t>(rows) * cols, 0.0));
        for (std::size_t i = 0; i < places.size(); ++i) {
            const ImagePlaces& p = places[i];
            if (p.orient.size() != n || p.x.size() != n || p.y.size() != n || p.localMax.size() != n)
                return badInput("places", "image " + std::to_string(i + 1) + " needs a place and a local maximum for each of the " +
                                              std::to_string(n) + " elements");
            for (std::size_t k = 0; k < n; ++k) {
                // Written as a negated test so that a NaN local maximum is skipped along with zero
                // and negative ones.
                if (!(p.localMax[k] > 0)) continue;
                Stamp s = stamps[k];
                // The first deformedDrawCount elements are drawn where this image has them and the
                // rest where the template has them. With a count of 2 and 5 elements, indices 0
                // and 1 use the image's places and 2 to 4 the template's. A NaN place clears
                // s.drawn, so that element is not drawn at all.
                if (static_cast<int>(k) < deformedDrawCount)
                    if (Fault fault = checkStamp(p.orient[k], p.x[k], p.y[k], static_cast<int>(k), symbols, s)) return fault;
                stamp(sketches[i], rows, cols, symbols, s);
            }
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    return Fault();
}

}  // namespace tavrin
