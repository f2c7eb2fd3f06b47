// libFuzzer target: one Tavrin1 call through our host per input, its 26
// arguments built from the bytes. The sanitizers catch any read or write
// outside an array; the target itself checks that a refused call raised a
// documented identifier and changed nothing, and that a call that ran wrote
// only the leading extents of the arrays that it writes.
//
// Input layout (bytes past the end read as 0):
//   0..13   the parameters of an otherwise sound call, one byte each, in
//           argument order: numImage, numOrient, halfSize, sizeX, sizeY,
//           locationShiftLimit, orientShiftLimit, subsampleStep,
//           numElement, saturation, likelihoodMode, threshold, numBucket,
//           deformedDrawCount;
//   14..16  the fills of the response maps, factor maps and symbols;
//   17      the number of worker threads (odd: 3, even: 1);
//   then up to kMaxEdits edits of 4 bytes: operation, argument, element,
//   value (see applyEdit).
#include "tests/support/call_args.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

using testing_support::CallArgs;
using testing_support::Params;

namespace {

constexpr int kMaxEdits = 24;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Scalars at and around every limit of the checks, and some that are no number.
const double kScalars[] = {kNaN, kInf, -kInf, 1e300, -1e300, 2147483647.0, 2147483647.5, 2147483648.0,
                           -2147483648.0, -2147483648.5, -2147483649.0, 0, -0.5, 0.5, 2.5, -1, 1, 3,
                           16777216, 16777217, 1048576, 1048577, 46340, 46341, 11584, 11585, 1e-300, 65536};
// Map contents: ordinary, tied, huge, tiny and not a number.
const double kFills[] = {0, 1, 2.5, 5, -1, 1e10, -1e10, kNaN, kInf, -kInf, 1e-300, 1e300, 0.5, 3, 6, -0.0};

template <typename T, std::size_t N>
T pick(const T (&table)[N], unsigned v) {
    return table[v % N];
}

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned next() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool done() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] void fault(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "fuzz_call: %s %s\n", what, detail.c_str());
    std::abort();
}

Params paramsFrom(Bytes& in) {
    Params p;
    p.numImage = 1 + in.next() % 3;
    p.numOrient = 1 + in.next() % 4;
    p.halfSize = in.next() % 3;
    p.sizeX = 1 + in.next() % 20;
    p.sizeY = 1 + in.next() % 20;
    p.locationShiftLimit = in.next() % 4;
    p.orientShiftLimit = in.next() % (p.numOrient + 1);
    p.subsampleStep = 1 + in.next() % 4;
    p.numElement = static_cast<int>(in.next() % 6) - 1;
    p.saturation = in.next() / 16.0;
    p.likelihoodMode = in.next() % 2;
    p.threshold = in.next() / 32.0 - 1;
    p.numBucket = 1 + in.next() % 8;
    p.deformedDrawCount = in.next() % 5;
    return p;
}

// Fills every entry of the elements of a cell with values chosen from kFills
// by a small generator seeded from one byte, so one byte varies whole maps.
void fillCell(mxArray* cell, unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    for (mxArray* element : cell->cells)
        for (double& v : *element->data) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            v = seed % 4 == 0 ? pick(kFills, seed / 4) : pick(kFills, state >> 8);
        }
}

// The argument, or with an odd element byte one element of a cell argument.
struct Slot {
    mxArray** array = nullptr;
    bool inCell = false;
};

Slot slotOf(CallArgs& c, unsigned arg, unsigned element) {
    if (c.args.empty()) return {};
    mxArray*& a = c.args[arg % c.args.size()];
    if (element % 2 == 1 && a->classId == host::ClassId::Cell && !a->cells.empty())
        return {&a->cells[(element / 2) % a->cells.size()], true};
    return {&a, false};
}

