// Images: files of every kind written here (by the libraries themselves or
// byte by byte) and read back to gray, arrays in both memory orders, the
// resizing against the old front ends' numbers, and the image files of a
// folder.
#include "src/images/images.h"
#include "tests/support/image_files.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using tavrin::FaultKind;
using tavrin::GrayImage;
using testing_support::PngPicture;
using testing_support::writeJpeg;

namespace {

// A folder of this test's files, removed at the end.
class Folder {
public:
    Folder() {
        // mkdtemp replaces the six X's in place, so the name has to be a writable array and not a
        // pointer to a literal. It returns a pointer into that array, and path_ takes its copy
        // before the array goes out of scope.
        char name[] = "/tmp/tavrin_images_XXXXXX";
        path_ = mkdtemp(name);
    }
    // Removal is recursive, so subfolders go too. Symbolic links are removed themselves, without
    // touching what they point to.
    ~Folder() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void writeBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller reads it back. Opening truncates, so the same path can be rewritten
    // with shorter contents.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Low byte first: 0x1234 becomes 0x34, 0x12. The shift binds tighter than the mask, so the second
// byte is (v >> 8) & 0xff.
std::string le16(unsigned v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }

// The picture every format stores: 3 rows, 4 columns, RGBA.
constexpr int kRows = 3, kCols = 4;
// The alphas cover fully clear (0), fully opaque (255) and values between, so both ends of the
// blending are met as well as its middle. Changing a colour also changes the gray levels below,
// which are taken from the red and green bytes.
const unsigned char kPicture[kRows][kCols][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {17, 34, 51, 200}},
    {{255, 255, 255, 255}, {0, 0, 0, 255}, {90, 180, 45, 64}, {1, 2, 3, 7}},
    {{128, 128, 128, 30}, {200, 100, 50, 255}, {12, 240, 99, 1}, {77, 7, 177, 250}},
};
// A gray level of each pixel for the gray formats, 8 and 16 bits.
unsigned grayLevel(int r, int c) { return kPicture[r][c][0]; }
// Red is the high byte and green the low one: pixel (0, 3) is 17 * 256 + 34 = 4386. Both bytes
// matter, so a reader that dropped or swapped one would give another value.
unsigned wideLevel(int r, int c) { return kPicture[r][c][0] * 256u + kPicture[r][c][1]; }

double unit(unsigned v) { return v / 255.0; }
double rgbGray(int r, int c) {
    const unsigned char* p = kPicture[r][c];
    // The results are compared with EXPECT_EQ, so the order of these divisions, products and sums
    // counts: an algebraically equal rewrite may differ in the last bit.
    return tavrin::kGrayWeights[0] * unit(p[0]) + tavrin::kGrayWeights[1] * unit(p[1]) +
           tavrin::kGrayWeights[2] * unit(p[2]);
}
double rgbaGray(int r, int c) {
    const unsigned char* p = kPicture[r][c];
    const double a = unit(p[3]);
    // Each channel is blended with the background before the weights are applied. At alpha 255
    // this leaves the colour itself, so the result equals rgbGray; at alpha 0, as in pixel (0, 2),
    // only the background is left.
    const auto laid = [&](int k) { return unit(p[k]) * a + tavrin::kBackground * (1 - a); };
    return tavrin::kGrayWeights[0] * laid(0) + tavrin::kGrayWeights[1] * laid(1) + tavrin::kGrayWeights[2] * laid(2);
}

enum class Content { Gray8, Gray16, Gray1000, Rgb, Rgba };

double expected(Content content, int r, int c) {
    switch (content) {
        case Content::Gray8: return unit(grayLevel(r, c));
        case Content::Gray16: return wideLevel(r, c) / 65535.0;
        // Matches the levels written with scale 3 under a largest value of 1000: level 255 is
        // stored as 765 and reads as 0.765. The tripled levels stay below 1000, so none is above
        // the declared largest value.
        case Content::Gray1000: return 3 * grayLevel(r, c) / 1000.0;
        case Content::Rgb: return rgbGray(r, c);
        case Content::Rgba: return rgbaGray(r, c);
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here.
    return 0;
}

// The picture's samples, row after row, in `channels` (1: gray level,
// 2: the 16-bit level high byte first, 3: RGB, 4: RGBA).
std::string samples(int channels) {
    std::string s;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (channels == 1) s += char(grayLevel(r, c));
            // Most significant byte first is the order both PNG and raw PGM use for 16-bit
            // samples, so the same string serves both. TIFF rows are reordered in writeTiff.
            if (channels == 2) s += {char(wideLevel(r, c) >> 8), char(wideLevel(r, c) & 0xff)};
            // Copies the first `channels` bytes of the pixel, so 3 leaves the alpha out and 4
            // keeps it.
            if (channels >= 3) s.append(reinterpret_cast<const char*>(kPicture[r][c]), channels);
        }
    return s;
}

// --- writers of the fixtures -------------------------------------------------

void savePng(const std::string& path, const PngPicture& picture) { ASSERT_TRUE(testing_support::writePng(path, picture)); }

// The picture's colours as a palette (index r * kCols + c), with its alphas.
PngPicture palettePng(bool withAlpha) {
    PngPicture p{kCols, kRows, PNG_COLOR_TYPE_PALETTE, 8, false, "", {}, {}};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            // The index and the palette entry pushed next to it are made in the same order, so
            // index k selects entry k: pixel (1, 1) stores 5, and entry 5 is its colour.
            p.rows += char(r * kCols + c);
            p.palette.push_back({kPicture[r][c][0], kPicture[r][c][1], kPicture[r][c][2]});
            // One alpha for each palette entry, in palette order. Left empty, the picture is
            // expected to read as plain RGB.
            if (withAlpha) p.alphas.push_back(kPicture[r][c][3]);
        }
    return p;
}

