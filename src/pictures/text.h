// Text on the pictures: a TrueType font rendered by FreeType, anti-aliased,
// in the case and characters the text has (UTF-8), and labels shortened
// with an ellipsis to fit a width while names that differ keep labels
// that differ.
#pragma once

#include "src/core/fault.h"
#include "src/pictures/raster.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace tavrin {

// DejaVu Sans, from Debian's fonts-dejavu-core.
constexpr const char* kLabelFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The text's characters (code points); a byte that is not part of a valid
// UTF-8 sequence stands for itself as U+FFFD.
std::u32string decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::u32string& text);

class Font {
public:
    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // UnreadableFile, subject the path, when the file is missing or is not
    // a font FreeType reads.
    Fault open(const std::string& path);

    // Sizes in pixels: the text's advance, and the font's line metrics.
    int width(const std::u32string& text, int size);
    int ascent(int size);
    int lineHeight(int size);

    // The text with its baseline on `baseline` and its pen starting at
    // `left`, clipped to the columns [clipLeft, clipRight).
    void draw(Raster& raster, const std::u32string& text, int size, int left, int baseline, Rgb colour,
              int clipLeft, int clipRight);

private:
    struct Glyph {
        unsigned index = 0;
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<unsigned char> coverage;  // rows * width
    };
    const Glyph& glyph(char32_t code, int size);
    int kerning(const Glyph& before, const Glyph& after, int size);
    void setSize(int size);

    FT_LibraryRec_* library_ = nullptr;
    FT_FaceRec_* face_ = nullptr;
    int size_ = 0;
    std::map<std::pair<int, char32_t>, Glyph> glyphs_;
};

// `text` if it fits `maxWidth` pixels at `size`, else its first and last
// characters around an ellipsis, as many as fit (the first half rounded up).
std::u32string shortened(Font& font, const std::u32string& text, int size, int maxWidth);

// Each text shortened as above, then, where two texts that differ would
// show alike, both lengthened at their kept ends until they differ: texts
// that differ never get the same label. A lengthened label may be wider
// than maxWidth.
std::vector<std::u32string> distinctLabels(Font& font, const std::vector<std::u32string>& texts, int size,
                                           int maxWidth);

}  // namespace tavrin
