// The gateway: how inputs are read, the derived bucket width, the work memory
// routines, and what a whole call writes and leaves alone.
#include "tests/support/digest.h"
#include "src/core/kept_memory.h"
#include "tests/support/host/octave/quit.h"
#include "tests/support/staged_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace testing_support;
using tavrin::pixelIndex;

namespace {

TEST(Gateway, IntegerInputsRoundHalvesUpward) {
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 3}, {2.49, 2}, {-2.5, -2}, {-0.5, 0}, {0.4, 0}, {0.5, 1}, {-0.7, -1}, {7.0, 7}};
    for (const auto& c : cases) EXPECT_EQ(tavrin::roundInput(c.in), c.out) << c.in;
}

TEST(Gateway, UnpacksRoundedIntegersAndRealsUnchanged) {
    Params p;
    p.numImage = 2;
    p.numOrient = 3;
    StagedCall c(p);
    // Rounded integer inputs, and the two real inputs passed through as they are.
    *CallArgs::data(c.args[tavrin::LikelihoodMode]) = 0.4;
    *CallArgs::data(c.args[tavrin::HalfSize]) = 1.5;
    *CallArgs::data(c.args[tavrin::Saturation]) = 2.7;
    *CallArgs::data(c.args[tavrin::Threshold]) = 0.3;
    const std::vector<const mxArray*> inputs = c.args.list();
    tavrin::unpackArguments(c.s, inputs.data());
    EXPECT_EQ(c.s.likelihoodMode, 0);
    EXPECT_EQ(c.s.halfSize, 2);
    EXPECT_EQ(c.s.saturation, 2.7);
    EXPECT_EQ(c.s.threshold, 0.3);
}

TEST(Gateway, BucketWidthFromTheTopOfTheScoreRange) {
    const struct {
        int likelihoodMode;
        double width;
    } cases[] = {{1, 3.0}, {0, 0.6}, {-1, 3.0}};
    for (const auto& c : cases) {
        Params p;
        p.saturation = 16;
        p.threshold = 1;
        p.numBucket = 5;
        p.likelihoodMode = c.likelihoodMode;
        StagedCall call(p);
        EXPECT_DOUBLE_EQ(call.s.bucketWidth, c.width) << "likelihoodMode " << c.likelihoodMode;
    }
}

TEST(Gateway, CellTablesFollowLinearCellOrder) {
    Params p;
    p.numImage = 2;
    p.numOrient = 3;
    p.numElement = 2;
    StagedCall c(p);
    // Image 1 at orientation 2 is element 5: row 2, column 3 of the 2-by-3 cell.
    const mxArray* maps = c.args[tavrin::ResponseMaps];
    EXPECT_EQ(c.s.responseMaps[5], CallArgs::data(maps->cells[1 + 2 * 2]));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c.s.responseMaps[k], CallArgs::data(maps->cells[k]));
    for (int k = 0; k < 9; ++k) EXPECT_EQ(c.s.factorMaps[k], CallArgs::data(c.args.factor(k % 3, k / 3)));
    for (int o = 0; o < 3; ++o) EXPECT_EQ(c.s.symbolMaps[o], CallArgs::data(c.args.symbol(o)));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(c.s.imageSketches[i], CallArgs::data(c.args.imageSketch(i)));
    for (int k = 0; k < 2; ++k) EXPECT_EQ(c.s.stepSketches[k], CallArgs::data(c.args.stepSketch(k)));
    EXPECT_EQ(c.s.templateSketch, CallArgs::data(c.args[tavrin::TemplateSketch]));
    EXPECT_EQ(c.s.selectedGain, CallArgs::data(c.args[tavrin::SelectedGain]));
}

TEST(Gateway, PixelIndexIsColumnMajor) {
    const struct {
        int x, y, rows, cols, index;
    } cases[] = {{1, 1, 5, 7, 0}, {1, 1, 1, 1, 0}, {3, 2, 5, 7, 7}, {5, 7, 5, 7, 34}, {3, 3, 5, 5, 12}};
    for (const auto& c : cases) EXPECT_EQ(pixelIndex(c.x, c.y, c.rows, c.cols), c.index);
}