// The picture's colours as a palette, the frame at (top, left) of a larger
// screen, index `transparent` clear.
void writeGif(const std::string& path, int screenRows, int screenCols, int top, int left, int transparent) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_TRUE(gif);
    // GIF colour maps have a power of two as their size, so the 12 colours are held in a map of
    // 16. The four unused entries stay zero.
    GifColorType colours[16] = {};
    for (int i = 0; i < kRows * kCols; ++i) {
        const unsigned char* p = kPicture[i / kCols][i % kCols];
        colours[i] = {p[0], p[1], p[2]};
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    // Selects GIF89a, the version that has graphics control extensions. It has to come before the
    // screen descriptor, because the version is written out with it.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenCols, screenRows, 8, 0, map);
    GraphicsControlBlock control = {};
    // NO_TRANSPARENT_COLOR leaves the transparency flag clear, so no index is treated as
    // transparent.
    control.TransparentColor = transparent;
    GifByteType extension[4];
    // A graphics control block applies to the image that follows it, so it is written before the
    // image descriptor. EGifGCBToExtension fills the buffer and returns its length; both are done
    // before the call that writes them, since arguments are evaluated first.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, EGifGCBToExtension(&control, extension), extension);
    // giflib takes left before top and width before height, the reverse of this function's own
    // order. The null map makes the frame use the screen's colours.
    EGifPutImageDesc(gif, left, top, kCols, kRows, false, nullptr);
    for (int r = 0; r < kRows; ++r) {
        GifPixelType line[kCols];
        for (int c = 0; c < kCols; ++c) line[c] = static_cast<GifPixelType>(r * kCols + c);
        EGifPutLine(gif, line, kCols);
    }
    EGifCloseFile(gif, &error);
    // The map made above is still this function's to free: giflib keeps a copy of its own for the
    // screen.
    GifFreeMapObject(map);
}

