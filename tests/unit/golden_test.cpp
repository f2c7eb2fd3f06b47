// Seeded random calls of the whole command, each folded into one digest of
// everything it writes, prints and warns. tests/golden/digests.txt holds the
// digests that a reference build gave; every build must reproduce each of
// them at every thread count, so that a faster implementation is held to the
// same bits. TAVRIN_WRITE_GOLDEN=<file> writes this build's digests there
// instead of comparing.
//
// The cases lean on the awkward paths: grids too small for numElement, empty
// grids, thresholds at or below 0 (off-grid locations listed, a mean at or
// below 0 ending the selection in likelihood mode), NaN, infinite, negative
// and sub-floor responses, plateaus of equal values, every orientation turn
// allowed, grid steps above 1, no shifts, halfSize 0, one bucket, and
// deformed drawing for none, some or all of the elements.
#include "tests/support/call_args.h"
#include "tests/support/digest.h"
#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kNumCases = 300;
// The last few cases are of a realistic shape, where the per-image work of a
// selection step is large enough to be split.
constexpr int kNumRealistic = 6;

// Corner: one response at the last grid location and 0 elsewhere, so that
// the first selection can leave every score at exactly 0 and the next takes
// a listed location: off the grid, where its window passes the grid's end.
enum class Responses { Smooth, Plateaus, Sparse, Corner };

struct Case {
    Params p;
    Responses responses = Responses::Smooth;
    bool specials = false;  // NaN, infinite and sub-floor responses
    bool wipe = false;      // every factor 0: each selection clears its whole window
    bool negatives = false;
    bool startFilled = false;  // sketches and image scores start non-zero
    std::uint64_t seed = 0;

    std::string summary() const {
        static const char* const names[] = {"smooth", "plateaus", "sparse", "corner"};
        char text[320];
        std::snprintf(text, sizeof text,
                      "n=%d o=%d h=%d X=%d Y=%d L=%d Lo=%d s=%d k=%d sat=%g lik=%d thr=%g nb=%d ddc=%d %s%s%s%s%s",
                      p.numImage, p.numOrient, p.halfSize, p.sizeX, p.sizeY, p.locationShiftLimit,
                      p.orientShiftLimit, p.subsampleStep, p.numElement, p.saturation, p.likelihoodMode,
                      p.threshold, p.numBucket, p.deformedDrawCount, names[static_cast<int>(responses)],
                      specials ? "+special" : "", wipe ? "+wipe" : "", negatives ? "+negative" : "", startFilled ? "+filled" : "");
        return text;
    }
};

Case makeCase(int index) {
    Random r(0x7a57u * 1000003u + static_cast<std::uint64_t>(index));
    Case c;
    c.seed = r.next();
    Params& p = c.p;
    const bool realistic = index >= kNumCases - kNumRealistic;
    if (realistic) {
        p.numImage = r.between(6, 10);
        p.numOrient = r.between(8, 16);
        p.halfSize = r.between(2, 4);
        p.locationShiftLimit = r.between(2, 3);
        p.orientShiftLimit = 1;
        p.subsampleStep = r.between(1, 2);
        p.sizeX = r.between(40, 64);
        p.sizeY = r.between(40, 64);
        p.numElement = r.between(20, 40);
    } else {
        p.numImage = r.between(1, 6);
        p.numOrient = r.between(1, 8);
        p.halfSize = r.between(0, 2);
        p.locationShiftLimit = r.between(0, 3);
        p.orientShiftLimit = r.chance(0.2) ? p.numOrient : r.between(0, std::min(2, p.numOrient));
        p.subsampleStep = r.between(1, 3);
        // From a little below the smallest side that has a grid location.
        const int h = p.halfSize, s = p.subsampleStep;
        const int least = s * ((h + 1) / s + 2 + 2 * p.locationShiftLimit) + h;
        // Many elements mostly on small maps, where the candidates run out.
        const bool many = r.chance(0.3);
        const int spread = many ? 8 : 18;
        p.sizeX = r.between(std::max(1, least - 1), least + spread);
        p.sizeY = r.between(std::max(1, least - 1), least + spread);
        p.numElement = many ? r.between(20, 60) : r.between(1, 12);
    }
    // A square of a half, so that capped square roots are exact as well.
    const double root = r.between(3, 12) * 0.5;
    p.saturation = root * root;
    p.likelihoodMode = r.chance(0.5) ? (r.chance(0.1) ? 2 : 1) : 0;
    const double top = p.likelihoodMode != 0 ? p.saturation : std::sqrt(p.saturation);
    const double pick = r.uniform();
    p.threshold = pick < 0.15 ? 0.0 : pick < 0.4 ? -r.between(1, 16) * 0.125 : std::floor(r.uniform() * 0.3 * top * 8) / 8;
    p.numBucket = r.chance(0.15) ? 1 : r.between(2, 120);
    p.deformedDrawCount = r.between(-1, p.numElement + 1);
    c.responses = static_cast<Responses>(r.between(0, 3));
    c.specials = !realistic && r.chance(0.25);
    c.negatives = r.chance(0.2);
    c.startFilled = r.chance(0.2);
    c.wipe = c.responses == Responses::Corner || r.chance(0.3);
    return c;
}

