#include "call_args.h"

namespace testing_support {

CallArgs::CallArgs(const Params& params) : p(params) {
    const auto n = [](int v) { return static_cast<std::size_t>(v > 0 ? v : 0); };
    const std::size_t sx = n(p.sizeX), sy = n(p.sizeY);
    const std::size_t side = 2 * n(p.halfSize) + 1, window = 4 * n(p.halfSize) + 1;
    const auto cellOf = [&](std::size_t rows, std::size_t cols, std::size_t mr, std::size_t mc, double fill) {
        mxArray* c = ws.cell(rows, cols);
        for (auto& element : c->cells) element = ws.matrix(mr, mc, fill);
        return c;
    };
    const auto vec = [&](int count) { return ws.matrix(n(count), 1); };
    args = {ws.scalar(p.numImage),
            ws.scalar(p.numOrient),
            cellOf(n(p.numImage), n(p.numOrient), sx, sy, 0.0),
            cellOf(n(p.numOrient), n(p.numOrient), window, window, 1.0),
            ws.scalar(p.halfSize),
            ws.scalar(p.sizeX),
            ws.scalar(p.sizeY),
            vec(p.numElement),
            vec(p.numElement),
            vec(p.numElement),
            vec(p.numElement),
            cellOf(1, n(p.numOrient), side, side, 0.0),
            ws.matrix(sx, sy),
            cellOf(1, n(p.numImage), sx, sy, 0.0),
            ws.scalar(p.locationShiftLimit),
            ws.scalar(p.orientShiftLimit),
            ws.scalar(p.subsampleStep),
            ws.scalar(p.numElement),
            cellOf(1, n(p.numElement), sx, sy, 0.0),
            ws.scalar(p.saturation),
            vec(p.numImage),
            vec(p.numElement),
            ws.scalar(p.likelihoodMode),
            ws.scalar(p.threshold),
            ws.scalar(p.numBucket),
            ws.scalar(p.deformedDrawCount)};
}

std::vector<const mxArray*> CallArgs::list() const { return {args.begin(), args.end()}; }

double& CallArgs::at(mxArray* map, int x, int y) const {
    return data(map)[static_cast<std::size_t>(x - 1) + static_cast<std::size_t>(y - 1) * map->rows];
}

mxArray* CallArgs::response(int image, int orient) const {
    return args[ResponseMaps]->cells[static_cast<std::size_t>(image + orient * p.numImage)];
}
mxArray* CallArgs::factor(int a, int b) const {
    return args[InhibitionMaps]->cells[static_cast<std::size_t>(a + b * p.numOrient)];
}
mxArray* CallArgs::symbol(int orient) const { return args[SymbolMaps]->cells[static_cast<std::size_t>(orient)]; }
mxArray* CallArgs::imageSketch(int image) const { return args[ImageSketches]->cells[static_cast<std::size_t>(image)]; }
mxArray* CallArgs::stepSketch(int k) const { return args[StepSketches]->cells[static_cast<std::size_t>(k)]; }

}  // namespace testing_support