void applyEdit(CallArgs& c, unsigned op, unsigned arg, unsigned element, unsigned v) {
    const Slot target = slotOf(c, arg, element);
    if (target.array == nullptr) return;
    mxArray** slot = target.array;
    mxArray* now = *slot;
    const std::size_t sizes[] = {0, 1, 2, 3, static_cast<std::size_t>(c.p.sizeX - 1), static_cast<std::size_t>(c.p.sizeX),
                                 static_cast<std::size_t>(c.p.sizeY), static_cast<std::size_t>(c.p.sizeY + 1)};
    switch (op % 12) {
        case 0: *slot = c.ws.scalar(pick(kScalars, v)); break;
        case 1: *slot = c.ws.scalar((static_cast<int>(v) - 128) / 2.0); break;
        case 2: {  // another class, same shape
            const host::ClassId classes[] = {host::ClassId::Double, host::ClassId::Single, host::ClassId::Int32,
                                             host::ClassId::Char,   host::ClassId::Logical, host::ClassId::Cell};
            *slot = c.ws.ofClass(pick(classes, v), now ? now->rows : 1, now ? now->cols : 1);
            break;
        }
        case 3:
            if (now != nullptr) now->complex = v & 1, now->sparse = (v & 2) != 0;
            break;
        case 4: *slot = c.ws.matrix(pick(sizes, v), pick(sizes, v / 8), pick(kFills, v / 64)); break;
        case 5:
            if (target.inCell) *slot = nullptr;
            break;
        case 6: {  // b = a: the slot shares the data of another argument or element
            const Slot other = slotOf(c, v, element / 2);
            if (other.array != nullptr && *other.array != nullptr) *slot = c.ws.sharedCopy(*other.array);
            break;
        }
        case 7: {  // a cell of another size, keeping the elements it had
            mxArray* cell = c.ws.cell(pick(sizes, v), pick(sizes, v / 8));
            for (std::size_t e = 0; e < cell->cells.size(); ++e)
                cell->cells[e] = now != nullptr && e < now->cells.size()
                                     ? now->cells[e]
                                     : c.ws.matrix(static_cast<std::size_t>(c.p.sizeX), static_cast<std::size_t>(c.p.sizeY));
            *slot = cell;
            break;
        }
        case 8:  // fewer inputs, or one more
            if (v < 128) c.args.resize(std::min<std::size_t>(c.args.size(), v % 27));
            else c.args.push_back(c.ws.scalar(pick(kScalars, v)));
            break;
        case 9:
            if (now != nullptr && !now->data->empty()) (*now->data)[element % now->data->size()] = pick(kFills, v);
            break;
        case 10: {  // one of Octave's storage forms
            const char* const forms[] = {"matrix", "double_range", "diagonal matrix", "permutation matrix",
                                         "lazy_index", "scalar"};
            if (now != nullptr) now->storage = pick(forms, v);
            break;
        }
        case 11:  // more dimensions
            if (now != nullptr) now->ndims = 2 + v % 3;
            break;
    }
}

// Every data buffer the call can reach, with a copy of its contents, how
// many leading entries the call may change, and how the call uses it.
struct Buffer {
    const std::vector<double>* data;
    std::vector<double> before;
    std::size_t mayChange = 0;
    int writers = 0;
    bool read = false;
};

std::vector<Buffer> buffersOf(const CallArgs& c) {
    std::vector<Buffer> buffers;
    std::unordered_map<const void*, std::size_t> seen;
    const auto add = [&](const mxArray* a) {
        if (a != nullptr && seen.emplace(a->data.get(), buffers.size()).second)
            buffers.push_back({a->data.get(), *a->data});
    };
    for (const mxArray* a : c.args) {
        add(a);
        for (const mxArray* e : a->cells) add(e);
    }
    return buffers;
}