// The tables of a run, each in one block, are zero-filled with adjacent
// rows; the run's state owns them and gives every one back when it ends,
// kept ones to the memory the process keeps.
TEST(Gateway, TablesInOneBlockAreZeroFilledAdjacentRowsAndGivenBackByTheState) {
    tavrin::releaseKeptMemory();
    for (const bool keep : {false, true}) {
        host::CallScope scope;
        {
            tavrin::Problem problem;
            problem.keepWorkMemory = keep;
            tavrin::LearnState s = tavrin::makeState(problem, tavrin::mexHooks());
            double** doubles = tavrin::allocDoubleTable(s, 3, 5, tavrin::Fill::Zero);
            unsigned char** bytes = tavrin::allocByteTable(s, 2, 7, tavrin::Fill::Zero);
            int** rows = tavrin::allocIntRows(s, 4, 3);
            unsigned char** none = tavrin::allocByteTable(s, 0, 7, tavrin::Fill::Zero);
            // Each table's row pointers and its block, the kept blocks outside the host.
            EXPECT_EQ(scope.result().blocksAllocated, keep ? 1u + 1u + 2u + 1u : 2u + 2u + 2u + 1u) << keep;
            for (int r = 0; r < 3; ++r) {
                EXPECT_EQ(doubles[r], doubles[0] + 5 * r);
                for (int k = 0; k < 5; ++k) EXPECT_EQ(doubles[r][k], 0.0);
            }
            for (int r = 0; r < 2; ++r) {
                EXPECT_EQ(bytes[r], bytes[0] + 7 * r);
                for (int k = 0; k < 7; ++k) EXPECT_EQ(bytes[r][k], 0);
            }
            for (int r = 0; r < 4; ++r) {
                EXPECT_EQ(rows[r], rows[0] + 3 * r);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(rows[r][k], 0);
            }
            tavrin::giveBack(s, none);
            EXPECT_EQ(scope.result().blocksReclaimed, scope.result().blocksAllocated - 1) << keep;
        }
        EXPECT_EQ(scope.result().blocksReclaimed, 0u) << keep;
        // No kept block is left in use: clearing frees them all.
        tavrin::releaseKeptMemory();
        EXPECT_EQ(tavrin::keptBytes(), 0u) << keep;
    }
}

// Every allocation of a call refused in turn, as Octave refuses one: its
// mxCalloc throws an error without an identifier. The call fails with
// Tavrin1:outOfMemory, leaves no kept table in use (clear Tavrin1 frees
// them all) and the next call gives the digest of an undisturbed one.
TEST(Gateway, EveryRefusedAllocationIsOutOfMemoryAndLeavesNothingInUse) {
    const Params p = peaksParams();
    const auto digestOfCall = [&](host::CallResult* result) {
        CallArgs a(p);
        fillPeaks(a, 11);
        const host::CallResult r = a.run();
        if (result != nullptr) *result = r;
        return callDigest(a, r);
    };
    host::CallResult undisturbed;
    const std::uint64_t expected = digestOfCall(&undisturbed);
    ASSERT_FALSE(undisturbed.raised);
    ASSERT_GT(undisturbed.blocksAllocated, 5u);
    for (long k = 0; k < static_cast<long>(undisturbed.blocksAllocated); ++k) {
        host::refuseAllocation(k);
        host::CallResult refused;
        digestOfCall(&refused);
        host::refuseAllocation(-1);
        ASSERT_TRUE(refused.raised) << "allocation " << k;
        EXPECT_EQ(refused.error.id, "Tavrin1:outOfMemory") << "allocation " << k << ": " << refused.error.text;
        host::clearCommand();
        EXPECT_EQ(tavrin::keptBytes(), 0u) << "allocation " << k << ": kept tables left in use";
        EXPECT_EQ(digestOfCall(nullptr), expected) << "allocation " << k;
    }
    host::clearCommand();
}

// Ctrl-C in Octave marks an interrupt pending; the command sees it at its
// first poll and stops with Tavrin1:interrupted, writing nothing (the first
// poll comes before the first step) and leaving nothing in use; the next
// call, with no interrupt pending, is undisturbed.
TEST(Gateway, AnOctaveInterruptStopsTheCallWithTavrin1Interrupted) {
    const Params p = peaksParams();
    CallArgs undisturbed(p);
    fillPeaks(undisturbed, 13);
    const host::CallResult expected = undisturbed.run();
    ASSERT_FALSE(expected.raised);

    CallArgs a(p);
    fillPeaks(a, 13);
    const std::vector<double> before = everythingWritten(a);
    octave_interrupt_state = 1;
    const host::CallResult r = a.run();
    octave_interrupt_state = 0;
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.error.id, "Tavrin1:interrupted") << r.error.text;
    EXPECT_EQ(everythingWritten(a), before);
    EXPECT_TRUE(r.printed.empty());
    host::clearCommand();
    EXPECT_EQ(tavrin::keptBytes(), 0u);

    CallArgs again(p);
    fillPeaks(again, 13);
    EXPECT_EQ(callDigest(again, again.run()), callDigest(undisturbed, expected));
    host::clearCommand();
}