// Fills the inputs, and the outputs the call adds to or draws over.
void fillInputs(const Case& c, const CallArgs& a) {
    const Params& p = c.p;
    Random r(c.seed);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {nan, inf, -inf, -2e10};
    const double reach = p.saturation * 1.25;
    for (int i = 0; i < p.numImage; ++i)
        for (int o = 0; o < p.numOrient; ++o) {
            mxArray* map = a.response(i, o);
            // Levels are squares of halves, so that square-root sums and
            // their corrections are exact and scores can come back to 0.
            const auto level = [&](int lo) {
                const double half = r.between(lo, 6) * 0.5;
                return half * half;
            };
            // Plateaus: constant blocks of a few levels.
            const int block = r.between(2, 5);
            std::vector<double> levels(8);
            for (double& v : levels) v = level(0);
            const double cornerLevel = level(1);
            const int s = p.subsampleStep, L = p.locationShiftLimit;
            const int cornerX = ((p.sizeX - p.halfSize) / s - 1 - L) * s;
            const int cornerY = ((p.sizeY - p.halfSize) / s - 1 - L) * s;
            for (int y = 1; y <= p.sizeY; ++y)
                for (int x = 1; x <= p.sizeX; ++x) {
                    double v = 0;
                    switch (c.responses) {
                        case Responses::Smooth: {
                            // Multiplied out, not std::pow, whose rounding differs between libraries.
                            const double u = r.uniform();
                            v = reach * u * u * u;
                            break;
                        }
                        case Responses::Plateaus:
                            v = levels[static_cast<std::size_t>(((x - 1) / block * 3 + (y - 1) / block) % 8)];
                            break;
                        case Responses::Sparse: v = r.chance(0.06) ? level(1) : 0.0; break;
                        case Responses::Corner: v = x == cornerX && y == cornerY ? cornerLevel : 0.0; break;
                    }
                    if (c.negatives && r.chance(0.3)) v -= reach / 2;
                    if (c.specials && r.chance(0.02)) v = specials[r.between(0, 3)];
                    a.at(map, x, y) = v;
                }
        }
    // Factor maps: 0 on a diamond of a random radius around the centre, other
    // factors below, at and above 1 around it, and now and then NaN.
    const int w = 4 * p.halfSize + 1, centre = 2 * p.halfSize + 1;
    const double ring[] = {0.0, 0.25, 0.5, 1.0, 1.25};
    for (int ao = 0; ao < p.numOrient; ++ao)
        for (int b = 0; b < p.numOrient; ++b) {
            const int radius = r.between(ao == b ? 0 : -1, 2 * p.halfSize);
            for (int x = 1; x <= w; ++x)
                for (int y = 1; y <= w; ++y) {
                    const bool core = c.wipe || std::abs(x - centre) + std::abs(y - centre) <= radius;
                    double f = core ? 0.0 : ring[r.between(0, 4)];
                    if (r.chance(0.01)) f = nan;
                    a.at(a.factor(ao, b), x, y) = f;
                }
        }
    for (int o = 0; o < p.numOrient; ++o)
        for (double& v : *a.symbol(o)->data) v = r.between(0, 8) * 0.25;
    if (!c.startFilled) return;
    const auto scatter = [&](mxArray* map) {
        for (double& v : *map->data) v = r.chance(0.1) ? r.between(1, 8) * 0.25 : 0.0;
    };
    scatter(a[tavrin::TemplateSketch]);
    for (int i = 0; i < p.numImage; ++i) scatter(a.imageSketch(i));
    for (int k = 0; k < p.numElement; ++k) scatter(a.stepSketch(k));
    for (int i = 0; i < p.numImage; ++i) CallArgs::data(a[tavrin::ImageScore])[i] = r.between(-4, 4) * 0.5;
}