// samplesPerPixel 1 with bits 8 or 16, 3 or 4 (unassociated alpha) with 8;
// photometric palette stores the picture's colours as a colour map.
void writeTiff(const std::string& path, int photometric, int samplesPerPixel, int bits) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kCols);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kRows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (samplesPerPixel == 4) {
        // Without this tag the fourth sample would have no stated meaning. Unassociated means that
        // the colours are not multiplied by alpha already, which is what rgbaGray assumes.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // In samples(), 2 means the 16-bit gray level and not two channels, hence the switch on bits
    // here.
    std::string rows = samples(bits == 16 ? 2 : samplesPerPixel);
    if (photometric == PHOTOMETRIC_PALETTE) {
        // libtiff takes 2^bits entries from each of the three arrays, so they need the full 256
        // even though only 12 indices are used.
        std::vector<uint16_t> red(256), green(256), blue(256);
        rows.clear();
        for (int i = 0; i < kRows * kCols; ++i) {
            const unsigned char* p = kPicture[i / kCols][i % kCols];
            // Colour map entries are 16 bits wide. Multiplying by 257 repeats the byte, so 255
            // becomes 65535 and 17 becomes 0x1111, and the high byte gives the original value
            // back.
            red[i] = p[0] * 257, green[i] = p[1] * 257, blue[i] = p[2] * 257;
            rows += char(i);
        }
        // The number of entries libtiff reads follows from the bits per sample, so that tag must
        // already be set.
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (bits == 16)  // the native order libtiff writes from
        for (std::size_t k = 0; k < rows.size(); k += 2) {
            // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended.
            // The bytes 0x11, 0x22 become the number 0x1122, which memcpy then stores in the
            // machine's own order without alignment or aliasing trouble.
            const uint16_t v = static_cast<uint16_t>(static_cast<unsigned char>(rows[k]) << 8 |
                                                     static_cast<unsigned char>(rows[k + 1]));
            std::memcpy(&rows[k], &v, 2);
        }
    // Derived from the data, so it fits every layout: 4 bytes for 8-bit gray or palette indices, 8
    // for 16-bit gray, 12 for RGB and 16 for RGBA.
    const std::size_t rowBytes = rows.size() / kRows;
    for (int r = 0; r < kRows; ++r) TIFFWriteScanline(tiff, &rows[r * rowBytes], r, 0);
    TIFFClose(tiff);
}

// A BMP of the picture: `bits` 24 (bottom-up), 8 (a palette of the
// picture's colours, top-down) or 32 (bit masks with alpha, bottom-up).
std::string bmpOf(int bits) {
    // BMP rows are padded to a multiple of 4 bytes. With 4 columns this gives 4, 12 and 16 bytes
    // for 8, 24 and 32 bits, which are exact fits, so no padding arises at this width.
    const int rowBytes = (bits * kCols + 31) / 32 * 4;
    // 56 is the plain 40-byte header followed by four 4-byte channel masks.
    const int infoSize = bits == 32 ? 56 : 40;
    const int paletteBytes = bits == 8 ? 4 * kRows * kCols : 0;
    // Pixels start after the 14-byte file header, the info header and the palette. This offset and
    // the total size built from it must agree with what is appended below.
    const int offset = 14 + infoSize + paletteBytes;
    std::string s = "BM" + le32(offset + rowBytes * kRows) + le32(0) + le32(offset);
    // A negative height marks rows stored from the top down; converted to uint32_t, -3 becomes
    // 0xfffffffd, its two's complement form. Compression 3 says that the channels are given by bit
    // masks.
    s += le32(infoSize) + le32(kCols) + le32(bits == 8 ? -kRows : kRows) + le16(1) + le16(bits) +
         le32(bits == 32 ? 3 : 0) + le32(rowBytes * kRows) + le32(2835) + le32(2835) +
         le32(bits == 8 ? kRows * kCols : 0) + le32(0);
    // The masks come in the order red, green, blue, alpha. A pixel is a little-endian word, so red
    // in the top byte is the last of its four bytes in the file and alpha is the first.
    if (bits == 32) s += le32(0xff000000) + le32(0x00ff0000) + le32(0x0000ff00) + le32(0x000000ff);
    for (int i = 0; i < paletteBytes / 4; ++i) {
        const unsigned char* p = kPicture[i / kCols][i % kCols];
        // Palette entries are stored blue, green, red, then a zero byte.
        s += {char(p[2]), char(p[1]), char(p[0]), 0};
    }
    for (int k = 0; k < kRows; ++k) {
        // k counts rows as they lie in the file and r is the picture's row. Bottom-up, the first
        // row written is picture row 2.
        const int r = bits == 8 ? k : kRows - 1 - k;
        std::string row;
        for (int c = 0; c < kCols; ++c) {
            const unsigned char* p = kPicture[r][c];
            if (bits == 8) row += char(r * kCols + c);
            if (bits == 24) row += {char(p[2]), char(p[1]), char(p[0])};
            if (bits == 32) row += {char(p[3]), char(p[2]), char(p[1]), char(p[0])};  // masks A, B, G, R
        }
        // Fills the row up to its padded length. A row longer than rowBytes would make this
        // subtraction wrap around, so the two must be kept in step.
        s += row + std::string(rowBytes - row.size(), '\0');
    }
    return s;
}

// The samples as text, gray levels times `scale`.
std::string plainSamples(int channels, unsigned scale = 1) {
    std::string s;
    // The newline is added in the loop's step, after each full row. With one channel and scale 3
    // the first row reads "765 0 0 51 ".
    for (int r = 0; r < kRows; ++r, s += "\n")
        for (int c = 0; c < kCols; ++c)
            for (int k = 0; k < channels; ++k)
                s += std::to_string(channels == 1 ? scale * grayLevel(r, c) : kPicture[r][c][k]) + " ";
    return s;
}

void expectPicture(const GrayImage& image, Content content) {
    // The sizes are asserted first because the loop indexes pixels by them. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_EQ(image.rows, kRows);
    ASSERT_EQ(image.cols, kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            EXPECT_EQ(image.pixels[r + c * kRows], expected(content, r, c)) << "pixel " << r << ", " << c;
}

// --- files -------------------------------------------------------------------

class ImageFiles : public testing::Test {
protected:
    // Test fixtures are constructed anew for each test, so every test starts with an empty folder
    // and may reuse file names.
    Folder folder;
};

struct FormatCase {
    std::string name;
    Content content;
};

// The picture in every format and kind read, written to `folder`.
std::vector<FormatCase> writeEveryFormat(const Folder& folder) {
    // Each name here must match a file written below, and its content says which rule of
    // expected() applies. Callers read the files by going through this list, so a file written but
    // not listed would go untested.
    const std::vector<FormatCase> cases = {
        {"gray8.png", Content::Gray8},      {"gray16.png", Content::Gray16},   {"rgb.png", Content::Rgb},
        {"rgba.png", Content::Rgba},        {"palette.png", Content::Rgb},     {"palette_trns.png", Content::Rgba},
        {"p5.pgm", Content::Gray8},         {"p2_1000.pgm", Content::Gray1000},   {"p5_16.pgm", Content::Gray16},
        {"p6.ppm", Content::Rgb},           {"p3.ppm", Content::Rgb},          {"bmp24.bmp", Content::Rgb},
        {"bmp8_top_down.bmp", Content::Rgb}, {"bmp32_alpha.bmp", Content::Rgba}, {"gray8.tif", Content::Gray8},
        {"gray16.tif", Content::Gray16},    {"rgb.tif", Content::Rgb},         {"rgba.tif", Content::Rgba},
        {"palette.tif", Content::Rgb},      {"opaque.gif", Content::Rgb},
    };
    savePng(folder / "gray8.png", {kCols, kRows, PNG_COLOR_TYPE_GRAY, 8, false, samples(1), {}, {}});
    savePng(folder / "gray16.png", {kCols, kRows, PNG_COLOR_TYPE_GRAY, 16, false, samples(2), {}, {}});
    savePng(folder / "rgb.png", {kCols, kRows, PNG_COLOR_TYPE_RGB, 8, true, samples(3), {}, {}});
    savePng(folder / "rgba.png", {kCols, kRows, PNG_COLOR_TYPE_RGBA, 8, false, samples(4), {}, {}});
    savePng(folder / "palette.png", palettePng(false));
    savePng(folder / "palette_trns.png", palettePng(true));
    // The comment line sits between the magic number and the sizes, so the header parser has to
    // skip it.
    writeBytes(folder / "p5.pgm", "P5\n# a comment\n4 3\n255\n" + samples(1));
    writeBytes(folder / "p2_1000.pgm", "P2\n4 3\n1000\n" + plainSamples(1, 3));
    // A largest value above 255 makes each raw sample two bytes, high byte first.
    writeBytes(folder / "p5_16.pgm", "P5 4 3 65535\n" + samples(2));
    writeBytes(folder / "p6.ppm", "P6 4 3 255\n" + samples(3));
    writeBytes(folder / "p3.ppm", "P3\n4 3\n255\n" + plainSamples(3));
    writeBytes(folder / "bmp24.bmp", bmpOf(24));
    writeBytes(folder / "bmp8_top_down.bmp", bmpOf(8));
    writeBytes(folder / "bmp32_alpha.bmp", bmpOf(32));
    writeTiff(folder / "gray8.tif", PHOTOMETRIC_MINISBLACK, 1, 8);
    writeTiff(folder / "gray16.tif", PHOTOMETRIC_MINISBLACK, 1, 16);
    writeTiff(folder / "rgb.tif", PHOTOMETRIC_RGB, 3, 8);
    writeTiff(folder / "rgba.tif", PHOTOMETRIC_RGB, 4, 8);
    writeTiff(folder / "palette.tif", PHOTOMETRIC_PALETTE, 1, 8);
    // The screen is exactly the size of the frame and no index is transparent, so no background
    // shows and plain RGB values are expected.
    writeGif(folder / "opaque.gif", kRows, kCols, 0, 0, NO_TRANSPARENT_COLOR);
    return cases;
}

// Every format gives the value rule's own numbers, bit for bit.
TEST_F(ImageFiles, EveryFormatGivesThePicturesValues) {
    for (const FormatCase& c : writeEveryFormat(folder)) {
        SCOPED_TRACE(c.name);
        GrayImage image;
        const tavrin::Fault fault = tavrin::readImageFile(folder / c.name, image);
        // A Fault converts to true when reading failed, and its message then tells why.
        ASSERT_FALSE(fault) << fault.message;
        expectPicture(image, c.content);
    }
}

// The run reads its files on several threads at once: each decoder keeps
// its state (and the libraries' messages) to itself.
TEST_F(ImageFiles, ThreadsReadingAtOnceGetThePixelsOfOne) {
    const std::vector<FormatCase> cases = writeEveryFormat(folder);
    std::vector<GrayImage> alone(cases.size());
    // These reads, made before any thread starts, are the reference the threads are compared with.
    // They are only read from afterwards, so the threads can share them without a lock.
    for (std::size_t k = 0; k < cases.size(); ++k) ASSERT_FALSE(tavrin::readImageFile(folder / cases[k].name, alone[k]));
    constexpr int kThreads = 4, kRounds = 20;
    // One counter for each thread, so no two threads write the same element. The threads only
    // count, and the single assertion is made after all are joined.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t k = 0; k < cases.size(); ++k) {
                    GrayImage image;
                    const bool failed = static_cast<bool>(tavrin::readImageFile(folder / cases[k].name, image));
                    // A failed read and a differing pixel count alike. The comparison is exact:
                    // the same file has to give the same doubles whichever thread decodes it.
                    mismatches[t] += failed || image.pixels != alone[k].pixels;
                }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// Lossy, so only close: a smooth picture in gray, RGB and Adobe's inverted
// CMYK (what libjpeg writes for CMYK input, with its Adobe marker).
TEST_F(ImageFiles, JpegDecodesCloseToWhatWasEncoded) {
    constexpr int rows = 24, cols = 32;
    struct Case {
        const char* name;
        J_COLOR_SPACE space;
        int components;
    };
    for (const Case& c : {Case{"gray.jpg", JCS_GRAYSCALE, 1}, Case{"rgb.jpg", JCS_RGB, 3},
                          Case{"cmyk.jpg", JCS_CMYK, 4}}) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels;
        std::vector<double> want;
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < cols; ++x) {
                // The ramps stay inside a byte over the whole picture: at most 40 + 6 * 23 = 178
                // and 20 + 5 * 31 = 175, and at least 200 - 3 * 31 = 107. Nothing wraps, so the
                // picture has no sharp edges for JPEG to blur.
                const unsigned char v[4] = {static_cast<unsigned char>(40 + 6 * r), static_cast<unsigned char>(20 + 5 * x),
                                            static_cast<unsigned char>(200 - 3 * x), 230};
                // Takes only as many of the four values as the case has components: the first for
                // gray, three for RGB and all four for CMYK.
                pixels.insert(pixels.end(), v, v + c.components);
                // Inverted inks: red = C * K / 255^2 of the stored values.
                const double k = c.components == 4 ? v[3] / 255.0 : 1;
                want.push_back(c.components == 1 ? v[0] / 255.0
                                                 : tavrin::kGrayWeights[0] * (v[0] / 255.0 * k) +
                                                       tavrin::kGrayWeights[1] * (v[1] / 255.0 * k) +
                                                       tavrin::kGrayWeights[2] * (v[2] / 255.0 * k));
            }
        writeJpeg(folder / c.name, rows, cols, c.space, c.components, pixels);
        GrayImage image;
        const tavrin::Fault fault = tavrin::readImageFile(folder / c.name, image);
        ASSERT_FALSE(fault) << fault.message;
        ASSERT_EQ(image.rows, rows);
        ASSERT_EQ(image.cols, cols);
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < cols; ++x) EXPECT_NEAR(image.pixels[r + x * rows], want[r * cols + x], 0.02);
    }
}

