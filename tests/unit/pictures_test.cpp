// The pictures: PNG files that read back as written, text in the label font,
// labels that stay distinct when shortened, the steps' labels and the tiles
// they show, the score plot's value axis, grids that say what they leave out.
#include "src/pictures/pictures.h"

#include "src/core/arguments.h"
#include "tests/support/call_args.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

// Stands for an empty row in the element tables below, and for a scale that was not given in
// resolvePictureOptions.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The prefix keeps these files apart from others in the shared temporary folder.
std::string tempPath(const std::string& name) { return ::testing::TempDir() + "tavrin_pictures_" + name; }

// Tells existence by opening for reading, so a file that is there but cannot be read counts as
// absent.
bool fileExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

// Counts dark pixels in the rows from firstRow up to but not including lastRow. It looks at the
// red byte alone, which is enough for black on white, and indexes the raster as rows of three
// bytes per pixel.
int inkedPixels(const Raster& raster, int firstRow, int lastRow) {
    int count = 0;
    for (int r = firstRow; r < lastRow; ++r)
        for (int c = 0; c < raster.cols; ++c)
            if (raster.rgb[(static_cast<std::size_t>(r) * raster.cols + c) * 3] < 128) ++count;
    return count;
}

TEST(Pictures, PngReadsBackAsWritten) {
    // The sides differ, so swapped rows and columns would show, and a row of 39 bytes would reveal
    // any padding to a multiple of four.
    Raster raster(7, 13, kWhite);
    // The k / 5 term breaks the period of 256 that k * 37 alone has once cut to a byte. For k = 7
    // the sum is 260, stored as 4.
    for (std::size_t k = 0; k < raster.rgb.size(); ++k) raster.rgb[k] = static_cast<std::uint8_t>(k * 37 + k / 5);
    const std::string path = tempPath("roundtrip.png");
    ASSERT_FALSE(writePng(raster, path));

    // libpng's simplified API wants the struct zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 13u);
    EXPECT_EQ(image.height, 7u);
    // Checked before the format is set below: at this point it still describes the file itself,
    // which must be plain RGB without alpha or a color map.
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    // From here on the format is the one asked for. It must be set before PNG_IMAGE_SIZE, which
    // computes the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, the same layout as raster.rgb, so the two can
    // be compared whole. No background is needed as there is no alpha.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(bytes, raster.rgb);
    std::remove(path.c_str());
}

TEST(Pictures, PngThatCannotBeWrittenIsAFaultAndLeavesNoFile) {
    // The folder in the path does not exist, so the file cannot be created.
    const std::string path = tempPath("no such folder/picture.png");
    const Fault fault = writePng(Raster(2, 2, kBlack), path);
    EXPECT_EQ(fault.kind, FaultKind::CannotWrite);
    EXPECT_EQ(fault.subject, path);
    EXPECT_NE(fault.message.find(path), std::string::npos) << fault.message;
    EXPECT_FALSE(fileExists(path));
}

TEST(Pictures, TextIsDrawnAntiAliasedInItsOwnCase) {
    Font font;
    ASSERT_FALSE(font.open(kLabelFont));
    // Draws on a fresh white raster at each call, so that two texts can be compared pixel by
    // pixel.
    auto drawn = [&](const std::string& text) {
        Raster raster(30, 200, kWhite);
        font.draw(raster, decodeUtf8(text), 16, 2, 20, kBlack, 0, raster.cols);
        return raster;
    };
    const Raster mixed = drawn("NimbusSans-Bold.png");
    // Collects the distinct red values. Hard-edged text would give only black and white; blended
    // edges give many levels between.
    std::set<int> levels;
    for (std::size_t k = 0; k < mixed.rgb.size(); k += 3) levels.insert(mixed.rgb[k]);
    // A level of 1 also passes, which leaves room for rounding when full ink is blended.
    EXPECT_TRUE(levels.count(0) || levels.count(1)) << "no full ink";
    EXPECT_GT(levels.size(), 20u) << "no anti-aliased edges";
    EXPECT_GT(inkedPixels(mixed, 0, mixed.rows), 100);
    // The same letters in capitals must give other pixels, which shows that the case is not folded
    // before drawing.
    EXPECT_NE(mixed.rgb, drawn("NIMBUSSANS-BOLD.PNG").rgb);
    EXPECT_GT(font.width(decodeUtf8("NimbusSans"), 16), font.width(decodeUtf8("Nimbus"), 16));
}

