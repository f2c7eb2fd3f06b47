// Image files written through the libraries themselves, for the tests and
// benchmarks of reading them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

namespace testing_support {

struct PngPicture {
    int width, height, colorType, bitDepth;
    bool interlaced;
    std::string rows;                   // row after row, 16-bit samples high byte first
    std::vector<png_color> palette;     // for PNG_COLOR_TYPE_PALETTE
    std::vector<unsigned char> alphas;  // the palette's tRNS
};

// False when libpng refuses.
bool writePng(const std::string& path, const PngPicture& picture);

// `components` samples a pixel in `space`, row after row; quality 95.
void writeJpeg(const std::string& path, int rows, int cols, J_COLOR_SPACE space, int components,
               const std::vector<unsigned char>& pixels);

}  // namespace testing_support
