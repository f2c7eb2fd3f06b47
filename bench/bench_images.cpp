// Images: resizing as the front end does it (300 x 300 to 80 x 80, and a
// photo-sized 1200 x 1600 to 150 x 200), and reading a 640 x 480 RGB PNG and
// JPEG to gray, each beside the floor of its decoding alone (libpng's or
// libjpeg's rows into one buffer, nothing converted).
#include "src/images/images.h"
#include "tests/support/image_files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The size of the written files and also of the buffers the two decoding floors fill, so files and
// buffers have to change together.
constexpr int kRows = 480, kCols = 640;

// A picture with edges and gradients, row-major RGB.
std::vector<unsigned char> picture() {
    // Squares of 40 pixels give the edges and a sine the gradients. In the first channel k * c is
    // 0, so its sine changes down the rows only; the other two also change along the columns.
    std::vector<unsigned char> rgb(kRows * kCols * 3);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            for (int k = 0; k < 3; ++k)
                rgb[(r * kCols + c) * 3 + k] =
                    static_cast<unsigned char>(((r / 40 + c / 40) % 2) * 120 + 100 * std::sin(0.05 * (r + k * c)) + 110);
    return rgb;
}

// The static writes the file on the first call and keeps its path, so ReadFile and DecodePngOnly
// read the same file and neither times the writing.
const std::string& pngFile() {
    static const std::string path = [] {
        const std::vector<unsigned char> rgb = picture();
        const std::string p = "/tmp/tavrin_bench_images.png";
        testing_support::writePng(p, {kCols, kRows, PNG_COLOR_TYPE_RGB, 8, false, std::string(rgb.begin(), rgb.end()), {}, {}});
        return p;
    }();
    return path;
}

// Made once like the PNG, from the same picture. Mind the argument order: rows come first here,
// while the PNG's description starts with the columns.
const std::string& jpegFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/tavrin_bench_images.jpg";
        testing_support::writeJpeg(p, kRows, kCols, JCS_RGB, 3, picture());
        return p;
    }();
    return path;
}

// Takes the function and not the path, so a file is written when its benchmark runs and not while
// the benchmarks are being registered.
void ReadFile(benchmark::State& state, const std::string& (*file)()) {
    const std::string& path = file();
    for (auto _ : state) {
        // A fresh image each time, so the allocation of its pixels counts as part of reading.
        tavrin::GrayImage image;
        if (tavrin::readImageFile(path, image)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK_CAPTURE(ReadFile, png, pngFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadFile, jpeg, jpegFile)->Unit(benchmark::kMillisecond);

void DecodePngOnly(benchmark::State& state) {
    const std::string& path = pngFile();
    // Allocated once outside the loop, which keeps memory costs out of the floor.
    std::vector<unsigned char> rgb(kRows * kCols * 3);
    for (auto _ : state) {
        png_image image = {};
        // libpng's simplified reader wants the struct zeroed and the version set before the first
        // call.
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, path.c_str());
        // Set between the two calls, because beginning the read fills in the file's own format.
        // RGB at 8 bits is what the file holds, so nothing is converted.
        image.format = PNG_FORMAT_RGB;
        // A row stride of 0 means rows packed without gaps, 640 * 3 = 1920 bytes each. Finishing
        // also releases what libpng allocated.
        png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(DecodePngOnly)->Unit(benchmark::kMillisecond);

void DecodeJpegOnly(benchmark::State& state) {
    const std::string& path = jpegFile();
    std::vector<unsigned char> rgb(kRows * kCols * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error handler goes in before the decompressor is created, since creating it can
        // already report errors.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // output_height is set by jpeg_start_decompress, and each read moves output_scanline on by
        // the rows delivered, which ends the loop.
        while (info.output_scanline < info.output_height) {
            // libjpeg writes straight into the picture's buffer: row 2 starts at byte 2 * 640 * 3
            // = 3840.
            JSAMPROW row = &rgb[info.output_scanline * kCols * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        // Finishing comes after the last row has been read, and the file is closed last because
        // the decompressor reads from it.
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(DecodeJpegOnly)->Unit(benchmark::kMillisecond);

// Args: input rows, columns, output rows, columns.
void Resize(benchmark::State& state) {
    tavrin::GrayImage in{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), {}};
    in.pixels.resize(static_cast<std::size_t>(in.rows) * in.cols);
    for (std::size_t k = 0; k < in.pixels.size(); ++k) in.pixels[k] = std::sin(0.01 * k);
    tavrin::GrayImage out;
    for (auto _ : state) {
        tavrin::resizeImage(in, static_cast<int>(state.range(2)), static_cast<int>(state.range(3)), out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
// The first case shrinks by 3.75 each way, the second by exactly 8.
BENCHMARK(Resize)->Args({300, 300, 80, 80})->Args({1200, 1600, 150, 200})->Unit(benchmark::kMicrosecond);

// A 1200 x 1600 RGB array of bytes to gray, as Octave (column-major, arg 0)
// and NumPy (row-major, arg 1) hold it.
void GrayFromArray(benchmark::State& state) {
    const long long rows = 1200, cols = 1600;
    std::vector<unsigned char> bytes(rows * cols * 3);
    // 31 is odd, so the bytes run through all 256 values before they repeat.
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(k * 31);
    // Strides count elements. Column-major, the next row is 1 away, the next column 1200 and the
    // next channel 1200 * 1600 = 1920000.
    tavrin::PixelArray array{bytes.data(), tavrin::PixelType::Uint8, rows, cols, 3, 1, rows, rows * cols};
    // Row-major with interleaved channels: the next row is 4800 away, the next column 3 and the
    // next channel 1. The same bytes are read as another picture, which leaves the access order as
    // the difference timed.
    if (state.range(0) == 1) array.rowStride = cols * 3, array.colStride = 3, array.channelStride = 1;
    for (auto _ : state) {
        tavrin::GrayImage image;
        tavrin::grayFromArray(array, "image", image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(GrayFromArray)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
