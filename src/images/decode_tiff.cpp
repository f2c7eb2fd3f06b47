// TIFF through libtiff, the first image of the file. Strips of 8- or 16-bit
// gray or RGB, with or without alpha, stored top row first, are read as they
// are (16 bits kept); every other kind libtiff knows (palette, bilevel,
// YCbCr, CMYK, tiles, planes, other orientations) through its RGBA reader,
// which gives 8 bits with premultiplied alpha. The library's messages go to
// this file's decoding only (no process-wide handler, nothing on stderr).
#include "src/images/decode.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace tavrin {
namespace {

struct Messages {
    char first[256] = {};  // the first error
    bool lostTag = false;
};

int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* messages = static_cast<Messages*>(user);
    if (!messages->first[0]) std::vsnprintf(messages->first, sizeof messages->first, format, args);
    return 1;
}

// Warnings are mostly harmless (tags libtiff does not know), but a tag
// whose data lies past the end of the file is dropped with only a warning,
// and libtiff then guesses: a palette image without its colour map would
// be read as gray.
int onWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* messages = static_cast<Messages*>(user);
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    if (std::strstr(text, "IO error during reading of") && !messages->first[0]) {
        messages->lostTag = true;
        std::snprintf(messages->first, sizeof messages->first, "%s", text);
    }
    return 1;
}

// The largest block libtiff may obtain at once: above the largest RGBA
// raster of kMaxImagePixels, so that only damaged tags meet it.
constexpr tmsize_t kMaxTiffBlock = tmsize_t(1) << 30;

struct Fields {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0, orientation = 0;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    bool hasPhotometric = false;
};

Fields fieldsOf(TIFF* tiff) {
    Fields f;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &f.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &f.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &f.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &f.extraCount, &f.extraTypes);
    f.hasPhotometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric) == 1;
    return f;
}

bool isGray(const Fields& f) {
    return f.hasPhotometric && (f.photometric == PHOTOMETRIC_MINISBLACK || f.photometric == PHOTOMETRIC_MINISWHITE);
}

// The layout of the samples when they can be read as they are, or channels 0.
SampleLayout directLayout(TIFF* tiff, const Fields& f) {
    SampleLayout none;
    none.channels = 0;
    const int colours = !f.hasPhotometric                           ? 0
                        : f.photometric == PHOTOMETRIC_MINISBLACK ? 1
                        : f.photometric == PHOTOMETRIC_RGB        ? 3
                                                                  : 0;
    if (colours == 0 || TIFFIsTiled(tiff) || (f.bits != 8 && f.bits != 16) || f.format != SAMPLEFORMAT_UINT ||
        f.planar != PLANARCONFIG_CONTIG || f.orientation != ORIENTATION_TOPLEFT)
        return none;
    const bool alpha = f.samples == colours + 1 && f.extraCount >= 1 &&
                       (f.extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || f.extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    if (f.samples != colours && !alpha) return none;
    SampleLayout layout = SampleLayout::uniform(f.samples, f.bits == 16 ? 65535 : 255);
    layout.premultiplied = alpha && f.extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    return layout;
}

bool readStrips(TIFF* tiff, const Fields& f, const SampleLayout& layout, Canvas& canvas, const Messages& messages) {
    std::vector<uint16_t> line;
    try {
        line.resize(static_cast<std::size_t>(TIFFScanlineSize64(tiff)) / 2 + 1);
    } catch (const std::bad_alloc&) {
        canvas.failForMemory();
        return false;
    }
    for (uint32_t y = 0; y < f.height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
            canvas.fail(std::string("damaged TIFF file (") + messages.first + ")");
            return false;
        }
        if (f.bits == 16)
            canvas.putRow(y, line.data(), layout);
        else
            canvas.putRow(y, reinterpret_cast<const unsigned char*>(line.data()), layout);
    }
    return true;
}

bool readRgba(TIFF* tiff, const Fields& f, Canvas& canvas, const Messages& messages) {
    std::vector<uint32_t> raster;
    std::vector<unsigned char> row;
    try {
        raster.resize(static_cast<std::size_t>(f.width) * f.height);
        row.resize(4 * static_cast<std::size_t>(f.width));
    } catch (const std::bad_alloc&) {
        canvas.failForMemory();
        return false;
    }
    if (!TIFFReadRGBAImageOriented(tiff, f.width, f.height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
        canvas.fail(std::string("cannot decode this TIFF file (") + messages.first + ")");
        return false;
    }
    // Gray files keep one channel, so that their gray is the level itself.
    const bool gray = isGray(f);
    SampleLayout layout = SampleLayout::uniform(gray ? 2 : 4, 255);
    layout.premultiplied = true;
    for (uint32_t y = 0; y < f.height; ++y) {
        const uint32_t* pixel = raster.data() + static_cast<std::size_t>(y) * f.width;
        unsigned char* out = row.data();
        for (uint32_t x = 0; x < f.width; ++x, ++pixel) {
            *out++ = static_cast<unsigned char>(TIFFGetR(*pixel));
            if (!gray) {
                *out++ = static_cast<unsigned char>(TIFFGetG(*pixel));
                *out++ = static_cast<unsigned char>(TIFFGetB(*pixel));
            }
            *out++ = static_cast<unsigned char>(TIFFGetA(*pixel));
        }
        canvas.putRow(y, row.data(), layout);
    }
    return true;
}

}  // namespace

bool decodeTiff(const std::string& path, Canvas& canvas) {
    Messages messages;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        canvas.failForMemory();
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffBlock);
    // "m": read, not map, so that a file cut short while open cannot fault.
    TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!tiff || messages.lostTag) {
        if (tiff) TIFFClose(tiff);
        canvas.fail(std::string("damaged TIFF file (") + messages.first + ")");
        return false;
    }
    const Fields f = fieldsOf(tiff);
    bool done = canvas.begin(f.height, f.width);
    if (done) {
        const SampleLayout layout = directLayout(tiff, f);
        done = layout.channels > 0 ? readStrips(tiff, f, layout, canvas, messages) : readRgba(tiff, f, canvas, messages);
    }
    TIFFClose(tiff);
    return done;
}

}  // namespace tavrin
