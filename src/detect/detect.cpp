// The detector: a dense score map per scale from the elements' local maxima,
// its peaks thinned by overlap, the best of them scored exactly.
#include "src/detect/detect.h"

#include "src/core/problem.h"
#include "src/core/worker_pool.h"
#include "src/filters/filters.h"
#include "src/run/run_support.h"
#include "src/run/score_images.h"
#include "src/scoring/scoring.h"
#include "src/selection/selection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace tavrin {
namespace {

Fault badOption(const std::string& name, const std::string& message) {
    return makeFault(FaultKind::BadOption, name, "option " + name + " " + message);
}

// A box in an image's pixels, from 0.
struct Box {
    int row = 0, col = 0, height = 0, width = 0;
};

double overlapOf(const Box& a, const Box& b) {
    const long long rows = std::min(a.row + a.height, b.row + b.height) - std::max(a.row, b.row);
    const long long cols = std::min(a.col + a.width, b.col + b.width) - std::max(a.col, b.col);
    if (rows <= 0 || cols <= 0) return 0;
    const double smaller = std::min(static_cast<double>(a.height) * a.width, static_cast<double>(b.height) * b.width);
    return static_cast<double>(rows * cols) / smaller;
}

// A place of the dense map: its score, its slant and scale, the window in
// the sheared image and its box in the image.
struct Peak {
    double score = 0;
    int slant = 0, scale = 0;  // indices into the slants and the pyramid
    int dx = 0, dy = 0;  // the window's top left corner in the resized image, from 0
    Box window, box;
};

// Higher first; ties in the order of the slants, the scales, then of the
// columns and rows.
bool before(const Peak& a, const Peak& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.slant != b.slant) return a.slant < b.slant;
    if (a.scale != b.scale) return a.scale < b.scale;
    return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
}

// An image sheared back by slant s, so that an object leaning s columns a
// row stands upright: row r (its centre rows / 2 - r - 0.5 above the
// image's middle) is moved that many rows times s columns to the left. The
// image is widened by `pad` columns on either side so that every row stays
// whole, sampled linearly along the row; where a row has no pixel, the
// image's mean.
struct Sheared {
    double slant = 0, pad = 0;
    GrayImage image;

    Sheared(const GrayImage& in, double s) : slant(s) {
        pad = std::fabs(s) * in.rows / 2;
        image.rows = in.rows;
        image.cols = in.cols + static_cast<int>(std::ceil(std::fabs(s) * in.rows));
        double sum = 0;
        for (const double v : in.pixels) sum += v;
        image.pixels.assign(static_cast<std::size_t>(image.rows) * image.cols, sum / static_cast<double>(in.pixels.size()));
        for (int c = 0; c < image.cols; ++c)
            for (int r = 0; r < in.rows; ++r) {
                const double u = c - pad + s * (in.rows / 2.0 - r - 0.5);  // the column in `in`
                if (!(u >= 0 && u <= in.cols - 1)) continue;
                const int j = std::min(static_cast<int>(u), in.cols - 2);
                const double f = u - j;
                const double* row = in.pixels.data() + r;
                image.pixels[static_cast<std::size_t>(r) + static_cast<std::size_t>(c) * image.rows] =
                    (1 - f) * row[static_cast<std::size_t>(j) * in.rows] + f * row[static_cast<std::size_t>(j + 1) * in.rows];
            }
    }

    // The box of the image whose middle is the middle of `window`, a box of
    // the sheared image, and of the same size.
    Box unsheared(const Box& window) const {
        const double middleRow = window.row + window.height / 2.0, middleCol = window.col + window.width / 2.0;
        const double col = middleCol - pad + slant * (image.rows / 2.0 - middleRow);
        Box b = window;
        b.col = static_cast<int>(std::lround(col - window.width / 2.0));
        return b;
    }
};

// The first `keep` of `peaks` (in their order) that overlap none kept before
// them by more than `overlap`.
template <typename T, typename BoxOf>
std::vector<T> thinned(const std::vector<T>& peaks, double overlap, std::size_t keep, BoxOf boxOf) {
    std::vector<T> kept;
    for (const T& p : peaks) {
        if (kept.size() == keep) break;
        const bool free = std::none_of(kept.begin(), kept.end(),
                                       [&](const T& k) { return overlapOf(boxOf(k), boxOf(p)) > overlap; });
        if (free) kept.push_back(p);
    }
    return kept;
}

