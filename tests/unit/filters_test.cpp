// The filter front end: the bank's filters, the response maps of both ways
// of filtering against a straightforward reference, at any thread count, and
// the factor maps and symbols.
#include "tests/support/random.h"

#include "src/core/worker_pool.h"
#include "src/filters/filters.h"
#include "src/filters/saturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using tavrin::Convolution;
using tavrin::FilterBank;
using tavrin::GrayImage;

namespace {

const double saturation = 6;

GrayImage randomImage(int rows, int cols, testing_support::Random& random) {
    GrayImage g;
    g.rows = rows;
    g.cols = cols;
    for (int k = 0; k < rows * cols; ++k) g.pixels.push_back(random.uniform());
    return g;
}

std::vector<GrayImage> randomImages(int count, int rows, int cols, unsigned seed) {
    testing_support::Random random(seed);
    std::vector<GrayImage> images;
    for (int i = 0; i < count; ++i) images.push_back(randomImage(rows, cols, random));
    return images;
}

// Maps of one size, held together, with the pointer table the front end takes.
struct Maps {
    Maps(int count, int pixels) : data(count, std::vector<double>(pixels)) {
        for (auto& m : data) pointers.push_back(m.data());
    }
    bool operator==(const Maps& other) const {
        for (std::size_t k = 0; k < data.size(); ++k)
            if (std::memcmp(data[k].data(), other.data[k].data(), data[k].size() * sizeof(double)) != 0) return false;
        return true;
    }
    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;
};

Maps responses(const std::vector<GrayImage>& images, const FilterBank& bank, int threads, Convolution how) {
    Maps maps(static_cast<int>(images.size()) * bank.numOrient, images[0].rows * images[0].cols);
    tavrin::WorkerPool pool(threads);
    const tavrin::Fault fault = tavrin::responseMaps(images.data(), static_cast<int>(images.size()), bank, saturation,
                                                     maps.pointers.data(), pool, nullptr, nullptr, how);
    EXPECT_FALSE(fault) << fault.message;
    return maps;
}

// The response maps as the front end defines them, in the plainest loops:
// conv2(replicate-padded image, filter, 'valid'), the energies' mean over
// the orientations averaged over the box by summing it whole.
Maps referenceResponses(const std::vector<GrayImage>& images, const FilterBank& bank) {
    const int rows = images[0].rows, cols = images[0].cols, h = bank.halfSize, side = 2 * h + 1, n = bank.numOrient;
    const int numImage = static_cast<int>(images.size());
    const auto clamp = [](int v, int size) { return std::min(std::max(v, 0), size - 1); };
    Maps maps(numImage * n, rows * cols);
    for (int i = 0; i < numImage; ++i) {
        const GrayImage& g = images[i];
        std::vector<double> mean(rows * cols, 0.0);
        for (int o = 0; o < n; ++o) {
            std::vector<double>& energy = maps.data[i + o * numImage];
            for (int y = 0; y < cols; ++y)
                for (int x = 0; x < rows; ++x) {
                    double even = 0, odd = 0;
                    for (int b = 0; b < side; ++b)
                        for (int a = 0; a < side; ++a) {
                            const double v = g.pixels[clamp(x + h - a, rows) + clamp(y + h - b, cols) * rows];
                            even += v * bank.even[o * side * side + a + b * side];
                            odd += v * bank.odd[o * side * side + a + b * side];
                        }
                    energy[x + y * rows] = even * even + odd * odd;
                    mean[x + y * rows] += energy[x + y * rows] / n;
                }
        }
        double total = 0;
        for (double v : mean) total += v;
        const double floor = 0.01 * total / (rows * cols);
        for (int y = 0; y < cols; ++y)
            for (int x = 0; x < rows; ++x) {
                double box = 0;
                for (int dy = -2 * h; dy <= 2 * h; ++dy)
                    for (int dx = -2 * h; dx <= 2 * h; ++dx) box += mean[clamp(x + dx, rows) + clamp(y + dy, cols) * rows];
                const double local = box / ((4 * h + 1) * (4 * h + 1)) + floor + DBL_EPSILON;
                for (int o = 0; o < n; ++o) {
                    double& m = maps.data[i + o * numImage][x + y * rows];
                    m = saturation * std::tanh(m / local / saturation);
                }
            }
    }
    return maps;
}

double largestDifference(const Maps& a, const Maps& b) {
    double d = 0;
    for (std::size_t k = 0; k < a.data.size(); ++k)
        for (std::size_t j = 0; j < a.data[k].size(); ++j) d = std::max(d, std::abs(a.data[k][j] - b.data[k][j]));
    return d;
}

TEST(GaborBank, FiltersHaveUnitNormAndTheEvenOnesZeroMean) {
    for (const int h : {1, 4, 9}) {
        const FilterBank bank = tavrin::gaborBank(7, h);
        const int area = (2 * h + 1) * (2 * h + 1);
        ASSERT_EQ(bank.even.size(), 7u * area);
        ASSERT_EQ(bank.odd.size(), 7u * area);
        for (int o = 0; o < 7; ++o) {
            double sum = 0, even = 0, odd = 0;
            for (int k = o * area; k < (o + 1) * area; ++k) {
                sum += bank.even[k];
                even += bank.even[k] * bank.even[k];
                odd += bank.odd[k] * bank.odd[k];
            }
            EXPECT_NEAR(sum, 0, 1e-13) << "h " << h << " o " << o;
            EXPECT_NEAR(even, 1, 1e-13);
            EXPECT_NEAR(odd, 1, 1e-13);
        }
    }
}

// Both ways of filtering agree with the reference at half sizes on either
// side of the rule, on images smaller than the normalisation box too; the
// rule takes the direct one below kFourierHalfSize and the transform from it on.
TEST(ResponseMaps, BothWaysAgreeWithTheReferenceAndTheRuleChoosesBySize) {
    struct Case {
        int h, rows, cols;
    };
    const int k = tavrin::kFourierHalfSize;
    for (const Case c : {Case{1, 23, 17}, Case{2, 16, 31}, Case{k - 1, 29, 24}, Case{k, 24, 29}, Case{6, 5, 4}}) {
        SCOPED_TRACE("h " + std::to_string(c.h) + ", " + std::to_string(c.rows) + " x " + std::to_string(c.cols));
        const std::vector<GrayImage> images = randomImages(2, c.rows, c.cols, 11 + c.h);
        const FilterBank bank = tavrin::gaborBank(5, c.h);
        const Maps reference = referenceResponses(images, bank);
        const Maps direct = responses(images, bank, 1, Convolution::Direct);
        const Maps fourier = responses(images, bank, 1, Convolution::Fourier);
        EXPECT_LT(largestDifference(direct, reference), 1e-12 * saturation);
        EXPECT_LT(largestDifference(fourier, reference), 1e-12 * saturation);
        EXPECT_TRUE(responses(images, bank, 1, Convolution::ByRule) == (c.h < k ? direct : fourier));
    }
}

// The thread counts share the images out in chunks of different sizes; the
// filtering runs with the machine's widest vectors, with SSE2 and without
// vectors.
TEST(ResponseMaps, EveryThreadCountAndVectorWidthGivesTheSameBytes) {
    const std::vector<GrayImage> images = randomImages(7, 21, 26, 5);
    const FilterBank bank = tavrin::gaborBank(3, 3);
    for (const Convolution how : {Convolution::Direct, Convolution::Fourier}) {
        const Maps one = responses(images, bank, 1, how);
        EXPECT_TRUE(responses(images, bank, 2, how) == one);
        EXPECT_TRUE(responses(images, bank, 5, how) == one);
        for (const char* simd : {"sse2", "scalar"}) {
            ASSERT_EQ(setenv("TAVRIN_SIMD", simd, 1), 0);
            EXPECT_TRUE(responses(images, bank, 1, how) == one) << simd;
            unsetenv("TAVRIN_SIMD");
        }
    }
}

// The saturation against the library's tanh, from ratios far below 1 to far
// beyond the cap, an odd count so that every width also takes the one-lane
// rest; every width gives the same bytes, NaN stays NaN.
TEST(Saturate, FollowsTanhToTheLastBitsAtEveryVectorWidth) {
    const double s = 6, mean = 0.37;
    std::vector<double> energies{0, 1e-300, 5e-324, 1e-9, 0.5, 1, 3, 17.9, 40 * mean * s / 2, 1e3, 1e300};
    for (double q = 1e-6; q < 200; q *= 1.013) energies.push_back(q * mean);
    energies.push_back(std::nan(""));
    const std::vector<double> scale(energies.size(), tavrin::saturationScale(mean, s));
    std::vector<std::vector<double>> widths;
    for (const char* simd : {"", "sse2", "scalar"}) {
        if (*simd) {
            ASSERT_EQ(setenv("TAVRIN_SIMD", simd, 1), 0);
        }
        std::vector<double> maps = energies;
        tavrin::saturate(maps.data(), scale.data(), maps.size(), s);
        unsetenv("TAVRIN_SIMD");
        widths.push_back(maps);
    }
    for (std::size_t j = 0; j + 1 < energies.size(); ++j) {
        const double want = s * std::tanh(energies[j] / (mean * s));
        EXPECT_NEAR(widths[0][j], want, 4 * DBL_EPSILON * s) << energies[j];
        EXPECT_GE(widths[0][j], 0) << energies[j];
        EXPECT_LE(widths[0][j], s) << energies[j];
    }
    EXPECT_TRUE(std::isnan(widths[0].back()));
    for (std::size_t w = 1; w < widths.size(); ++w)
        EXPECT_EQ(std::memcmp(widths[w].data(), widths[0].data(), energies.size() * sizeof(double)), 0) << w;
}

TEST(ResponseMaps, AConstantImageGivesZeroMaps) {
    GrayImage flat;
    flat.rows = 19;
    flat.cols = 14;
    flat.pixels.assign(19 * 14, 0.7);
    for (const Convolution how : {Convolution::Direct, Convolution::Fourier}) {
        const Maps maps = responses({flat, flat}, tavrin::gaborBank(4, 3), 2, how);
        for (const auto& m : maps.data)
            for (double v : m) ASSERT_LT(std::abs(v), 1e-12);
    }
}

TEST(ResponseMaps, ImagesOfDifferentSizesAreRefused) {
    std::vector<GrayImage> images = randomImages(3, 12, 10, 2);
    images[1] = randomImages(1, 10, 12, 3)[0];
    const FilterBank bank = tavrin::gaborBank(2, 2);
    Maps maps(6, 120);
    tavrin::WorkerPool pool(1);
    const tavrin::Fault fault = tavrin::responseMaps(images.data(), 3, bank, saturation, maps.pointers.data(), pool);
    EXPECT_EQ(fault.kind, tavrin::FaultKind::BadInput);
    EXPECT_EQ(fault.subject, "image 2");
}

// The caller's answer is asked for before each piece of work: the second
// answer, true, ends the call at once.
TEST(ResponseMaps, CancellationEndsTheCallWithACancelledFault) {
    const std::vector<GrayImage> images = randomImages(9, 12, 12, 4);
    const FilterBank bank = tavrin::gaborBank(2, 2);
    Maps maps(18, 144);
    tavrin::WorkerPool pool(2);
    int asked = 0;
    const auto secondTime = [](void* context) { return ++*static_cast<int*>(context) == 2; };
    const tavrin::Fault fault =
        tavrin::responseMaps(images.data(), 9, bank, saturation, maps.pointers.data(), pool, secondTime, &asked);
    EXPECT_EQ(fault.kind, tavrin::FaultKind::Cancelled);
    EXPECT_EQ(asked, 2);
}

// The images done are told after each piece of work, rising to all of them;
// the maps are those of a call told nothing.
TEST(ResponseMaps, ProgressRisesToEveryImage) {
    const std::vector<GrayImage> images = randomImages(9, 12, 12, 4);
    const FilterBank bank = tavrin::gaborBank(2, 5);
    Maps maps(18, 144);
    tavrin::WorkerPool pool(2);
    std::vector<int> told;
    const auto tell = [](void* context, int done) { static_cast<std::vector<int>*>(context)->push_back(done); };
    const tavrin::Fault fault = tavrin::responseMaps(images.data(), 9, bank, saturation, maps.pointers.data(), pool,
                                                     nullptr, &told, Convolution::ByRule, tell);
    EXPECT_FALSE(fault);
    ASSERT_GT(told.size(), 1u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end());
    EXPECT_EQ(told.back(), 9);
    EXPECT_TRUE(maps == responses(images, bank, 2, Convolution::ByRule));
}

// Factor maps against the correlation of the complex filters computed
// plainly (entries within rounding of the cutoff aside); a filter explains
// itself where it stands; placing b at d from a correlates as placing a at
// -d from b (the map turned by half a turn); filters far apart do not
// overlap.
TEST(InhibitionFactors, TheThresholdedCorrelationMirroredPairsAndFarCorners) {
    const int n = 6, h = 3, side = 2 * h + 1, w = 4 * h + 1;
    const double cutoff = 0.2;
    const FilterBank bank = tavrin::gaborBank(n, h);
    Maps factors(n * n, w * w);
    tavrin::inhibitionFactors(bank, cutoff, factors.pointers.data());
    const auto filter = [&](int o, int x, int y) {
        const int k = o * side * side + x + y * side;
        return std::complex<double>(bank.even[k], bank.odd[k]);
    };
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            const std::vector<double>& ab = factors.data[a + b * n];
            const std::vector<double>& ba = factors.data[b + a * n];
            for (int dy = -2 * h; dy <= 2 * h; ++dy)
                for (int dx = -2 * h; dx <= 2 * h; ++dx) {
                    std::complex<double> sum = 0;
                    for (int y = 0; y < side; ++y)
                        for (int x = 0; x < side; ++x)
                            if (x - dx >= 0 && x - dx < side && y - dy >= 0 && y - dy < side)
                                sum += filter(a, x, y) * std::conj(filter(b, x - dx, y - dy));
                    const double correlation = std::abs(sum) / 2;  // both filters have norm sqrt(2)
                    if (std::abs(correlation - cutoff) > 1e-9) {
                        EXPECT_EQ(ab[(dx + 2 * h) + (dy + 2 * h) * w], correlation <= cutoff ? 1 : 0)
                            << a << " " << b << " at " << dx << ", " << dy;
                    }
                }
            if (a == b) {
                EXPECT_EQ(ab[2 * h + 2 * h * w], 0);
            }
            EXPECT_EQ(ab[0], 1);
            EXPECT_EQ(ab[w * w - 1], 1);
            for (int j = 0; j < w * w; ++j) EXPECT_EQ(ab[j], ba[w * w - 1 - j]) << a << " " << b << " " << j;
        }
    // The same bytes with SSE2.
    ASSERT_EQ(setenv("TAVRIN_SIMD", "sse2", 1), 0);
    Maps narrow(n * n, w * w);
    tavrin::inhibitionFactors(bank, cutoff, narrow.pointers.data());
    unsetenv("TAVRIN_SIMD");
    EXPECT_TRUE(narrow == factors);
    // And on a pool of threads.
    tavrin::WorkerPool pool(3);
    Maps shared(n * n, w * w);
    tavrin::inhibitionFactors(bank, cutoff, shared.pointers.data(), &pool);
    EXPECT_TRUE(shared == factors);
}

