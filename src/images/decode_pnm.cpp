// PBM, PGM and PPM, plain (P1-P3) and raw (P4-P6), any largest value up to
// 65535 (two bytes a sample, high first, above 255). In bitmaps 1 is black.
#include "src/images/decode.h"

#include <cctype>
#include <cstdint>
#include <new>
#include <vector>

namespace tavrin {
namespace {

// The next whole number of the text, past white space and # comments;
// false at the end of the file or on anything else. Bitmap digits (P1)
// need no space between them, so `oneDigit` takes one at a time.
bool readNumber(std::FILE* file, long long& value, bool oneDigit = false) {
    int c = std::getc(file);
    while (c == '#' || std::isspace(c)) {
        if (c == '#')
            while (c != '\n' && c != '\r' && c != EOF) c = std::getc(file);
        c = std::getc(file);
    }
    if (!std::isdigit(c)) return false;
    value = 0;
    do {
        value = value * 10 + (c - '0');
        if (value > 0xffffffffLL) return false;
        c = oneDigit ? EOF : std::getc(file);
    } while (std::isdigit(c));
    if (c != EOF) std::ungetc(c, file);
    return true;
}

}  // namespace

bool decodePnm(std::FILE* file, Canvas& canvas) {
    std::getc(file);  // the P
    const int format = std::getc(file) - '0';
    const bool bitmap = format == 1 || format == 4, plain = format <= 3;
    const int channels = format == 3 || format == 6 ? 3 : 1;
    long long cols, rows, largest = 1;
    if (!readNumber(file, cols) || !readNumber(file, rows) || (!bitmap && !readNumber(file, largest))) {
        canvas.fail("damaged PNM file (its header is incomplete)");
        return false;
    }
    if (largest < 1 || largest > 65535) {
        canvas.fail("damaged PNM file (its largest value " + std::to_string(largest) + " is not in 1..65535)");
        return false;
    }
    // One white space character ends the header of a raw file.
    if (!plain && !std::isspace(std::getc(file))) {
        canvas.fail("damaged PNM file (no space after its header)");
        return false;
    }
    if (!canvas.begin(rows, cols)) return false;
    const std::size_t count = static_cast<std::size_t>(cols) * channels;
    const int sampleBytes = largest > 255 ? 2 : 1;
    const std::size_t rowBytes = bitmap ? (cols + 7) / 8 : count * sampleBytes;
    std::vector<uint16_t> samples;
    std::vector<unsigned char> bytes;
    try {
        samples.resize(count);
        if (!plain) bytes.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        canvas.failForMemory();
        return false;
    }
    const SampleLayout layout = SampleLayout::uniform(channels, static_cast<double>(largest));
    for (long long y = 0; y < rows; ++y) {
        if (!plain && std::fread(bytes.data(), 1, rowBytes, file) != rowBytes) {
            canvas.fail("damaged PNM file (it ends before its pixels do)");
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            long long v;
            if (plain) {
                if (!readNumber(file, v, bitmap)) {
                    canvas.fail("damaged PNM file (it ends before its pixels do, or holds other text)");
                    return false;
                }
            } else if (bitmap) {
                v = bytes[k / 8] >> (7 - k % 8) & 1;
            } else {
                v = sampleBytes == 2 ? bytes[2 * k] << 8 | bytes[2 * k + 1] : bytes[k];
            }
            if (v > largest) {
                canvas.fail("damaged PNM file (a sample is above its largest value " + std::to_string(largest) + ")");
                return false;
            }
            samples[k] = static_cast<uint16_t>(bitmap ? 1 - v : v);
        }
        canvas.putRow(y, samples.data(), layout);
    }
    return true;
}

}  // namespace tavrin
