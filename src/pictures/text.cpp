/*
 * Decodes and encodes UTF-8, measures and blends text onto a raster through FreeType, and cuts
 * labels to a pixel width. Measuring and drawing move a pen by the same rule, kerning and then
 * advance, over glyphs rendered once per size and character and kept in a map. The face has one
 * current size, which the metric, kerning and rendering steps set before they read it. A font has
 * to be opened before it measures or draws, because the face is then used without a null test. The
 * label functions build on the measured width to pick how many characters stay at each end.
 */
#include "src/pictures/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace tavrin {

// A malformed sequence costs one byte rather than its claimed length, so decoding picks up again
// at the next possible lead byte. The bytes E2 82 41 give U+FFFD, U+FFFD and A.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t k = 0; k < n;) {
        const unsigned char lead = s[k];
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // text reads nothing past it.
        bool valid = length > 0 && k + length <= n;
        for (int j = 1; valid && j < length; ++j) {
            valid = (s[k + j] & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = (code << 6) | (s[k + j] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= smallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        out.push_back(valid ? code : U'\uFFFD');
        k += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

// The size of the value picks the number of bytes: U+00E9 is below 0x800 and becomes C3 A9.
std::string encodeUtf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Font::~Font() {
    // The face goes first, because closing the library destroys its faces and would leave face_
    // dangling.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
}

// The old face is closed after the new one has loaded, so a failed open leaves the font that was
// in use and its glyphs intact.
Fault Font::open(const std::string& path) {
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return makeFault(FaultKind::OutOfMemory, path, "cannot start FreeType to draw the labels");
    }
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        const std::string why = path == kLabelFont ? " is missing: install Debian's fonts-dejavu-core" : " cannot be read";
        return makeFault(FaultKind::UnreadableFile, path, "the label font " + path + why);
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), 0, &face) != 0)
        return makeFault(FaultKind::UnreadableFile, path, "the label font " + path + " is not a font FreeType reads");
    if (face_ != nullptr) FT_Done_Face(face_);
    face_ = face;
    // A new face has no size set, and the kept glyph indices and pixels belong to the old one.
    // Without the reset, setSize could skip a size that the new face does not have.
    size_ = 0;
    glyphs_.clear();
    return Fault();
}

void Font::setSize(int size) {
    if (size == size_) return;
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size));
    size_ = size;
}

int Font::ascent(int size) {
    setSize(size);
    // FreeType gives its metrics in 64ths of a pixel: 960 >> 6 is 15.
    return static_cast<int>(face_->size->metrics.ascender >> 6);
}

int Font::lineHeight(int size) {
    setSize(size);
    return static_cast<int>(face_->size->metrics.height >> 6);
}

// The reference outlives later lookups, since a map does not move its entries when it grows; width
// and draw rely on this for the previous glyph. A glyph that fails to load is kept too, blank and
// with no advance, and is not tried again.
const Font::Glyph& Font::glyph(char32_t code, int size) {
    const auto key = std::make_pair(size, code);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end()) return found->second;
    setSize(size);
    Glyph g;
    g.index = FT_Get_Char_Index(face_, code);
    if (FT_Load_Glyph(face_, g.index, FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.advance = static_cast<int>(slot->advance.x >> 6);
        // Other kinds of bitmap keep their advance but get no pixels, so the pen still moves past
        // them.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch >= 0) {
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(bitmap.width);
            g.rows = static_cast<int>(bitmap.rows);
            g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
            // Rows are copied one at a time because the pitch may be wider than the row, while
            // coverage has no padding.
            for (int r = 0; r < g.rows; ++r)
                std::copy(bitmap.buffer + r * bitmap.pitch, bitmap.buffer + r * bitmap.pitch + g.width,
                          g.coverage.begin() + static_cast<std::ptrdiff_t>(r) * g.width);
        }
    }
    return glyphs_.emplace(key, std::move(g)).first->second;
}

int Font::kerning(const Glyph& before, const Glyph& after, int size) {
    setSize(size);
    FT_Vector delta{0, 0};
    if (FT_HAS_KERNING(face_)) FT_Get_Kerning(face_, before.index, after.index, FT_KERNING_DEFAULT, &delta);
    return static_cast<int>(delta.x >> 6);
}

int Font::width(const std::u32string& text, int size) {
    int pen = 0;
    const Glyph* before = nullptr;
    for (const char32_t c : text) {
        const Glyph& g = glyph(c, size);
        if (before != nullptr) pen += kerning(*before, g, size);
        pen += g.advance;
        before = &g;
    }
    return pen;
}