struct Outcome {
    std::uint64_t digest = 0;
    bool raised = false;
    std::string error;
    int numSelected = 0;
    bool exhausted = false;
    bool offGrid = false;  // an element at a multiple of the step outside the candidate grid
};

Outcome runCase(const Case& c) {
    CallArgs a(c.p);
    fillInputs(c, a);
    const host::CallResult result = a.run();
    Outcome out;
    out.raised = result.raised;
    out.error = result.error.id + ": " + result.error.text;
    out.digest = callDigest(a, result);
    for (const host::Message& w : result.warnings) out.exhausted |= w.id == "Tavrin1:candidatesExhausted";
    // The candidate grid in grid indices, as the command lays it out.
    const Params& p = c.p;
    const int s = p.subsampleStep, first = (p.halfSize + 1) / s + 1 + p.locationShiftLimit;
    const int lastX = (p.sizeX - p.halfSize) / s - 1 - p.locationShiftLimit;
    const int lastY = (p.sizeY - p.halfSize) / s - 1 - p.locationShiftLimit;
    for (int k = 0; k < p.numElement; ++k) {
        const double x = a.value(tavrin::SelectedX, k), y = a.value(tavrin::SelectedY, k);
        if (std::isnan(x)) break;
        ++out.numSelected;
        const int gx = static_cast<int>(x) / s, gy = static_cast<int>(y) / s;
        out.offGrid |= gx < first || gx > lastX || gy < first || gy > lastY;
    }
    return out;
}

std::string digestText(std::uint64_t digest) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, digest);
    return text;
}

// How many cases reach each awkward path, to show what the digests cover.
void printCoverage(const std::vector<Case>& cases, const std::vector<Outcome>& outcomes) {
    std::map<std::string, int> hits;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Params& p = cases[k].p;
        const Outcome& o = outcomes[k];
        const bool likelihood = p.likelihoodMode != 0;
        const std::pair<const char*, bool> paths[] = {
            {"likelihood mode", likelihood},
            {"square-root mode", !likelihood},
            {"threshold <= 0", p.threshold <= 0},
            {"candidates exhausted (warning, NaN entries)", o.exhausted},
            {"exhausted before the first element", o.exhausted && o.numSelected == 0},
            {"likelihood, threshold <= 0, ended early (a mean <= 0 among them)",
             likelihood && p.threshold <= 0 && o.exhausted && o.numSelected > 0},
            {"all numElement elements selected", !o.exhausted && p.numElement > 0},
            {"off-grid listed location selected", o.offGrid},
            {"NaN, infinite or sub-floor responses", cases[k].specials},
            {"negative responses", cases[k].negatives},
            {"plateaus of equal responses", cases[k].responses == Responses::Plateaus},
            {"sparse responses (exact zeros)", cases[k].responses == Responses::Sparse},
            {"orientShiftLimit == numOrient", p.orientShiftLimit == p.numOrient},
            {"subsampleStep > 1", p.subsampleStep > 1},
            {"locationShiftLimit == 0", p.locationShiftLimit == 0},
            {"halfSize == 0", p.halfSize == 0},
            {"numBucket == 1", p.numBucket == 1},
            {"deformed drawing for none", p.deformedDrawCount <= 0 && o.numSelected > 0},
            {"deformed drawing for some, not all", p.deformedDrawCount > 0 && p.deformedDrawCount < o.numSelected},
            {"deformed drawing for all", p.deformedDrawCount >= o.numSelected && o.numSelected > 0},
            {"sketches and scores start non-zero", cases[k].startFilled},
            {"every factor 0", cases[k].wipe},
        };
        for (const auto& path : paths) hits[path.first] += path.second ? 1 : 0;
    }
    std::printf("golden cases: %zu\n", cases.size());
    for (const auto& [path, count] : hits) std::printf("  %4d  %s\n", count, path.c_str());
}

