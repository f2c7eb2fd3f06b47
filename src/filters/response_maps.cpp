#include "src/core/vector_width.h"
#include "src/core/worker_pool.h"
#include "src/filters/filters.h"
#include "src/filters/saturation.h"

#include <fftw3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// FFTW's planner keeps process-wide state and is not thread-safe; executing
// a plan is. Plans are made with FFTW_ESTIMATE only: a measured plan depends
// on the timings of the moment, and so could change the bytes.
std::mutex plannerMutex;

struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
// Complex arrays from fftw_malloc, so that all share the alignment the
// plans were made for.
using ComplexArray = std::unique_ptr<fftw_complex[], FftwFree>;

ComplexArray complexArray(std::size_t n) {
    ComplexArray a(fftw_alloc_complex(n));
    if (!a) throw std::bad_alloc();
    return a;
}

// The smallest size from n on with no prime factor above 7, which FFTW
// transforms fastest.
int transformSize(int n) {
    for (;; ++n) {
        int m = n;
        for (int p : {2, 3, 5, 7})
            while (m % p == 0) m /= p;
        if (m == 1) return n;
    }
}

// Columns of the products at a time in the inverse's first pass: the
// block's products are made just before their transforms, in cache.
constexpr int kBlock = 8;

// The transforms of a column-major rows x cols array (FFTW counts
// dimensions row-major, the last fastest), each from one array into
// another: out of place, FFTW's plans copy less. The forward one in two
// dimensions; the inverse in its two passes, so that the first takes the
// products a block at a time and the second transforms only the `kept` rows
// from row `first` on, those whose outputs are used: down kBlock columns
// (`lastColumns`, the columns that a whole block leaves over), then along
// the kept rows.
class Plans {
public:
    Plans(int rows, int cols, int first, int kept) {
        const std::size_t size = static_cast<std::size_t>(rows) * cols;
        ComplexArray in = complexArray(size), out = complexArray(size);
        const int left = cols % kBlock;
        std::lock_guard<std::mutex> lock(plannerMutex);
        forward = fftw_plan_dft_2d(cols, rows, in.get(), out.get(), FFTW_FORWARD, FFTW_ESTIMATE);
        columns = columnPlan(rows, kBlock, in.get(), out.get());
        if (left > 0) lastColumns = columnPlan(rows, left, in.get(), out.get());
        this->rows = fftw_plan_many_dft(1, &cols, kept, in.get() + first, nullptr, rows, 1, out.get() + first, nullptr,
                                        rows, 1, FFTW_BACKWARD, FFTW_ESTIMATE);
        if (!forward || !columns || (left > 0 && !lastColumns) || !this->rows) {
            release();
            throw std::bad_alloc();
        }
    }
    ~Plans() {
        std::lock_guard<std::mutex> lock(plannerMutex);
        release();
    }
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;

    fftw_plan forward = nullptr, columns = nullptr, lastColumns = nullptr, rows = nullptr;

private:
    static fftw_plan columnPlan(int rows, int count, fftw_complex* in, fftw_complex* out) {
        return fftw_plan_many_dft(1, &rows, count, in, nullptr, 1, rows, out, nullptr, 1, rows, FFTW_BACKWARD,
                                  FFTW_ESTIMATE);
    }
    void release() {
        for (fftw_plan p : {forward, columns, lastColumns, rows})
            if (p) fftw_destroy_plan(p);
    }
};

// Pixel (x, y) of the image padded by h on every side with its border
// pixels repeated, so that the filters see no false edge there.
double paddedPixel(const GrayImage& image, int h, int x, int y) {
    const int xi = std::min(std::max(x - h, 0), image.rows - 1);
    const int yi = std::min(std::max(y - h, 0), image.cols - 1);
    return image.pixels[xi + static_cast<std::size_t>(yi) * image.rows];
}

