// Detection: demo letters pasted into larger pages are found where and at
// the size they were pasted, each reported score is scoreImages' score of
// the reported box, the results are the same at any thread count, and bad
// options and images too small for the template are refused.
#include "src/detect/detect.h"

#include "src/run/score_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

GivenValue number(std::vector<double> values) { return GivenValue{GivenValue::Number, std::move(values), ""}; }

// Learns the template on the first call only and shares it, as learning is repeated work for every
// test. It is const, so a test that needs other scores changes a copy.
const Template& demoTemplate() {
    static const Template t = [] {
        GivenOptions given;
        given[Option::Verbose] = number({0});
        LearnedTemplate learned;
        EXPECT_FALSE(learnTemplate(ImageRequest{TAVRIN_DEMO_IMAGES, {}}, given, 4, RunHooks{}, learned));
        return templateOf(learned);
    }();
    return t;
}

// A demo image (80 x 80) resized to side x side pasted at (row, col).
struct Paste {
    int image, row, col, side;
};

// A white page with demo letters pasted into it (darkest wins), each row
// of a letter moved `slant` columns right for each row above its middle.
GrayImage page(int rows, int cols, const std::vector<Paste>& pastes, double slant = 0) {
    std::vector<GrayImage> letters;
    std::vector<std::string> names;
    EXPECT_FALSE(readImages(ImageRequest{TAVRIN_DEMO_IMAGES, {}}, 1, RunHooks{}, letters, names));
    // Pixels are stored column by column, so (row, col) lies at row + col * rows. The page starts
    // at 1, the white that the minimum below can only darken.
    GrayImage out{rows, cols, std::vector<double>(static_cast<std::size_t>(rows) * cols, 1.0)};
    for (const Paste& p : pastes) {
        GrayImage sized;
        resizeImage(letters[static_cast<std::size_t>(p.image)], p.side, p.side, sized);
        for (int y = 0; y < p.side; ++y)
            for (int x = 0; x < p.side; ++x) {
                // The half pixel centres the shear: with side 110 and slant 0.25, row 0 moves
                // round(0.25 * 54.5) = 14 columns right and row 109 moves 14 left. Nothing here
                // checks bounds, so a caller must leave room for the shift as well as the letter.
                const long col = p.col + y + std::lround(slant * (p.side / 2.0 - x - 0.5));
                double& at = out.pixels[static_cast<std::size_t>(p.row + x) + static_cast<std::size_t>(col) * rows];
                // Taking the minimum keeps a letter's light margin from erasing ink already on the
                // page where two pastes overlap.
                at = std::min(at, sized.pixels[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * p.side]);
            }
    }
    return out;
}

// Runs the detector on in-memory pages. Without `fault`, a refusal fails the calling test; with
// it, the refusal is handed back for the caller to check.
Detections detectIn(const std::vector<const GrayImage*>& pages, const DetectOptions& options, int threads,
                    Fault* fault = nullptr) {
    ImageRequest request;
    for (const GrayImage* p : pages) request.sources.push_back(arraySource(*p));
    Detections out;
    const Fault f = detect(demoTemplate(), request, options, threads, RunHooks{}, out);
    if (fault != nullptr)
        *fault = f;
    else
        EXPECT_FALSE(f) << f.message;
    return out;
}

// Against the 80 x 80 template these are scales 1, 1.5 and 0.7, inside the default range of 0.5 to
// 2. No two of them overlap on a 300 x 400 page.
const std::vector<Paste> kPastes = {{0, 20, 30, 80}, {7, 150, 210, 120}, {14, 30, 250, 56}};

TEST(Detect, FindsPastedLettersAtTheirPlacesAndSizesBestFirst) {
    const GrayImage p = page(300, 400, kPastes);
    const Detections d = detectIn({&p}, DetectOptions(), 4);
    ASSERT_EQ(d.found.size(), kPastes.size()) << "one detection per letter, no duplicates, nothing else";
    for (const Paste& paste : kPastes) {
        bool found = false;
        // Centres are compared because a box may differ in size from the letter. For side 80 the
        // centre may be off by less than 12 pixels each way; the logarithm treats too large and
        // too small alike, allowing heights between 64 and 100.
        for (const Detection& e : d.found)
            found = found || (std::abs(e.row + e.height / 2.0 - (paste.row + paste.side / 2.0)) < 0.15 * paste.side &&
                              std::abs(e.col + e.width / 2.0 - (paste.col + paste.side / 2.0)) < 0.15 * paste.side &&
                              std::abs(std::log(e.height / static_cast<double>(paste.side))) < std::log(1.25));
        EXPECT_TRUE(found) << "the letter pasted at " << paste.row << ", " << paste.col;
    }
    for (std::size_t k = 0; k < d.found.size(); ++k) {
        EXPECT_EQ(d.found[k].rank, static_cast<int>(k) + 1);
        // Equal neighbours are allowed, so ties do not break the best-first order.
        if (k > 0) {
            EXPECT_LE(d.found[k].score, d.found[k - 1].score);
        }
        EXPECT_GE(d.found[k].score, d.threshold);
    }
}