// The caller's answer is asked for before each piece of work: the second
// answer, true, ends the call at once with false; told nothing, a call on a
// pool completes with the maps of a call without one.
TEST(InhibitionFactors, CancellationEndsTheCallWithFalse) {
    const int n = 16, h = 2, w = 4 * h + 1;
    const FilterBank bank = tavrin::gaborBank(n, h);
    tavrin::WorkerPool pool(2);
    Maps factors(n * n, w * w), alone(n * n, w * w);
    int asked = 0;
    const auto secondTime = [](void* context) { return ++*static_cast<int*>(context) == 2; };
    EXPECT_FALSE(tavrin::inhibitionFactors(bank, 0.2, factors.pointers.data(), &pool, secondTime, &asked));
    EXPECT_EQ(asked, 2);
    const auto never = [](void*) { return false; };
    EXPECT_TRUE(tavrin::inhibitionFactors(bank, 0.2, factors.pointers.data(), &pool, never, nullptr));
    EXPECT_TRUE(tavrin::inhibitionFactors(bank, 0.2, alone.pointers.data()));
    EXPECT_TRUE(factors == alone);
}

// Every symbol is a bar through the centre, as long as the filter is wide,
// with about one pixel's worth of ink per pixel of length at every
// orientation.
TEST(ElementSymbols, BarsOfOneLengthThroughTheCentre) {
    const int n = 8, h = 5, side = 2 * h + 1;
    Maps symbols(n, side * side);
    tavrin::elementSymbols(n, h, symbols.pointers.data());
    for (int o = 0; o < n; ++o) {
        const std::vector<double>& s = symbols.data[o];
        double ink = 0;
        for (double v : s) ink += v;
        EXPECT_EQ(s[h + h * side], 1);
        EXPECT_NEAR(ink, side, 1.0) << "orientation " << o;
    }
    // Orientation 0 shifts along x: its bar runs along y.
    for (int y = 0; y < side; ++y) EXPECT_EQ(symbols.data[0][h + y * side], 1);
}

}  // namespace