// One pair of filters over one padded image, with a participant's sums.
struct DirectFiltering {
    const double* padded;
    int padRows, rows, cols;
    const double *even, *odd;
    int side;
    double *evenSums, *oddSums;  // rows each
};

// The pair's energy at every pixel of an image, from the image padded by
// h: column by column, each tap of the filters added to the column's sums
// in turn (column by column of the filter, down each column), in loops over
// the rows that the compiler vectorises at any width without changing the
// order of any output's sum. This is the correlation with the filters, not
// the convolution: the even filter is point-symmetric and the odd one
// antisymmetric, so turning them leaves the even response and the square of
// the odd one as they are.
TAVRIN_ALWAYS_INLINE void directEnergy(const DirectFiltering& f, double* out) {
    const int rows = f.rows;
    double* e = f.evenSums;
    double* o = f.oddSums;
    for (int y = 0; y < f.cols; ++y) {
        std::fill(e, e + rows, 0.0);
        std::fill(o, o + rows, 0.0);
        for (int b = 0; b < f.side; ++b)
            for (int a = 0; a < f.side; ++a) {
                const double ke = f.even[a + b * f.side], ko = f.odd[a + b * f.side];
                const double* s = f.padded + a + static_cast<std::size_t>(y + b) * f.padRows;
                for (int x = 0; x < rows; ++x) {
                    e[x] += s[x] * ke;
                    o[x] += s[x] * ko;
                }
            }
        double* to = out + static_cast<std::size_t>(y) * rows;
        for (int x = 0; x < rows; ++x) to[x] = e[x] * e[x] + o[x] * o[x];
    }
}

void directEnergyNarrow(const DirectFiltering& f, double* out) { directEnergy(f, out); }
#if TAVRIN_AVX_TARGETS
__attribute__((target("avx"))) void directEnergyWide(const DirectFiltering& f, double* out) { directEnergy(f, out); }
#endif

// The work of one call: the maps of a chunk of images, one slot per image,
// as many slots as the pool has participants, so that the memory held does
// not grow with the number of images.
class Filtering {
public:
    Filtering(int rows, int cols, const FilterBank& bank, double saturation, bool fourier, int slots,
              int participants)
        : rows_(rows), cols_(cols), h_(bank.halfSize), side_(2 * bank.halfSize + 1),
          padRows_(rows + 2 * bank.halfSize), padCols_(cols + 2 * bank.halfSize), bank_(bank),
          saturation_(saturation), fourier_(fourier) {
        const std::size_t pixels = static_cast<std::size_t>(rows) * cols;
        scale_.assign(slots, std::vector<double>(pixels));
        boxed_.assign(participants, std::vector<double>(pixels));
        runs_.assign(participants, std::vector<double>(rows));
        if (!fourier) {
            padded_.assign(slots, std::vector<double>(static_cast<std::size_t>(padRows_) * padCols_));
            columnSums_.assign(participants, std::vector<double>(2 * static_cast<std::size_t>(rows)));
#if TAVRIN_AVX_TARGETS
            if (avxInUse()) direct_ = directEnergyWide;
#endif
            return;
        }
        // The transforms are circular: a valid output (x + 2h, y + 2h) of
        // the padded image's convolution reads the padded pixels up to 2h
        // before it in each direction, all inside the array, so the
        // wrap-around only reaches the border that is dropped. Any size from
        // the padded one on will do.
        fftRows_ = transformSize(padRows_);
        fftCols_ = transformSize(padCols_);
        fftSize_ = static_cast<std::size_t>(fftRows_) * fftCols_;
        plans_ = std::make_unique<Plans>(fftRows_, fftCols_, 2 * h_, rows_);
        for (int s = 0; s < slots; ++s) spectra_.push_back(complexArray(fftSize_));
        for (int p = 0; p < participants; ++p) {
            inputs_.push_back(complexArray(fftSize_));
            outputs_.push_back(complexArray(fftSize_));
            blocks_.push_back(complexArray(static_cast<std::size_t>(fftRows_) * kBlock));
        }
        for (int o = 0; o < bank.numOrient; ++o) kernels_.push_back(complexArray(fftSize_));
    }