// The first frame on its screen: the screen around it and its transparent
// index are laid onto the background like any clear pixel of RGBA.
TEST_F(ImageFiles, GifFrameOnItsScreenWithTransparency) {
    const int transparent = 5;  // picture pixel (1, 1)
    // The screen is 5 x 7 with the frame's corner at row 1, column 2. That leaves a border on all
    // four sides, and the unequal offsets would show up a swap of top and left.
    writeGif(folder / "frame.gif", kRows + 2, kCols + 3, 1, 2, transparent);
    GrayImage image;
    ASSERT_FALSE(tavrin::readImageFile(folder / "frame.gif", image));
    ASSERT_EQ(image.rows, kRows + 2);
    ASSERT_EQ(image.cols, kCols + 3);
    // Summed from the weights instead of written as 1, so that any rounding in the sum is matched
    // exactly. It stands for a background of 1 in all three channels.
    const double clear = tavrin::kGrayWeights[0] + tavrin::kGrayWeights[1] + tavrin::kGrayWeights[2];
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            const int pr = r - 1, pc = c - 2;
            const bool inFrame = pr >= 0 && pr < kRows && pc >= 0 && pc < kCols;
            // Being outside the frame is tested first, so rgbGray is called only with a position
            // inside the picture. Screen pixel (2, 3) is frame pixel (1, 1), index 1 * 4 + 1 = 5,
            // and so is clear.
            const double want = !inFrame || pr * kCols + pc == transparent ? clear : rgbGray(pr, pc);
            EXPECT_EQ(image.pixels[r + c * image.rows], want) << r << ", " << c;
        }
}