TEST(Detect, EachScoreIsTheScoreOfItsBoxAndThreadsChangeNothing) {
    // The pages differ in size, so a mixed-up image index or column stride would show in the
    // scores below.
    const GrayImage p = page(300, 400, kPastes), q = page(200, 240, {{3, 60, 70, 90}});
    const Detections one = detectIn({&p, &q}, DetectOptions(), 1), many = detectIn({&p, &q}, DetectOptions(), 5);
    EXPECT_EQ(detectionsCsvText(one.found), detectionsCsvText(many.found));
    // Without this, an empty result would pass the loop below unchecked.
    ASSERT_FALSE(one.found.empty());
    for (const Detection& e : one.found) {
        const GrayImage& image = e.image == 0 ? p : q;
        ImageSource box = arraySource(image);
        // Moves the start to the box's top left pixel inside the page instead of copying the box
        // out: row 20, column 30 of a 300-row page is element 20 + 30 * 300 = 9020.
        box.array.data = image.pixels.data() + e.row + static_cast<std::size_t>(e.col) * image.rows;
        box.array.rows = e.height;
        box.array.cols = e.width;
        ScoredImages scored;
        ASSERT_FALSE(scoreImages({demoTemplate()}, ImageRequest{"", {box}}, 2, RunHooks{}, scored));
        // Exact equality is intended: a reported score must be the very number scoreImages gives,
        // not a close approximation from the search.
        EXPECT_EQ(scored.templates[0].score[0], e.score);
        EXPECT_EQ(scored.templates[0].places[0].x, e.places.x);
    }
}

TEST(Detect, ASlantedLetterIsFoundUprightAtItsSlantAndSlantZeroIsUnchanged) {
    const Paste letter{0, 70, 90, 110};
    const GrayImage slanted = page(260, 320, {letter}, 0.25), upright = page(260, 320, {letter});
    DetectOptions plain, both;
    both.slants = {0, 0.25};
    const Detections flat = detectIn({&slanted}, plain, 3), leaning = detectIn({&slanted}, both, 3);
    ASSERT_FALSE(leaning.found.empty());
    const Detection& best = leaning.found[0];
    EXPECT_EQ(best.slant, 0.25);
    EXPECT_LT(std::abs(best.row + best.height / 2.0 - (letter.row + letter.side / 2.0)), 0.1 * letter.side);
    EXPECT_LT(std::abs(best.col + best.width / 2.0 - (letter.col + letter.side / 2.0)), 0.1 * letter.side);
    // When the upright search finds nothing, minus infinity lets any finite score pass the
    // comparison.
    const double flatBest = flat.found.empty() ? -INFINITY : flat.found[0].score;
    EXPECT_GT(best.score, flatBest + 10) << "sheared back, the letter meets the template upright";
    // An upright letter is found at slant 0, as without other slants, at
    // any thread count.
    const Detections alone = detectIn({&upright}, plain, 2), among = detectIn({&upright}, both, 1);
    ASSERT_FALSE(among.found.empty());
    EXPECT_EQ(among.found[0].slant, 0);
    // Only the top detections are compared, so further finds at the extra slant do not matter.
    EXPECT_EQ(detectionsCsvText({among.found[0]}), detectionsCsvText({alone.found[0]}));
    EXPECT_EQ(detectionsCsvText(detectIn({&slanted}, both, 5).found), detectionsCsvText(leaning.found));
    Raster picture;
    ASSERT_FALSE(detectionPicture(demoTemplate(), slanted, leaning.found, 1, picture));
}

TEST(Detect, ALargeImageIsSearchedInBandsWithoutLosingWhatLiesBetweenThem) {
    // 1500 x 1500 at scale 1 is filtered in two bands of columns, the
    // placements from column 1287 on in the second: letters on both sides of
    // the seam, and one whose window crosses it.
    const std::vector<Paste> pastes = {{2, 100, 1240, 80}, {8, 700, 1350, 80}, {11, 1300, 200, 80}};
    const GrayImage p = page(1500, 1500, pastes);
    DetectOptions one;
    // One scale keeps the boxes at the letters' own size, which is why corners can be compared
    // directly below. The letter at column 1240 reaches column 1319, across the seam.
    one.minScale = one.maxScale = 1;
    const Detections d = detectIn({&p}, one, 4);
    ASSERT_EQ(d.found.size(), pastes.size());
    for (const Paste& paste : pastes) {
        bool found = false;
        for (const Detection& e : d.found) found = found || (std::abs(e.row - paste.row) <= 4 && std::abs(e.col - paste.col) <= 4);
        EXPECT_TRUE(found) << paste.row << ", " << paste.col;
    }
}

