// Images for the front end: files decoded in the core (so that a file gives
// the same pixels in every front), arrays given in memory, both turned to
// gray in 0..1 (integer pixels scaled by their largest value, transparency
// laid onto the background, RGB weighted by the luma weights), and resizing
// with anti-alias smoothing. Images are column-major like the maps: pixel
// (x, y), x the row and y the column, both 0-based, at x + y * rows.
#pragma once

#include "src/core/fault.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavrin {

struct GrayImage {
    int rows = 0;
    int cols = 0;
    std::vector<double> pixels;  // rows * cols
};

// ITU-R BT.601 weights of red, green and blue (they sum to 1, so white
// stays white) and the gray level transparent pixels are laid onto.
constexpr double kGrayWeights[3] = {0.299, 0.587, 0.114};
constexpr double kBackground = 1.0;

// The largest image, in pixels, that is decoded or taken: a file whose
// header claims more is refused before any pixel memory is obtained.
constexpr long long kMaxImagePixels = 1LL << 26;

// The file name extensions of the image files of a folder, lower case.
extern const char* const kImageExtensions[];
extern const int kNumImageExtensions;

// Every image file of `folder` (by extension, case-blind; folders left out),
// joined to the folder's name as given, sorted by their bytes. NoImages when
// there is none, UnreadableFile when the folder cannot be listed.
Fault listImageFiles(const std::string& folder, std::vector<std::string>& files);

// A file decoded to gray. PNG (libpng), JPEG (libjpeg-turbo), GIF, TIFF,
// BMP and PNM (PBM, PGM, PPM) are read; the format is found from the
// file's first bytes, not its name. UnreadableFile for a missing,
// unreadable, truncated or damaged file or an unknown format; BadImage for
// one of more than kMaxImagePixels pixels or fewer than 2 x 2.
Fault readImageFile(const std::string& path, GrayImage& out);

// The element types of arrays given in memory.
enum class PixelType { Logical, Int8, Uint8, Int16, Uint16, Int32, Uint32, Int64, Uint64, Single, Double };

// An array in memory: `channels` 1 (gray) or 3 (RGB), strides in elements,
// so that column-major (Octave, MATLAB) and row-major (NumPy) arrays are read
// in place.
struct PixelArray {
    const void* data = nullptr;
    PixelType type = PixelType::Double;
    long long rows = 0, cols = 0, channels = 1;
    long long rowStride = 1, colStride = 0, channelStride = 0;
};

// An array to gray: integer types scaled by their largest value, others
// taken as they are. BadImage (subject `name`) for fewer than 2 x 2 pixels,
// other than 1 or 3 channels, more than kMaxImagePixels, or a value that is
// not finite.
Fault grayFromArray(const PixelArray& array, const std::string& name, GrayImage& out);

// `in` resized to rows x cols: sampled at the centres of the output pixels
// by bilinear interpolation, after smoothing with a Gaussian of width
// 0.5 * sqrt(f^2 - 1) along each axis that shrinks by f > 1 (replicated
// borders), so that fine detail does not alias. The same size gives a copy.
void resizeImage(const GrayImage& in, int rows, int cols, GrayImage& out);

}  // namespace tavrin
