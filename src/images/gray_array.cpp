// Arrays given in memory to gray, read in place through their strides.
#include "src/images/decode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace tavrin {
namespace {

// A logical element: one byte, any value but 0 is true.
enum class Logical : unsigned char {};

// Integer types count in steps of 1 / their largest value (intmax of the
// type); floating ones are taken as they are.
template <class T>
double valueOf(T v) {
    if (!std::numeric_limits<T>::is_integer) return static_cast<double>(v);
    return static_cast<double>(v) / static_cast<double>(std::numeric_limits<T>::max());
}
double valueOf(uint8_t v) { return kByteUnits[v]; }
double valueOf(Logical v) { return v != Logical{0} ? 1.0 : 0.0; }

// False when a value is not finite (a channel's, or the weighted sum's).
template <class T>
bool convert(const PixelArray& a, GrayImage& out) {
    const T* data = static_cast<const T*>(a.data);
    const auto at = [&](long long x, long long y, long long c) {
        return valueOf(data[x * a.rowStride + y * a.colStride + c * a.channelStride]);
    };
    // Blocks of columns, so that row-major arrays too are read in runs.
    constexpr long long kBlock = 64;
    for (long long y0 = 0; y0 < a.cols; y0 += kBlock)
        for (long long x = 0; x < a.rows; ++x)
            for (long long y = y0; y < std::min(a.cols, y0 + kBlock); ++y)
                out.pixels[x + y * a.rows] = a.channels == 1 ? at(x, y, 0) : grayOf(at(x, y, 0), at(x, y, 1), at(x, y, 2));
    if constexpr (std::numeric_limits<T>::is_integer) return true;
    return std::all_of(out.pixels.begin(), out.pixels.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

Fault grayFromArray(const PixelArray& a, const std::string& name, GrayImage& out) {
    out = GrayImage{};
    if (a.channels != 1 && a.channels != 3)
        return makeFault(FaultKind::BadImage, name,
                         name + " is not a grayscale or RGB image of at least 2x2 pixels (it has " +
                             std::to_string(a.channels) + " channels)");
    if (Fault fault = sizeFault(name, a.rows, a.cols)) return fault;
    try {
        out.pixels.resize(static_cast<std::size_t>(a.rows * a.cols));
    } catch (const std::bad_alloc&) {
        return makeFault(FaultKind::OutOfMemory, name, "no memory for the pixels of " + name);
    }
    out.rows = static_cast<int>(a.rows);
    out.cols = static_cast<int>(a.cols);
    bool finite = true;
    switch (a.type) {
        case PixelType::Logical: finite = convert<Logical>(a, out); break;
        case PixelType::Int8: finite = convert<int8_t>(a, out); break;
        case PixelType::Uint8: finite = convert<uint8_t>(a, out); break;
        case PixelType::Int16: finite = convert<int16_t>(a, out); break;
        case PixelType::Uint16: finite = convert<uint16_t>(a, out); break;
        case PixelType::Int32: finite = convert<int32_t>(a, out); break;
        case PixelType::Uint32: finite = convert<uint32_t>(a, out); break;
        case PixelType::Int64: finite = convert<int64_t>(a, out); break;
        case PixelType::Uint64: finite = convert<uint64_t>(a, out); break;
        case PixelType::Single: finite = convert<float>(a, out); break;
        case PixelType::Double: finite = convert<double>(a, out); break;
    }
    if (!finite) {
        out = GrayImage{};
        return makeFault(FaultKind::BadImage, name, name + " holds values that are not finite");
    }
    return Fault{};
}

}  // namespace tavrin
