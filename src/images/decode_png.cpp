// PNG through libpng: every colour type and depth, the palette and tRNS
// expanded to colour and alpha, 16-bit samples kept, no gamma applied.
// libpng reports an error by longjmp, so the decoding runs in a function
// that holds only plain data and frees what it obtained on that path too.
#include "src/images/decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tavrin {
namespace {

struct PngJob {
    std::FILE* file;
    Canvas* canvas;
    bool outOfMemory;
    char message[256];
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool hostIsLittleEndian() {
    const std::uint16_t one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

// False with job->message set, job->outOfMemory set, or the canvas's fault set.
bool decodeWith(PngJob* job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job->outOfMemory = true;
        return false;
    }
    png_bytep volatile pixels = nullptr;
    png_bytepp volatile rowPointers = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(pixels);
        std::free(rowPointers);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, job->file);
    // The size is ours to judge (kMaxImagePixels), not libpng's default limit.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    bool done = false;
    if (job->canvas->begin(height, width)) {
        const int colorType = png_get_color_type(png, info);
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (png_get_bit_depth(png, info) == 16 && hostIsLittleEndian()) png_set_swap(png);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const bool wide = png_get_bit_depth(png, info) == 16;
        const SampleLayout layout = SampleLayout::uniform(png_get_channels(png, info), wide ? 65535 : 255);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        // Interlaced rows are filled in over several passes: all are kept.
        const png_uint_32 keptRows = passes > 1 ? height : 1;
        pixels = static_cast<png_bytep>(std::malloc(rowBytes * keptRows));
        rowPointers = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * keptRows));
        if (!pixels || !rowPointers) {
            job->outOfMemory = true;
        } else {
            for (png_uint_32 y = 0; y < keptRows; ++y) rowPointers[y] = pixels + y * rowBytes;
            if (passes > 1) png_read_image(png, rowPointers);
            for (png_uint_32 y = 0; y < height; ++y) {
                png_bytep row = rowPointers[passes > 1 ? y : 0];
                if (passes == 1) png_read_row(png, row, nullptr);
                if (wide)
                    job->canvas->putRow(y, reinterpret_cast<const std::uint16_t*>(row), layout);
                else
                    job->canvas->putRow(y, row, layout);
            }
            done = true;
        }
    }
    std::free(pixels);
    std::free(rowPointers);
    png_destroy_read_struct(&png, &info, nullptr);
    return done;
}

}  // namespace

bool decodePng(std::FILE* file, Canvas& canvas) {
    // libpng reads on past the header to the first image data before it
    // tells the size; a size that is refused is found from the header alone.
    unsigned char head[24];
    if (std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        const auto be32 = [](const unsigned char* b) {
            return static_cast<long long>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        };
        if (!canvas.admits(be32(head + 20), be32(head + 16))) return false;
    }
    std::rewind(file);
    PngJob job{file, &canvas, false, {}};
    if (decodeWith(&job)) return true;
    if (job.outOfMemory)
        canvas.failForMemory();
    else if (!canvas.fault)
        canvas.fail(std::string("damaged PNG file (") + job.message + ")");
    return false;
}

}  // namespace tavrin