// Bitmaps: 1 is black, plain digits may touch, raw rows end on a byte.
TEST_F(ImageFiles, BitmapsCountOneAsBlack) {
    writeBytes(folder / "p1.pbm", "P1 3 2\n101\n0 1 1\n");
    // Each row of 3 pixels takes a whole byte, highest bit first: 0xa0 is 101 and 0x60 is 011,
    // followed by unused bits. These are the same rows as in the plain file.
    writeBytes(folder / "p4.pbm", std::string("P4\n3 2\n") + char(0xa0) + char(0x60));
    for (const char* name : {"p1.pbm", "p4.pbm"}) {
        GrayImage image;
        ASSERT_FALSE(tavrin::readImageFile(folder / name, image)) << name;
        // Rows 101 and 011 turn into 0 1 0 and 1 0 0 once 1 means black; read column by column,
        // that is 0 1, 1 0, 0 0.
        EXPECT_EQ(image.pixels, (std::vector<double>{0, 1, 1, 0, 0, 0})) << name;
    }
}

std::string pngChunk(const std::string& type, const std::string& data) {
    uint32_t crc = 0xffffffff;
    // The checksum covers the type and the data but not the length. Iterating as unsigned char
    // keeps high bytes from being sign-extended before the XOR.
    for (unsigned char b : type + data) {
        crc ^= b;
        // 0 - (crc & 1) is either all ones or zero, so the polynomial is applied just when the bit
        // shifted out is 1.
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xedb88320 & (0 - (crc & 1)));
    }
    crc = ~crc;
    const auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc);
}

// Each refused file names itself; sizes are judged from the header alone
// (the 20000 x 20000 PNG has nothing past its header to decode).
TEST_F(ImageFiles, RefusedFilesSayWhichAndWhy) {
    savePng(folder / "whole.png", {kCols, kRows, PNG_COLOR_TYPE_RGB, 8, false, samples(3), {}, {}});
    // Noise, so that most of the file is its scan and the cut falls in it.
    std::vector<unsigned char> noise(48 * 64 * 3);
    // The product is taken first and then shifted, and the cast keeps bits 13 to 20 of it. The
    // result is the same on every run.
    for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<unsigned char>(k * 2654435761u >> 13);
    writeJpeg(folder / "whole.jpg", 48, 64, JCS_RGB, 3, noise);
    const auto cut = [&](const std::string& from, const std::string& to) {
        const std::string bytes = contentsOf(folder / from);
        // Keeps the first two thirds: past the headers, but short of the end of the pixel data.
        writeBytes(folder / to, bytes.substr(0, bytes.size() * 2 / 3));
    };
    cut("whole.png", "cut.png");
    cut("whole.jpg", "cut.jpg");
    writeBytes(folder / "empty.png", "");
    writeBytes(folder / "text.png", "not a picture\n");
    // 0x4e20 is 20000, high byte first, for both width and height; 8 is the bits per sample and 2
    // the RGB colour type. A braced list keeps the zero bytes, where a string literal would end at
    // the first one.
    const std::string ihdr = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20, 8, 2, 0, 0, 0};  // 20000 x 20000 RGB
    writeBytes(folder / "huge.png", "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr));
    writeBytes(folder / "one.pgm", "P5 1 1 255\n\x80");
    writeBytes(folder / "thin.pgm", "P2 1 5 255\n1 2 3 4 5\n");
    // The last sample, 10, exceeds the declared largest value of 9.
    writeBytes(folder / "above.pgm", "P2 2 2 9\n1 2 3 10\n");
    std::string rle = bmpOf(8);
    // The compression field lies 16 bytes into the info header, after the size, width, height,
    // planes and bit count (4 + 4 + 4 + 2 + 2), and the info header follows the 14-byte file
    // header. Setting its low byte is enough.
    rle[14 + 16] = 1;  // BI_RLE8
    writeBytes(folder / "rle.bmp", rle);
    fs::create_directory(folder / "folder.png");
    struct Case {
        std::string name;
        FaultKind kind;
        std::string says;
    };
    // The kinds separate files that can't be read or decoded from images that are well formed but
    // of a size not accepted. missing.png is deliberately not written above.
    const std::vector<Case> cases = {
        {"missing.png", FaultKind::UnreadableFile, "no such file"},
        {"folder.png", FaultKind::UnreadableFile, "folder"},
        {"empty.png", FaultKind::UnreadableFile, "empty"},
        {"text.png", FaultKind::UnreadableFile, "not a PNG"},
        {"cut.png", FaultKind::UnreadableFile, "damaged PNG"},
        {"cut.jpg", FaultKind::UnreadableFile, "Premature end of JPEG file"},
        {"above.pgm", FaultKind::UnreadableFile, "above its largest value"},
        {"rle.bmp", FaultKind::UnreadableFile, "run-length"},
        {"huge.png", FaultKind::BadImage, "20000 x 20000"},
        {"one.pgm", FaultKind::BadImage, "at least 2x2"},
        {"thin.pgm", FaultKind::BadImage, "at least 2x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrayImage image;
        const tavrin::Fault fault = tavrin::readImageFile(folder / c.name, image);
        EXPECT_EQ(fault.kind, c.kind) << fault.message;
        EXPECT_EQ(fault.subject, folder / c.name);
        EXPECT_NE(fault.message.find(folder / c.name), std::string::npos) << fault.message;
        EXPECT_NE(fault.message.find(c.says), std::string::npos) << fault.message;
        // A refused file must leave the caller's empty image empty, with no partly decoded pixels
        // in it.
        EXPECT_TRUE(image.pixels.empty());
    }
}

// Every file cut short anywhere is refused or gives the whole file's pixels
// (when only what follows them is lost): never made-up pixels, never a crash.
TEST_F(ImageFiles, FilesCutShortAreRefusedOrWhole) {
    savePng(folder / "rgb.png", {kCols, kRows, PNG_COLOR_TYPE_RGB, 8, true, samples(3), {}, {}});
    savePng(folder / "gray16.png", {kCols, kRows, PNG_COLOR_TYPE_GRAY, 16, false, samples(2), {}, {}});
    std::vector<unsigned char> ramp(16 * 16 * 3);
    // Wraps modulo 256; the values only have to be repeatable, since each cut is compared with the
    // decoded whole and not with this input.
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<unsigned char>(k * 7);
    writeJpeg(folder / "rgb.jpg", 16, 16, JCS_RGB, 3, ramp);
    writeGif(folder / "frame.gif", kRows + 1, kCols + 1, 1, 1, 3);
    writeTiff(folder / "rgba.tif", PHOTOMETRIC_RGB, 4, 8);
    writeTiff(folder / "palette.tif", PHOTOMETRIC_PALETTE, 1, 8);
    writeBytes(folder / "bmp32.bmp", bmpOf(32));
    writeBytes(folder / "bmp8.bmp", bmpOf(8));
    writeBytes(folder / "p6.ppm", "P6 4 3 255\n" + samples(3));
    // One digit a sample: a plain file cut inside its last number would still
    // read, as a smaller number.
    writeBytes(folder / "p2.pgm", "P2 4 3 9 0 1 2 3\n4 5 6 7\n8 9 0 1\n");
    for (const char* name : {"rgb.png", "gray16.png", "rgb.jpg", "frame.gif", "rgba.tif", "palette.tif", "bmp32.bmp",
                             "bmp8.bmp", "p6.ppm", "p2.pgm"}) {
        SCOPED_TRACE(name);
        GrayImage whole;
        ASSERT_FALSE(tavrin::readImageFile(folder / name, whole));
        const std::string bytes = contentsOf(folder / name);
        // Starts at 0, the empty file, and stops one byte short of the whole. For p2.pgm the
        // longest cut loses only the final newline and still holds all twelve digits, the sort of
        // cut that may read as whole.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            // One file is rewritten for every length. Its name has no extension, so it gives no
            // hint of the format.
            writeBytes(folder / "cut", bytes.substr(0, length));
            GrayImage image;
            const tavrin::Fault fault = tavrin::readImageFile(folder / "cut", image);
            // A refusal has to be of the unreadable kind: BadImage here would mean that a
            // truncated file was judged as a complete picture of a wrong size.
            if (fault)
                EXPECT_EQ(fault.kind, FaultKind::UnreadableFile) << length << ": " << fault.message;
            else
                EXPECT_EQ(image.pixels, whole.pixels) << "cut at " << length;
        }
    }
}

