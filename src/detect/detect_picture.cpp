// The pictures of detections: each image with its boxes, their scores and
// the template as each window found it.
#include "src/detect/detect.h"

#include "src/core/worker_pool.h"
#include "src/pictures/template_pictures.h"
#include "src/run/run_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

namespace tavrin {
namespace {

constexpr Rgb kBoxColour{0, 90, 200};
constexpr int kLabelSize = 13;

// The box's outline, `thickness` pixels inside its edge.
void outline(Raster& raster, int top, int left, int height, int width, int thickness) {
    // The four bars overlap at the corners, which is harmless in one colour. They stay within the
    // box as long as `thickness` is no more than its sides; the caller ensures that by enlarging
    // boxes of at least one pixel by the same scale.
    fillRect(raster, top, left, thickness, width, kBoxColour);
    fillRect(raster, top + height - thickness, left, thickness, width, kBoxColour);
    fillRect(raster, top, left, height, thickness, kBoxColour);
    fillRect(raster, top, left + width - thickness, height, thickness, kBoxColour);
}

// Rank 3 with score 12.5 reads "3: 12.50". A text too long for the buffer is cut, not overrun.
std::string labelText(const Detection& d) {
    char text[64];
    std::snprintf(text, sizeof text, "%d: %.2f", d.rank, d.score);
    return text;
}

}  // namespace

// Works in three layers: the sketches' ink gathered at the image's own resolution, then image and
// ink enlarged together, then boxes and labels painted on top. A fault returned before the
// enlarging leaves `out` as it was.
Fault detectionPicture(const Template& t, const GrayImage& image, const std::vector<Detection>& found, int scale,
                       Raster& out) {
    if (scale < 1) return makeFault(FaultKind::BadOption, "scale", "option scale must be a whole number of at least 1");
    // Multiplied as doubles, since the product could overflow an int. A 4000 x 3000 image passes
    // at scale 3 (108 million pixels) and is refused at scale 4 (192 million).
    if (static_cast<double>(image.rows) * scale * image.cols * scale > static_cast<double>(1LL << 27))
        return makeFault(FaultKind::BadOption, "scale", "the picture would be more than 2^27 pixels: give a smaller scale");
    // The ink loop below indexes rows without checking them, so it relies on this test. The far
    // edges are compared by subtraction, as row + height could overflow.
    for (const Detection& d : found)
        if (d.row < 0 || d.col < 0 || d.height < 1 || d.width < 1 || d.row > image.rows - d.height ||
            d.col > image.cols - d.width)
            return makeFault(FaultKind::BadInput, "detections",
                             "detection " + std::to_string(d.rank) + " of " + d.name + " is not a box inside the image");
    const int rows = t.options.imageSize[0], cols = t.options.imageSize[1];
    Symbols symbols;
    if (Fault fault = elementSymbolSet(t.options.numOrient, t.options.halfSize, symbols)) return fault;
    Elements elements;
    for (const TemplateElement& e : t.elements) {
        elements.orient.push_back(e.orient);
        elements.x.push_back(e.x);
        elements.y.push_back(e.y);
    }
    Font font;
    if (Fault fault = font.open(kLabelFont)) return fault;
    try {
        // The ink of every window's sketch, stretched over its box, each row
        // moved by the window's slant.
        std::vector<double> ink(image.pixels.size(), 0.0);
        for (const Detection& d : found) {
            std::vector<std::vector<double>> sketch;
            if (Fault fault = scoredSketches(rows, cols, elements, {d.places}, static_cast<int>(t.elements.size()),
                                             symbols, sketch))
                return fault;
            for (int r = 0; r < d.height; ++r) {
                // The middle of box row r is mapped to a template row: with 100 template rows and
                // a box 200 high, r = 0 gives 0 and r = 199 gives 99. The min keeps a rounded-up
                // result inside the sketch.
                const int sx = std::min(rows - 1, static_cast<int>((r + 0.5) * rows / d.height));
                // Rows above the box's middle move right for a positive slant and those below move
                // left: slant 0.2 and height 100 give +10 at the top row and -10 at the bottom
                // one.
                const long shift = std::lround(d.slant * (d.height / 2.0 - r - 0.5));
                for (int c = 0; c < d.width; ++c) {
                    const long at = d.col + c + shift;
                    // The box lies inside the image, but a leaning row can still run past its left
                    // or right edge.
                    if (at < 0 || at >= image.cols) continue;
                    const int sy = std::min(cols - 1, static_cast<int>((c + 0.5) * cols / d.width));
                    // Pixels are stored column by column. Where windows overlap the stronger ink
                    // stays, so the order of the detections doesn't matter here.
                    double& to = ink[static_cast<std::size_t>(d.row + r) + static_cast<std::size_t>(at) * image.rows];
                    to = std::max(to, sketch[0][static_cast<std::size_t>(sx) + static_cast<std::size_t>(sy) * rows]);
                }
            }
        }
        const FadeRange range = fadeRange(image.pixels);
        out = Raster(image.rows * scale, image.cols * scale, kWhite);
        for (int x = 0; x < out.rows; ++x)
            for (int y = 0; y < out.cols; ++y) {
                // Integer division turns each image pixel into a block of scale x scale: at scale
                // 3, picture rows 6 to 8 all show image row 2.
                const std::size_t p = static_cast<std::size_t>(x / scale) + static_cast<std::size_t>(y / scale) * image.rows;
                const Rgb c = sketchedPixel(image.pixels[p], range, ink[p]);
                std::uint8_t* at = out.at(x, y);
                at[0] = c.r;
                at[1] = c.g;
                at[2] = c.b;
            }
        // The lowest ranks last, so that the best box and label lie on top.
        const int thickness = std::max(1, scale);
        for (auto d = found.rbegin(); d != found.rend(); ++d) {
            const int top = d->row * scale, left = d->col * scale;
            outline(out, top, left, d->height * scale, d->width * scale, thickness);
            const std::u32string text = decodeUtf8(labelText(*d));
            // The 4 extra pixels leave a margin of 2 on either side of the text, which is drawn
            // from left + 2.
            const int strip = font.lineHeight(kLabelSize), width = font.width(text, kLabelSize) + 4;
            // Above the box, or inside it at the image's top edge.
            const int labelTop = top >= strip ? top - strip : top + thickness;
            fillRect(out, labelTop, left, strip, width, kBoxColour);
            font.draw(out, text, kLabelSize, left + 2, labelTop + font.ascent(kLabelSize), kWhite, left, left + width);
        }
    } catch (const std::bad_alloc&) {
        return makeFault(FaultKind::OutOfMemory, "", "not enough memory for the picture");
    }
    return Fault();
}

// Stops at the first fault: pictures already written stay in the folder, while `paths` is set only
// when all have succeeded.
Fault writeDetectionPictures(const Template& t, const ImageRequest& request, const Detections& detections,
                             const std::string& folder, int scale, int numThreads, std::vector<std::string>& paths) {
    std::vector<ImageSource> sources;
    std::vector<std::string> names;
    if (Fault fault = imageSources(request, sources, names)) return fault;
    // Detections refer to their image by index, so the same images in another order would get each
    // other's boxes.
    if (names != detections.names)
        return makeFault(FaultKind::BadInput, "images", "the images are not those the detections were found in");
    if (Fault fault = makeFolder(folder)) return fault;
    // With 12 images the numbers run from 01 to 12, so that the files sort in the images' order.
    const int width = static_cast<int>(std::to_string(names.size()).size());
    std::vector<std::string> written;
    try {
        WorkerPool pool(std::clamp(numThreads, 1, maxThreads));
        for (std::size_t i = 0; i < names.size(); ++i) {
            GrayImage image;
            if (Fault fault = readSources(sources, names, static_cast<int>(i), 1, pool, &image)) return fault;
            std::vector<Detection> found;
            // Copied in their existing order, which detectionPicture needs to be by rank for the
            // best box to end up on top.
            for (const Detection& d : detections.found)
                if (d.image == static_cast<int>(i)) found.push_back(d);
            Raster raster;
            if (Fault fault = detectionPicture(t, image, found, scale, raster)) return fault;
            std::string number = std::to_string(i + 1);
            number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
            // Names such as a/cat.jpg and b/cat.png share the stem "cat"; the number in front
            // keeps their files apart.
            const std::string stem = std::filesystem::path(names[i]).stem().string();
            const std::string path = (std::filesystem::path(folder) / (number + "-" + stem + ".png")).string();
            if (Fault fault = writePng(raster, path)) return fault;
            written.push_back(path);
        }
    } catch (const std::bad_alloc&) {
        return makeFault(FaultKind::OutOfMemory, "", "not enough memory for the pictures");
    }
    paths = std::move(written);
    return Fault();
}

}  // namespace tavrin
