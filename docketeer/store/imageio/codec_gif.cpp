// GIF files through giflib, read only: one page per frame, each as an 8-bit
// page with the frame's (or the file's) colour table.
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "docketeer/store/imageio/image_common.h"

namespace docketeer::imageio {

namespace {

// Reads a GIF's record stream once, from the first record to the terminator, keeping the one frame
// whose index was asked for and counting them all. LoadGif runs the loop and passes each record to
// SkipExtension, SkipFrame or DecodeFrame. They share one giflib handle, and its position in the
// file is what links them: each must use up its whole record before the next record type is read.
// GifPtr owns the handle, so early returns close it too.
struct GifCloser {
    void operator()(GifFileType* g) const {
        int error = 0;
        if (g) DGifCloseFile(g, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// Skips the compressed data of a frame that is not wanted.
bool SkipFrame(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    // giflib sets the block to null at the end of the sub-block chain; stopping sooner would leave
    // the next record type to be read from the middle of pixel data.
    while (block != nullptr)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

DibHandle DecodeFrame(GifFileType* gif) {
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0) return nullptr;
    // A frame's own colour table takes precedence over the file's.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    std::vector<RGBQUAD> palette;
    if (map != nullptr && map->ColorCount > 0 && map->ColorCount <= 256) {
        for (int i = 0; i < map->ColorCount; ++i) {
            const GifColorType& c = map->Colors[i];
            palette.push_back(RGBQUAD{c.Blue, c.Green, c.Red, 0});
        }
    } else {
        palette = GreyRamp(256);
    }
    const auto entries = static_cast<uint32_t>(palette.size());
    platform::ScopedGlobal dib(NewDib(d.Width, d.Height, 8, palette.data(), entries));
    if (!dib) return nullptr;
    // Declared after dib, so on a failed row the memory is unlocked before dib lets go of it.
    platform::ScopedGlobalLock lock(dib.get());
    auto* block = static_cast<uint8_t*>(lock.get());
    // Rows can only be taken in stream order; y says where the next one belongs, counted from the
    // top.
    auto readRow = [&](int y) {
        uint8_t* row = RowFromTop(block, y);
        if (DGifGetLine(gif, row, d.Width) == GIF_ERROR) return false;
        for (int x = 0; x < d.Width; ++x)
            if (row[x] >= entries) row[x] = 0;  // an index past the table would read outside it
        return true;
    };
    if (d.Interlace) {
        // Interlaced rows come in four passes. With a height of 10 the stream holds rows 0 and 8,
        // then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                if (!readRow(y)) return nullptr;
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (!readRow(y)) return nullptr;
    }
    return dib.release();
}

}  // namespace

bool LoadGif(const std::string& path, int pageIndex, Decoded* out) {
    int error = 0;
    GifPtr gif(DGifOpenFileName(path.c_str(), &error));
    if (!gif) return false;
    platform::ScopedGlobal page;
    int frames = 0;
    // The loop goes on after the wanted frame is decoded, because the page count is known only at
    // the terminator. A broken record later in the file therefore fails the load as well.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!SkipExtension(gif.get())) return false;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
            // A frame of absurd size marks the whole file as corrupt, read or not.
            const GifImageDesc& d = gif->Image;
            if (d.Width <= 0 || d.Height <= 0 ||
                platform::DibStride(8, d.Width) * static_cast<int64_t>(d.Height) > kMaxDecodedBytes)
                return false;
            if (frames == pageIndex) {
                page.reset(DecodeFrame(gif.get()));
                if (!page) return false;
            } else if (!SkipFrame(gif.get())) {
                return false;
            }
            ++frames;
        } else {
            return false;
        }
    }
    // Still empty when pageIndex is negative or not below the number of frames.
    if (!page) return false;
    out->xDpi = out->yDpi = 0;  // GIF has no resolution
    out->pageCount = frames;
    out->dib = std::move(page);
    return true;
}

}  // namespace docketeer::imageio
