// Scoring images with learned templates: on the training images the scores
// and sketches are the learner's, bit for bit; templates scored together
// give what each gives alone, at any thread count; a template that does
// not fit its images is refused before any image is read.
#include "src/run/score_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

const ImageRequest kDemo{TAVRIN_DEMO_IMAGES, {}};

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
    std::vector<std::uint64_t> b;
    for (double v : values) b.push_back(bits(v));
    return b;
}

GivenValue number(std::vector<double> values) { return GivenValue{GivenValue::Number, std::move(values), ""}; }

// The demo images learned with learnTemplate's defaults but for `changes`,
// once per set of changes.
const LearnedTemplate& learned(const std::map<Option, std::vector<double>>& changes) {
    static std::map<std::map<Option, std::vector<double>>, LearnedTemplate> runs;
    auto run = runs.find(changes);
    if (run != runs.end()) return run->second;
    GivenOptions given;
    given[Option::Verbose] = number({0});
    for (const auto& [option, values] : changes) given[option] = number(values);
    LearnedTemplate out;
    EXPECT_FALSE(learnTemplate(kDemo, given, 4, RunHooks{}, out));
    return runs.emplace(changes, std::move(out)).first->second;
}

const std::map<Option, std::vector<double>> kLikelihood{}, kSquareRoot{{Option::LikelihoodMode, {0}}};
// Other maps: another image size, another number of orientations.
const std::map<Option, std::vector<double>> kOtherFrontEnd{{Option::ImageSize, {60, 64}}, {Option::NumOrient, {12}}};

ScoredImages score(const std::vector<Template>& templates, int numThreads, const RunHooks& hooks = RunHooks{}) {
    ScoredImages out;
    const Fault fault = scoreImages(templates, kDemo, numThreads, hooks, out);
    EXPECT_FALSE(fault) << fault.message;
    return out;
}

bool hasRepeatedElement(const Template& t) {
    for (std::size_t k = 0; k < t.elements.size(); ++k)
        for (std::size_t j = 0; j < k; ++j)
            if (t.elements[k].orient == t.elements[j].orient && t.elements[k].x == t.elements[j].x &&
                t.elements[k].y == t.elements[j].y)
                return true;
    return false;
}

void expectSameScores(const ImageScores& a, const ImageScores& b) {
    EXPECT_EQ(bitsOf(a.score), bitsOf(b.score));
    ASSERT_EQ(a.places.size(), b.places.size());
    for (std::size_t i = 0; i < a.places.size(); ++i) {
        EXPECT_EQ(a.places[i].orient, b.places[i].orient) << "image " << i;
        EXPECT_EQ(a.places[i].x, b.places[i].x) << "image " << i;
        EXPECT_EQ(a.places[i].y, b.places[i].y) << "image " << i;
        EXPECT_EQ(bitsOf(a.places[i].localMax), bitsOf(b.places[i].localMax)) << "image " << i;
    }
}

TEST(ScoreImages, TheTrainingImagesGetTheLearnedScoresAndSketches) {
    for (const auto* mode : {&kLikelihood, &kSquareRoot}) {
        const LearnedTemplate& run = learned(*mode);
        const Template t = templateOf(run);
        SCOPED_TRACE(t.options.likelihoodMode ? "likelihood" : "square root");
        // The demo's likelihood template selects an element twice: its
        // replay reads the maximum that the first selection's suppressions
        // left.
        if (mode == &kLikelihood) {
            EXPECT_TRUE(hasRepeatedElement(t));
        }
        const ScoredImages scored = score({t}, 4);
        EXPECT_EQ(scored.names, run.names);
        EXPECT_EQ(bitsOf(scored.templates[0].score), bitsOf(run.imageScore));
        // Every element is drawn where the image found it (deformedDrawCount
        // is numElement): the places make the learner's image sketches.
        Symbols symbols;
        ASSERT_FALSE(elementSymbolSet(t.options.numOrient, t.options.halfSize, symbols));
        std::vector<std::vector<double>> sketches;
        ASSERT_FALSE(scoredSketches(t.options.imageSize[0], t.options.imageSize[1], {run.orient, run.x, run.y},
                                    scored.templates[0].places, t.options.deformedDrawCount, symbols, sketches));
        EXPECT_EQ(sketches, run.imageSketches);
    }
}

TEST(ScoreImages, TemplatesScoredTogetherGiveWhatEachGivesAloneAtAnyThreadCount) {
    // Two share their maps, the third has maps of its own.
    const std::vector<Template> templates{templateOf(learned(kLikelihood)), templateOf(learned(kOtherFrontEnd)),
                                          templateOf(learned(kSquareRoot))};
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const ScoredImages together = score(templates, threads);
        ASSERT_EQ(together.templates.size(), templates.size());
        for (std::size_t t = 0; t < templates.size(); ++t) {
            SCOPED_TRACE(t);
            expectSameScores(together.templates[t], score({templates[t]}, 1).templates[0]);
        }
    }
}

TEST(ScoreImages, ATemplateThatDoesNotFitItsImagesIsRefusedBeforeAnyImageIsRead) {
    // The demo template's elements lie from 9 to 72; at 40 x 40 the grid
    // spans 7..32.
    Template small = templateOf(learned(kLikelihood));
    GivenOptions given = givenOptions(small.options);
    given[Option::ImageSize] = number({40, 40});
    ASSERT_FALSE(resolveOptions(given, nullptr, small.options));
    small.filter = templateFilter(small.options);
    ScoredImages out;
    const Fault fault = scoreImages({templateOf(learned(kLikelihood)), small}, ImageRequest{"/no/such/folder", {}},
                                    1, RunHooks{}, out);
    EXPECT_EQ(fault.kind, FaultKind::BadTemplate);
    EXPECT_EQ(fault.subject.rfind("templates[1].elements[", 0), 0u) << fault.subject;
    EXPECT_TRUE(out.templates.empty());
}

struct Progress {
    std::vector<int> done;
    bool cancelAfterFirst = false;
};

TEST(ScoreImages, ReportsProgressByGroupsOfImagesAndStopsWhenCancelled) {
    const std::vector<Template> templates{templateOf(learned(kLikelihood))};
    for (bool cancel : {false, true}) {
        Progress seen{{}, cancel};
        RunHooks hooks;
        hooks.context = &seen;
        hooks.progress = [](void* context, Stage stage, int done, int total) {
            EXPECT_EQ(stage, Stage::Scoring);
            EXPECT_EQ(total, 27);
            static_cast<Progress*>(context)->done.push_back(done);
        };
        hooks.cancelled = [](void* context) {
            const auto* p = static_cast<const Progress*>(context);
            return p->cancelAfterFirst && !p->done.empty();
        };
        ScoredImages out;
        const Fault fault = scoreImages(templates, kDemo, 1, hooks, out);
        // One thread: groups of 8 images.
        if (cancel) {
            EXPECT_EQ(fault.kind, FaultKind::Cancelled);
            EXPECT_EQ(seen.done, std::vector<int>{8});
            EXPECT_TRUE(out.templates.empty());
        } else {
            EXPECT_FALSE(fault);
            EXPECT_EQ(seen.done, (std::vector<int>{8, 16, 24, 27}));
        }
    }
}

}  // namespace