// What every image and scale shares: the filters, the elements' terms and
// the shifts of each orientation.
struct Searcher {
    const Template& t;
    FilterBank bank;
    std::vector<int> orientations;  // those of the elements, each once
    std::vector<ScoreTerm> terms;   // per element
    std::vector<std::vector<int>> shiftX, shiftY;  // per orientation

    explicit Searcher(const Template& tmpl) : t(tmpl) {
        const TemplateOptions& o = t.options;
        bank = gaborBank(o.numOrient, o.halfSize);
        std::vector<bool> used(static_cast<std::size_t>(o.numOrient), false);
        for (const TemplateElement& e : t.elements) {
            used[static_cast<std::size_t>(e.orient)] = true;
            terms.emplace_back(o.likelihoodMode != 0, e.mean);
        }
        for (int k = 0; k < o.numOrient; ++k)
            if (used[static_cast<std::size_t>(k)]) orientations.push_back(k);
        const int reach = o.locationShiftLimit;
        shiftX.assign(static_cast<std::size_t>(o.numOrient), std::vector<int>(2 * static_cast<std::size_t>(reach) + 1));
        shiftY = shiftX;
        for (int k = 0; k < o.numOrient; ++k)
            shiftSteps(o.numOrient, k, o.subsampleStep, reach, shiftX[static_cast<std::size_t>(k)].data(),
                       shiftY[static_cast<std::size_t>(k)].data());
    }
};

// The local maxima of orientation `orient` at every pixel of maps of
// rows x cols: the largest response over the turns and the steps within
// the map, capped at saturation, as the learner's search finds it at a
// candidate. `turns` is scratch of one map.
void localMaxima(const Searcher& s, const std::vector<double*>& maps, int rows, int cols, int orient, double* turns,
                 double* out) {
    const TemplateOptions& o = s.t.options;
    const std::size_t n = static_cast<std::size_t>(rows) * cols;
    for (int k = -o.orientShiftLimit; k <= o.orientShiftLimit; ++k) {
        int turned = orient + k;
        if (turned < 0) turned += o.numOrient;
        if (turned >= o.numOrient) turned -= o.numOrient;
        const double* map = maps[static_cast<std::size_t>(turned)];
        if (k == -o.orientShiftLimit)
            std::copy(map, map + n, turns);
        else
            for (std::size_t p = 0; p < n; ++p) turns[p] = std::max(turns[p], map[p]);
    }
    std::fill(out, out + n, -1e10);
    const std::vector<int>& sx = s.shiftX[static_cast<std::size_t>(orient)];
    const std::vector<int>& sy = s.shiftY[static_cast<std::size_t>(orient)];
    for (std::size_t l = 0; l < sx.size(); ++l) {
        // The pixels whose step l stays inside the map.
        const int x0 = std::max(0, -sx[l]), x1 = std::min(rows, rows - sx[l]);
        const int y0 = std::max(0, -sy[l]), y1 = std::min(cols, cols - sy[l]);
        for (int y = y0; y < y1; ++y) {
            double* column = out + static_cast<std::size_t>(y) * rows;
            const double* from = turns + static_cast<std::ptrdiff_t>(y + sy[l]) * rows + sx[l];
            for (int x = x0; x < x1; ++x) column[x] = std::max(column[x], from[x]);
        }
    }
    for (std::size_t p = 0; p < n; ++p) out[p] = std::min(out[p], o.saturation);
}

// What one image's search keeps between its scales.
struct Work {
    std::vector<double> maps, maxima, score, scratch;
    GrayImage band;
};

// The largest piece of a resized image filtered at once: a larger one is
// searched in bands of columns, so that the maps of an image of any size
// fit in a few hundred megabytes. Each band carries the columns that the
// filters, the normalisation and the shifts read around its placements, so
// its maps there are the whole image's up to the normalisation's floor (a
// share of the band's mean energy) and rounding.
constexpr std::size_t kBandPixels = std::size_t{1} << 21;