// After a call that ran, the arguments were sound, so their counts can be
// read, as they were before the call. A buffer that the call writes must be
// used by no other argument.
void allowWrites(const CallArgs& c, std::vector<Buffer>& buffers) {
    std::unordered_map<const void*, Buffer*> byData;
    for (Buffer& b : buffers) byData[b.data] = &b;
    const auto rounded = [&](const mxArray* scalar) {
        return static_cast<long long>(std::floor(byData.at(scalar->data.get())->before[0] + 0.5));
    };
    const long long numImage = rounded(c.args[tavrin::NumImage]), numOrient = rounded(c.args[tavrin::NumOrient]);
    const long long numElement = rounded(c.args[tavrin::NumElement]);
    if (numElement <= 0) return;  // a call with nothing to select changes nothing
    const long long maps = rounded(c.args[tavrin::SizeX]) * rounded(c.args[tavrin::SizeY]);

    // count < 0: read only; otherwise written in its first count entries.
    const auto use = [&](const mxArray* a, long long count) {
        Buffer* b = byData.at(a->data.get());
        if (b->before.empty()) return;
        if (count < 0) {
            b->read = true;
            return;
        }
        ++b->writers;
        b->mayChange = static_cast<std::size_t>(count);
    };
    const auto useCell = [&](tavrin::Input k, long long count, long long each) {
        for (long long e = 0; e < count; ++e) use(c.args[k]->cells[static_cast<std::size_t>(e)], each);
    };
    for (tavrin::Input k : {tavrin::NumImage, tavrin::NumOrient, tavrin::HalfSize, tavrin::SizeX,
                              tavrin::SizeY, tavrin::LocationShiftLimit, tavrin::OrientShiftLimit,
                              tavrin::SubsampleStep, tavrin::NumElement, tavrin::Saturation,
                              tavrin::LikelihoodMode, tavrin::Threshold, tavrin::NumBucket,
                              tavrin::DeformedDrawCount})
        use(c.args[k], -1);
    useCell(tavrin::InhibitionMaps, numOrient * numOrient, -1);
    useCell(tavrin::SymbolMaps, numOrient, -1);
    useCell(tavrin::ResponseMaps, numImage * numOrient, maps);
    useCell(tavrin::ImageSketches, numImage, maps);
    useCell(tavrin::StepSketches, numElement, maps);
    use(c.args[tavrin::TemplateSketch], maps);
    use(c.args[tavrin::ImageScore], numImage);
    for (tavrin::Input k : {tavrin::SelectedOrient, tavrin::SelectedX, tavrin::SelectedY,
                              tavrin::SelectedMean, tavrin::SelectedGain})
        use(c.args[k], numElement);
    for (const Buffer& b : buffers)
        if (b.writers > 1 || (b.writers == 1 && b.read)) fault("a call ran with a written array sharing memory");
}

bool documented(const std::string& id) {
    static const char* const ids[] = {"nlhs",           "nrhs",         "notRealDouble", "notScalar",
                                      "notFinite",      "outOfRange",   "notCell",       "cellShape",
                                      "cellSize",       "missingElement", "notWritable", "tooFewElements",
                                      "sharedMemory",   "outOfMemory"};
    for (const char* known : ids)
        if (id == std::string("Tavrin1:") + known) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Far above what the small maps of an input need; a scalar such as
    // numBucket near its cap then ends in Tavrin1:outOfMemory, not in swapping.
    host::setAllocationCap(std::size_t{64} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    CallArgs c(paramsFrom(in));
    fillCell(c.args[tavrin::ResponseMaps], in.next());
    fillCell(c.args[tavrin::InhibitionMaps], in.next());
    fillCell(c.args[tavrin::SymbolMaps], in.next());
    const unsigned flags = in.next();
    setenv("TAVRIN_THREADS", flags % 2 == 1 ? "3" : "1", 1);
    c.nlhs = flags % 16 == 2 ? 1 : 0;
    for (int k = 0; k < kMaxEdits && !in.done(); ++k) {
        const unsigned op = in.next(), arg = in.next(), element = in.next(), v = in.next();
        applyEdit(c, op, arg, element, v);
    }

    std::vector<Buffer> buffers = buffersOf(c);
    const host::CallResult r = c.run();
    if (r.raised && !documented(r.error.id)) fault("undocumented error", r.error.id + ": " + r.error.text);
    for (const host::Message& w : r.warnings)
        if (w.id != "Tavrin1:candidatesExhausted") fault("unexpected warning", w.id);
    // Out of memory ends a call that had passed the checks; what it did
    // before is not at issue.
    if (r.raised && r.error.id == "Tavrin1:outOfMemory") return 0;
    if (r.raised && (r.blocksAllocated != 0 || !r.printed.empty())) fault("a refused call allocated or printed", r.error.id);
    if (!r.raised) allowWrites(c, buffers);
    for (const Buffer& b : buffers) {
        const std::size_t from = std::min(b.mayChange, b.before.size());
        const std::size_t rest = (b.before.size() - from) * sizeof(double);
        if (rest > 0 && std::memcmp(b.data->data() + from, b.before.data() + from, rest) != 0)
            fault(r.raised ? "a refused call changed an argument" : "a call wrote past what it writes",
                  r.raised ? r.error.id : "");
    }
    return 0;
}
