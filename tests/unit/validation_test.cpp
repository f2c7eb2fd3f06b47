// Bad calls are refused before anything is allocated or written: one case per
// rule, each spoiling one argument of a call that is otherwise sound, and the
// calls close to the rules that must still run.
#include "tests/support/call_args.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace testing_support;
using Spoil = std::function<void(CallArgs&)>;

namespace {

// Two images, two orientations, h = 1, and content everywhere, so that a
// sound call selects elements, suppresses the maps and draws the sketches.
Params soundParams() {
    Params p;
    p.numImage = 2;
    p.numOrient = 2;
    p.halfSize = 1;
    // The two sizes differ, so a map is 10*12 = 120 elements and a 10-by-11 one, with 110, falls
    // just short. The sizes named in the expected messages below follow from these numbers.
    p.sizeX = 10;
    p.sizeY = 12;
    p.locationShiftLimit = 1;
    p.orientShiftLimit = 1;
    p.numElement = 2;
    // The threshold has to stay below the saturation. The range from 0.1 to 6 also holds every
    // response that fillSound writes.
    p.saturation = 6;
    p.threshold = 0.1;
    p.numBucket = 5;
    p.deformedDrawCount = 1;
    return p;
}

// Fills the maps that the call reads. It runs before any spoiling and relies on the arrays having
// the sizes given by c.p.
void fillSound(CallArgs& c) {
    // Images and orientations count from 0, pixels from 1. The values run from 1 to 5: x = 1, y =
    // 1, i = o = 0 gives 1 + 10 % 5 = 1, and y = 2 gives 1 + 13 % 5 = 4. All of them lie above the
    // threshold 0.1, so there is something to select everywhere.
    for (int i = 0; i < c.p.numImage; ++i)
        for (int o = 0; o < c.p.numOrient; ++o)
            for (int x = 1; x <= c.p.sizeX; ++x)
                for (int y = 1; y <= c.p.sizeY; ++y) c.at(c.response(i, o), x, y) = 1 + (7 * x + 3 * y + i + o) % 5;
    // Assigning with the vector's own size changes the values and keeps the length, which the size
    // rules depend on.
    for (int a = 0; a < c.p.numOrient; ++a)
        for (int b = 0; b < c.p.numOrient; ++b) c.factor(a, b)->data->assign(c.factor(a, b)->data->size(), 0.5);
    // Each orientation gets its own value, 1 for the first and 2 for the second, so no symbol is
    // blank.
    for (int o = 0; o < c.p.numOrient; ++o) c.symbol(o)->data->assign(c.symbol(o)->data->size(), 1.0 + o);
}

// A copy of every number the call can reach, to tell whether it changed any.
std::vector<std::vector<double>> snapshot(const CallArgs& c) {
    // Goes one level deep: the numbers of an argument first, then those of its cell elements. The
    // vectors are copied, so later writes through the arguments do not reach the snapshot. Null
    // elements are skipped because one of the bad calls has such a hole, but the arguments
    // themselves must not be null.
    std::vector<std::vector<double>> numbers;
    for (const mxArray* a : c.args) {
        numbers.push_back(*a->data);
        for (const mxArray* e : a->cells)
            if (e != nullptr) numbers.push_back(*e->data);
    }
    return numbers;
}

// Compares bytes and not values, because NaN is unequal to itself: with ==, the NaN threshold row
// would look changed although nothing was written. It also tells 0.0 from -0.0.
bool sameBits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    // The lengths must agree before b[k] is read. Inside the loop, empty vectors skip memcmp,
    // since their data pointer may be null.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].size() != b[k].size() ||
            (!a[k].empty() && std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(double)) != 0))
            return false;
    return true;
}

struct Outcome {
    host::CallResult result;
    bool changed;  // whether any number the call could reach is different
};