// The dense score of the placements dy0 .. dy1 - 1 (window columns from
// dy0) of `sized`, from its columns c0 .. c1 - 1, into w.score.
Fault bandScores(const Searcher& s, const GrayImage& sized, int c0, int c1, int dy0, int dy1, WorkerPool& pool,
                 const RunHooks& hooks, Work& w) {
    const TemplateOptions& o = s.t.options;
    const int rows = sized.rows, cols = c1 - c0;
    const std::size_t n = static_cast<std::size_t>(rows) * cols;
    const GrayImage* image = &sized;
    if (cols < sized.cols) {
        w.band.rows = rows;
        w.band.cols = cols;
        w.band.pixels.assign(sized.pixels.begin() + static_cast<std::ptrdiff_t>(c0) * rows,
                             sized.pixels.begin() + static_cast<std::ptrdiff_t>(c1) * rows);
        image = &w.band;
    }
    w.maps.resize(n * o.numOrient);
    w.maxima.resize(n * o.numOrient);
    w.scratch.resize(n * pool.size());
    const std::vector<double*> maps = mapTable(w.maps.data(), static_cast<std::size_t>(o.numOrient), n);
    if (Fault fault = responseMaps(image, 1, s.bank, o.saturation, maps.data(), pool, hooks.cancelled, hooks.context))
        return fault;
    pool.run(static_cast<int>(s.orientations.size()), [&](int item, int participant) {
        const int orient = s.orientations[static_cast<std::size_t>(item)];
        localMaxima(s, maps, rows, cols, orient, w.scratch.data() + n * participant, w.maxima.data() + n * orient);
    });
    if (cancelled(hooks)) return cancelledFault();
    const int nx = rows - o.imageSize[0] + 1;
    pool.run(dy1 - dy0, [&](int item, int) {
        const int dy = dy0 + item;
        double* column = w.score.data() + static_cast<std::size_t>(dy) * nx;
        for (std::size_t k = 0; k < s.t.elements.size(); ++k) {
            const TemplateElement& e = s.t.elements[k];
            const double* at =
                w.maxima.data() + n * e.orient + static_cast<std::size_t>(e.y - 1 + dy - c0) * rows + (e.x - 1);
            const ScoreTerm& term = s.terms[k];
            for (int dx = 0; dx < nx; ++dx) column[dx] += term(at[dx]);
        }
    });
    return Fault();
}

// The peaks of one scale: the dense score of every placement of the window
// in `sized`, and its highest points, `keep` at most.
Fault scalePeaks(const Searcher& s, const GrayImage& sized, int slant, int scale, double rowScale, double colScale,
                 std::size_t keep, WorkerPool& pool, const RunHooks& hooks, Work& w, std::vector<Peak>& peaks) {
    const TemplateOptions& o = s.t.options;
    const int rows = sized.rows, cols = sized.cols;
    // Window placements: top left corners (dx, dy) from 0.
    const int nx = rows - o.imageSize[0] + 1, ny = cols - o.imageSize[1] + 1;
    w.score.assign(static_cast<std::size_t>(nx) * ny, 0.0);
    const int margin = 3 * o.halfSize + o.locationShiftLimit * o.subsampleStep + 1;
    const int bandCols = std::max<int>(o.imageSize[1] + 2 * margin + 1, static_cast<int>(kBandPixels / rows));
    const int perBand = bandCols - 2 * margin - o.imageSize[1] + 1;
    for (int dy0 = 0; dy0 < ny; dy0 += perBand) {
        const int dy1 = std::min(ny, dy0 + perBand);
        const int c0 = std::max(0, dy0 - margin), c1 = std::min(cols, dy1 - 1 + o.imageSize[1] + margin);
        if (Fault fault = bandScores(s, sized, c0, c1, dy0, dy1, pool, hooks, w)) return fault;
    }

    // The placements at least as high as their eight neighbours, the first
    // in scan order of a plateau only.
    std::vector<Peak> found;
    const auto value = [&](int dx, int dy) { return w.score[static_cast<std::size_t>(dy) * nx + dx]; };
    for (int dy = 0; dy < ny; ++dy) {
        for (int dx = 0; dx < nx; ++dx) {
            const double v = value(dx, dy);
            bool peak = true;
            for (int ey = std::max(0, dy - 1); peak && ey <= std::min(ny - 1, dy + 1); ++ey)
                for (int ex = std::max(0, dx - 1); peak && ex <= std::min(nx - 1, dx + 1); ++ex) {
                    const bool earlier = ey < dy || (ey == dy && ex < dx);
                    const double u = value(ex, ey);
                    if (u > v || (earlier && u == v)) peak = false;
                }
            if (!peak) continue;
            Peak p;
            p.score = v;
            p.slant = slant;
            p.scale = scale;
            p.dx = dx;
            p.dy = dy;
            found.push_back(p);
        }
    }
    const std::size_t count = std::min(keep, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count), found.end(), before);
    found.resize(count);
    for (Peak& p : found) {
        p.window.height = static_cast<int>(std::lround(o.imageSize[0] * rowScale));
        p.window.width = static_cast<int>(std::lround(o.imageSize[1] * colScale));
        p.window.row = static_cast<int>(std::lround(p.dx * rowScale));
        p.window.col = static_cast<int>(std::lround(p.dy * colScale));
    }
    peaks.insert(peaks.end(), found.begin(), found.end());
    return Fault();
}

