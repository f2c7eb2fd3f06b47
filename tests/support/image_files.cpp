/*
 * Writes PNG and JPEG files from pixel data in memory, through libpng and libjpeg. writePng opens
 * and closes the file around a helper that does the encoding, so the file is closed even when
 * libpng gives up. writeJpeg does all its steps in one function and returns no status.
 */
#include "tests/support/image_files.h"

#include <csetjmp>
#include <cstdio>

namespace testing_support {
namespace {

// libpng reports by longjmp: nothing with a destructor lives in this frame.
bool writePngWith(std::FILE* file, const PngPicture* p) {
    // With no error handlers given, libpng uses its own, which print the message and jump back to
    // the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first and nonzero after an error, so this branch is the failure path.
    // The file is left for the caller to close.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, p->width, p->height, p->bitDepth, p->colorType,
                 p->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!p->palette.empty()) png_set_PLTE(png, info, p->palette.data(), static_cast<int>(p->palette.size()));
    if (!p->alphas.empty()) png_set_tRNS(png, info, p->alphas.data(), static_cast<int>(p->alphas.size()), nullptr);
    png_write_info(png, info);
    // Rows lie end to end with equal length, and height must not be 0. Two rows of four 8-bit RGB
    // pixels take 24 bytes, 12 each.
    const std::size_t rowBytes = p->rows.size() / p->height;
    // Adam7 takes 7 passes and a plain picture 1. Each pass is given all the rows, and libpng
    // picks the pixels it needs.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int r = 0; r < p->height; ++r)
            png_write_row(png, reinterpret_cast<png_const_bytep>(p->rows.data() + r * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const PngPicture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = writePngWith(file, &picture);
    // fclose stands first so that it runs even after a failed write. It can fail itself when the
    // last buffered bytes do not reach the disk.
    return std::fclose(file) == 0 && written;
}

void writeJpeg(const std::string& path, int rows, int cols, J_COLOR_SPACE space, int components,
               const std::vector<unsigned char>& pixels) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&info, file);
    info.image_width = cols;
    info.image_height = rows;
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on the input colour space, so that must be set before, and the quality
    // after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int r = 0; r < rows; ++r) {
        // libjpeg's row type is not const, though the compressor only reads the pixels.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[static_cast<std::size_t>(r) * cols * components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing writes the remaining data and the end marker, so it must come before the file is
    // closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

}  // namespace testing_support