TEST(Detect, ThresholdAndCountLimitWhatIsReported) {
    const GrayImage p = page(300, 400, kPastes);
    DetectOptions all;
    all.thresholdGiven = true;
    // With no score cut, only the overlap rule and maxDetections limit the list.
    all.threshold = -std::numeric_limits<double>::infinity();
    const Detections everything = detectIn({&p}, all, 4);
    EXPECT_EQ(everything.found.size(), 10u) << "up to maxDetections when nothing is cut";
    DetectOptions two = all;
    two.maxDetections = 2;
    const Detections best = detectIn({&p}, two, 4);
    ASSERT_EQ(best.found.size(), 2u);
    // A lower limit must cut the same ranking short, not change which detections lead it.
    EXPECT_EQ(best.found[1].score, everything.found[1].score);
    for (std::size_t a = 0; a < everything.found.size(); ++a)
        for (std::size_t b = a + 1; b < everything.found.size(); ++b) {
            const Detection &u = everything.found[a], &v = everything.found[b];
            // Negative when the boxes lie apart. Each extent is raised to 0 before multiplying,
            // since two negative ones would give a false positive area.
            const double rows = std::min(u.row + u.height, v.row + v.height) - std::max(u.row, v.row);
            const double cols = std::min(u.col + u.width, v.col + v.width) - std::max(u.col, v.col);
            // Dividing by the smaller area makes a small box inside a large one count as full
            // overlap, 1. Two 80 x 80 boxes 40 rows apart share 40 * 80 / 6400 = 0.5.
            const double smaller = std::min(u.height * u.width, v.height * v.width);
            EXPECT_LE(std::max(0.0, rows) * std::max(0.0, cols) / smaller, all.overlap) << a << " and " << b;
        }
}

TEST(Detect, DefaultThresholdIsHalfTheMedianTrainingScore) {
    Template t = demoTemplate();
    // NaN scores are left out: 2, 4, 10 remain, the median is 4 and half of it 2.
    t.imageScore = {4, std::nan(""), 10, 2};
    EXPECT_EQ(defaultThreshold(t), 2);
    // An even count takes the mean of the middle two: (4 + 8) / 2 = 6, halved to 3.
    t.imageScore = {4, 10, 2, 8};
    EXPECT_EQ(defaultThreshold(t), 3);
    // With no usable score the default cuts nothing.
    t.imageScore = {std::nan("")};
    EXPECT_EQ(defaultThreshold(t), -std::numeric_limits<double>::infinity());
}

TEST(Detect, PyramidRunsFromTheSmallestToTheLargestScale) {
    const std::vector<double> scales = pyramidScales(DetectOptions());
    // Nine scales from 0.5 to 2 mean eight equal ratios of 2^(1/4), about 1.189, so four steps
    // from 0.5 arrive at 1.
    ASSERT_EQ(scales.size(), 9u);
    EXPECT_EQ(scales.front(), 0.5);
    EXPECT_EQ(scales[4], 1.0) << "the template's own size";
    EXPECT_EQ(scales.back(), 2.0);
    DetectOptions one;
    one.minScale = one.maxScale = 1.3;
    EXPECT_EQ(pyramidScales(one), std::vector<double>{1.3});
}