TEST(Pictures, MissingFontIsAFault) {
    Font font;
    const Fault fault = font.open("/no/such/font.ttf");
    EXPECT_EQ(fault.kind, FaultKind::UnreadableFile);
    EXPECT_EQ(fault.subject, "/no/such/font.ttf");
    PictureOptions options;
    options.font = "/no/such/font.ttf";
    Raster raster;
    // scorePlot opens the font itself and must hand on the fault from that, not draw a plot
    // without text.
    EXPECT_EQ(scorePlot({1}, {0.5}, 0.1, options.font, raster).kind, FaultKind::UnreadableFile);
}

TEST(Pictures, ShortenedLabelsOfDistinctNamesStayDistinct) {
    struct Case {
        std::vector<std::string> names;
        int width;
    };
    // The cases cover names that share a beginning, names alike at both ends, scripts with several
    // bytes per character, and equal names, which have to keep equal labels.
    const std::vector<Case> cases = {
        {{"NimbusSansNarrow-Bold", "NimbusSansNarrow-BoldOblique"}, 90},
        {{"NimbusSansNarrow-Bold.png", "NimbusSansNarrow-BoldOblique.png", "NimbusSansNarrow-Regular.png"}, 60},
        // Alike at both ends: only lengthening tells them apart.
        {{"scan-2023-01-05-left-final.png", "scan-2023-01-06-left-final.png"}, 70},
        {{"Ελληνικά-γράμματα-πρώτο-σχέδιο.png", "Ελληνικά-γράμματα-δεύτερο-σχέδιο.png"}, 80},
        {{"日本語のフォント見本-一.png", "日本語のフォント見本-二.png", "Ünïcödé-Schrift-Fett.png"}, 50},
        {{"same.png", "same.png", "other.png"}, 30},
    };
    Font font;
    ASSERT_FALSE(font.open(kLabelFont));
    for (const Case& c : cases) {
        std::vector<std::u32string> texts;
        // Names are cut as code points, not as UTF-8 bytes, so shortening cannot split a
        // character.
        for (const std::string& name : c.names) texts.push_back(decodeUtf8(name));
        const std::vector<std::u32string> labels = distinctLabels(font, texts, 14, c.width);
        ASSERT_EQ(labels.size(), texts.size());
        for (std::size_t a = 0; a < texts.size(); ++a) {
            const std::u32string& label = labels[a];
            // A label must survive encoding and decoding; the replacement character looked for
            // next would be the trace of a broken one.
            EXPECT_EQ(decodeUtf8(encodeUtf8(label)), label);
            EXPECT_EQ(label.find(U'\uFFFD'), std::u32string::npos) << c.names[a];
            // Only a shortened label carries an ellipsis. It splits the label into a head and a
            // tail: for a label of 7 characters with the cut at 3, the tail is 7 - 3 - 1 = 3 long.
            if (label != texts[a]) {
                // The kept ends are the name's own.
                const std::size_t cut = label.find(U'\u2026');
                ASSERT_NE(cut, std::u32string::npos) << c.names[a];
                EXPECT_EQ(texts[a].compare(0, cut, label, 0, cut), 0) << c.names[a];
                const std::size_t tail = label.size() - cut - 1;
                EXPECT_EQ(texts[a].compare(texts[a].size() - tail, tail, label, cut + 1, tail), 0) << c.names[a];
            }
            // Visits each pair once. The equality is tested in both directions: distinct names
            // need distinct labels, and equal names must not be told apart.
            for (std::size_t b = 0; b < a; ++b)
                EXPECT_EQ(labels[a] == labels[b], texts[a] == texts[b]) << c.names[a] << " / " << c.names[b];
        }
        // Each shortened on its own fits, so only a clash makes a label wider.
        for (const std::u32string& text : texts) EXPECT_LE(font.width(shortened(font, text, 14, c.width), 14), c.width);
    }
    // A text that fits is returned as it is, with no ellipsis.
    EXPECT_EQ(shortened(font, U"A.png", 14, 200), U"A.png");
}

// Turns rows of orientation, x and y into the three parallel columns of Elements. Each row needs
// all three values. As the drawing tests show, orientations count from 0 and places from 1.
Elements elementTable(const std::vector<std::vector<double>>& rows) {
    Elements e;
    for (const std::vector<double>& r : rows) {
        e.orient.push_back(r[0]);
        e.x.push_back(r[1]);
        e.y.push_back(r[2]);
    }
    return e;
}

