// BMP, uncompressed: 1-, 4- and 8-bit palettes, 16-, 24- and 32-bit colour,
// bit masks (BI_BITFIELDS, with alpha when a mask gives it), rows stored
// bottom-up or top-down. Run-length and embedded JPEG/PNG data are refused.
// A 32-bit file without masks has no alpha: its fourth byte is padding.
#include "src/images/decode.h"

#include <cstdint>
#include <new>
#include <vector>

namespace tavrin {
namespace {

// The top byte becomes unsigned before its shift, because 0x80 or more moved up by 24 would run
// into the sign bit of int.
uint32_t le32(const unsigned char* b) { return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24; }
uint16_t le16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One channel of a bit mask: the sample is (pixel & mask) >> shift.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    double largest = 1;  // an empty mask gives 0 of 1
};

// Expects a fresh Field, since the search for the lowest set bit starts from f.shift. The mask
// 0x03e0 gives shift 5 and largest 31.
bool fieldOf(uint32_t mask, Field& f) {
    f.mask = mask;
    // Without this return the search below would find no set bit to stop at.
    if (mask == 0) return true;
    while (!(mask >> f.shift & 1)) ++f.shift;
    const uint32_t bits = mask >> f.shift;
    // Adding 1 to an unbroken run carries past it: 0x1f & 0x20 is 0, but 5 & 6 is 4 and is
    // refused. The 16-bit limit lets each sample fit a uint16_t.
    if (bits & (bits + 1) || bits > 0xffff) return false;  // not one run of at most 16 bits
    f.largest = bits;
    return true;
}

struct Bmp {
    long long width = 0, height = 0;
    bool bottomUp = true;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t pixelOffset = 0;
    Field fields[4];  // red, green, blue, alpha, for 16 and 32 bits
    bool alpha = false;
    std::vector<unsigned char> palette;  // BGR(X) entries
    int paletteStride = 4;
};

// The header, masks and palette; false with the reason.
bool readHeader(std::FILE* file, Bmp& b, std::string& reason) {
    // Room for the 14-byte file header and the longest info header accepted; bytes not read stay
    // 0.
    unsigned char head[14 + 124] = {};
    if (std::fread(head, 1, 18, file) != 18) return reason = "the header is cut short", false;
    b.pixelOffset = le32(head + 10);
    const uint32_t infoSize = le32(head + 14);
    // These bounds keep the next read inside head and its length, infoSize - 4, from wrapping
    // below zero.
    if (infoSize != 12 && (infoSize < 40 || infoSize > 124)) return reason = "unknown header size", false;
    if (std::fread(head + 18, 1, infoSize - 4, file) != infoSize - 4) return reason = "the header is cut short", false;
    const unsigned char* info = head + 14;
    long long height;
    // The 12-byte header has unsigned 16-bit sizes, palette entries without a padding byte and no
    // compression field, so kRgb stands.
    if (infoSize == 12) {
        b.width = le16(info + 4);
        height = le16(info + 6);
        b.bits = le16(info + 10);
        b.paletteStride = 3;
    } else {
        b.width = static_cast<int32_t>(le32(info + 4));
        height = static_cast<int32_t>(le32(info + 8));
        b.bits = le16(info + 14);
        b.compression = le32(info + 16);
    }
    b.bottomUp = height > 0;
    // A negative height marks rows stored top-down. It is held as long long, so even -2147483648
    // can be negated.
    b.height = height < 0 ? -height : height;
    if (b.compression == kRle8 || b.compression == kRle4)
        return reason = "run-length compressed BMP files are not read; save it uncompressed", false;
    if (b.compression != kRgb && b.compression != kBitFields && b.compression != kAlphaBitFields)
        return reason = "unknown compression " + std::to_string(b.compression), false;
    const bool masked = b.compression != kRgb;
    // Masks go only with 16 or 32 bits. Refusing other depths here also keeps 8 / b.bits in
    // decodeBmp from dividing by zero.
    if (masked ? b.bits != 16 && b.bits != 32 : b.bits != 1 && b.bits != 4 && b.bits != 8 && b.bits != 16 &&
                                                    b.bits != 24 && b.bits != 32)
        return reason = std::to_string(b.bits) + " bits per pixel", false;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (masked) {
        // Headers of 40 bytes are followed by the masks, longer ones hold them.
        const int count = b.compression == kAlphaBitFields ? 4 : 3;
        // The masks land at info + 40, just where longer headers hold them, so one loop serves
        // both.
        if (infoSize == 40 && std::fread(head + 14 + 40, 1, 4 * count, file) != 4u * count)
            return reason = "the bit masks are cut short", false;
        // A fourth mask ends at byte 56, so a shorter header that holds its own masks yields three
        // and no alpha.
        const int present = infoSize == 40 ? count : infoSize >= 56 ? 4 : 3;
        for (int c = 0; c < present; ++c) masks[c] = le32(info + 40 + 4 * c);
    } else if (b.bits == 16) {
        masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
    } else if (b.bits >= 24) {
        masks[0] = 0xff0000, masks[1] = 0x00ff00, masks[2] = 0x0000ff;
    }
    for (int c = 0; c < 4; ++c)
        if (!fieldOf(masks[c], b.fields[c])) return reason = "a bit mask that is not one run of bits", false;
    b.alpha = masks[3] != 0;
    if (b.bits <= 8) {
        const uint32_t used = infoSize >= 36 ? le32(info + 32) : 0;
        // A count of 0 or one too large means a full palette: at 4 bits, both 0 and 300 give 16
        // entries.
        const uint32_t entries = used == 0 || used > (1u << b.bits) ? 1u << b.bits : used;
        b.palette.resize(entries * b.paletteStride);
        // The palette is read from where the header ended, so nothing may move the file position
        // before this.
        if (std::fread(b.palette.data(), 1, b.palette.size(), file) != b.palette.size())
            return reason = "the palette is cut short", false;
    }
    return true;
}

}  // namespace

