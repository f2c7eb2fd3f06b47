// The pictures' canvas: an 8-bit RGB raster, row by row from the top as PNG
// stores it, with the few drawing helpers the pictures need and a PNG
// writer. Every operation is integer arithmetic or doubles rounded once,
// so a picture is the same bytes on every run.
#pragma once

#include "src/core/fault.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// A value in [0, 1] as an 8-bit level, rounded to nearest; values outside
// (and NaN) are clipped.
std::uint8_t level(double value);

struct Raster {
    int rows = 0, cols = 0;
    std::vector<std::uint8_t> rgb;  // rows * cols * 3, row by row from the top

    Raster() = default;
    Raster(int rows, int cols, Rgb fill);
    std::uint8_t* at(int row, int col) {
        return rgb.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + col) * 3;
    }
};

// The rectangle clipped to the raster, painted.
void fillRect(Raster& raster, int top, int left, int height, int width, Rgb colour);

// `colour` laid over the pixel with coverage 0..255 (0 leaves it, 255
// replaces it); pixels outside the raster are left alone.
void blendPixel(Raster& raster, int row, int col, Rgb colour, int coverage);

// Anti-aliased shapes, as the share in [0, 1] of each pixel that they cover,
// kept as the largest over the shapes drawn, so that the joints of a
// polyline are not painted twice. Pixel (row, col) has its centre at
// (row, col); coordinates are doubles.
class Coverage {
    struct Box {
        int top = 0, left = 0, bottom = -1, right = -1;  // inclusive; empty while bottom < top
    };

public:
    Coverage(int rows, int cols) : rows_(rows), cols_(cols), share_(static_cast<std::size_t>(rows) * cols, 0.0) {}
    // A stroke `width` pixels wide from (row0, col0) to (row1, col1), round ends.
    void segment(double row0, double col0, double row1, double col1, double width);
    // A horizontal line from col0 to col1 in dashes of `dash` pixels with gaps of `gap`.
    void dashes(double row, double col0, double col1, double width, double dash, double gap);
    void disc(double row, double col, double radius);
    // The sum of the shares over a rectangle (clipped to the raster).
    double within(int top, int left, int height, int width) const;
    // The shapes laid over the raster in one colour.
    void layOn(Raster& raster, Rgb colour) const;

private:
    int rows_, cols_;
    std::vector<double> share_;
    Box touched_;  // the pixels any shape reached, so that layOn visits only them
};

// The raster as an 8-bit RGB PNG file at `path` (replaced if it exists).
// CannotWrite, subject the path, when the file cannot be made or written;
// no partial file is left behind.
Fault writePng(const Raster& raster, const std::string& path);

}  // namespace tavrin