    // The transform of orientation o's even + i odd, for the transforms'
    // way: the real part of the product's inverse is the even filter's
    // response, the imaginary part the odd one's. FFTW leaves out the
    // inverse's 1 / size; it is put in here.
    void transformFilter(int o, int participant) {
        if (!fourier_) return;
        const std::size_t area = static_cast<std::size_t>(side_) * side_;
        fftw_complex* in = inputs_[participant].get();
        std::fill(in[0], in[0] + 2 * fftSize_, 0.0);
        for (int b = 0; b < side_; ++b)
            for (int a = 0; a < side_; ++a) {
                const std::size_t f = o * area + a + static_cast<std::size_t>(b) * side_;
                in[a + static_cast<std::size_t>(b) * fftRows_][0] = bank_.even[f];
                in[a + static_cast<std::size_t>(b) * fftRows_][1] = bank_.odd[f];
            }
        fftw_complex* k = kernels_[o].get();
        fftw_execute_dft(plans_->forward, in, k);
        const double scale = 1.0 / static_cast<double>(fftSize_);
        for (std::size_t j = 0; j < fftSize_; ++j) {
            k[j][0] *= scale;
            k[j][1] *= scale;
        }
    }

    // The padded image, or its transform, into the slot.
    void prepare(const GrayImage& image, int slot, int participant) {
        if (!fourier_) {
            double* padded = padded_[slot].data();
            for (int y = 0; y < padCols_; ++y)
                for (int x = 0; x < padRows_; ++x) padded[x + static_cast<std::size_t>(y) * padRows_] = paddedPixel(image, h_, x, y);
            return;
        }
        fftw_complex* in = inputs_[participant].get();
        for (int y = 0; y < fftCols_; ++y)
            for (int x = 0; x < fftRows_; ++x) {
                fftw_complex& v = in[x + static_cast<std::size_t>(y) * fftRows_];
                v[0] = x < padRows_ && y < padCols_ ? paddedPixel(image, h_, x, y) : 0.0;
                v[1] = 0.0;
            }
        fftw_execute_dft(plans_->forward, in, spectra_[slot].get());
    }

    // The energy even^2 + odd^2 of orientation o's pair at every pixel of
    // the slot's image.
    void energy(int slot, int o, double* out, int participant) {
        if (!fourier_) {
            const std::size_t area = static_cast<std::size_t>(side_) * side_;
            double* sums = columnSums_[participant].data();
            direct_({padded_[slot].data(), padRows_, rows_, cols_, &bank_.even[o * area], &bank_.odd[o * area], side_,
                     sums, sums + rows_},
                    out);
            return;
        }
        const fftw_complex* s = spectra_[slot].get();
        const fftw_complex* k = kernels_[o].get();
        fftw_complex* p = blocks_[participant].get();
        fftw_complex* w = inputs_[participant].get();
        fftw_complex* r = outputs_[participant].get();
        // Blocks start at multiples of kBlock columns, and so keep the
        // alignment the plans were made for.
        for (int y0 = 0; y0 < fftCols_; y0 += kBlock) {
            const int count = std::min(kBlock, fftCols_ - y0);
            const std::size_t first = static_cast<std::size_t>(y0) * fftRows_;
            const std::size_t n = static_cast<std::size_t>(count) * fftRows_;
            for (std::size_t j = 0; j < n; ++j) {
                const double* a = s[first + j];
                const double* b = k[first + j];
                p[j][0] = a[0] * b[0] - a[1] * b[1];
                p[j][1] = a[0] * b[1] + a[1] * b[0];
            }
            fftw_execute_dft(count == kBlock ? plans_->columns : plans_->lastColumns, p, w + first);
        }
        fftw_execute_dft(plans_->rows, w + 2 * h_, r + 2 * h_);
        for (int y = 0; y < cols_; ++y) {
            const fftw_complex* from = r + 2 * h_ + static_cast<std::size_t>(y + 2 * h_) * fftRows_;
            double* to = out + static_cast<std::size_t>(y) * rows_;
            for (int x = 0; x < rows_; ++x) to[x] = from[x][0] * from[x][0] + from[x][1] * from[x][1];
        }
    }

