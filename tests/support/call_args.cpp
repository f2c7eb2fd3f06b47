/*
 * Builds the argument list of a call from a few parameters, fills it with test data and collects
 * the contents for comparison. The constructor goes through the input table in order, so an
 * argument's position equals its Input value and the accessors can index by name. The Workspace in
 * the struct owns the arrays, and args holds plain pointers to them. Parameters must be set before
 * construction, because they fix the array sizes.
 */
#include "tests/support/call_args.h"

#include <cstdlib>

namespace testing_support {

CallArgs::CallArgs(const Params& params) : p(params) {
    using namespace tavrin;
    const tavrin::Params& q = p;
    // Negative sizes become 0, so a test of bad parameters gets empty arrays rather than a
    // negative number wrapped to a huge size.
    const auto n = [](long long v) { return static_cast<std::size_t>(v > 0 ? v : 0); };
    // A halfSize of 1 gives symbols of side 3 and factor windows of side 5.
    const std::size_t rowsX = n(p.sizeX), side = 2 * n(p.halfSize) + 1, window = 4 * n(p.halfSize) + 1;
    for (int k = 0; k < NumInputs; ++k) {
        const Input input = Input(k);
        const Extent need = requiredExtent(input, p);
        switch (kInputs[k].kind) {
            case Kind::Integer: args.push_back(ws.scalar(integerField(q, input))); break;
            case Kind::Real: args.push_back(ws.scalar(realField(q, input))); break;
            case Kind::Array:
                // The template sketch keeps its image shape; the other plain arrays are a single
                // column of the required length.
                args.push_back(input == TemplateSketch ? ws.matrix(rowsX, n(p.sizeY)) : ws.matrix(n(need.count), 1));
                break;
            case Kind::Cell: {
                // The tables are numImage x numOrient and numOrient x numOrient,
                // the lists one row; factor maps start at 1, all else at 0.
                const std::size_t rows = input == ResponseMaps ? n(p.numImage)
                                         : input == InhibitionMaps ? n(p.numOrient)
                                                                   : 1;
                const std::size_t edge = input == InhibitionMaps ? window : input == SymbolMaps ? side : rowsX;
                const std::size_t columns = input == InhibitionMaps || input == SymbolMaps ? edge : n(p.sizeY);
                // The count is the whole table, so dividing by the rows gives the columns: 6
                // response maps for 2 images make 3. Zero rows must not reach the division.
                mxArray* c = ws.cell(rows, rows == 0 ? 0 : n(need.count) / rows);
                for (auto& element : c->cells) element = ws.matrix(edge, columns, input == InhibitionMaps ? 1.0 : 0.0);
                args.push_back(c);
                break;
            }
        }
    }
}

std::vector<const mxArray*> CallArgs::list() const { return {args.begin(), args.end()}; }

double& CallArgs::at(mxArray* map, int x, int y) const {
    // Storage is column by column: in a map of 20 rows, (3, 2) is entry 2 + 1 * 20 = 22.
    return data(map)[static_cast<std::size_t>(x - 1) + static_cast<std::size_t>(y - 1) * map->rows];
}

mxArray* CallArgs::response(int image, int orient) const {
    // Both indices start at 0 and the image runs fastest: with 2 images, image 1 of orientation 2
    // is cell 5.
    return args[tavrin::ResponseMaps]->cells[static_cast<std::size_t>(image + orient * p.numImage)];
}
mxArray* CallArgs::factor(int a, int b) const {
    return args[tavrin::InhibitionMaps]->cells[static_cast<std::size_t>(a + b * p.numOrient)];
}
mxArray* CallArgs::symbol(int orient) const { return args[tavrin::SymbolMaps]->cells[static_cast<std::size_t>(orient)]; }
mxArray* CallArgs::imageSketch(int image) const { return args[tavrin::ImageSketches]->cells[static_cast<std::size_t>(image)]; }
mxArray* CallArgs::stepSketch(int k) const { return args[tavrin::StepSketches]->cells[static_cast<std::size_t>(k)]; }

// A case with a few peaks in two images, three orientations and suppression.
Params peaksParams() {
    Params p;
    p.numImage = 2;
    p.numOrient = 3;
    p.halfSize = 1;
    p.sizeX = 20;
    p.sizeY = 18;
    p.locationShiftLimit = 1;
    p.orientShiftLimit = 1;
    p.subsampleStep = 2;
    p.numElement = 3;
    p.saturation = 6;
    p.threshold = 0.5;
    p.numBucket = 6;
    p.deformedDrawCount = 2;
    return p;
}

void fillPeaks(const CallArgs& a, unsigned seed) {
    std::srand(seed);
    for (int i = 0; i < a.p.numImage; ++i)
        for (int o = 0; o < a.p.numOrient; ++o) {
            double* m = CallArgs::data(a.response(i, o));
            // Values run from 0 to 7.992 in steps of 0.008, so they can fall on either side of the
            // threshold 0.5 and the saturation 6 of peaksParams.
            for (int k = 0; k < a.p.sizeX * a.p.sizeY; ++k) m[k] = (std::rand() % 1000) / 125.0;
        }
    for (int a0 = 0; a0 < a.p.numOrient; ++a0)
        for (int b = 0; b < a.p.numOrient; ++b) {
            mxArray* f = a.factor(a0, b);
            // The loops cover the 5 x 5 window of halfSize 1, with its centre at (3, 3). The maps
            // must be at least that large.
            for (int x = 1; x <= 5; ++x)
                for (int y = 1; y <= 5; ++y) a.at(f, x, y) = (std::abs(x - 3) + std::abs(y - 3) <= 1) ? 0.0 : 0.5;
        }
    for (int o = 0; o < a.p.numOrient; ++o)
        for (int k = 0; k < 9; ++k) CallArgs::data(a.symbol(o))[k] = o + 1 + k / 10.0;
}

// Everything a call writes, as bytes, to compare runs bit for bit.
std::vector<double> everythingWritten(const CallArgs& a) {
    std::vector<double> all;
    // The values are copied, so an earlier result stays intact when the arrays change later.
    const auto add = [&](const mxArray* m) { all.insert(all.end(), m->data->begin(), m->data->end()); };
    for (int k = 0; k < 26; ++k) {
        const mxArray* arg = a.args[k];
        if (arg->classId == host::ClassId::Cell)
            for (const mxArray* e : arg->cells) add(e);
        else
            add(arg);
    }
    return all;
}

}  // namespace testing_support