std::string sizeText(long long rows, long long cols) { return std::to_string(rows) + " x " + std::to_string(cols); }

// The box `b` moved and cut to lie inside rows x cols.
Box inside(Box b, int rows, int cols) {
    b.height = std::min(b.height, rows);
    b.width = std::min(b.width, cols);
    b.row = std::clamp(b.row, 0, rows - b.height);
    b.col = std::clamp(b.col, 0, cols - b.width);
    return b;
}

// The peaks of every slant and scale of one image, best first, thinned by
// overlap of their boxes, the first `keep` of them; their windows inside
// their sheared images, their boxes inside the image.
Fault imagePeaks(const Searcher& s, const GrayImage& image, const std::vector<Sheared>& sheared,
                 const std::string& name, const std::vector<double>& scales, const DetectOptions& options,
                 std::size_t keep, WorkerPool& pool, const RunHooks& hooks, Work& w, std::vector<Peak>& out) {
    const TemplateOptions& o = s.t.options;
    std::vector<Peak> peaks;
    bool fits = false;
    GrayImage sized;
    for (std::size_t a = 0; a < sheared.size(); ++a) {
        const GrayImage& slanted = sheared[a].image;
        for (std::size_t k = 0; k < scales.size(); ++k) {
            if (cancelled(hooks)) return cancelledFault();
            const long long rows = std::llround(slanted.rows / scales[k]), cols = std::llround(slanted.cols / scales[k]);
            if (rows < o.imageSize[0] || cols < o.imageSize[1]) continue;
            if (rows * cols > kMaxImagePixels)
                return makeFault(FaultKind::BadImage, name,
                                 name + " would be " + sizeText(rows, cols) + " pixels at scale " +
                                     formatNumber(scales[k]) + ", more than " + std::to_string(kMaxImagePixels) +
                                     ": give a larger smallest scale");
            fits = true;
            resizeImage(slanted, static_cast<int>(rows), static_cast<int>(cols), sized);
            const double rowScale = static_cast<double>(slanted.rows) / rows;
            const double colScale = static_cast<double>(slanted.cols) / cols;
            const std::size_t first = peaks.size();
            if (Fault fault = scalePeaks(s, sized, static_cast<int>(a), static_cast<int>(k), rowScale, colScale,
                                         4 * keep, pool, hooks, w, peaks))
                return fault;
            for (std::size_t p = first; p < peaks.size(); ++p) {
                peaks[p].window = inside(peaks[p].window, slanted.rows, slanted.cols);
                peaks[p].box = inside(sheared[a].unsheared(peaks[p].window), image.rows, image.cols);
            }
        }
    }
    if (!fits)
        return makeFault(FaultKind::BadImage, name,
                         name + " (" + sizeText(image.rows, image.cols) + ") is smaller than the template's " +
                             sizeText(o.imageSize[0], o.imageSize[1]) + " window at every scale from " +
                             formatNumber(scales.front()) + " to " + formatNumber(scales.back()));
    std::sort(peaks.begin(), peaks.end(), before);
    out = thinned(peaks, options.overlap, keep, [](const Peak& p) { return p.box; });
    return Fault();
}

