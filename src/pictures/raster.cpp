/*
 * Paints flat rectangles and anti-aliased strokes into an 8-bit RGB raster and encodes a raster as
 * a PNG file. Strokes take two stages: Coverage gathers the share of each pixel that the shapes
 * reach, and layOn turns the shares into levels and blends one colour through blendPixel. Shapes
 * of different colours therefore need a Coverage each, and the order of the layOn calls decides
 * which colour lies on top. encodePng holds the libpng calls, while writePng around it owns the
 * file handle and turns a failure into a fault.
 */
#include "src/pictures/raster.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace tavrin {

std::uint8_t level(double value) {
    // The negated test catches NaN as well, since a comparison with NaN is false; value <= 0 would
    // let it through to the cast, which is undefined for NaN.
    if (!(value > 0)) return 0;
    if (value >= 1) return 255;
    return static_cast<std::uint8_t>(std::floor(value * 255 + 0.5));
}

Raster::Raster(int rows_, int cols_, Rgb fill) : rows(rows_), cols(cols_) {
    rgb.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 3, fill.r);
    // assign has already put fill.r in every byte, so white, black and grays are finished here.
    if (fill.g == fill.r && fill.b == fill.r) return;
    for (std::size_t k = 0; k < rgb.size(); k += 3) {
        rgb[k] = fill.r;
        rgb[k + 1] = fill.g;
        rgb[k + 2] = fill.b;
    }
}

void fillRect(Raster& raster, int top, int left, int height, int width, Rgb colour) {
    // Both ranges are half-open after clipping, so a rectangle wholly outside the raster gives an
    // empty one and paints nothing.
    const int r0 = std::max(0, top), r1 = std::min(raster.rows, top + height);
    const int c0 = std::max(0, left), c1 = std::min(raster.cols, left + width);
    for (int r = r0; r < r1; ++r) {
        std::uint8_t* p = raster.at(r, c0);
        for (int c = c0; c < c1; ++c, p += 3) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

void blendPixel(Raster& raster, int row, int col, Rgb colour, int coverage) {
    if (row < 0 || row >= raster.rows || col < 0 || col >= raster.cols || coverage <= 0) return;
    std::uint8_t* p = raster.at(row, col);
    // Coverage must not exceed 255, or keep turns negative. The 127 added below rounds to nearest:
    // black at coverage 128 over white gives (255 * 127 + 127) / 255 = 127.
    const int keep = 255 - coverage;
    p[0] = static_cast<std::uint8_t>((p[0] * keep + colour.r * coverage + 127) / 255);
    p[1] = static_cast<std::uint8_t>((p[1] * keep + colour.g * coverage + 127) / 255);
    p[2] = static_cast<std::uint8_t>((p[2] * keep + colour.b * coverage + 127) / 255);
}

void Coverage::segment(double row0, double col0, double row1, double col1, double width) {
    // Half the stroke plus half a pixel, so that the edge fades over one pixel. For width 2 the
    // reach is 1.5: a centre up to 0.5 from the line is fully covered, one at distance 1 gets 0.5,
    // and from 1.5 on nothing.
    const double reach = width / 2 + 0.5;
    const int r0 = std::max(0, static_cast<int>(std::floor(std::min(row0, row1) - reach)));
    const int r1 = std::min(rows_ - 1, static_cast<int>(std::ceil(std::max(row0, row1) + reach)));
    const int c0 = std::max(0, static_cast<int>(std::floor(std::min(col0, col1) - reach)));
    const int c1 = std::min(cols_ - 1, static_cast<int>(std::ceil(std::max(col0, col1) + reach)));
    // Leaving before touched_ changes keeps that box inside the raster, which layOn relies on when
    // it indexes share_.
    if (r0 > r1 || c0 > c1) return;
    // The empty box has top and left 0, so taking the minimum with it would stretch the box to the
    // corner; the first shape replaces it instead.
    const bool first = touched_.bottom < touched_.top;
    touched_ = {first ? r0 : std::min(touched_.top, r0), first ? c0 : std::min(touched_.left, c0),
                first ? r1 : std::max(touched_.bottom, r1), first ? c1 : std::max(touched_.right, c1)};
    const double dr = row1 - row0, dc = col1 - col0;
    const double length2 = dr * dr + dc * dc;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            // The distance from the pixel's centre to the nearest point of the segment.
            double t = length2 > 0 ? ((r - row0) * dr + (c - col0) * dc) / length2 : 0;
            t = std::min(1.0, std::max(0.0, t));
            const double share = reach - std::hypot(r - (row0 + t * dr), c - (col0 + t * dc));
            double& kept = share_[static_cast<std::size_t>(r) * cols_ + c];
            // Beyond the reach the share is negative, and the maximum with the kept value, at
            // least 0, drops it.
            kept = std::max(kept, std::min(1.0, share));
        }
    }
}