TEST(Host, ReclaimsWhatACallLeaves) {
    Params p;
    p.numImage = 2;
    p.numOrient = 3;
    p.numElement = 2;
    const host::CallResult r = CallArgs(p).run();
    ASSERT_FALSE(r.raised);
    // The gateway's five cell tables are left to the host; the core releases
    // all of its own work memory.
    EXPECT_EQ(r.blocksReclaimed, 5u);
    EXPECT_GT(r.blocksAllocated, r.blocksReclaimed);
}

TEST(Gateway, WritesOnlyTheFirstNumElementEntries) {
    const Params p = peaksParams();
    CallArgs a(p);
    fillPeaks(a, 7);
    // Longer per-element vectors: the entries past numElement keep their values.
    const tavrin::Input vectors[] = {tavrin::SelectedOrient, tavrin::SelectedX, tavrin::SelectedY,
                                       tavrin::SelectedMean, tavrin::SelectedGain};
    for (auto k : vectors) a.args[k] = a.ws.matrix(p.numElement + 2, 1, -5.0);
    const host::CallResult r = a.run();
    ASSERT_FALSE(r.raised) << r.error.text;
    EXPECT_EQ(r.outputsCreated, 0u);
    for (auto k : vectors) {
        for (int e = 0; e < p.numElement; ++e) EXPECT_NE(a.value(k, e), -5.0);
        EXPECT_EQ(a.value(k, p.numElement), -5.0);
        EXPECT_EQ(a.value(k, p.numElement + 1), -5.0);
    }
}

TEST(Gateway, NothingToSelectLeavesEveryArrayAsItWas) {
    for (int numElement : {0, -3}) {
        Params p = peaksParams();
        p.numElement = numElement;
        CallArgs a(p);
        fillPeaks(a, 3);
        const std::vector<double> before = *a.response(1, 2)->data;
        const host::CallResult r = a.run();
        EXPECT_FALSE(r.raised);
        EXPECT_TRUE(r.printed.empty());
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_EQ(*a.response(1, 2)->data, before);
        EXPECT_EQ(a.value(tavrin::ImageScore, 0), 0.0);
        EXPECT_EQ(a.value(tavrin::TemplateSketch, 0), 0.0);
    }
}

TEST(Gateway, ResultsAreBitIdenticalForEveryThreadCount) {
    std::vector<double> reference;
    std::string printed;
    for (const char* threads : {"1", "2", "3", "8"}) {
        ASSERT_EQ(setenv("TAVRIN_THREADS", threads, 1), 0);
        CallArgs a(peaksParams());
        fillPeaks(a, 11);
        const host::CallResult r = a.run();
        ASSERT_FALSE(r.raised);
        const std::vector<double> all = everythingWritten(a);
        if (reference.empty()) {
            reference = all;
            printed = r.printed;
            continue;
        }
        EXPECT_EQ(r.printed, printed) << threads << " threads";
        ASSERT_EQ(all.size(), reference.size());
        EXPECT_EQ(std::memcmp(all.data(), reference.data(), all.size() * sizeof(double)), 0) << threads << " threads";
    }
    unsetenv("TAVRIN_THREADS");
}

// The bits of everything a fixed call writes, folded into one number. With
// TAVRIN_DIGEST_FILE set it is written there, so that builds with other
// optimisation levels can be compared (scripts/test.sh does).
TEST(Gateway, DigestOfAFixedCall) {
    Params p = peaksParams();
    p.numImage = 5;
    p.sizeX = 48;
    p.sizeY = 40;
    p.numElement = 12;
    CallArgs a(p);
    fillPeaks(a, 23);
    const host::CallResult r = a.run();
    ASSERT_FALSE(r.raised);
    const std::uint64_t digest = callDigest(a, r);
    EXPECT_NE(r.printed.find("11:  (orient"), std::string::npos) << "every element selected";
    if (const char* file = std::getenv("TAVRIN_DIGEST_FILE")) {
        FILE* out = std::fopen(file, "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "%016llx\n", static_cast<unsigned long long>(digest));
        std::fclose(out);
    }
}

// The work memory stays in proportion to the arguments whatever the scalars
// say: with a huge shift limit on tiny maps, the shift tables keep only the
// steps that can land on a map.
TEST(Gateway, WorkMemoryIsBoundedByTheArgumentsNotByTheShiftLimit) {
    for (const int numOrient : {1, 100}) {
        Params p;
        p.numOrient = numOrient;
        p.sizeX = p.sizeY = 1;
        p.locationShiftLimit = 1 << 20;
        CallArgs a(p);
        std::size_t argumentBytes = 0;
        for (const double v : everythingWritten(a)) argumentBytes += sizeof v;
        const host::CallResult r = a.run();
        ASSERT_FALSE(r.raised) << r.error.text;
        EXPECT_LE(r.peakBytes, 4 * argumentBytes + 65536) << numOrient << " orientations";
    }
}

}  // namespace