// The windows of `peaks` cut out of their sheared images and scored as
// scoreImages scores images, into detections of image `index`.
Fault rescore(const Template& t, const std::vector<Sheared>& sheared, int index, const std::string& name,
              const std::vector<Peak>& peaks, const std::vector<double>& scales, const DetectOptions& options,
              double threshold, int numThreads, std::vector<Detection>& out) {
    if (peaks.empty()) return Fault();
    ImageRequest request;
    for (const Peak& p : peaks) {
        const GrayImage& image = sheared[static_cast<std::size_t>(p.slant)].image;
        ImageSource source = arraySource(image);
        source.array.data = image.pixels.data() + p.window.row + static_cast<std::size_t>(p.window.col) * image.rows;
        source.array.rows = p.window.height;
        source.array.cols = p.window.width;
        request.sources.push_back(source);
    }
    ScoredImages scored;
    if (Fault fault = scoreImages({t}, request, numThreads, RunHooks(), scored)) return fault;
    const ImageScores& s = scored.templates[0];
    std::vector<Detection> all;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        Detection d;
        d.image = index;
        d.name = name;
        d.score = s.score[k];
        d.row = peaks[k].box.row;
        d.col = peaks[k].box.col;
        d.height = peaks[k].box.height;
        d.width = peaks[k].box.width;
        d.scale = scales[static_cast<std::size_t>(peaks[k].scale)];
        d.slant = sheared[static_cast<std::size_t>(peaks[k].slant)].slant;
        d.places = s.places[k];
        all.push_back(d);
    }
    // By exact score, ties in the order of the dense map; NaN last.
    std::vector<std::size_t> order(all.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double sa = all[a].score, sb = all[b].score;
        return !std::isnan(sa) && (std::isnan(sb) || sa > sb);
    });
    std::vector<Detection> ranked;
    for (const std::size_t k : order)
        if (all[k].score >= threshold) ranked.push_back(all[k]);
    const auto boxOf = [](const Detection& d) { return Box{d.row, d.col, d.height, d.width}; };
    std::vector<Detection> kept =
        thinned(ranked, options.overlap, static_cast<std::size_t>(options.maxDetections), boxOf);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        kept[k].rank = static_cast<int>(k) + 1;
        out.push_back(kept[k]);
    }
    return Fault();
}

}  // namespace

Fault checkDetectOptions(const DetectOptions& o) {
    const std::string range = formatNumber(o.minScale) + ":" + formatNumber(o.maxScale) + ":" + formatNumber(o.scaleStep);
    if (!std::isfinite(o.minScale) || !std::isfinite(o.maxScale) || !std::isfinite(o.scaleStep))
        return badOption("scales", "must be finite numbers MIN:MAX:STEP; got " + range);
    if (!(o.minScale > 0)) return badOption("scales", "must start above 0; got " + range);
    if (o.maxScale < o.minScale) return badOption("scales", "is an empty range: MAX is below MIN; got " + range);
    if (!(o.scaleStep > 1))
        return badOption("scales", "must have a STEP above 1 (each scale is STEP times the one before); got " + range);
    if (std::log(o.maxScale / o.minScale) / std::log(o.scaleStep) >= kMaxScales)
        return badOption("scales", "must give at most " + std::to_string(kMaxScales) + " scales; got " + range);
    if (o.thresholdGiven && std::isnan(o.threshold)) return badOption("threshold", "must be a number; got NaN");
    if (!(o.maxDetections >= 1 && o.maxDetections <= 1000000 && o.maxDetections == std::floor(o.maxDetections)))
        return badOption("maxDetections", "must be a whole number from 1 to 1000000; got " + formatNumber(o.maxDetections));
    if (!(o.overlap >= 0 && o.overlap <= 1))
        return badOption("overlap", "must be a number from 0 to 1; got " + formatNumber(o.overlap));
    if (o.slants.empty() || o.slants.size() > kMaxSlants)
        return badOption("slants", "must be from 1 to " + std::to_string(kMaxSlants) + " numbers; got " +
                                       std::to_string(o.slants.size()));
    for (std::size_t k = 0; k < o.slants.size(); ++k) {
        const double s = o.slants[k];
        if (!(s >= -1 && s <= 1)) return badOption("slants", "must be numbers from -1 to 1; got " + formatNumber(s));
        if (std::find(o.slants.begin(), o.slants.begin() + static_cast<std::ptrdiff_t>(k), s) !=
            o.slants.begin() + static_cast<std::ptrdiff_t>(k))
            return badOption("slants", "must differ from each other; got " + formatNumber(s) + " twice");
    }
    return Fault();
}