TEST(Pictures, StepLabelsNameTheElementSelectedAgain) {
    // Row 5 differs from row 1 in y alone and so counts as new. The NaN rows equal nothing, not
    // even each other, so they get plain numbers. Row 8 repeats rows 1 and 3 and must name the
    // earliest.
    const Elements e = elementTable({{2, 10, 10}, {3, 5, 5}, {2, 10, 10}, {3, 5, 5}, {2, 10, 11}, {kNaN, kNaN, kNaN},
                                     {kNaN, kNaN, kNaN}, {2, 10, 10}});
    const std::vector<std::string> expected = {"1", "2", "3 = 1", "4 = 2", "5", "6", "7", "8 = 1"};
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(stepLabel(e, k), expected[static_cast<std::size_t>(k - 1)]) << k;
}

TEST(Pictures, StepsShownSpreadFromTheFirstToTheLast) {
    EXPECT_EQ(shownSteps(0, 64), std::vector<int>{});
    // With room for a single tile the last step is shown, not the first.
    EXPECT_EQ(shownSteps(5, 1), std::vector<int>{5});
    EXPECT_EQ(shownSteps(4, 64), (std::vector<int>{1, 2, 3, 4}));
    // linspace(1, 10, 4) = 1, 4, 7, 10; linspace(1, 6, 3) = 1, 3.5, 6 with the half rounded up.
    EXPECT_EQ(shownSteps(10, 4), (std::vector<int>{1, 4, 7, 10}));
    EXPECT_EQ(shownSteps(6, 3), (std::vector<int>{1, 4, 6}));
    // With more steps than tiles both ends must be kept, and the order must not go back.
    const std::vector<int> many = shownSteps(1000, 64);
    EXPECT_EQ(many.size(), 64u);
    EXPECT_EQ(many.front(), 1);
    EXPECT_EQ(many.back(), 1000);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

TEST(Pictures, DefaultScaleRoundsHalvesAwayFromZero) {
    // Each row is rows, columns and the expected scale. The values agree with 320 divided by the
    // longer side, rounded, and at least 1: 320/128 = 2.5 gives 3, 320/214 is just below 1.5 and
    // gives 1, and 320/1000 is raised to 1.
    const std::vector<std::vector<int>> cases = {{80, 80, 4}, {128, 128, 3}, {128, 64, 3}, {64, 128, 3},
                                                 {213, 213, 2}, {214, 214, 1}, {40, 40, 8}, {1000, 10, 1}};
    for (const std::vector<int>& c : cases) EXPECT_EQ(defaultScale(c[0], c[1]), c[2]) << c[0] << " x " << c[1];
    PictureOptions options;
    // A NaN scale means not given, so the default for 128 by 128 is filled in.
    ASSERT_FALSE(resolvePictureOptions(kNaN, 64, "input", 128, 128, options));
    EXPECT_EQ(options.scale, 3);
}

TEST(Pictures, BadPictureOptionsNameTheOption) {
    struct Case {
        double scale, maxTiles;
        std::string order, subject;
    };
    // Each case has a single bad option, so the subject is unambiguous. Unlike for the scale, NaN
    // is refused for maxTiles.
    const std::vector<Case> cases = {{0, 64, "input", "scale"},    {2.5, 64, "input", "scale"},
                                     {2, 0, "input", "maxTiles"}, {2, kNaN, "input", "maxTiles"},
                                     {2, 64, "up", "order"}};
    for (const Case& c : cases) {
        PictureOptions options;
        const Fault fault = resolvePictureOptions(c.scale, c.maxTiles, c.order, 80, 80, options);
        EXPECT_EQ(fault.kind, FaultKind::BadOption) << c.subject;
        EXPECT_EQ(fault.subject, c.subject);
    }
}

TEST(Pictures, ScoreAxisHasTicksOnBothSidesOfZero) {
    struct Case {
        std::vector<double> means, gains;
        double threshold;
        bool negativeTicks;
    };
    // The second case has gains so close to 0 that they could vanish in the rounding of the ticks;
    // a negative tick is still required. With no means or gains, the threshold alone must yield a
    // usable axis.
    const std::vector<Case> cases = {
        {{5.6, 5.1, 4.0}, {-0.14, -0.5, -1.45}, 0.1, true},  // the demo: every gain below 0
        {{0.9, 0.6}, {-0.02, -0.03}, 0.1, true},             // gains just below 0
        {{5.6, 4.0}, {2.9, 1.6}, 0.1, false},
        {{}, {}, 0.1, false},
    };
    for (const Case& c : cases) {
        const PlotAxis axis = scoreAxis(c.means, c.gains, c.threshold);
        ASSERT_EQ(axis.ticks.size(), axis.labels.size());
        EXPECT_GE(axis.ticks.size(), 3u);
        // The axis starts and ends on a tick, so the sign of the first tick below also tells
        // whether the axis reaches under 0.
        EXPECT_EQ(axis.ticks.front(), axis.lo);
        EXPECT_EQ(axis.ticks.back(), axis.hi);
        // The threshold must lie within the axis as well as the means and gains.
        std::vector<double> values = c.means;
        values.insert(values.end(), c.gains.begin(), c.gains.end());
        values.push_back(c.threshold);
        for (const double v : values) EXPECT_TRUE(axis.lo <= v && v <= axis.hi) << v;
        const bool negative = axis.ticks.front() < 0;
        EXPECT_EQ(negative, c.negativeTicks);
        if (negative) {
            EXPECT_EQ(axis.labels.front()[0], '-') << axis.labels.front();
        }
        // Zero must have a tick of its own, labelled plainly and not as "-0" or "0.0".
        EXPECT_NE(std::find(axis.labels.begin(), axis.labels.end(), "0"), axis.labels.end());
    }
}

// A one-pixel symbol, so that a sketch shows exactly where elements stand.
Symbols dotSymbols(int numOrient) {
    // A halfSize of 0 makes each symbol a single full-strength value, one map per orientation.
    Symbols s;
    s.halfSize = 0;
    s.maps.assign(static_cast<std::size_t>(numOrient), std::vector<double>{1.0});
    return s;
}

TEST(Pictures, TemplateIsDarkWhereTheElementsStand) {
    Raster raster;
    // At scale 2 the 4 by 5 template becomes 8 by 10 pixels. The element at x 2, y 3 counts from 1
    // and x runs down the rows, so it covers pixel rows 2 and 3 and columns 4 and 5. The NaN row
    // draws nothing.
    ASSERT_FALSE(templatePicture(4, 5, elementTable({{1, 2, 3}, {kNaN, kNaN, kNaN}}), dotSymbols(2), 2, raster));
    ASSERT_EQ(raster.rows, 8);
    ASSERT_EQ(raster.cols, 10);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(raster.at(r, c)[0], (r / 2 == 1 && c / 2 == 2) ? 0 : 255) << r << ", " << c;
    // Two symbols serve orientations 0 and 1, so orientation 2 has none and is refused as bad
    // input.
    EXPECT_EQ(templatePicture(4, 5, elementTable({{2, 2, 3}}), dotSymbols(2), 2, raster).kind, FaultKind::BadInput);
    // A picture too large for memory is refused before any is asked for.
    EXPECT_EQ(templatePicture(4, 5, elementTable({}), dotSymbols(2), 1 << 30, raster).kind, FaultKind::BadOption);
}

TEST(Pictures, TemplatePictureIsTheLearnersSketch) {
    using testing_support::CallArgs;
    const testing_support::Params p = testing_support::peaksParams();
    CallArgs a(p);
    testing_support::fillPeaks(a, 5);
    Symbols symbols;
    ASSERT_FALSE(elementSymbolSet(p.numOrient, p.halfSize, symbols));
    // The learner gets copies of the very symbols that templatePicture uses later; with different
    // ones the two sketches could not match. This has to come before the run.
    for (int o = 0; o < p.numOrient; ++o)
        std::copy(symbols.maps[static_cast<std::size_t>(o)].begin(), symbols.maps[static_cast<std::size_t>(o)].end(),
                  CallArgs::data(a.symbol(o)));
    ASSERT_FALSE(a.run().raised);
    // Copies one output column of the learner, numElement values long, into a vector of its own.
    auto column = [&](tavrin::Input k) {
        const double* v = CallArgs::data(a[k]);
        return std::vector<double>(v, v + p.numElement);
    };
    Raster raster;
    // Scale 1 gives one pixel for each value of the sketch, so the loops below can compare them
    // directly.
    ASSERT_FALSE(templatePicture(p.sizeX, p.sizeY,
                                 Elements{column(tavrin::SelectedOrient), column(tavrin::SelectedX), column(tavrin::SelectedY)},
                                 symbols, 1, raster));
    const double* sketch = CallArgs::data(a[tavrin::TemplateSketch]);
    int inked = 0;
    for (int x = 0; x < p.sizeX; ++x) {
        for (int y = 0; y < p.sizeY; ++y) {
            // The sketch is stored by columns, with x running fastest, while the raster is
            // addressed by row and column.
            const double v = sketch[x + y * p.sizeX];
            // Ink is inverted on the way to the picture: a sketch value of 1 is black and 0 is
            // white.
            EXPECT_EQ(raster.at(x, y)[0], level(1 - v)) << x << ", " << y;
            inked += v > 0;
        }
    }
    // Without this, a learner that selected nothing would leave two blank pictures that agree.
    EXPECT_GT(inked, 0);
}

TEST(Pictures, ScoredSketchesDrawWhereEachImageFoundTheElements) {
    const Elements e = elementTable({{0, 2, 2}, {0, 3, 3}});
    ImagePlaces found{{0, 0}, {1, 4}, {1, 4}, {1, 1}};  // both found, shifted
    // The same places as above, but the last list holds 0 for the first element, which keeps it
    // out of the sketch.
    ImagePlaces missed{{0, 0}, {1, 4}, {1, 4}, {0, 2}};  // the first not found
    std::vector<std::vector<double>> sketches;
    ASSERT_FALSE(scoredSketches(5, 5, e, {found, missed}, 1, dotSymbols(1), sketches));
    // Builds the expected 5 by 5 sketch from places counted from 1, stored with x fastest: the
    // place 3, 3 lands at 2 + 2*5 = 12.
    auto dots = [](std::vector<std::vector<int>> places) {
        std::vector<double> sketch(25, 0.0);
        for (const std::vector<int>& p : places) sketch[static_cast<std::size_t>((p[0] - 1) + (p[1] - 1) * 5)] = 1;
        return sketch;
    };
    // The first element at the image's place, the second at the template's.
    EXPECT_EQ(sketches[0], dots({{1, 1}, {3, 3}}));
    // Leaving out the first element must not move or drop the second.
    EXPECT_EQ(sketches[1], dots({{3, 3}}));
}

// n images of 4 x 4, image k all of gray k / n and scored k.
struct Gallery {
    // The four vectors run in parallel: index k is the same image in each.
    std::vector<GrayImage> images;
    std::vector<std::vector<double>> sketches;
    std::vector<std::string> names;
    std::vector<double> scores;
};

Gallery gallery(int n) {
    Gallery g;
    for (int k = 0; k < n; ++k) {
        // The cast comes before the division, which in whole numbers would give 0 for every k
        // below n.
        g.images.push_back(GrayImage{4, 4, std::vector<double>(16, static_cast<double>(k) / n)});
        // Blank sketches, so a tile shows nothing but its image.
        g.sketches.emplace_back(16, 0.0);
        g.names.push_back("letters/" + std::to_string(k) + ".png");
        // Scores rise with the index, so a descending order starts with the last image.
        g.scores.push_back(k);
    }
    return g;
}

TEST(Pictures, GridSaysWhatItLeavesOut) {
    const Gallery g = gallery(5);
    PictureOptions options;
    // Enlarges the 4 by 4 images to 80 pixels a side.
    options.scale = 20;
    GridPicture all, some;
    ASSERT_FALSE(imagesPicture(g.images, g.sketches, g.names, g.scores, options, all));
    EXPECT_EQ(all.shown, 5);
    EXPECT_EQ(all.total, 5);
    options.maxTiles = 4;
    ASSERT_FALSE(imagesPicture(g.images, g.sketches, g.names, g.scores, options, some));
    EXPECT_EQ(some.shown, 4);
    EXPECT_EQ(some.total, 5);
    // Both grids are two tiles high; the one that leaves an image out adds
    // a line of text above them.
    const int note = some.raster.rows - all.raster.rows;
    EXPECT_GT(note, 10);
    // Extra height alone could be an empty band, so the added rows at the top must also hold ink.
    EXPECT_GT(inkedPixels(some.raster, 0, note), 50);
}

TEST(Pictures, TilesFollowTheOrderByScore) {
    const Gallery g = gallery(3);
    // Each order with the index of the image expected first. Input and ascending order agree here
    // because the scores already rise.
    const std::vector<std::pair<TileOrder, int>> cases = {
        {TileOrder::Input, 0}, {TileOrder::Descend, 2}, {TileOrder::Ascend, 0}};
    for (const auto& [order, first] : cases) {
        PictureOptions options;
        options.scale = 20;
        // With one tile, the only image shown is the first in the chosen order, so a single pixel
        // identifies it.
        options.maxTiles = 1;
        options.order = order;
        GridPicture picture;
        ASSERT_FALSE(imagesPicture(g.images, g.sketches, g.names, g.scores, options, picture));
        // The bottom left corner of the one tile: the image faded, 40 % gray to white.
        Raster& r = picture.raster;
        // Image 2 of 3 has gray 2/3, which fades to 0.4 + 0.6*2/3 = 0.8; image 0 is black and
        // fades to 0.4.
        EXPECT_EQ(r.at(r.rows - 5, 5)[0], level(0.4 + 0.6 * first / 3.0)) << static_cast<int>(order);
    }
}

}  // namespace
