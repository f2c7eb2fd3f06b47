/*
 * Makes the inputs that benchmark calls run on, from a seeded generator or from a recorded file,
 * and keeps one set of them in memory. A workload name goes to inputsOf, which picks the sizes,
 * builds the parameters and maps through randomInputs or letterInputs, and caches the result. For
 * each call, copyInto then copies the cached maps into that call's arguments, so the cached set
 * stays as built. A reference from inputsOf is valid only until a different name is asked for.
 */
#include "bench/workloads.h"

#include "src/core/arguments.h"
#include "tests/support/random.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

using testing_support::CallArgs;
using testing_support::Params;

namespace bench {

Params withDefaults(int numImage, int size, int step) {
    Params p;
    p.numImage = numImage;
    p.numOrient = 16;
    p.halfSize = 4;
    p.sizeX = p.sizeY = size;
    p.locationShiftLimit = 3;
    p.orientShiftLimit = 1;
    p.subsampleStep = step;
    p.numElement = 40;
    p.saturation = 6;
    p.likelihoodMode = 1;
    p.threshold = 0.1;
    p.numBucket = 100;
    // Taken from numElement, so it must stay below that assignment; a caller that changes
    // numElement afterwards has to change this too.
    p.deformedDrawCount = p.numElement;
    return p;
}

Inputs randomInputs(const Params& p) {
    Inputs in;
    in.params = p;
    // The fixed seed makes equal parameters give equal maps. Draws are consumed map by map, then
    // pixel by pixel, so reordering the loops changes the workload.
    testing_support::Random random(5);
    const std::size_t numPixels = static_cast<std::size_t>(p.sizeX) * static_cast<std::size_t>(p.sizeY);
    in.responses.resize(static_cast<std::size_t>(p.numImage * p.numOrient));
    for (auto& map : in.responses) {
        map.resize(numPixels);
        for (double& v : map) {
            // The sixth power pushes uniform draws towards 0: u = 0.5 gives about 0.09, u = 0.9
            // about 3.1, and even u = 1 would give 5.9, below the saturation of 6.
            const double u = random.uniform(), u3 = u * u * u;
            v = 5.9 * u3 * u3;
        }
    }
    // With halfSize 4 the table is 17 by 17 and centred at 8; the 41 offsets with |dx| + |dy| <= 4
    // get 0, the rest 1.
    const int w = 4 * p.halfSize + 1, centre = 2 * p.halfSize;
    std::vector<double> diamond(static_cast<std::size_t>(w * w));
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            diamond[static_cast<std::size_t>(x + y * w)] = std::abs(x - centre) + std::abs(y - centre) <= p.halfSize ? 0.0 : 1.0;
    in.factors.assign(static_cast<std::size_t>(p.numOrient * p.numOrient), diamond);
    const std::size_t side = static_cast<std::size_t>(2 * p.halfSize + 1);
    in.symbols.assign(static_cast<std::size_t>(p.numOrient), std::vector<double>(side * side, 1.0));
    return in;
}

namespace {

// Reads raw values in the machine's own byte order. The file position is the only state, so calls
// must follow the order in which the values were written.
struct Reader {
    std::ifstream file;
    std::int32_t integer() {
        std::int32_t v = 0;
        file.read(reinterpret_cast<char*>(&v), sizeof v);
        return v;
    }
    std::vector<double> doubles(std::size_t count) {
        std::vector<double> values(count);
        file.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(count * sizeof(double)));
        return values;
    }
    std::vector<double> array() {
        const std::int32_t rows = integer(), cols = integer();
        return doubles(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    }
};

// The demo's call as bench/write_letter_args.sh recorded it.
Inputs letterInputs() {
    const std::string name = letterFile();
    Reader in{std::ifstream(name, std::ios::binary)};
    if (!in.file)
        throw std::runtime_error("no letter arguments at " + name + ": run bash bench/write_letter_args.sh " + name);
    std::vector<double> scalars(tavrin::NumInputs);
    std::vector<std::vector<std::vector<double>>> cells(tavrin::NumInputs);
    for (int k = 0; k < tavrin::NumInputs; ++k) {
        // Declarators are initialised from left to right, so the three reads take the header
        // fields in file order.
        const std::int32_t isCell = in.integer(), rows = in.integer(), cols = in.integer();
        const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
        if (isCell != 0) {
            for (std::size_t e = 0; e < count; ++e) cells[static_cast<std::size_t>(k)].push_back(in.array());
        } else {
            // Read even when the values are not kept, because the next input starts right after
            // them.
            const std::vector<double> values = in.doubles(count);
            if (count == 1) scalars[static_cast<std::size_t>(k)] = values[0];
        }
    }
    // One check covers the whole loop: after a failed read the stream stays failed, and later
    // integers come back as 0, so the remaining inputs count as empty.
    if (!in.file) throw std::runtime_error(name + " is cut short: write it again");
    Inputs out;
    Params& p = out.params;
    const auto integer = [&](tavrin::Input k) { return static_cast<int>(scalars[k]); };
    p.numImage = integer(tavrin::NumImage);
    p.numOrient = integer(tavrin::NumOrient);
    p.halfSize = integer(tavrin::HalfSize);
    p.sizeX = integer(tavrin::SizeX);
    p.sizeY = integer(tavrin::SizeY);
    p.locationShiftLimit = integer(tavrin::LocationShiftLimit);
    p.orientShiftLimit = integer(tavrin::OrientShiftLimit);
    p.subsampleStep = integer(tavrin::SubsampleStep);
    p.numElement = integer(tavrin::NumElement);
    p.saturation = scalars[tavrin::Saturation];
    p.likelihoodMode = integer(tavrin::LikelihoodMode);
    p.threshold = scalars[tavrin::Threshold];
    p.numBucket = integer(tavrin::NumBucket);
    p.deformedDrawCount = integer(tavrin::DeformedDrawCount);
    out.responses = std::move(cells[tavrin::ResponseMaps]);
    out.factors = std::move(cells[tavrin::InhibitionMaps]);
    out.symbols = std::move(cells[tavrin::SymbolMaps]);
    return out;
}

}  // namespace

double Inputs::mapBytes() const {
    double bytes = 0;
    for (const auto& map : responses) bytes += 8.0 * static_cast<double>(map.size());
    return bytes;
}

void Inputs::copyInto(const CallArgs& args) const {
    const auto copyCell = [](const std::vector<std::vector<double>>& from, const mxArray* cell) {
        // Assigns whole vectors, so the target cell needs at least from.size() entries.
        for (std::size_t k = 0; k < from.size(); ++k) *cell->cells[k]->data = from[k];
    };
    copyCell(responses, args[tavrin::ResponseMaps]);
    copyCell(factors, args[tavrin::InhibitionMaps]);
    copyCell(symbols, args[tavrin::SymbolMaps]);
}

const std::vector<std::string>& workloadNames() {
    static const std::vector<std::string> names = {"small", "medium", "large", "letters"};
    return names;
}

const Inputs& inputsOf(const std::string& name) {
    static std::string cachedName;
    static std::unique_ptr<Inputs> cached;
    if (cached && cachedName == name) return *cached;
    // Freed before the new set is built, so two sets are never held together; the large response
    // maps alone take 1600 * 40000 * 8 = 512 million bytes. If building throws, the null pointer
    // keeps the old cachedName from matching.
    cached.reset();
    if (name == "small")
        cached = std::make_unique<Inputs>(randomInputs(withDefaults(10, 100, 1)));
    else if (name == "medium")
        cached = std::make_unique<Inputs>(randomInputs(withDefaults(40, 150, 2)));
    else if (name == "large")
        cached = std::make_unique<Inputs>(randomInputs(withDefaults(100, 200, 1)));
    else if (name == "letters")
        cached = std::make_unique<Inputs>(letterInputs());
    else
        throw std::runtime_error("no workload " + name);
    cachedName = name;
    return *cached;
}

std::string letterFile() {
    // Looked up on each call, but a change has no effect on letters already cached by inputsOf.
    if (const char* file = std::getenv("TAVRIN_LETTER_ARGS")) return file;
    return TAVRIN_LETTER_ARGS_DEFAULT;
}

}  // namespace bench