// Reads and converts one row at a time, so memory grows with the width and not with the height.
bool decodeBmp(std::FILE* file, Canvas& canvas) {
    Bmp b;
    std::string reason;
    if (!readHeader(file, b, reason)) {
        canvas.fail("damaged or unsupported BMP file (" + reason + ")");
        return false;
    }
    if (!canvas.begin(b.height, b.width)) return false;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits need 9 bytes but take (72 +
    // 31) / 32 * 4 = 12.
    const std::size_t rowBytes = static_cast<std::size_t>((b.bits * b.width + 31) / 32 * 4);
    const int channels = b.alpha ? 4 : 3;
    std::vector<unsigned char> bytes;
    std::vector<uint16_t> samples;
    try {
        bytes.resize(rowBytes);
        samples.resize(channels * static_cast<std::size_t>(b.width));
    } catch (const std::bad_alloc&) {
        canvas.failForMemory();
        return false;
    }
    SampleLayout layout;
    layout.channels = channels;
    // Palette colours are full bytes, while masked channels may differ in range: a 5-6-5 file
    // gives 31, 63 and 31.
    for (int c = 0; c < 4; ++c) layout.largest[c] = b.bits <= 8 ? 255 : b.fields[c].largest;
    const std::size_t paletteEntries = b.palette.size() / b.paletteStride;
    // The header's offset decides where the pixels start, so any gap after the palette is skipped.
    if (std::fseek(file, b.pixelOffset, SEEK_SET) != 0) {
        canvas.fail("damaged BMP file (its pixels are missing)");
        return false;
    }
    for (long long y = 0; y < b.height; ++y) {
        if (std::fread(bytes.data(), 1, rowBytes, file) != rowBytes) {
            canvas.fail("damaged BMP file (it ends before its pixels do)");
            return false;
        }
        uint16_t* s = samples.data();
        for (long long x = 0; x < b.width; ++x, s += channels) {
            if (b.bits <= 8) {
                const int perByte = 8 / b.bits;
                const int byte = bytes[x / perByte];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 shifts byte 1 by 4
                // and x = 3 by 0.
                const std::size_t index = byte >> (8 - b.bits * (x % perByte + 1)) & ((1 << b.bits) - 1);
                // Indices past the palette are black.
                const unsigned char* bgr = index < paletteEntries ? &b.palette[index * b.paletteStride] : nullptr;
                // Entries are stored blue first, so 2 - c turns them into red, green, blue.
                for (int c = 0; c < 3; ++c) s[c] = bgr ? bgr[2 - c] : 0;
                continue;
            }
            const unsigned char* p = &bytes[x * (b.bits / 8)];
            // Bytes are joined low first, which puts red of a 24-bit pixel under the mask
            // 0xff0000.
            const uint32_t pixel = b.bits == 16 ? le16(p) : b.bits == 24 ? p[0] | p[1] << 8 | p[2] << 16 : le32(p);
            // With the default 16-bit masks, pixel 0x1234 has green 0x0220 >> 5 = 17 of 31.
            for (int c = 0; c < channels; ++c)
                s[c] = static_cast<uint16_t>((pixel & b.fields[c].mask) >> b.fields[c].shift);
        }
        // The first stored row of a bottom-up file is the last of the picture: with 10 rows, y = 0
        // goes to row 9.
        canvas.putRow(b.bottomUp ? b.height - 1 - y : y, samples.data(), layout);
    }
    return true;
}

}  // namespace tavrin