TEST(Golden, EveryCaseReproducesItsDigestAtEveryThreadCount) {
    std::vector<Case> cases;
    for (int k = 0; k < kNumCases; ++k) cases.push_back(makeCase(k));

    if (const char* file = std::getenv("TAVRIN_WRITE_GOLDEN")) {
        std::ofstream out(file);
        ASSERT_TRUE(out) << file;
        out << "# case, parameters and responses, digest of what the call wrote, printed and warned\n";
        std::vector<Outcome> outcomes;
        for (int k = 0; k < kNumCases; ++k) {
            outcomes.push_back(runCase(cases[static_cast<std::size_t>(k)]));
            ASSERT_FALSE(outcomes.back().raised) << "case " << k << ": " << outcomes.back().error;
            out << k << ' ' << cases[static_cast<std::size_t>(k)].summary() << ' ' << digestText(outcomes.back().digest)
                << '\n';
        }
        printCoverage(cases, outcomes);
        return;
    }

    std::ifstream in(TAVRIN_GOLDEN_FILE);
    ASSERT_TRUE(in) << TAVRIN_GOLDEN_FILE;
    std::vector<std::string> expected;  // "summary digest" of each case
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::size_t index;
        fields >> index >> std::ws;
        ASSERT_EQ(index, expected.size()) << line;
        expected.push_back(line.substr(static_cast<std::size_t>(fields.tellg())));
    }
    ASSERT_EQ(expected.size(), cases.size()) << "the golden file and the generator disagree on the number of cases";

    // Every thread count with the machine's widest search, and one thread
    // with each narrower one: on x86 SSE2 and the scalar search, which other
    // processors take anyway.
    struct Run {
        const char* threads;
        const char* simd;
    };
    std::vector<Run> runs = {{"1", nullptr}, {"3", nullptr}, {"8", nullptr}};
#if defined(__SSE2__)
    runs.push_back({"1", "sse2"});
    runs.push_back({"1", "scalar"});
#endif
    std::vector<Outcome> outcomes(cases.size());
    for (const Run& run : runs) {
        ASSERT_EQ(setenv("TAVRIN_THREADS", run.threads, 1), 0);
        if (run.simd != nullptr) {
            ASSERT_EQ(setenv("TAVRIN_SIMD", run.simd, 1), 0);
        }
        for (std::size_t k = 0; k < cases.size(); ++k) {
            outcomes[k] = runCase(cases[k]);
            ASSERT_FALSE(outcomes[k].raised) << "case " << k << ": " << outcomes[k].error;
            EXPECT_EQ(cases[k].summary() + ' ' + digestText(outcomes[k].digest), expected[k])
                << "case " << k << " at " << run.threads << " threads with " << (run.simd ? run.simd : "the widest search");
        }
        unsetenv("TAVRIN_SIMD");
    }
    unsetenv("TAVRIN_THREADS");
    printCoverage(cases, outcomes);
}

}  // namespace
