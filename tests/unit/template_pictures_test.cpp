// The whole picture operations: every file written into a folder made for
// them, the counts of the grids, a folder that cannot be made, and scored
// images drawn with their sketches.
#include "src/pictures/template_pictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

// Draws pictures from small hand-made data and checks the files, counts and sketches that come
// back. smallOptions fixes a 20 x 20 image, so the pixel and sketch vectors filled in by the tests
// hold 400 values. tempFolder clears what an earlier run left but does not create the folder, so a
// test can show whether the drawing code makes it.
std::string tempFolder(const std::string& name) {
    const std::string folder = ::testing::TempDir() + "tavrin_template_pictures_" + name;
    std::filesystem::remove_all(folder);
    return folder;
}

TemplateOptions smallOptions() {
    TemplateOptions o;
    o.numOrient = 4;
    o.halfSize = 3;
    o.imageSize[0] = o.imageSize[1] = 20;
    return o;
}

// Three images, three elements, the second selected again as the third.
TrainedTemplate trained() {
    TrainedTemplate t;
    t.options = smallOptions();
    // Parallel lists with one entry per element: the third repeats orientation 1 of the second,
    // two rows and two columns further on. mean and gain below hold one value for each element
    // too.
    t.elements = Elements{{0, 1, 1}, {6, 12, 12}, {6, 14, 14}};
    t.mean = {2, 1.5, 1};
    t.gain = {-1, -0.5, -0.2};
    for (int k = 0; k < 3; ++k) {
        t.images.push_back(GrayImage{20, 20, std::vector<double>(400, 0.25 * k)});
        t.sketches.emplace_back(400, 0.0);
        t.names.push_back("image" + std::to_string(k) + ".png");
        t.scores.push_back(k);
    }
    return t;
}

TEST(TemplatePictures, WritesEveryPictureIntoAFolderMadeForThem) {
    const std::string folder = tempFolder("all") + "/inner";
    PictureOptions options;
    // One less than the three images and three steps, so the shown counts must come out as 2 while
    // the totals stay 3.
    options.maxTiles = 2;
    TemplatePictureFiles files;
    ASSERT_FALSE(writeTemplatePictures(trained(), options, folder, files));
    for (const std::string& file : {files.templateFile, files.images, files.steps, files.scores}) {
        EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(folder));
        EXPECT_GT(std::filesystem::file_size(file), 100u) << file;
    }
    EXPECT_EQ(std::filesystem::path(files.steps).filename(), "steps.png");
    EXPECT_EQ(files.imagesShown, 2);
    EXPECT_EQ(files.imagesTotal, 3);
    EXPECT_EQ(files.stepsShown, 2);
    EXPECT_EQ(files.stepsTotal, 3);
}

TEST(TemplatePictures, FaultsLeaveNoFiles) {
    const std::string base = tempFolder("faults");
    std::filesystem::create_directories(base);
    const std::string blocker = base + "/file";
    // A plain file now stands where a parent folder is needed, so making blocker/pictures fails
    // whatever rights the test runs with.
    std::FILE* f = std::fopen(blocker.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    TemplatePictureFiles files;
    const Fault cannot = writeTemplatePictures(trained(), PictureOptions(), blocker + "/pictures", files);
    EXPECT_EQ(cannot.kind, FaultKind::CannotWrite);
    EXPECT_NE(cannot.message.find(blocker), std::string::npos) << cannot.message;

    TrainedTemplate bad = trained();
    // Two names for three images: the mismatch must be found before the folder is made, which the
    // last check confirms.
    bad.names.pop_back();
    EXPECT_EQ(writeTemplatePictures(bad, PictureOptions(), base + "/bad", files).kind, FaultKind::BadInput);
    EXPECT_FALSE(std::filesystem::exists(base + "/bad"));
}

TEST(TemplatePictures, ScoredImagesAreDrawnWhereEachFoundTheElements) {
    ImagesToDraw s;
    s.options = smallOptions();
    s.options.deformedDrawCount = 1;
    s.elements = Elements{{0}, {10}, {10}};
    s.places = {ImagePlaces{{0}, {5}, {6}, {1}}, ImagePlaces{{0}, {5}, {6}, {-1}}};
    s.images.assign(2, GrayImage{20, 20, std::vector<double>(400, 0.5)});
    s.names = {"found", "not found"};
    s.scores = {1, -1};
    const std::string file = tempFolder("scored") + "/scored.png";
    ScoredDrawing drawing;
    ASSERT_FALSE(drawScoredImages(s, PictureOptions(), file, drawing));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(drawing.shown, 2);
    EXPECT_EQ(drawing.total, 2);
    ASSERT_EQ(drawing.sketches.size(), 2u);
    // Drawn at the image's place (row 5, column 6), not the template's.
    EXPECT_GT(drawing.sketches[0][(6 - 1) * 20 + (5 - 1)], 0);
    // Sketches run column by column with places counted from 1: row 5, column 6 is index 104, and
    // the template's row 10, column 10 is index 189.
    EXPECT_EQ(drawing.sketches[0][(10 - 1) * 20 + (10 - 1)], 0);
    for (const double v : drawing.sketches[1]) EXPECT_EQ(v, 0);
}

}  // namespace