// The sound call with `change` applied.
Outcome callWith(const Spoil& change) {
    // Each call gets arguments of its own, so what one case spoils cannot leak into the next.
    CallArgs c(soundParams());
    fillSound(c);
    // The change comes after the filling, which would otherwise overwrite it or run into arrays of
    // the wrong size, and before the snapshot, so that the spoiling itself does not count as a
    // change made by the call.
    change(c);
    const auto before = snapshot(c);
    host::CallResult r = c.run();
    // The second snapshot is taken while c still exists and after the run, so it sees whatever the
    // call wrote, also when the call raised an error.
    return {r, !sameBits(snapshot(c), before)};
}

// Swaps in a new scalar and leaves c.p and the other arrays as they were. A numElement of 3e9
// therefore comes with vectors still made for 2 elements, and the range rule has to speak before
// the size rule.
void setScalar(CallArgs& c, tavrin::Input k, double v) { c.args[k] = c.ws.scalar(v); }
// The captures are by value because the function runs much later, when a test takes its row from
// the table and these parameters are gone.
Spoil scalarIs(tavrin::Input k, double v) {
    return [k, v](CallArgs& c) { setScalar(c, k, v); };
}
// Takes a maker and not a finished array, since the replacement must come from the workspace of
// the call being spoiled, which does not exist yet when the tables are built.
Spoil replaced(tavrin::Input k, std::function<mxArray*(CallArgs&)> make) {
    return [k, make](CallArgs& c) { c.args[k] = make(c); };
}
// The element number e counts from 0 in column order, while messages use {row,column} from 1. In a
// 2-by-2 cell, e = 1 is {2,1}, e = 2 is {1,2} and e = 3 is {2,2}.
Spoil elementOf(tavrin::Input k, std::size_t e, std::function<mxArray*(CallArgs&)> make) {
    return [k, e, make](CallArgs& c) { c.args[k]->cells[e] = make(c); };
}
mxArray* ofClass(CallArgs& c, host::ClassId id) { return c.ws.ofClass(id, 1, 1); }
// An argument held in one of Octave's compact storage forms.
Spoil storedAs(tavrin::Input k, const char* form) {
    // Only the storage label changes. Numbers, class and dimensions stay sound, so a refusal can
    // come from the storage form alone.
    return [k, form](CallArgs& c) { c.args[k]->storage = form; };
}
Spoil elementStoredAs(tavrin::Input k, std::size_t e, const char* form) {
    return [k, e, form](CallArgs& c) { c.args[k]->cells[e]->storage = form; };
}
// The cell argument k given in another shape (rows x cols, `ndims`
// dimensions), its elements in the same linear order and any further ones
// made like the first.
Spoil cellShaped(tavrin::Input k, std::size_t rows, std::size_t cols, std::size_t ndims = 2) {
    return [=](CallArgs& c) {
        // The old cell needs at least one element when the new shape is larger, as its first
        // element gives the size of the added ones.
        const mxArray* old = c.args[k];
        mxArray* cell = c.ws.cell(rows, cols);
        // Only the dimension count is overwritten. A 2-by-2 cell marked as having 3 dimensions
        // still holds 4 elements, so its count is right and just its shape is wrong.
        cell->ndims = ndims;
        // Going from 2-by-2 to 3-by-2 keeps elements 0 to 3 and makes 4 and 5 new. A smaller shape
        // drops the tail.
        for (std::size_t e = 0; e < cell->cells.size(); ++e)
            cell->cells[e] = e < old->cells.size() ? old->cells[e]
                                                   : c.ws.matrix(old->cells[0]->rows, old->cells[0]->cols, 0.5);
        c.args[k] = cell;
    };
}

// One row of the refusal table. The identifier must match exactly, whereas the message only has to
// contain each of the named parts.
struct BadCall {
    const char* rule;
    Spoil spoil;
    const char* id;
    std::vector<const char*> named;  // what the message must name
};