void Font::draw(Raster& raster, const std::u32string& text, int size, int left, int baseline, Rgb colour,
                int clipLeft, int clipRight) {
    clipLeft = std::max(0, clipLeft);
    clipRight = std::min(raster.cols, clipRight);
    int pen = left;
    const Glyph* before = nullptr;
    for (const char32_t c : text) {
        const Glyph& g = glyph(c, size);
        if (before != nullptr) pen += kerning(*before, g, size);
        for (int r = 0; r < g.rows; ++r) {
            // top counts rows up from the baseline: baseline 20 and top 9 put the first row at 11.
            const int row = baseline - g.top + r;
            for (int k = 0; k < g.width; ++k) {
                const int col = pen + g.left + k;
                if (col >= clipLeft && col < clipRight)
                    blendPixel(raster, row, col, colour, g.coverage[static_cast<std::size_t>(r) * g.width + k]);
            }
        }
        pen += g.advance;
        before = &g;
    }
}

namespace {

// How many characters a label keeps of each end of its text.
struct KeptEnds {
    std::size_t head = 0, tail = 0;
};

KeptEnds balanced(std::size_t n) { return KeptEnds{(n + 1) / 2, n / 2}; }

// The kept ends around an ellipsis, or the whole text when they cover it.
std::u32string label(const std::u32string& text, KeptEnds kept) {
    if (kept.head + kept.tail >= text.size()) return text;
    return text.substr(0, kept.head) + U'\u2026' + text.substr(text.size() - kept.tail);
}

// The most characters, split evenly between the ends (the head taking the
// odd one), that fit.
KeptEnds fitting(Font& font, const std::u32string& text, int size, int maxWidth) {
    if (font.width(text, size) <= maxWidth) return balanced(text.size());
    // Widths grow with the count: the largest that fits, by bisection.
    std::size_t fits = 0, tooWide = text.size();
    // fits is the largest count known to fit (0 is taken as given) and tooWide the smallest known
    // not to. A width too small for one character leaves 0, which label shows as the bare
    // ellipsis.
    while (tooWide - fits > 1) {
        const std::size_t mid = (fits + tooWide) / 2;
        (font.width(label(text, balanced(mid)), size) <= maxWidth ? fits : tooWide) = mid;
    }
    return balanced(fits);
}

std::size_t commonHead(const std::u32string& a, const std::u32string& b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
                                    a.begin());
}

std::size_t commonTail(const std::u32string& a, const std::u32string& b) {
    return static_cast<std::size_t>(
        std::mismatch(a.rbegin(), a.rbegin() + std::min(a.size(), b.size()), b.rbegin()).first - a.rbegin());
}

}  // namespace

std::u32string shortened(Font& font, const std::u32string& text, int size, int maxWidth) {
    return label(text, fitting(font, text, size, maxWidth));
}

std::vector<std::u32string> distinctLabels(Font& font, const std::vector<std::u32string>& texts, int size,
                                           int maxWidth) {
    std::vector<KeptEnds> kept(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) kept[k] = fitting(font, texts[k], size, maxWidth);
    // Texts that show alike share their kept ends: the clash is lengthened
    // at the one end that parts every pair of its texts with fewer added
    // characters. Every round lengthens each clash, so the rounds end.
    for (bool clashed = true; clashed;) {
        clashed = false;
        std::map<std::u32string, std::vector<std::size_t>> shown;
        // Rebuilt in each round, since a lengthened label may now equal one that was distinct
        // before.
        for (std::size_t k = 0; k < texts.size(); ++k) shown[label(texts[k], kept[k])].push_back(k);
        for (const auto& entry : shown) {
            const std::vector<std::size_t>& same = entry.second;
            std::size_t head = 0, tail = 0;
            for (const std::size_t a : same) {
                for (const std::size_t b : same) {
                    if (texts[a] == texts[b]) continue;
                    // One past the shared part takes in the first character that differs: img_17_a
                    // and img_27_a share 4 at the head and 3 at the tail, giving 5 and 4. From 2
                    // kept at each end, the tail is then extended, as it needs 2 more against 3.
                    head = std::max(head, commonHead(texts[a], texts[b]) + 1);
                    tail = std::max(tail, commonTail(texts[a], texts[b]) + 1);
                }
            }
            if (head == 0) continue;  // equal texts only
            clashed = true;
            const KeptEnds now = kept[same[0]];
            const bool atHead = head - std::min(head, now.head) <= tail - std::min(tail, now.tail);
            for (const std::size_t k : same) {
                const KeptEnds before = kept[k];
                (atHead ? kept[k].head : kept[k].tail) = std::max(atHead ? before.head : before.tail, atHead ? head : tail);
                // A label that equals a whole text that merely looks shortened grows whole.
                if (kept[k].head == before.head && kept[k].tail == before.tail) kept[k].head = texts[k].size();
            }
        }
    }
    std::vector<std::u32string> labels(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) labels[k] = label(texts[k], kept[k]);
    return labels;
}

}  // namespace tavrin
