// An image file decoded to gray: the kind found from the first bytes, the
// size checked against what the front end takes before any pixel memory is
// had, the pixels written by the kind's decoder.
#include "src/images/decode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace tavrin {

// Rows and columns can be anything a caller claims, so their product is not formed here: with cols
// at least 2, rows > kMaxImagePixels / cols holds exactly when rows * cols is over the limit. 8192
// x 8192 is 67108864, the limit itself, and passes; for 8193 x 8192 the test compares 8193 with
// 8192 and refuses.
Fault sizeFault(const std::string& name, long long rows, long long cols) {
    const std::string size = std::to_string(rows) + " x " + std::to_string(cols);
    if (rows < 2 || cols < 2)
        return makeFault(FaultKind::BadImage, name,
                         name + " is not a grayscale or RGB image of at least 2x2 pixels (it has " + size + ")");
    if (rows > kMaxImagePixels / cols)
        return makeFault(FaultKind::BadImage, name,
                         name + " has " + size + " pixels, more than the " + std::to_string(kMaxImagePixels) +
                             " an image may have");
    return Fault{};
}

// The result goes to fault either way, so a check that passes also clears an earlier fault.
bool Canvas::admits(long long rows, long long cols) {
    fault = sizeFault(path_, rows, cols);
    return !fault;
}

// The size check comes first: it bounds rows * cols by 2^26, so neither that product nor the casts
// to int can overflow. Rows and columns are set only once both buffers are had.
bool Canvas::begin(long long rows, long long cols) {
    if (!admits(rows, cols)) return false;
    try {
        out_.pixels.resize(static_cast<std::size_t>(rows * cols));
        block_.resize(static_cast<std::size_t>(kBlockRows * cols));
    } catch (const std::bad_alloc&) {
        failForMemory();
        return false;
    }
    out_.rows = static_cast<int>(rows);
    out_.cols = static_cast<int>(cols);
    return true;
}

// Copies the rows gathered in block_, which lie row after row, into the column-major pixels, then
// opens the block that holds `row`. Bit k of filled_ marks row blockStart_ + k for copying;
// unmarked rows keep their pixels, and a last block with fewer than kBlockRows rows stays inside
// its columns as long as only real rows are marked. The mask needs kBlockRows below the bit width
// of unsigned.
void Canvas::startBlock(long long row) {
    const unsigned whole = (1u << kBlockRows) - 1;
    if (filled_ != 0)
        for (int c = 0; c < out_.cols; ++c) {
            double* to = out_.pixels.data() + static_cast<std::size_t>(c) * out_.rows + blockStart_;
            const double* from = block_.data() + c;
            if (filled_ == whole)
                for (int k = 0; k < kBlockRows; ++k) to[k] = from[static_cast<std::size_t>(k) * out_.cols];
            else
                for (int k = 0; k < kBlockRows; ++k)
                    if (filled_ >> k & 1) to[k] = from[static_cast<std::size_t>(k) * out_.cols];
        }
    filled_ = 0;
    blockStart_ = row - row % kBlockRows;
}

void Canvas::fail(const std::string& reason) {
    fault = makeFault(FaultKind::UnreadableFile, path_, "cannot read " + path_ + " as an image: " + reason);
}

void Canvas::failForMemory() {
    fault = makeFault(FaultKind::OutOfMemory, path_, "no memory to decode " + path_);
}

namespace {

enum class Kind { Unknown, Png, Jpeg, Gif, Tiff, Bmp, Pnm };

// n counts the bytes really read, so a file shorter than a signature cannot match it. Lengths are
// passed because the TIFF signatures hold zero bytes, where strlen would stop.
Kind kindOf(const unsigned char* b, std::size_t n) {
    const auto starts = [&](const char* magic, std::size_t length) {
        return n >= length && std::memcmp(b, magic, length) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return Kind::Png;
    if (starts("\xff\xd8\xff", 3)) return Kind::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return Kind::Gif;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return Kind::Tiff;
    if (starts("BM", 2)) return Kind::Bmp;
    if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') return Kind::Pnm;
    return Kind::Unknown;
}

bool decode(const std::string& path, Canvas& canvas) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        canvas.fail(errno == ENOENT || errno == ENOTDIR ? "no such file or folder" : std::strerror(errno));
        return false;
    }
    // Tested before fopen, because opening a FIFO for reading would wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        canvas.fail(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        canvas.fail(std::strerror(errno));
        return false;
    }
    unsigned char magic[8];
    const std::size_t n = std::fread(magic, 1, sizeof magic, file);
    // The decoders start at the first byte again, signature included.
    std::rewind(file);
    bool done = false;
    switch (kindOf(magic, n)) {
        case Kind::Png: done = decodePng(file, canvas); break;
        case Kind::Jpeg: done = decodeJpeg(file, canvas); break;
        case Kind::Gif: done = decodeGif(file, canvas); break;
        case Kind::Tiff: done = decodeTiff(path, canvas); break;
        case Kind::Bmp: done = decodeBmp(file, canvas); break;
        case Kind::Pnm: done = decodePnm(file, canvas); break;
        case Kind::Unknown:
            canvas.fail(n == 0 ? "the file is empty" : "it is not a PNG, JPEG, GIF, TIFF, BMP or PNM file");
            break;
    }
    // The file is closed here for every kind, so a decoder must leave it open.
    std::fclose(file);
    if (done) canvas.finish();
    return done;
}

}  // namespace

// On failure out is emptied a second time, because begin may have sized it before the decoder gave
// up.
Fault readImageFile(const std::string& path, GrayImage& out) {
    out = GrayImage{};
    Canvas canvas(path, out);
    if (decode(path, canvas)) return Fault{};
    out = GrayImage{};
    return canvas.fault;
}

}  // namespace tavrin
