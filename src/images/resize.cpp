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

// Where output pixel k (from 0) of n samples an axis of `size` pixels: its
// cell (the last one closed) and the offset in it.
struct Sample {
    int cell;  // 0-based, then the place of the cell among the pixels read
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

// The pixels the samples read along their axis (each cell and the next),
// ascending; each sample's cell becomes its place among them, so that the
// next pixel is at the next place.
std::vector<int> pixelsRead(std::vector<Sample>& samples) {
    std::vector<int> read;
    for (Sample& s : samples) {
        if (read.empty() || read.back() < s.cell) read.push_back(s.cell);
        if (read.back() < s.cell + 1) read.push_back(s.cell + 1);
        s.cell = static_cast<int>(read.size()) - 2;
    }
    return read;
}

double shrinkWidth(int from, int to) {
    const double factor = static_cast<double>(from) / to;
    return 0.5 * std::sqrt(std::max(factor * factor - 1, 0.0));
}

}  // namespace

// Smoothing and sampling are done only at the rows and columns that the
// bilinear samples read: the values there are those of smoothing the whole
// image, summed in the same order.
void resizeImage(const GrayImage& in, int rows, int cols, GrayImage& out) {
    if (rows == in.rows && cols == in.cols) {
        out = in;
        return;
    }
    std::vector<Sample> xs = samplesOf(in.rows, rows), ys = samplesOf(in.cols, cols);
    const std::vector<int> rowsRead = pixelsRead(xs), colsRead = pixelsRead(ys);
    const std::size_t nx = rowsRead.size();
    const double sigmaX = shrinkWidth(in.rows, rows), sigmaY = shrinkWidth(in.cols, cols);
    const std::vector<double> kx = sigmaX > 0 ? gaussianKernel(sigmaX) : std::vector<double>{1};
    const std::vector<double> ky = sigmaY > 0 ? gaussianKernel(sigmaY) : std::vector<double>{1};
    const int rx = static_cast<int>(kx.size() / 2), ry = static_cast<int>(ky.size() / 2);

    // Along x (down each column, borders replicated), at the rows read.
    std::vector<double> alongX(nx * in.cols), padded(in.rows + 2 * rx);
    for (int y = 0; y < in.cols; ++y) {
        const double* column = in.pixels.data() + static_cast<std::size_t>(y) * in.rows;
        std::fill(padded.begin(), padded.begin() + rx, column[0]);
        std::copy(column, column + in.rows, padded.begin() + rx);
        std::fill(padded.begin() + rx + in.rows, padded.end(), column[in.rows - 1]);
        double* o = alongX.data() + y * nx;
        for (std::size_t i = 0; i < nx; ++i) o[i] = kx[0] * padded[rowsRead[i]];
        for (std::size_t j = 1; j < kx.size(); ++j)
            for (std::size_t i = 0; i < nx; ++i) o[i] += kx[j] * padded[rowsRead[i] + j];
    }
    // Along y (across the columns, borders replicated), at the columns read.
    std::vector<double> smooth(nx * colsRead.size());
    for (std::size_t q = 0; q < colsRead.size(); ++q) {
        double* o = smooth.data() + q * nx;
        const auto column = [&](std::size_t j) {
            return alongX.data() + clampIndex(static_cast<long long>(colsRead[q]) + j - ry, in.cols) * nx;
        };
        const double* first = column(0);
        for (std::size_t i = 0; i < nx; ++i) o[i] = ky[0] * first[i];
        for (std::size_t j = 1; j < ky.size(); ++j) {
            const double* c = column(j);
            for (std::size_t i = 0; i < nx; ++i) o[i] += ky[j] * c[i];
        }
    }
    out.rows = rows;
    out.cols = cols;
    out.pixels.resize(static_cast<std::size_t>(rows) * cols);
    double* p = out.pixels.data();
    for (const Sample& sy : ys) {
        const double* left = smooth.data() + sy.cell * nx;
        const double* right = left + nx;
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