TEST(Detect, BadOptionsAreRefusedNamingTheOption) {
    // Each case spoils the valid defaults through `change`; the fault must then carry `subject`
    // and contain `words`.
    struct Case {
        const char* what;
        void (*change)(DetectOptions&);
        const char* subject;
        const char* words;
    };
    // Static, so the lambdas can use it without a capture; a capturing lambda would not convert to
    // the plain function pointer in Case.
    static const double kNan = std::numeric_limits<double>::quiet_NaN();
    // A maximum of 0.4 lies below the default minimum of 0.5. A step of 1.0001 would need about
    // 13,900 scales to cover 0.5 to 2. The 17 slants are all 0, so their count must be reported
    // ahead of their repetition.
    const Case cases[] = {
        {"empty range", [](DetectOptions& o) { o.maxScale = 0.4; }, "scales", "empty range"},
        {"step of 0", [](DetectOptions& o) { o.scaleStep = 0; }, "scales", "STEP above 1"},
        {"step of 1", [](DetectOptions& o) { o.scaleStep = 1; }, "scales", "STEP above 1"},
        {"scale 0", [](DetectOptions& o) { o.minScale = 0; }, "scales", "above 0"},
        {"infinite scale", [](DetectOptions& o) { o.maxScale = INFINITY; }, "scales", "finite"},
        {"too many scales", [](DetectOptions& o) { o.scaleStep = 1.0001; }, "scales", "at most"},
        {"NaN threshold", [](DetectOptions& o) { o.thresholdGiven = true; o.threshold = kNan; }, "threshold", "NaN"},
        {"no detections", [](DetectOptions& o) { o.maxDetections = 0; }, "maxDetections", "whole number"},
        {"a fraction", [](DetectOptions& o) { o.maxDetections = 2.5; }, "maxDetections", "whole number"},
        {"overlap 2", [](DetectOptions& o) { o.overlap = 2; }, "overlap", "from 0 to 1"},
        {"no slants", [](DetectOptions& o) { o.slants.clear(); }, "slants", "from 1 to 16"},
        {"17 slants", [](DetectOptions& o) { o.slants.resize(17); }, "slants", "from 1 to 16"},
        {"slant 1.5", [](DetectOptions& o) { o.slants = {0, 1.5}; }, "slants", "from -1 to 1"},
        {"NaN slant", [](DetectOptions& o) { o.slants = {kNan}; }, "slants", "from -1 to 1"},
        {"slant twice", [](DetectOptions& o) { o.slants = {0.2, 0, 0.2}; }, "slants", "0.2 twice"},
    };
    for (const Case& c : cases) {
        DetectOptions o;
        c.change(o);
        const Fault f = checkDetectOptions(o);
        EXPECT_EQ(f.kind, FaultKind::BadOption) << c.what;
        EXPECT_EQ(f.subject, c.subject) << c.what;
        EXPECT_NE(f.message.find(c.words), std::string::npos) << c.what << ": " << f.message;
    }
    // The defaults pass, so each refusal above comes from the one changed option.
    EXPECT_FALSE(checkDetectOptions(DetectOptions()));
}

TEST(Detect, AnImageSmallerThanTheWindowAtEveryScaleIsRefused) {
    // At the smallest scale, 0.5, the window is still 40 x 40: 30 rows are too few, however many
    // columns there are.
    const GrayImage small = page(30, 200, {});
    Fault fault;
    detectIn({&small}, DetectOptions(), 2, &fault);
    EXPECT_EQ(fault.kind, FaultKind::BadImage);
    EXPECT_EQ(fault.subject, "image 1");
    EXPECT_NE(fault.message.find("smaller than the template's 80 x 80 window at every scale"), std::string::npos)
        << fault.message;
}

TEST(Detect, CsvCountsFromOneAndQuotesNames) {
    Detection d;
    d.image = 1;
    d.name = "page \"2\".png";
    d.rank = 1;
    d.score = 61.25;
    d.row = 0;
    d.col = 9;
    d.height = 95;
    d.width = 96;
    d.scale = 1.1892071150027208;
    // Image, row and column are stored from 0 and written from 1, so 1, 0, 9 become 2, 1, 10; rank
    // already counts from 1. Quotes inside a name are doubled, and the scale keeps enough digits
    // to be read back exactly.
    EXPECT_EQ(detectionsCsvText({d}),
              "image,name,rank,score,row,col,height,width,scale\n"
              "2,\"page \"\"2\"\".png\",1,61.25,1,10,95,96,1.1892071150027208\n");
}

TEST(Detect, PictureShowsTheBoxesAndRefusesBoxesOutsideTheImage) {
    const GrayImage p = page(200, 240, {{3, 60, 70, 90}});
    const Detections d = detectIn({&p}, DetectOptions(), 2);
    ASSERT_EQ(d.found.size(), 1u);
    Raster picture;
    ASSERT_FALSE(detectionPicture(demoTemplate(), p, d.found, 2, picture));
    EXPECT_EQ(picture.rows, 400);
    EXPECT_EQ(picture.cols, 480);
    // The box's left edge is drawn in its colour, the template in red inside.
    const Detection& e = d.found[0];
    // Box positions are in page pixels, so both are doubled for a picture magnified 2 times. This
    // is the middle of the left edge, away from the corners.
    const std::uint8_t* edge = picture.at((e.row + e.height / 2) * 2, e.col * 2);
    EXPECT_EQ(edge[2], 200);
    int red = 0;
    for (int x = e.row * 2; x < (e.row + e.height) * 2; ++x)
        for (int y = e.col * 2; y < (e.col + e.width) * 2; ++y) red += picture.at(x, y)[0] > 150 && picture.at(x, y)[1] < 60;
    EXPECT_GT(red, 200);
    std::vector<Detection> outside = d.found;
    // The box is about 90 rows high, so from row 150 it would end near 240, past the page's 200
    // rows.
    outside[0].row = 150;
    EXPECT_EQ(detectionPicture(demoTemplate(), p, outside, 1, picture).kind, FaultKind::BadInput);
}

}  // namespace
