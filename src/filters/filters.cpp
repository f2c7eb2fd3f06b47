#include "src/filters/filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tavrin {
namespace {

const double pi = std::acos(-1.0);

// The offsets of a (2h+1)^2 map from its centre, turned to the edge that
// orientation o of numOrient stands for: `across` runs along the angle
// o * pi / numOrient from the x axis toward the y axis, `along` at right
// angles to it. Column-major, dx fastest.
struct EdgeCoordinates {
    std::vector<double> across, along;
};

EdgeCoordinates edgeCoordinates(int o, int numOrient, int h) {
    const double theta = o * pi / numOrient;
    const double c = std::cos(theta), s = std::sin(theta);
    EdgeCoordinates e;
    for (int dy = -h; dy <= h; ++dy)
        for (int dx = -h; dx <= h; ++dx) {
            e.across.push_back(dx * c + dy * s);
            e.along.push_back(-dx * s + dy * c);
        }
    return e;
}

double sumOf(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum;
}

double normOf(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x * x;
    return std::sqrt(sum);
}

}  // namespace

FilterParameters filterParameters(int halfSize) {
    FilterParameters p;
    p.size = 2 * halfSize + 1;
    p.sigmaAcross = halfSize / 2.0;
    p.sigmaAlong = halfSize;
    p.wavelength = pi * halfSize / 2;
    p.normalisationSize = 4 * halfSize + 1;
    return p;
}

FilterBank gaborBank(int numOrient, int halfSize) {
    const FilterParameters p = filterParameters(halfSize);
    // A little over one period of the carrier lies under the envelope, which
    // is longer along the edge than across it, for orientation tuning.
    const double freq = 2 * pi / p.wavelength;
    const std::size_t area = static_cast<std::size_t>(p.size) * p.size;
    FilterBank bank;
    bank.numOrient = numOrient;
    bank.halfSize = halfSize;
    bank.even.reserve(area * numOrient);
    bank.odd.reserve(area * numOrient);
    std::vector<double> envelope(area), even(area), odd(area);
    for (int o = 0; o < numOrient; ++o) {
        const EdgeCoordinates e = edgeCoordinates(o, numOrient, halfSize);
        for (std::size_t k = 0; k < area; ++k) {
            const double across = e.across[k], along = e.along[k];
            envelope[k] = std::exp(-(across * across) / (2 * (p.sigmaAcross * p.sigmaAcross)) -
                                   along * along / (2 * (p.sigmaAlong * p.sigmaAlong)));
            even[k] = envelope[k] * std::cos(freq * across);
            odd[k] = envelope[k] * std::sin(freq * across);
        }
        // The even filter gives nothing on a flat image: the envelope's share
        // of its sum is taken off.
        const double dc = sumOf(even) / sumOf(envelope);
        for (std::size_t k = 0; k < area; ++k) even[k] -= envelope[k] * dc;
        const double evenNorm = normOf(even), oddNorm = normOf(odd);
        for (std::size_t k = 0; k < area; ++k) {
            bank.even.push_back(even[k] / evenNorm);
            bank.odd.push_back(odd[k] / oddNorm);
        }
    }
    return bank;
}

void inhibitionFactors(const FilterBank& bank, double cutoff, double* const* factors) {
    const int h = bank.halfSize, side = 2 * h + 1, wide = 4 * h + 1, n = bank.numOrient;
    const std::size_t area = static_cast<std::size_t>(side) * side;
    std::vector<double> norms(n);
    for (int o = 0; o < n; ++o) {
        double sum = 0;
        for (std::size_t k = o * area; k < (o + 1) * area; ++k) sum += bank.even[k] * bank.even[k] + bank.odd[k] * bank.odd[k];
        norms[o] = std::sqrt(sum);
    }
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            const double* ea = &bank.even[a * area];
            const double* oa = &bank.odd[a * area];
            const double* eb = &bank.even[b * area];
            const double* ob = &bank.odd[b * area];
            double* factor = factors[a + b * n];
            for (int dy = -2 * h; dy <= 2 * h; ++dy)
                for (int dx = -2 * h; dx <= 2 * h; ++dx) {
                    // The inner product of filter a with filter b centred at
                    // (dx, dy): the sum over the pixels u both cover of
                    // a(u) * conj(b(u - d)), in raster order, so that (b, a)
                    // at -d sums the conjugate products in the same order.
                    double re = 0, im = 0;
                    for (int y = std::max(0, dy); y < std::min(side, side + dy); ++y)
                        for (int x = std::max(0, dx); x < std::min(side, side + dx); ++x) {
                            const std::size_t u = x + static_cast<std::size_t>(y) * side;
                            const std::size_t v = u - dx - static_cast<std::ptrdiff_t>(dy) * side;
                            re += ea[u] * eb[v] + oa[u] * ob[v];
                            im += oa[u] * eb[v] - ea[u] * ob[v];
                        }
                    const double correlation = std::sqrt(re * re + im * im) / (norms[a] * norms[b]);
                    factor[(dx + 2 * h) + static_cast<std::size_t>(dy + 2 * h) * wide] = correlation <= cutoff ? 1 : 0;
                }
        }
}

void elementSymbols(int numOrient, int halfSize, double* const* symbols) {
    for (int o = 0; o < numOrient; ++o) {
        const EdgeCoordinates e = edgeCoordinates(o, numOrient, halfSize);
        // Cut to a disc, so that every orientation draws a bar of one length.
        for (std::size_t k = 0; k < e.across.size(); ++k)
            symbols[o][k] = std::max(0.0, 1 - std::abs(e.across[k])) * (std::abs(e.along[k]) <= halfSize + 0.5 ? 1 : 0);
    }
}

}  // namespace tavrin