// --- arrays ------------------------------------------------------------------

// One 3 x 4 x 3 array of type T, laid out column-major (Octave) and
// row-major (NumPy), `at(r, c, k)` its values.
template <class T, class At>
void expectBothLayoutsAlike(tavrin::PixelType type, int channels, At at, double want00) {
    std::vector<T> columnMajor(kRows * kCols * channels), rowMajor(columnMajor.size());
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            for (int k = 0; k < channels; ++k) {
                // With three channels, element (2, 1, 0) lands at 2 + 3 * 1 = 5 here and at (2 * 4
                // + 1) * 3 = 27 in the row-major copy.
                columnMajor[r + kRows * (c + kCols * k)] = at(r, c, k);
                rowMajor[(r * kCols + c) * channels + k] = at(r, c, k);
            }
    // The last three numbers are the distances between neighbouring rows, columns and channels,
    // counted in elements and not bytes: 1, 3 and 12 here, and 12, 3 and 1 for the row-major array
    // with three channels.
    tavrin::PixelArray octave{columnMajor.data(), type, kRows, kCols, channels, 1, kRows, kRows * kCols};
    tavrin::PixelArray numpy{rowMajor.data(), type, kRows, kCols, channels, kCols * channels, channels, 1};
    GrayImage a, b;
    ASSERT_FALSE(tavrin::grayFromArray(octave, "a", a));
    ASSERT_FALSE(tavrin::grayFromArray(numpy, "b", b));
    ASSERT_EQ(a.rows, kRows);
    ASSERT_EQ(a.cols, kCols);
    // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(double)), 0);
    // Agreement alone would also hold if both layouts were scaled wrongly in the same way, so one
    // value is pinned to a known number.
    EXPECT_EQ(a.pixels[0], want00);
}

