// What the readers of images share: the value rule that turns samples into
// gray, the size check, and the canvas that the file decoders write rows to.
#pragma once

#include "src/images/images.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrin {

// Gray from red, green and blue in 0..1, the same sum in every front.
inline double grayOf(double r, double g, double b) {
    return kGrayWeights[0] * r + kGrayWeights[1] * g + kGrayWeights[2] * b;
}

// A value in 0..1 laid onto the background with opacity `alpha`.
inline double onBackground(double value, double alpha) {
    return value * alpha + kBackground * (1 - alpha);
}

// BadImage (subject `name`) for fewer than 2 x 2 pixels or more than
// kMaxImagePixels.
Fault sizeFault(const std::string& name, long long rows, long long cols);

// How the samples of one pixel of a decoded row are laid out: 1 gray,
// 2 gray and alpha, 3 RGB, 4 RGBA, each channel's samples running from 0 to
// its largest value. Premultiplied colour has been multiplied by alpha
// already (TIFF's associated alpha).
struct SampleLayout {
    int channels = 1;
    double largest[4] = {255, 255, 255, 255};
    bool premultiplied = false;

    static SampleLayout uniform(int channels, double largest) {
        SampleLayout layout;
        layout.channels = channels;
        for (double& l : layout.largest) l = largest;
        return layout;
    }
};

// v / 255 for every byte v, looked up: the same numbers as dividing, faster.
constexpr std::array<double, 256> byteUnits() {
    std::array<double, 256> units{};
    for (int v = 0; v < 256; ++v) units[v] = v / 255.0;
    return units;
}
inline constexpr std::array<double, 256> kByteUnits = byteUnits();

// The gray image a decoder fills, row by row of the file, in any order.
// Rows are gathered in blocks and written out column by column, so that
// the column-major image is written a cache line at a time.
class Canvas {
public:
    Canvas(const std::string& path, GrayImage& out) : path_(path), out_(out) {}

    // The size from the file's header checked: false, with the fault set,
    // for one that the front end does not take.
    bool admits(long long rows, long long cols);
    // Checked, then the pixels obtained (false also when they cannot be had).
    bool begin(long long rows, long long cols);

    // File row `row`, every column.
    template <class Sample>
    void putRow(long long row, const Sample* samples, const SampleLayout& layout) {
        if constexpr (sizeof(Sample) == 1)
            if (std::all_of(layout.largest, layout.largest + layout.channels, [](double l) { return l == 255; }))
                return put(row, samples, layout, [](Sample v, int) { return kByteUnits[v]; });
        put(row, samples, layout, [&](Sample v, int c) { return v / layout.largest[c]; });
    }

    // Every row put is in the image.
    void finish() { startBlock(blockStart_); }

    // The file's fault: UnreadableFile for `reason`, or OutOfMemory.
    void fail(const std::string& reason);
    void failForMemory();
    Fault fault;

private:
    static constexpr int kBlockRows = 8;
    // The rows put so far written out, and a block begun that holds `row`.
    void startBlock(long long row);

    // `unit(sample, channel)` is the sample over its channel's largest value.
    template <class Sample, class Unit>
    void put(long long row, const Sample* s, const SampleLayout& layout, Unit unit) {
        if (row < blockStart_ || row >= blockStart_ + kBlockRows) startBlock(row);
        filled_ |= 1u << (row - blockStart_);
        double* p = block_.data() + (row - blockStart_) * out_.cols;
        const int cols = out_.cols;
        switch (layout.channels) {
            case 1:
                for (int c = 0; c < cols; ++c, s += 1) p[c] = unit(s[0], 0);
                break;
            case 2:
                for (int c = 0; c < cols; ++c, s += 2) {
                    const double v = unit(s[0], 0), a = unit(s[1], 1);
                    p[c] = layout.premultiplied ? v + kBackground * (1 - a) : onBackground(v, a);
                }
                break;
            case 3:
                for (int c = 0; c < cols; ++c, s += 3) p[c] = grayOf(unit(s[0], 0), unit(s[1], 1), unit(s[2], 2));
                break;
            default:
                for (int c = 0; c < cols; ++c, s += 4) {
                    const double r = unit(s[0], 0), g = unit(s[1], 1), b = unit(s[2], 2), a = unit(s[3], 3);
                    if (layout.premultiplied) {
                        const double rest = kBackground * (1 - a);
                        p[c] = grayOf(r + rest, g + rest, b + rest);
                    } else {
                        p[c] = grayOf(onBackground(r, a), onBackground(g, a), onBackground(b, a));
                    }
                }
        }
    }

    const std::string& path_;
    GrayImage& out_;
    std::vector<double> block_;  // kBlockRows rows of the image, row after row
    long long blockStart_ = 0;
    unsigned filled_ = 0;  // bit k: row blockStart_ + k was put
};

// The decoders, each given the file open at its start; `canvas` holds the
// fault when one returns false.
bool decodePng(std::FILE* file, Canvas& canvas);
bool decodeJpeg(std::FILE* file, Canvas& canvas);
bool decodeGif(std::FILE* file, Canvas& canvas);
bool decodeTiff(const std::string& path, Canvas& canvas);
bool decodeBmp(std::FILE* file, Canvas& canvas);
bool decodePnm(std::FILE* file, Canvas& canvas);

}  // namespace tavrin