    // The slot's local mean energy: the mean over the orientations, averaged
    // over the box of side 4h + 1 around each pixel (borders repeated) by
    // running sums, down the columns and then across them, plus the floor;
    // kept as the saturation's scale of each pixel.
    void localMean(int slot, const double* const* energies, int stride, int participant) {
        const int n = bank_.numOrient, r = 2 * h_;
        const std::size_t pixels = static_cast<std::size_t>(rows_) * cols_;
        double* mean = scale_[slot].data();
        std::fill(mean, mean + pixels, 0.0);
        for (int o = 0; o < n; ++o) {
            const double* e = energies[o * stride];
            for (std::size_t j = 0; j < pixels; ++j) mean[j] += e[j];
        }
        double sum = 0;
        for (std::size_t j = 0; j < pixels; ++j) {
            mean[j] /= n;
            sum += mean[j];
        }
        // The floor keeps flat regions (and a blank image) at 0 instead of
        // amplifying rounding noise there.
        const double floorShare = filterParameters(h_).normalisationFloor * (sum / static_cast<double>(pixels));
        double* boxed = boxed_[participant].data();
        const auto clampX = [&](int x) { return std::min(std::max(x, 0), rows_ - 1); };
        const auto clampY = [&](int y) { return std::min(std::max(y, 0), cols_ - 1); };
        for (int y = 0; y < cols_; ++y) {
            const double* m = mean + static_cast<std::size_t>(y) * rows_;
            double* b = boxed + static_cast<std::size_t>(y) * rows_;
            double run = 0;
            for (int x = -r; x <= r; ++x) run += m[clampX(x)];
            b[0] = run;
            for (int x = 1; x < rows_; ++x) {
                run += m[clampX(x + r)] - m[clampX(x - r - 1)];
                b[x] = run;
            }
        }
        // Across the columns, one running sum per row; `mean` takes the
        // scales.
        const double area = static_cast<double>(4 * h_ + 1) * (4 * h_ + 1);
        double* sums = runs_[participant].data();
        std::fill(sums, sums + rows_, 0.0);
        for (int k = -r; k <= r; ++k) {
            const double* c = boxed + static_cast<std::size_t>(clampY(k)) * rows_;
            for (int x = 0; x < rows_; ++x) sums[x] += c[x];
        }
        for (int y = 0; y < cols_; ++y) {
            if (y > 0) {
                const double* in = boxed + static_cast<std::size_t>(clampY(y + r)) * rows_;
                const double* gone = boxed + static_cast<std::size_t>(clampY(y - r - 1)) * rows_;
                for (int x = 0; x < rows_; ++x) sums[x] += in[x] - gone[x];
            }
            double* to = mean + static_cast<std::size_t>(y) * rows_;
            for (int x = 0; x < rows_; ++x)
                to[x] = saturationScale(sums[x] / area + floorShare + DBL_EPSILON, saturation_);
        }
    }

    // An energy map squashed in place by its ratio to the slot's local mean
    // into [0, saturation).
    void squash(int slot, double* map) const {
        saturate(map, scale_[slot].data(), static_cast<std::size_t>(rows_) * cols_, saturation_);
    }

private:
    int rows_, cols_, h_, side_, padRows_, padCols_;
    const FilterBank& bank_;
    double saturation_;
    bool fourier_;
    std::vector<std::vector<double>> scale_, boxed_, runs_, padded_, columnSums_;
    void (*direct_)(const DirectFiltering&, double*) = directEnergyNarrow;
    int fftRows_ = 0, fftCols_ = 0;
    std::size_t fftSize_ = 0;
    std::unique_ptr<Plans> plans_;
    std::vector<ComplexArray> spectra_, kernels_, inputs_, outputs_, blocks_;
};

}  // namespace