TEST(ImageArrays, EveryTypeScaledByItsLargestInBothLayouts) {
    using tavrin::PixelType;
    const auto level = [](int r, int c, int k) { return 10 * r + 3 * c + k; };
    const auto rgb = [](int r, int c, int k) { return kPicture[r][c][k]; };
    expectBothLayoutsAlike<uint8_t>(PixelType::Uint8, 3, rgb, rgbGray(0, 0));
    expectBothLayoutsAlike<uint8_t>(PixelType::Uint8, 1, level, 0.0);
    // Signed types are divided by their largest positive value and negative values are kept: at
    // (0, 0) the value is -1, giving -1 / 127.
    expectBothLayoutsAlike<int8_t>(PixelType::Int8, 1, [](int r, int c, int) { return r - c - 1; }, -1 / 127.0);
    // Any nonzero logical counts as 1, so 7 has to give exactly 1.0 and not a fraction of 255.
    expectBothLayoutsAlike<uint8_t>(PixelType::Logical, 1, [](int r, int c, int) { return (r + c) % 2 ? 0 : 7; }, 1.0);
    expectBothLayoutsAlike<uint16_t>(PixelType::Uint16, 1, [](int, int, int) { return 65535; }, 1.0);
    expectBothLayoutsAlike<int32_t>(PixelType::Int32, 1, [](int, int, int) { return -5; }, -5 / 2147483647.0);
    // The largest 64-bit value isn't representable as a double, but value and divisor round to the
    // same power of two, so the quotient is exactly 1.
    expectBothLayoutsAlike<uint64_t>(PixelType::Uint64, 1, [](int, int, int) { return ~0ull; }, 1.0);
    // Floating values are taken as they are, without scaling. At (0, 0) the channels are 0, 0.25
    // and 0.5, which float holds exactly, so only the green and blue weights remain.
    expectBothLayoutsAlike<float>(PixelType::Single, 3, [](int r, int c, int k) { return 0.25f * (r + c + k); },
                                  tavrin::kGrayWeights[1] * 0.25 + tavrin::kGrayWeights[2] * 0.5);
    // Floating values outside 0 to 1 are accepted: this array runs from -3 to 400.
    expectBothLayoutsAlike<double>(PixelType::Double, 1, [](int r, int c, int) { return 200.0 * r - c; }, 0.0);
}

TEST(ImageArrays, RefusedArraysNameTheImage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With a column step of 2, the NaN at index 2 is pixel (0, 1) of the 2 x 2 array.
    const std::vector<double> values = {0, 0.5, nan, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The first four values, the whole first channel, are finite. The infinity at index 4 opens
    // the second one, so it is found only if every channel is checked.
    const std::vector<double> infinite = {0, 0.5, 0.25, 1, inf, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        tavrin::PixelArray array;
        const char* says;
    };
    // The 1 x 4 and the two-channel arrays hold the NaN too, yet are to be refused for their
    // shape, so shape is judged before values. The last case claims 2^14 * 2^13 = 2^27 pixels over
    // 12 real doubles, so it must be refused before its elements are read.
    const std::vector<Case> cases = {
        {{values.data(), tavrin::PixelType::Double, 2, 2, 1, 1, 2, 4}, "not finite"},
        {{infinite.data(), tavrin::PixelType::Double, 2, 2, 3, 1, 2, 4}, "not finite"},
        {{values.data(), tavrin::PixelType::Double, 1, 4, 1, 1, 1, 4}, "at least 2x2"},
        {{values.data(), tavrin::PixelType::Double, 2, 2, 2, 1, 2, 4}, "grayscale or RGB"},
        {{values.data(), tavrin::PixelType::Double, 1LL << 14, 1LL << 13, 1, 1, 1 << 14, 0}, "more than"},
    };
    for (const Case& c : cases) {
        GrayImage image;
        const tavrin::Fault fault = tavrin::grayFromArray(c.array, "image 3", image);
        EXPECT_EQ(fault.kind, FaultKind::BadImage) << c.says;
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the name passed in.
        EXPECT_EQ(fault.message.rfind("image 3 ", 0), 0u) << fault.message;
        EXPECT_NE(fault.message.find(c.says), std::string::npos) << fault.message;
    }
}

// --- resizing ----------------------------------------------------------------

GrayImage imageOf(int rows, int cols, double (*value)(int, int)) {
    // The cast comes before the multiplication, so the product is computed as size_t and can't
    // overflow int.
    GrayImage image{rows, cols, std::vector<double>(static_cast<std::size_t>(rows) * cols)};
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) image.pixels[r + c * rows] = value(r, c);
    return image;
}

// Upsampling does no smoothing: a plane is sampled exactly, at the output
// pixels' centres (1-based 1, 1.25, 1.75, 2 along each axis of 2 -> 4).
TEST(ImageResize, UpsamplingIsBilinearAtPixelCentres) {
    const GrayImage in = imageOf(2, 2, [](int r, int c) { return r + 2.0 * c; });
    GrayImage out;
    tavrin::resizeImage(in, 4, 3, out);
    // Output centre i maps to (i + 0.5) * 2 / 4 - 0.5, giving -0.25, 0.25, 0.75 and 1.25; the
    // outer two are clamped to the edge pixels 0 and 1. For 3 outputs the middle one falls at 0.5.
    const double xs[4] = {0, 0.25, 0.75, 1}, ys[3] = {0, 0.5, 1};  // 2 -> 3: 1, 1.5, 2
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(out.pixels[r + c * 4], xs[r] + 2 * ys[c]) << r << ", " << c;
}

TEST(ImageResize, ConstantStaysConstantAndSameSizeIsACopy) {
    // Neither 31 to 7 nor 23 to 9 is a whole ratio, so the weights differ between output pixels.
    // They must still sum to 1 everywhere, borders included, or the constant would drift.
    const GrayImage flat = imageOf(31, 23, [](int, int) { return 0.37; });
    GrayImage out;
    tavrin::resizeImage(flat, 7, 9, out);
    for (double v : out.pixels) EXPECT_NEAR(v, 0.37, 1e-15);
    const GrayImage board = imageOf(5, 6, [](int r, int c) { return double((r + c) % 2); });
    // A checkerboard changes at every pixel, so even slight smoothing would show. `out` still
    // holds the 7 x 9 result, which must be fully replaced.
    tavrin::resizeImage(board, 5, 6, out);
    EXPECT_EQ(out.pixels, board.pixels);
}