// NaN makes every ordered comparison false, so a check written as "v < 1" would let it through.
// That is why it has rows apart from the range rows.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Expected texts number the arguments from 1, while c.args counts from 0, so "argument 26" is the
// last entry. A row that breaks more than one rule also fixes their order, since only the listed
// identifier passes.
const std::vector<BadCall> badCalls = {
    {"an output asked for", [](CallArgs& c) { c.nlhs = 1; }, "Tavrin1:nlhs", {"no output"}},
    {"25 inputs", [](CallArgs& c) { c.args.pop_back(); }, "Tavrin1:nrhs", {"26", "got 25"}},
    {"27 inputs, the last sharing a written array",
     [](CallArgs& c) { c.args.push_back(c.ws.sharedCopy(c.args[tavrin::SelectedX])); }, "Tavrin1:nrhs",
     {"26", "got 27"}},
    {"no inputs", [](CallArgs& c) { c.args.clear(); }, "Tavrin1:nrhs", {"got 0"}},
    {"single scalar", replaced(tavrin::NumImage, [](CallArgs& c) { return ofClass(c, host::ClassId::Single); }),
     "Tavrin1:notRealDouble", {"argument 1 (numImage)", "single"}},
    {"logical flag", replaced(tavrin::LikelihoodMode, [](CallArgs& c) { return ofClass(c, host::ClassId::Logical); }),
     "Tavrin1:notRealDouble", {"argument 23 (likelihoodMode)"}},
    {"cell for a scalar", replaced(tavrin::HalfSize, [](CallArgs& c) { return c.ws.cell(1, 1); }),
     "Tavrin1:notRealDouble", {"argument 5 (halfSize)", "cell"}},
    {"char array", replaced(tavrin::SelectedOrient, [](CallArgs& c) { return c.ws.ofClass(host::ClassId::Char, 2, 1); }),
     "Tavrin1:notRealDouble", {"argument 8 (selectedOrient)", "char"}},
    {"complex vector", [](CallArgs& c) { c.args[tavrin::SelectedX]->complex = true; }, "Tavrin1:notRealDouble",
     {"argument 9 (selectedX)", "complex"}},
    {"sparse sketch", [](CallArgs& c) { c.args[tavrin::TemplateSketch]->sparse = true; }, "Tavrin1:notRealDouble",
     {"argument 13 (templateSketch)", "sparse"}},
    {"int32 cell element",
     elementOf(tavrin::ResponseMaps, 1, [](CallArgs& c) { return c.ws.ofClass(host::ClassId::Int32, 10, 12); }),
     "Tavrin1:notRealDouble", {"argument 3 (responseMaps), element {2,1}", "int32"}},
    {"two-element scalar", replaced(tavrin::HalfSize, [](CallArgs& c) { return c.ws.matrix(1, 2, 1.0); }),
     "Tavrin1:notScalar", {"argument 5 (halfSize)", "2 elements"}},
    {"empty scalar", replaced(tavrin::Saturation, [](CallArgs& c) { return c.ws.matrix(0, 0); }),
     "Tavrin1:notScalar", {"argument 20 (saturation)"}},
    {"NaN threshold", scalarIs(tavrin::Threshold, nan), "Tavrin1:notFinite", {"argument 24 (threshold)"}},
    {"infinite saturation", scalarIs(tavrin::Saturation, inf), "Tavrin1:notFinite", {"argument 20 (saturation)"}},
    {"NaN count", scalarIs(tavrin::NumElement, nan), "Tavrin1:notFinite", {"argument 18 (numElement)"}},
    {"count beyond int", scalarIs(tavrin::NumElement, 3e9), "Tavrin1:outOfRange", {"argument 18 (numElement)"}},
    {"rounds below int", scalarIs(tavrin::DeformedDrawCount, -2147483649.0), "Tavrin1:outOfRange",
     {"argument 26 (deformedDrawCount)"}},
    {"numImage 0", scalarIs(tavrin::NumImage, 0.4), "Tavrin1:outOfRange", {"argument 1 (numImage)"}},
    {"numOrient 0", scalarIs(tavrin::NumOrient, 0), "Tavrin1:outOfRange", {"argument 2 (numOrient)"}},
    {"halfSize -1", scalarIs(tavrin::HalfSize, -1), "Tavrin1:outOfRange", {"argument 5 (halfSize)"}},
    {"sizeX 0", scalarIs(tavrin::SizeX, 0), "Tavrin1:outOfRange", {"argument 6 (sizeX)"}},
    {"sizeY -3", scalarIs(tavrin::SizeY, -3), "Tavrin1:outOfRange", {"argument 7 (sizeY)"}},
    {"locationShiftLimit -1", scalarIs(tavrin::LocationShiftLimit, -1), "Tavrin1:outOfRange",
     {"argument 15 (locationShiftLimit)"}},
    {"orientShiftLimit -1", scalarIs(tavrin::OrientShiftLimit, -1), "Tavrin1:outOfRange",
     {"argument 16 (orientShiftLimit)"}},
    {"orientShiftLimit above numOrient", scalarIs(tavrin::OrientShiftLimit, 3), "Tavrin1:outOfRange",
     {"argument 16 (orientShiftLimit)"}},
    {"subsampleStep 0", scalarIs(tavrin::SubsampleStep, 0), "Tavrin1:outOfRange", {"argument 17 (subsampleStep)"}},
    {"numBucket 0", scalarIs(tavrin::NumBucket, 0), "Tavrin1:outOfRange", {"argument 25 (numBucket)"}},
    {"negative saturation, square roots",
     [](CallArgs& c) {
         // The mode is what makes this a bad call: the same saturation of -1 is accepted further
         // down with raw scores, where no square root of it is taken.
         setScalar(c, tavrin::LikelihoodMode, 0);
         setScalar(c, tavrin::Saturation, -1);
     },
     "Tavrin1:outOfRange", {"argument 20 (saturation)"}},
    {"threshold at saturation", scalarIs(tavrin::Threshold, 6), "Tavrin1:outOfRange", {"argument 24 (threshold)"}},
    {"threshold at sqrt(saturation)",
     [](CallArgs& c) {
         // In this mode the limit is sqrt(4) = 2, and a threshold of 2 just reaches it. Compared
         // with the plain saturation of 4 it would pass, so the row shows that the root is used
         // and that equality is refused.
         setScalar(c, tavrin::LikelihoodMode, 0);
         setScalar(c, tavrin::Saturation, 4);
         setScalar(c, tavrin::Threshold, 2);
     },
     "Tavrin1:outOfRange", {"argument 24 (threshold)"}},
    {"bucket width overflows",
     [](CallArgs& c) {
         // Both values are finite and in the right order, but their distance of 2e308 exceeds the
         // largest double, about 1.8e308, and becomes infinite.
         setScalar(c, tavrin::Saturation, 1e308);
         setScalar(c, tavrin::Threshold, -1e308);
     },
     "Tavrin1:outOfRange", {"argument 24 (threshold)"}},
    // What the int arithmetic of the stages, or tables sized by a scalar alone, cannot take.
    {"sizeX*sizeY beyond int",
     [](CallArgs& c) {
         // Each size fits an int, but the product 2500000000 is above 2147483647. The maps still
         // have 120 elements, so the range must be checked before the sizes of the arrays.
         setScalar(c, tavrin::SizeX, 50000);
         setScalar(c, tavrin::SizeY, 50000);
     },
     "Tavrin1:outOfRange", {"argument 7 (sizeY)", "sizeX*sizeY"}},
    {"numOrient^2 beyond int",
     [](CallArgs& c) {
         // A single image keeps numImage*numOrient down to 46341, which leaves the square as the
         // product that is too large.
         setScalar(c, tavrin::NumImage, 1);
         // The smallest count whose square leaves the int range: 46341 squared is 2147488281,
         // while 46340 squared is 2147395600 and still fits.
         setScalar(c, tavrin::NumOrient, 46341);
     },
     "Tavrin1:outOfRange", {"argument 2 (numOrient)", "numOrient^2"}},
    {"factor window beyond int", scalarIs(tavrin::HalfSize, 11585), "Tavrin1:outOfRange",
     {"argument 5 (halfSize)"}},
    {"shift steps beyond the cap", scalarIs(tavrin::LocationShiftLimit, (1 << 20) + 1), "Tavrin1:outOfRange",
     {"argument 15 (locationShiftLimit)"}},
    {"shift reach beyond int",
     [](CallArgs& c) {
         // This is one less than the shift limit refused in the row above, so the limit passes by
         // itself and the message must name subsampleStep. The two multiply to 2^30.
         setScalar(c, tavrin::LocationShiftLimit, 1 << 20);
         setScalar(c, tavrin::SubsampleStep, 1 << 10);
     },
     "Tavrin1:outOfRange", {"argument 17 (subsampleStep)"}},
    {"buckets beyond the cap", scalarIs(tavrin::NumBucket, (1 << 24) + 1), "Tavrin1:outOfRange",
     {"argument 25 (numBucket)"}},
    // Table cells in a shape that linear order would misread.
    {"response maps with a row per orientation", cellShaped(tavrin::ResponseMaps, 3, 2), "Tavrin1:cellShape",
     {"argument 3 (responseMaps)", "3-by-2", "numImage = 2 rows"}},
    {"factor maps in three dimensions", cellShaped(tavrin::InhibitionMaps, 2, 2, 3), "Tavrin1:cellShape",
     {"argument 4 (inhibitionMaps)", "3 dimensions"}},
    {"symbols not a cell", replaced(tavrin::SymbolMaps, [](CallArgs& c) { return c.ws.matrix(3, 3); }),
     "Tavrin1:notCell", {"argument 12 (symbolMaps)"}},
    {"too few image sketches", replaced(tavrin::ImageSketches, [](CallArgs& c) { return c.ws.cell(1, 1); }),
     "Tavrin1:cellSize", {"argument 14 (imageSketches)", "numImage = 2"}},
    {"too few factor maps", replaced(tavrin::InhibitionMaps, [](CallArgs& c) { return c.ws.cell(3, 1); }),
     "Tavrin1:cellSize", {"argument 4 (inhibitionMaps)"}},
    {"missing step sketch", elementOf(tavrin::StepSketches, 1, [](CallArgs&) { return nullptr; }),
     "Tavrin1:missingElement", {"argument 19 (stepSketches), element {1,2}"}},
    {"small response map", elementOf(tavrin::ResponseMaps, 3, [](CallArgs& c) { return c.ws.matrix(10, 11); }),
     "Tavrin1:tooFewElements", {"argument 3 (responseMaps), element {2,2}", "has 110 elements", "sizeX*sizeY = 120"}},
    {"empty factor map", elementOf(tavrin::InhibitionMaps, 2, [](CallArgs& c) { return c.ws.matrix(0, 5); }),
     "Tavrin1:tooFewElements", {"argument 4 (inhibitionMaps), element {1,2}"}},
    {"small symbol", elementOf(tavrin::SymbolMaps, 1, [](CallArgs& c) { return c.ws.matrix(2, 2); }),
     "Tavrin1:tooFewElements", {"argument 12 (symbolMaps), element {1,2}"}},
    {"short vector", replaced(tavrin::SelectedMean, [](CallArgs& c) { return c.ws.matrix(1, 1); }),
     "Tavrin1:tooFewElements", {"argument 11 (selectedMean)", "numElement = 2"}},
    {"short image scores", replaced(tavrin::ImageScore, [](CallArgs& c) { return c.ws.matrix(1, 1); }),
     "Tavrin1:tooFewElements", {"argument 21 (imageScore)"}},
    {"small template sketch", replaced(tavrin::TemplateSketch, [](CallArgs& c) { return c.ws.matrix(12, 9); }),
     "Tavrin1:tooFewElements", {"argument 13 (templateSketch)"}},
    // Octave's compact forms, whose data pointer is a temporary copy.
    {"a range as written vector", storedAs(tavrin::SelectedX, "double_range"), "Tavrin1:notWritable",
     {"argument 9 (selectedX)", "double_range", "zeros"}},
    {"a diagonal matrix as template sketch", storedAs(tavrin::TemplateSketch, "diagonal matrix"),
     "Tavrin1:notWritable", {"argument 13 (templateSketch)", "diagonal matrix"}},
    {"a permutation matrix as response map", elementStoredAs(tavrin::ResponseMaps, 1, "permutation matrix"),
     "Tavrin1:notWritable", {"argument 3 (responseMaps), element {2,1}"}},
    {"a range as image score", storedAs(tavrin::ImageScore, "range"), "Tavrin1:notWritable",
     {"argument 21 (imageScore)"}},
    // b = a, repmat({zeros(n)}, 1, k), and a written array sharing the buffer of read-only ones.
    {"b = a between written vectors",
     [](CallArgs& c) { c.args[tavrin::SelectedY] = c.ws.sharedCopy(c.args[tavrin::SelectedX]); },
     "Tavrin1:sharedMemory", {"argument 9 (selectedX)", "argument 10 (selectedY)", "zeros"}},
    {"repmat image sketches",
     [](CallArgs& c) { c.args[tavrin::ImageSketches]->cells[1] = c.ws.sharedCopy(c.imageSketch(0)); },
     "Tavrin1:sharedMemory",
     {"argument 14 (imageSketches), element {1,1}", "argument 14 (imageSketches), element {1,2}"}},
    {"step sketch is a response map",
     [](CallArgs& c) { c.args[tavrin::StepSketches]->cells[0] = c.ws.sharedCopy(c.response(1, 1)); },
     "Tavrin1:sharedMemory", {"argument 3 (responseMaps), element {2,2}", "argument 19 (stepSketches)"}},
    {"symbol shares the template sketch",
     [](CallArgs& c) { c.args[tavrin::SymbolMaps]->cells[0] = c.ws.sharedCopy(c.args[tavrin::TemplateSketch]); },
     "Tavrin1:sharedMemory", {"argument 13 (templateSketch)", "argument 12 (symbolMaps), element {1,1}"}},
    {"scalar shares a written vector",
     [](CallArgs& c) {
         // One element, so that the same buffer can serve as a scalar later without breaking the
         // rule on scalars.
         c.args[tavrin::SelectedGain] = c.ws.matrix(1, 1);
         // With numElement at 1, a gain vector of one element is long enough, and sharing is left
         // as the rule that is broken.
         setScalar(c, tavrin::NumElement, 1);
         // Must follow the replacement of SelectedGain, or it would share the old vector of the
         // sound call.
         c.args[tavrin::DeformedDrawCount] = c.ws.sharedCopy(c.args[tavrin::SelectedGain]);
     },
     "Tavrin1:sharedMemory", {"argument 22 (selectedGain)", "argument 26 (deformedDrawCount)"}},
    {"response map in a buffer the factor maps share",
     [](CallArgs& c) {
         // With 10*12 = 120 elements the buffer is large enough as a response map and also as a
         // factor map, so no size rule gets in first.
         mxArray* shared = c.ws.matrix(10, 12, 0.5);
         // The reference is needed to put the new pointers into the cell. Sharing among the factor
         // maps alone is allowed, as a sound call below shows.
         for (auto& e : c.args[tavrin::InhibitionMaps]->cells) e = c.ws.sharedCopy(shared);
         // Element 2 is {1,2}. Response maps are written, so this one entry turns the allowed
         // sharing into a conflict with read-only arguments.
         c.args[tavrin::ResponseMaps]->cells[2] = c.ws.sharedCopy(shared);
     },
     "Tavrin1:sharedMemory", {"argument 3 (responseMaps), element {1,2}", "argument 4 (inhibitionMaps)"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCall. Without it a failure would print the raw bytes of the row.
void PrintTo(const BadCall& c, std::ostream* out) { *out << c.rule; }

// The rule, letters and digits only, as the name of a test case.
template <typename Case>
std::string testName(const testing::TestParamInfo<Case>& info) {
    // GoogleTest needs names that are unique within a suite and free of spaces and signs.
    // "halfSize -1" becomes "halfSize1", so a further rule called "halfSize 1" would collide with
    // it.
    std::string name;
    for (const char* ch = info.param.rule; *ch; ++ch)
        if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
    return name;
}

class Refused : public testing::TestWithParam<BadCall> {};

TEST_P(Refused, WithItsIdentifierBeforeAnythingIsAllocatedOrWritten) {
    const BadCall& bad = GetParam();
    const Outcome out = callWith(bad.spoil);
    const host::CallResult& r = out.result;
    // Stops here if nothing was raised, because the identifier and text checked next only mean
    // something for an error.
    ASSERT_TRUE(r.raised) << bad.rule;
    EXPECT_EQ(r.error.id, bad.id) << r.error.text;
    // Octave puts "Tavrin1: " in front of the message itself.
    EXPECT_NE(r.error.text.rfind("Tavrin1", 0), 0u) << r.error.text;
    // The parts are looked up separately, so their order in the message is free. The whole message
    // is shown on a failure.
    for (const char* part : bad.named) EXPECT_NE(r.error.text.find(part), std::string::npos) << r.error.text;
    // Holds also for rows whose spoiling builds new arrays in the workspace: what counts is the
    // memory taken by the call.
    EXPECT_EQ(r.blocksAllocated, 0u);
    EXPECT_TRUE(r.printed.empty());
    EXPECT_FALSE(out.changed) << "an argument was changed";
}

INSTANTIATE_TEST_SUITE_P(Validation, Refused, testing::ValuesIn(badCalls), testName<BadCall>);

// Calls at the edge of the rules, which must run.
struct SoundCall {
    const char* rule;
    Spoil change;
    // False for calls that are valid but have no element to select, where a write would be as
    // wrong as an error.
    bool writes;  // whether the call is expected to change the arrays
};

// The first row is the baseline for both tables: it shows that the unspoiled call runs, so that a
// refusal above is owed to the change and not to the setup.
const std::vector<SoundCall> soundCalls = {
    {"as made", [](CallArgs&) {}, true},
    {"a lazy index as written vector", storedAs(tavrin::SelectedY, "lazy_index"), true},
    {"compact forms in read-only arguments",
     [](CallArgs& c) {
         // Both labels are refused above on arrays that the call writes. Here they sit on a factor
         // map and a scalar, which are only read.
         c.args[tavrin::InhibitionMaps]->cells[0]->storage = "diagonal matrix";
         c.args[tavrin::NumElement]->storage = "double_range";
     },
     true},
    {"table cells as one column and one row",
     [](CallArgs& c) {
         // cellShaped returns a function, which is applied to c at once. A 4-by-1 cell has exactly
         // the 2*2 = 4 maps needed, in the same linear order.
         cellShaped(tavrin::ResponseMaps, 4, 1)(c);
         // One element more than the four needed; the fifth is made by cellShaped with the size of
         // the first.
         cellShaped(tavrin::InhibitionMaps, 1, 5)(c);
     },
     true},
    {"larger arrays and cells",
     [](CallArgs& c) {
         // Seven elements where numElement = 2 are needed: the lengths are minimums, not exact
         // sizes.
         c.args[tavrin::SelectedOrient] = c.ws.matrix(7, 1);
         c.args[tavrin::SymbolMaps] = c.ws.cell(2, 3);
         // Fills all six elements of the new cell, with 4-by-4 symbols where 2-by-2 ones are
         // refused above.
         for (auto& e : c.args[tavrin::SymbolMaps]->cells) e = c.ws.matrix(4, 4, 1.0);
     },
     true},
    {"read-only maps share one buffer",
     [](CallArgs& c) {
         mxArray* factors = c.ws.matrix(5, 5, 0.5);
         for (auto& e : c.args[tavrin::InhibitionMaps]->cells) e = c.ws.sharedCopy(factors);
         // Both orientations now draw the same symbol, which is allowed because symbols are only
         // read.
         c.args[tavrin::SymbolMaps]->cells[1] = c.ws.sharedCopy(c.symbol(0));
         // The sharing keeps the values sound, since numImage, numOrient and numElement are all 2
         // in soundParams.
         c.args[tavrin::NumOrient] = c.ws.sharedCopy(c.args[tavrin::NumImage]);
         c.args[tavrin::NumElement] = c.ws.sharedCopy(c.args[tavrin::NumImage]);
     },
     true},
    {"empty written arrays may share",
     [](CallArgs& c) {
         // With no elements asked for, the required length of the vectors is 0 and the 0-by-1
         // arrays below pass the size rule.
         setScalar(c, tavrin::NumElement, 0);
         c.args[tavrin::SelectedOrient] = c.ws.matrix(0, 1);
         // All four written vectors share one buffer, which is refused as soon as it holds
         // numbers; an empty one has nothing that two writers could both change.
         for (tavrin::Input k : {tavrin::SelectedX, tavrin::SelectedY, tavrin::SelectedGain})
             c.args[k] = c.ws.sharedCopy(c.args[tavrin::SelectedOrient]);
         // No elements also means no step sketches, so a cell without any entry is large enough.
         c.args[tavrin::StepSketches] = c.ws.cell(1, 0);
     },
     false},
    {"numElement below 0 does nothing", scalarIs(tavrin::NumElement, -3), false},
    {"orientShiftLimit equal to numOrient", scalarIs(tavrin::OrientShiftLimit, 2), true},
    {"negative saturation with raw scores",
     [](CallArgs& c) {
         setScalar(c, tavrin::Saturation, -1);
         // Lowered along with the saturation, since the usual 0.1 would lie above -1. With -5 the
         // order holds and the distance between them is 4.
         setScalar(c, tavrin::Threshold, -5);
     },
     true},
};

void PrintTo(const SoundCall& c, std::ostream* out) { *out << c.rule; }

class Accepted : public testing::TestWithParam<SoundCall> {};

TEST_P(Accepted, Runs) {
    const SoundCall& sound = GetParam();
    const Outcome out = callWith(sound.change);
    // Not an assertion that ends the test, so the check for changes still runs and tells whether
    // the failed call had written anything.
    EXPECT_FALSE(out.result.raised) << out.result.error.id << ": " << out.result.error.text;
    // Works in both directions: it catches a call that returns quietly without doing its work as
    // well as one that writes when it has no elements.
    EXPECT_EQ(out.changed, sound.writes);
}

INSTANTIATE_TEST_SUITE_P(Validation, Accepted, testing::ValuesIn(soundCalls), testName<SoundCall>);

// A failed allocation in our host is an error of the call, as in MATLAB and
// Octave, not an abort of the process.
TEST(Validation, OutOfMemoryIsAnError) {
    // The cap lives in the host and not in the call, so it would carry over to later tests if left
    // in place.
    host::setAllocationCap(1000);
    const host::CallResult r = callWith([](CallArgs&) {}).result;
    // Put back before the assertions, because a failing ASSERT_TRUE returns at once and would skip
    // a reset placed after it.
    host::setAllocationCap(0);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.error.id, "Tavrin1:outOfMemory");
}

}  // namespace