Fault responseMaps(const GrayImage* images, int numImage, const FilterBank& bank, double saturation,
                   double* const* maps, WorkerPool& pool, bool (*cancelled)(void*), void* context,
                   Convolution how, void (*progress)(void*, int)) {
    if (numImage <= 0) return {};
    const int rows = images[0].rows, cols = images[0].cols;
    for (int i = 0; i < numImage; ++i) {
        const GrayImage& g = images[i];
        if (g.rows != rows || g.cols != cols || g.pixels.size() != static_cast<std::size_t>(rows) * cols)
            return makeFault(FaultKind::BadInput, "image " + std::to_string(i + 1),
                             "image " + std::to_string(i + 1) + " is " + std::to_string(g.rows) + " x " +
                                 std::to_string(g.cols) + " with " + std::to_string(g.pixels.size()) +
                                 " pixels; every image must have the " + std::to_string(rows) + " x " +
                                 std::to_string(cols) + " of image 1");
    }
    const bool fourier = how == Convolution::Fourier || (how == Convolution::ByRule && bank.halfSize >= kFourierHalfSize);
    const int participants = pool.size(), slots = std::min(participants, numImage), n = bank.numOrient;
    std::unique_ptr<Filtering> work;
    try {
        work = std::make_unique<Filtering>(rows, cols, bank, saturation, fourier, slots, participants);
    } catch (const std::bad_alloc&) {
        return makeFault(FaultKind::OutOfMemory, "", "not enough memory to filter images of " + std::to_string(rows) +
                                                           " x " + std::to_string(cols) + " pixels");
    }
    pool.run(n, [&](int o, int participant) { work->transformFilter(o, participant); });
    // A chunk of `slots` images at a time, each step shared among the
    // participants; each map and each local mean is the work of one item,
    // so the thread count does not change a bit. Steps of neighbouring
    // chunks that touch no common memory share a call of the pool, so that
    // the steps bound by memory (the saturation, the local means) run beside
    // the transforms: chunk k's energies with chunk k - 1's saturation, then
    // chunk k's local means with chunk k + 1's transforms of the images.
    const auto sizeOf = [&](int first) { return std::max(0, std::min(slots, numImage - first)); };
    const auto prepare = [&](int first, int s, int participant) {
        work->prepare(images[first + s], s, participant);
    };
    const auto squash = [&](int first, int item) {
        const int count = sizeOf(first), s = item % count, o = item / count;
        work->squash(s, maps[first + s + o * numImage]);
    };
    pool.run(sizeOf(0), [&](int s, int participant) { prepare(0, s, participant); });
    int first = 0;
    for (; first < numImage; first += slots) {
        if (cancelled && cancelled(context)) return makeFault(FaultKind::Cancelled, "", "filtering cancelled");
        const int count = sizeOf(first), before = first - slots, next = first + slots;
        const int saturated = first > 0 ? sizeOf(before) * n : 0;
        pool.run(count * n + saturated, [&](int item, int participant) {
            if (item >= count * n) return squash(before, item - count * n);
            const int s = item % count, o = item / count;
            work->energy(s, o, maps[first + s + o * numImage], participant);
        });
        if (first > 0 && progress) progress(context, first);
        pool.run(count + sizeOf(next), [&](int item, int participant) {
            if (item >= count) return prepare(next, item - count, participant);
            work->localMean(item, maps + first + item, numImage, participant);
        });
    }
    const int last = first - slots;
    pool.run(sizeOf(last) * n, [&](int item, int) { squash(last, item); });
    if (progress) progress(context, numImage);
    return {};
}

}  // namespace tavrin