std::vector<double> pyramidScales(const DetectOptions& o) {
    std::vector<double> scales;
    // Products of the step drift in the last bits: a scale within 1e-9 of
    // the largest, or of the template's own size, is taken as that.
    const auto near = [](double s, double to) { return std::fabs(s / to - 1) < 1e-9; };
    for (int k = 0; k < kMaxScales; ++k) {
        double s = o.minScale * std::pow(o.scaleStep, k);
        if (s > o.maxScale && !near(s, o.maxScale)) break;
        if (near(s, o.maxScale)) s = o.maxScale;
        if (near(s, 1)) s = 1;
        scales.push_back(s);
    }
    return scales;
}

double defaultThreshold(const Template& t) {
    std::vector<double> finite;
    for (const double s : t.imageScore)
        if (std::isfinite(s)) finite.push_back(s);
    if (finite.empty()) return -std::numeric_limits<double>::infinity();
    std::sort(finite.begin(), finite.end());
    const std::size_t half = finite.size() / 2;
    const double median = finite.size() % 2 ? finite[half] : (finite[half - 1] + finite[half]) / 2;
    return median / 2;
}

Fault detect(const Template& t, const ImageRequest& request, const DetectOptions& options, int numThreads,
             const RunHooks& hooks, Detections& out) {
    const Clock::time_point started = Clock::now();
    if (Fault fault = checkTemplate(t)) return fault;
    if (Fault fault = checkDetectOptions(options)) return fault;
    if (t.elements.empty()) return makeFault(FaultKind::BadTemplate, "elements", "the template has no elements");
    Detections result;
    result.threshold = options.thresholdGiven ? options.threshold : defaultThreshold(t);
    try {
        std::vector<ImageSource> sources;
        if (Fault fault = imageSources(request, sources, result.names)) return fault;
        const int count = static_cast<int>(sources.size());
        const std::vector<double> scales = pyramidScales(options);
        const Searcher searcher(t);
        WorkerPool pool(std::clamp(numThreads, 1, maxThreads));
        const std::size_t keep = 4 * static_cast<std::size_t>(options.maxDetections);
        Work work;
        GrayImage image;
        for (int i = 0; i < count; ++i) {
            if (cancelled(hooks)) return cancelledFault();
            Clock::time_point stage = Clock::now();
            if (Fault fault = readSources(sources, result.names, i, 1, pool, &image)) return fault;
            result.timing.read += secondsSince(stage);
            stage = Clock::now();
            std::vector<Sheared> sheared;
            for (const double slant : options.slants) sheared.emplace_back(image, slant);
            std::vector<Peak> peaks;
            const std::string& name = result.names[static_cast<std::size_t>(i)];
            if (Fault fault =
                    imagePeaks(searcher, image, sheared, name, scales, options, keep, pool, hooks, work, peaks))
                return fault;
            result.timing.pyramid += secondsSince(stage);
            stage = Clock::now();
            if (Fault fault = rescore(t, sheared, i, name, peaks, scales, options, result.threshold, pool.size(),
                                      result.found))
                return fault;
            result.timing.rescore += secondsSince(stage);
            progress(hooks, true, Stage::Detecting, i + 1, count);
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory("detection");
    }
    result.timing.total = secondsSince(started);
    out = std::move(result);
    return Fault();
}

std::string detectionsCsvText(const std::vector<Detection>& found) {
    std::string text = "image,name,rank,score,row,col,height,width,scale\n";
    for (const Detection& d : found)
        text += std::to_string(d.image + 1) + "," + csvQuoted(d.name) + "," + std::to_string(d.rank) + "," +
                formatNumber(d.score) + "," + std::to_string(d.row + 1) + "," + std::to_string(d.col + 1) + "," +
                std::to_string(d.height) + "," + std::to_string(d.width) + "," + formatNumber(d.scale) + "\n";
    return text;
}

Fault writeDetectionsCsv(const std::vector<Detection>& found, const std::string& path) {
    return writeText(detectionsCsvText(found), path);
}

}  // namespace tavrin
