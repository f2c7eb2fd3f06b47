// Resizing: a Gaussian along each axis that shrinks (so that detail finer
// than the new pixels does not alias), then bilinear sampling at the centres
// of the new pixels. Each sum runs over the kernel in one fixed order, so
// the result does not depend on how the compiler vectorises the loops.
#include "src/images/images.h"

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

// exp(-i^2 / (2 sigma^2)) for i in -r..r, r = ceil(3 sigma), over its sum.
std::vector<double> gaussianKernel(double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-static_cast<double>(i * i) / (2 * (sigma * sigma)));
        sum += kernel[i + radius];
    }
    for (double& k : kernel) k /= sum;
    return kernel;
}

int clampIndex(long long i, int n) { return static_cast<int>(std::min<long long>(std::max<long long>(i, 0), n - 1)); }

// Each column smoothed along x (the rows), borders replicated.
void smoothRows(const std::vector<double>& kernel, int rows, int cols, std::vector<double>& image) {
    const int radius = static_cast<int>(kernel.size() / 2);
    std::vector<double> padded(rows + 2 * radius);
    for (int y = 0; y < cols; ++y) {
        double* column = image.data() + static_cast<std::size_t>(y) * rows;
        for (int i = 0; i < rows + 2 * radius; ++i) padded[i] = column[clampIndex(i - radius, rows)];
        for (int x = 0; x < rows; ++x) column[x] = kernel[0] * padded[x];
        for (std::size_t j = 1; j < kernel.size(); ++j)
            for (int x = 0; x < rows; ++x) column[x] += kernel[j] * padded[x + j];
    }
}

// Each row smoothed along y (the columns), borders replicated.
void smoothColumns(const std::vector<double>& kernel, int rows, int cols, std::vector<double>& image) {
    const int radius = static_cast<int>(kernel.size() / 2);
    const std::vector<double> in = image;
    for (int y = 0; y < cols; ++y) {
        double* out = image.data() + static_cast<std::size_t>(y) * rows;
        for (std::size_t j = 0; j < kernel.size(); ++j) {
            const double* column = in.data() + static_cast<std::size_t>(clampIndex(static_cast<long long>(y) + static_cast<long long>(j) - radius, cols)) * rows;
            if (j == 0)
                for (int x = 0; x < rows; ++x) out[x] = kernel[0] * column[x];
            else
                for (int x = 0; x < rows; ++x) out[x] += kernel[j] * column[x];
        }
    }
}

// Where output pixel k (from 0) of n samples an axis of `size` pixels: the
// 0-based cell (its last one closed) and the offset in it.
struct Sample {
    int cell;
    double offset;
};

std::vector<Sample> samplesOf(int size, int n) {
    const double factor = static_cast<double>(size) / n;
    std::vector<Sample> samples(n);
    for (int k = 0; k < n; ++k) {
        // 1-based: output pixel k covers k * f + 0.5 .. (k + 1) * f + 0.5.
        const double q = std::min(std::max((k + 1 - 0.5) * factor + 0.5, 1.0), static_cast<double>(size));
        const double cell = std::min(std::max(std::floor(q), 1.0), static_cast<double>(size - 1));
        samples[k] = {static_cast<int>(cell) - 1, q - cell};
    }
    return samples;
}

double shrinkWidth(int from, int to) {
    const double factor = static_cast<double>(from) / to;
    return 0.5 * std::sqrt(std::max(factor * factor - 1, 0.0));
}

}  // namespace

void resizeImage(const GrayImage& in, int rows, int cols, GrayImage& out) {
    if (rows == in.rows && cols == in.cols) {
        out = in;
        return;
    }
    std::vector<double> image = in.pixels;
    const double sigmaX = shrinkWidth(in.rows, rows), sigmaY = shrinkWidth(in.cols, cols);
    if (sigmaX > 0) smoothRows(gaussianKernel(sigmaX), in.rows, in.cols, image);
    if (sigmaY > 0) smoothColumns(gaussianKernel(sigmaY), in.rows, in.cols, image);
    const std::vector<Sample> xs = samplesOf(in.rows, rows), ys = samplesOf(in.cols, cols);
    out.rows = rows;
    out.cols = cols;
    out.pixels.resize(static_cast<std::size_t>(rows) * cols);
    double* p = out.pixels.data();
    for (const Sample& sy : ys) {
        const double* left = image.data() + static_cast<std::size_t>(sy.cell) * in.rows;
        const double* right = left + in.rows;
        for (const Sample& sx : xs) {
            // The plane a + b fy + c fx + d fy fx over the cell.
            const double a = left[sx.cell];
            const double b = right[sx.cell] - a;
            const double c = left[sx.cell + 1] - a;
            const double d = right[sx.cell + 1] - a - b - c;
            *p++ = a + b * sy.offset + c * sx.offset + d * sy.offset * sx.offset;
        }
    }
}

}  // namespace tavrin