// A checkerboard shrunk by 4 is smoothed to near its mean instead of
// aliasing (the kernel, cut at 3 sigma, leaves a ripple of 2.3%).
TEST(ImageResize, ShrinkingSmoothsFineDetail) {
    const GrayImage board = imageOf(40, 48, [](int r, int c) { return double((r + c) % 2); });
    GrayImage out;
    tavrin::resizeImage(board, 10, 12, out);
    for (double v : out.pixels) EXPECT_NEAR(v, 0.5, 0.025);
}

// What matlab/resizeImage.m gave for mod(7x + 13y, 17) / 16 (x, y from 0).
TEST(ImageResize, MatchesTheOldFrontEnds) {
    // The remainder runs from 0 to 16, so the values span 0 to 1 in steps of 1/16: at (1, 1), 20 %
    // 17 = 3 gives 0.1875.
    const GrayImage in = imageOf(13, 17, [](int r, int c) { return ((7 * r + 13 * c) % 17) / 16.0; });
    // The 5 x 4 result in column-major order, so each line below is one output column.
    const std::vector<double> shrunk = {
        0.47117163385616911, 0.48929881863962321, 0.48804890284724251, 0.49249133792985439, 0.53279177539214662,
        0.48630920337959305, 0.49500944380637291, 0.49863229541650933, 0.50218672354073257, 0.48638071135962951,
        0.51193390281997131, 0.50171042120654552, 0.50433490981562656, 0.50460957847800569, 0.50732026101422045,
        0.50322877243911757, 0.51697646663042274, 0.50603358024757294, 0.51461867566968644, 0.48710589556799344};
    // One axis grows while the other shrinks, so each has to be resampled by its own ratio. The 20
    // numbers are the first column, which is what indices 0 to 19 are in column-major order.
    const std::vector<double> mixed = {  // 13 -> 20 rows, 17 -> 6 columns: first column
        0.39308481981367371, 0.45059057351586679, 0.52818674039985414, 0.60118005533977381, 0.49903307381979845,
        0.34227286768065562, 0.47767482901413405, 0.50519447880117929, 0.45288170617317403, 0.38260075152017969,
        0.45844345099690326, 0.68040980460334466, 0.50157359229982323, 0.42003135153983562, 0.49302466647975529,
        0.51101373451400456, 0.49375679704917586, 0.42347584239618152, 0.57720534411960689, 0.72852231214782392};
    GrayImage out;
    tavrin::resizeImage(in, 5, 4, out);
    ASSERT_EQ(out.pixels.size(), shrunk.size());
    for (std::size_t k = 0; k < shrunk.size(); ++k) EXPECT_NEAR(out.pixels[k], shrunk[k], 1e-13) << k;
    tavrin::resizeImage(in, 20, 6, out);
    // 20 * 6 pixels, asserted first so that the loop stays within the result.
    ASSERT_EQ(out.pixels.size(), 120u);
    for (std::size_t k = 0; k < mixed.size(); ++k) EXPECT_NEAR(out.pixels[k], mixed[k], 1e-13) << k;
}

// --- folders -----------------------------------------------------------------

TEST(ImageFolders, ImageFilesByExtensionInByteOrder) {
    Folder folder;
    // a.JPG needs its extension matched without regard to case. In .png the dot starts the name,
    // so there is no extension, and e.jpeg.bak counts by its last one only.
    for (const char* name : {"b.png", "a.JPG", "Z.tiff", "c.txt", "noext", ".png", "d.pbm", "e.jpeg.bak"})
        writeBytes(folder / name, "x");
    // A folder is not listed even when its name ends like an image's.
    fs::create_directory(folder / "sub.png");
    // Links are judged by their target: this one leads to a file and is listed under its own name,
    // while the dangling one and the one leading to a folder are left out.
    fs::create_symlink(folder / "a.JPG", folder / "link.gif");
    fs::create_symlink(folder / "nowhere", folder / "dangling.png");
    fs::create_symlink(folder / "sub.png", folder / "dirlink.bmp");
    std::vector<std::string> files;
    // With or without a trailing slash the paths must come out the same, with a single separator.
    // The second call gets the list still filled from the first, so the list has to be replaced
    // and not appended to.
    for (const std::string& given : {folder.path(), folder.path() + "/"}) {
        ASSERT_FALSE(tavrin::listImageFiles(given, files));
        const std::string p = folder.path() + "/";
        // Byte order puts capitals before small letters, so Z.tiff comes first.
        EXPECT_EQ(files, (std::vector<std::string>{p + "Z.tiff", p + "a.JPG", p + "b.png", p + "d.pbm", p + "link.gif"}));
    }
    Folder empty;
    writeBytes(empty / "notes.txt", "x");
    // A folder that can be read but holds no images has a kind of its own, apart from the
    // unreadable paths below.
    tavrin::Fault fault = tavrin::listImageFiles(empty.path(), files);
    EXPECT_EQ(fault.kind, FaultKind::NoImages);
    EXPECT_EQ(fault.message, "the folder " + empty.path() +
                                 " holds no image files (.png .jpg .jpeg .bmp .tif .tiff .gif .pgm .ppm .pbm)");
    fault = tavrin::listImageFiles(folder / "missing", files);
    EXPECT_EQ(fault.kind, FaultKind::UnreadableFile);
    EXPECT_EQ(fault.message, "no such file or folder: " + folder / "missing");
    // b.png exists but is a plain file, so the message ends with the system's own text for that
    // error.
    fault = tavrin::listImageFiles(folder / "b.png", files);
    EXPECT_EQ(fault.kind, FaultKind::UnreadableFile);
    EXPECT_EQ(fault.message, "cannot read the folder " + folder / "b.png" + ": Not a directory");
}

}  // namespace
