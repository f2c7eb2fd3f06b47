// What the decoders of readImageFile share: the value rule that turns the
// samples of a file's pixels into gray, and the canvas they write rows to.
#pragma once

#include "src/images/images.h"

#include <cstdint>
#include <cstdio>
#include <string>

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

// The gray image a decoder fills, row by row of the file.
class Canvas {
public:
    Canvas(const std::string& path, GrayImage& out) : path_(path), out_(out) {}

    // The size from the file's header checked: false, with the fault set,
    // for one that the front end does not take.
    bool admits(long long rows, long long cols);
    // Checked, then the pixels obtained (false also when they cannot be had).
    bool begin(long long rows, long long cols);

    // `count` pixels of file row `row` from column `col`.
    template <class Sample>
    void putRow(long long row, long long col, long long count, const Sample* samples, const SampleLayout& layout);

    // Every pixel as a wholly transparent one of this layout.
    void fillTransparent(const SampleLayout& layout);

    long long rows() const { return out_.rows; }
    long long cols() const { return out_.cols; }
    // The file's fault: UnreadableFile for `reason`, or OutOfMemory.
    void fail(const std::string& reason);
    void failForMemory();
    Fault fault;

private:
    const std::string& path_;
    GrayImage& out_;
};

template <class Sample>
double pixelGray(const Sample* s, const SampleLayout& layout) {
    const double* m = layout.largest;
    switch (layout.channels) {
        case 1:
            return s[0] / m[0];
        case 3:
            return grayOf(s[0] / m[0], s[1] / m[1], s[2] / m[2]);
        case 2: {
            const double a = s[1] / m[1];
            return layout.premultiplied ? s[0] / m[0] + kBackground * (1 - a) : onBackground(s[0] / m[0], a);
        }
        default: {
            const double a = s[3] / m[3];
            if (layout.premultiplied) {
                const double rest = kBackground * (1 - a);
                return grayOf(s[0] / m[0] + rest, s[1] / m[1] + rest, s[2] / m[2] + rest);
            }
            return grayOf(onBackground(s[0] / m[0], a), onBackground(s[1] / m[1], a), onBackground(s[2] / m[2], a));
        }
    }
}

template <class Sample>
void Canvas::putRow(long long row, long long col, long long count, const Sample* samples,
                    const SampleLayout& layout) {
    double* p = out_.pixels.data() + row + col * out_.rows;
    for (long long k = 0; k < count; ++k, samples += layout.channels, p += out_.rows)
        *p = pixelGray(samples, layout);
}

// The decoders, each given the file open at its start; `canvas` holds the
// fault when one returns false.
bool decodePng(std::FILE* file, Canvas& canvas);
bool decodeJpeg(std::FILE* file, Canvas& canvas);
bool decodeGif(std::FILE* file, Canvas& canvas);
bool decodeTiff(const std::string& path, Canvas& canvas);
bool decodeBmp(std::FILE* file, Canvas& canvas);
bool decodePnm(std::FILE* file, Canvas& canvas);

}  // namespace tavrin
