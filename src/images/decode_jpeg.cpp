// JPEG through libjpeg-turbo with its default (exact integer) DCT and
// upsampling, so that a file gives the same pixels on every machine. Gray
// stays gray, YCbCr becomes RGB, CMYK and YCCK become RGB by
// (1 - C)(1 - K) and so on (Adobe's files store the inks inverted). A
// warning that means lost or made-up data (a file cut short, a corrupt
// scan) refuses the file; libjpeg would fill the rest in gray.
// libjpeg reports an error by longjmp, so the decoding runs in a function
// that holds only plain data; the library frees its own memory.
#include "src/images/decode.h"

#include <jpeglib.h>

#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace tavrin {
namespace {

// The library's state lives here, outside the frame that calls setjmp.
struct JpegJob {
    jpeg_error_mgr manager;  // first, so that the library's pointer is the job's
    jpeg_decompress_struct info;
    std::jmp_buf jump;
    Canvas* canvas;
    bool outOfMemory;
    bool damaged;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr common) {
    auto* job = reinterpret_cast<JpegJob*>(common->err);
    job->outOfMemory = job->manager.msg_code == JERR_OUT_OF_MEMORY;
    job->manager.format_message(common, job->message);
    std::longjmp(job->jump, 1);
}

bool losesData(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

// Trace messages (level >= 0) and harmless warnings are dropped unseen.
void onMessage(j_common_ptr common, int level) {
    auto* job = reinterpret_cast<JpegJob*>(common->err);
    if (level < 0 && !job->damaged && losesData(job->manager.msg_code)) {
        job->damaged = true;
        job->manager.format_message(common, job->message);
    }
}

// CMYK samples to RGB ones whose largest value is 255 * 255.
constexpr double kInkProductLargest = 255.0 * 255.0;

void inksToRgb(const JSAMPLE* cmyk, JDIMENSION width, bool inverted, std::uint16_t* rgb) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint16_t>((inverted ? cmyk[c] : 255 - cmyk[c]) * k);
    }
}

// False with job->message set (an error, or data lost) or the canvas's fault set.
bool decodeWith(JpegJob* job, std::FILE* file) {
    jpeg_decompress_struct& info = job->info;
    info.err = jpeg_std_error(&job->manager);
    job->manager.error_exit = onError;
    job->manager.emit_message = onMessage;
    if (setjmp(job->jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (!job->canvas->begin(info.image_height, info.image_width)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const JDIMENSION width = info.output_width;
    auto common = reinterpret_cast<j_common_ptr>(&info);
    JSAMPARRAY row = info.mem->alloc_sarray(common, JPOOL_IMAGE, width * info.output_components, 1);
    std::uint16_t* rgb =
        inks ? static_cast<std::uint16_t*>(info.mem->alloc_large(common, JPOOL_IMAGE, width * 3 * sizeof(std::uint16_t)))
             : nullptr;
    const SampleLayout layout = SampleLayout::uniform(inks ? 3 : info.output_components, inks ? kInkProductLargest : 255);
    while (info.output_scanline < info.output_height && !job->damaged) {
        const JDIMENSION y = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        if (inks) {
            inksToRgb(row[0], width, info.saw_Adobe_marker, rgb);
            job->canvas->putRow(y, rgb, layout);
        } else {
            job->canvas->putRow(y, row[0], layout);
        }
    }
    // Only the pixels count: a warning past them (no end marker) is no loss.
    const bool complete = !job->damaged;
    if (complete) jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return complete;
}

}  // namespace

bool decodeJpeg(std::FILE* file, Canvas& canvas) {
    JpegJob job;
    std::memset(&job, 0, sizeof job);
    job.canvas = &canvas;
    if (decodeWith(&job, file)) return true;
    if (job.outOfMemory)
        canvas.failForMemory();
    else if (!canvas.fault)
        canvas.fail(std::string("damaged JPEG file (") + job.message + ")");
    return false;
}

}  // namespace tavrin
