// GIF through giflib: the first frame, laid on the logical screen (grown to
// hold the frame if it does not); the screen around the frame and the
// frame's transparent index are transparent, so they show the background.
// giflib reports errors by return codes.
#include "src/images/decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <vector>

namespace tavrin {
namespace {

// giflib leaves some failures without a code it can name.
std::string damage(int code) {
    const char* text = GifErrorString(code);
    return std::string("damaged GIF file (") + (text ? text : "it ends early or is broken") + ")";
}

int readFromFile(GifFileType* gif, GifByteType* bytes, int count) {
    return static_cast<int>(std::fread(bytes, 1, count, static_cast<std::FILE*>(gif->UserData)));
}

// The first frame of an open file; false with the canvas's fault set.
bool readFirstFrame(GifFileType* gif, Canvas& canvas) {
    const auto damaged = [&] {
        canvas.fail(damage(gif->Error));
        return false;
    };
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return damaged();
        if (record == TERMINATE_RECORD_TYPE) {
            canvas.fail("the GIF file holds no image");
            return false;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record != EXTENSION_RECORD_TYPE) continue;
        int code;
        GifByteType* block;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return damaged();
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return damaged();
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) return damaged();
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || frame.Width <= 0 || frame.Height <= 0) {
        canvas.fail(map ? "the GIF file's first image is empty" : "the GIF file has no colour map");
        return false;
    }
    const long long rows = std::max<long long>(gif->SHeight, frame.Top + frame.Height);
    const long long cols = std::max<long long>(gif->SWidth, frame.Left + frame.Width);
    if (!canvas.begin(rows, cols)) return false;
    // RGBA of each index; indices past the map are black.
    unsigned char colours[256][4];
    for (int i = 0; i < 256; ++i) {
        const bool mapped = i < map->ColorCount;
        colours[i][0] = mapped ? map->Colors[i].Red : 0;
        colours[i][1] = mapped ? map->Colors[i].Green : 0;
        colours[i][2] = mapped ? map->Colors[i].Blue : 0;
        colours[i][3] = 255;
    }
    if (transparent >= 0 && transparent < 256) colours[transparent][3] = 0;
    const SampleLayout layout = SampleLayout::uniform(4, 255);
    // Screen rows, clear but for the frame's part.
    std::vector<unsigned char> rgba(4 * static_cast<std::size_t>(cols), 0);
    for (long long y = 0; y < rows; ++y)
        if (y < frame.Top || y >= frame.Top + frame.Height) canvas.putRow(y, rgba.data(), layout);
    std::vector<GifPixelType> indices(frame.Width);
    // Interlaced frames store every 8th row from 0, every 8th from 4, every
    // 4th from 2, then every 2nd from 1.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
        const int first = frame.Interlace ? start[pass] : 0, stride = frame.Interlace ? step[pass] : 1;
        for (int y = first; y < frame.Height; y += stride) {
            if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) return damaged();
            for (int x = 0; x < frame.Width; ++x)
                std::copy(colours[indices[x]], colours[indices[x]] + 4, &rgba[4 * static_cast<std::size_t>(frame.Left + x)]);
            canvas.putRow(frame.Top + y, rgba.data(), layout);
        }
    }
    return true;
}

}  // namespace

bool decodeGif(std::FILE* file, Canvas& canvas) {
    int error = 0;
    GifFileType* gif = DGifOpen(file, readFromFile, &error);
    if (!gif) {
        canvas.fail(damage(error));
        return false;
    }
    const bool done = readFirstFrame(gif, canvas);
    DGifCloseFile(gif, &error);
    return done;
}

}  // namespace tavrin