void Coverage::dashes(double row, double col0, double col1, double width, double dash, double gap) {
    // The last dash is cut at col1: from 0 to 20 with dash 8 and gap 5 the dashes are 0 to 8 and
    // 13 to 20. The round ends eat into each gap by the stroke's width. dash + gap must be above 0
    // or the loop does not advance.
    for (double c = col0; c < col1; c += dash + gap) segment(row, c, row, std::min(c + dash, col1), width);
}

// A segment of no length has t = 0 throughout, so its two round ends form the disc.
void Coverage::disc(double row, double col, double radius) { segment(row, col, row, col, 2 * radius); }

double Coverage::within(int top, int left, int height, int width) const {
    double sum = 0;
    for (int r = std::max(0, top); r < std::min(rows_, top + height); ++r)
        for (int c = std::max(0, left); c < std::min(cols_, left + width); ++c)
            sum += share_[static_cast<std::size_t>(r) * cols_ + c];
    return sum;
}

void Coverage::layOn(Raster& raster, Rgb colour) const {
    // With no shape drawn, bottom is -1 and the loop does not run. The shares are kept afterwards,
    // so a second call blends the soft edges again and makes them heavier.
    for (int r = touched_.top; r <= touched_.bottom; ++r)
        for (int c = touched_.left; c <= touched_.right; ++c)
            blendPixel(raster, r, c, colour, level(share_[static_cast<std::size_t>(r) * cols_ + c]));
}

namespace {

// libpng reports errors by longjmp: the encoding runs in a function that
// holds no C++ object, and the message is copied out.
struct PngError {
    char message[200];
};

// libpng requires that an error handler does not return; the jump lands at the setjmp in
// encodePng. A message over 199 characters is cut.
void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// The file stays open for the caller on either result, and when the result is false error->message
// says why.
bool encodePng(std::FILE* file, const Raster& raster, PngError* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error->message, sizeof error->message, "not enough memory");
        return false;
    }
    // setjmp returns 0 the first time; a later libpng error comes back here with 1. png and info
    // are set before it and left unchanged until they are destroyed, so their values are still
    // defined after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // The pictures are flat colours and rows repeated by the enlargement,
    // which deflate's fast levels find without filtering: on a grid of 100
    // tiles, unfiltered level 2 is about four times faster than libpng's
    // default (adaptive filters, level 6) for under twice the bytes, and
    // faster and smaller than the Up filter or run-length deflate.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 2);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.cols), static_cast<png_uint_32>(raster.rows), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int r = 0; r < raster.rows; ++r)
        png_write_row(png, raster.rgb.data() + static_cast<std::size_t>(r) * raster.cols * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

Fault cannotWrite(const std::string& path, const std::string& why) {
    return makeFault(FaultKind::CannotWrite, path, "cannot write " + path + ": " + why);
}

}  // namespace

Fault writePng(const Raster& raster, const std::string& path) {
    // Tested before fopen, because mode "wb" would already have emptied an existing file.
    if (raster.rows < 1 || raster.cols < 1) return cannotWrite(path, "the picture is empty");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return cannotWrite(path, std::strerror(errno));
    PngError error{};
    bool written = encodePng(file, raster, &error);
    if (written && std::ferror(file)) {
        written = false;
        std::snprintf(error.message, sizeof error.message, "%s", std::strerror(errno));
    }
    // Closing flushes the buffered bytes, so a full disk may show only here. The file is closed
    // after a failed encoding too, and the first message is then kept.
    if (std::fclose(file) != 0 && written) {
        written = false;
        std::snprintf(error.message, sizeof error.message, "%s", std::strerror(errno));
    }
    if (!written) {
        std::remove(path.c_str());
        return cannotWrite(path, error.message);
    }
    return Fault();
}

}  // namespace tavrin
