#include "docketeer/store/pagelist/thumbnails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pages/page_files.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace docketeer::pagelist {

using imageio::TImageRec;
using platform::ScopedGlobal;
using platform::ScopedGlobalLock;

namespace {

// The colour of pixel x of a palette row (1, 2, 4 or 8 bits); an index past
// the table takes its last entry.
const RGBQUAD& PaletteColour(const platform::DibView& v, const uint8_t* row, int x) {
    unsigned index = 0;
    switch (v.bitCount) {
        case 1:
            index = (row[x >> 3] >> (7 - (x & 7))) & 1u;
            break;
        case 2:
            index = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3u;
            break;
        case 4:
            index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
            break;
        default:
            index = row[x];
            break;
    }
    return v.palette[std::min(index, v.paletteEntries - 1)];
}

// A 24-bit copy of a palette page, resolution kept; null when it cannot be
// read or memory is short.
DibHandle ColourCopy(DibHandle dib) {
    ScopedGlobalLock lock(dib);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size()) || v.bitCount > 8 || v.paletteEntries == 0) return nullptr;
    BITMAPINFOHEADER h = *v.header;
    h.biBitCount = 24;
    h.biClrUsed = h.biClrImportant = 0;
    DibHandle out = platform::AllocDib(h, nullptr, 0);
    if (!out) return nullptr;
    ScopedGlobalLock to(out);
    uint8_t* rows = static_cast<uint8_t*>(to.get()) + platform::DibPixelOffset(h);
    const int64_t stride = platform::DibStride(24, v.width);
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* row = v.Row(y);
        uint8_t* dst = rows + stride * y;
        for (int x = 0; x < v.width; ++x, dst += 3) {
            const RGBQUAD& q = PaletteColour(v, row, x);
            dst[0] = q.rgbBlue;
            dst[1] = q.rgbGreen;
            dst[2] = q.rgbRed;
        }
    }
    return out;
}

// The page scaled to fit width x height. The scaler takes 1, 8, 24 and 32
// bits; a 16-colour page, stored as it came, is scaled in 24-bit colour.
DibHandle ScaleToFit(DibHandle dib, int width, int height) {
    if (imageio::DibBitCount(dib) != 4) return Thumbnail(dib, width, height);
    ScopedGlobal colour(ColourCopy(dib));
    return colour ? Thumbnail(static_cast<DibHandle>(colour.get()), width, height) : nullptr;
}

}  // namespace

bool DibToBitmap(DibHandle dib, Bitmap& out) {
    if (!dib) return false;
    ScopedGlobalLock lock(dib);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size())) return false;
    if (v.bitCount == 16 || (v.bitCount <= 8 && v.paletteEntries == 0)) return false;
    Bitmap b(v.width, v.height, 0);
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* row = v.Row(v.height - 1 - y);  // stored bottom up
        uint32_t* dst = &b.At(0, y);
        if (v.bitCount >= 24) {
            // Colour rows, the usual cached thumbnail: no per-pixel depth test.
            const int step = v.bitCount / 8;
            for (int x = 0; x < v.width; ++x, row += step) dst[x] = Rgb(row[2], row[1], row[0]);
            continue;
        }
        for (int x = 0; x < v.width; ++x) {
            const RGBQUAD& q = PaletteColour(v, row, x);
            dst[x] = Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    }
    out = std::move(b);
    return true;
}

bool LoadPage(const std::string& path, TImageRec* rec) { return imageio::LoadFile(path, rec, 0) >= 1 && rec->Dib; }

bool LoadPicture(const std::string& path, Bitmap& out, int maxWidth, int maxHeight, const PageLoader& load) {
    TImageRec rec;
    if (!load(path, &rec) || !rec.Dib) return false;
    ScopedGlobal page(rec.Dib);
    if (maxWidth <= 0 || maxHeight <= 0) return DibToBitmap(rec.Dib, out);
    ScopedGlobal scaled(ScaleToFit(rec.Dib, maxWidth, maxHeight));
    return scaled && DibToBitmap(static_cast<DibHandle>(scaled.get()), out);
}

namespace {

// Dots per inch from a DIB header's pixels per metre (0 when unknown).
int DpiOf(DibHandle dib, bool vertical) {
    ScopedGlobalLock lock(dib);
    if (lock.size() < sizeof(BITMAPINFOHEADER)) return 0;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(lock.get());
    return platform::PpmToDpi(vertical ? h->biYPelsPerMeter : h->biXPelsPerMeter);
}

}  // namespace

namespace {

// Writes the page (`dib`, else page 0 of the file) scaled to fit width x
// height to `thumbPath`; with `shown`, also the thumbnail scaled to fit
// shownWidth x shownHeight, written or not. The fallback is copied only
// for a page that cannot be read or scaled: a write that failed (a full
// disk) leaves nothing under the name, so the page is drawn again later.
bool WriteThumbnail(const std::string& pagePath, const std::string& thumbPath, DibHandle dib, int width, int height,
                    const std::string& fallbackPath, const platform::fs::FileSteps& steps, const PageLoader& load,
                    Bitmap* shown, int shownWidth, int shownHeight, imageio::SaveTo to = imageio::SaveTo::kReplacing) {
    bool scaledPage = false, written = false;
    TImageRec page;
    if (dib) {
        page.Dib = dib;
        page.XDpi = DpiOf(dib, false);
        page.YDpi = DpiOf(dib, true);
    } else if (!load(pagePath, &page)) {
        page.Dib = nullptr;
    }
    ScopedGlobal loaded(dib ? nullptr : page.Dib);  // a handle given is never ours
    if (page.Dib && width > 0 && height > 0) {
        ScopedGlobal scaled(ScaleToFit(page.Dib, width, height));
        if (scaled) {
            scaledPage = true;
            TImageRec out{page.XDpi, page.YDpi, static_cast<DibHandle>(scaled.get())};
            if (to == imageio::SaveTo::kInPlace) {
                written = imageio::SaveBMP(&out, thumbPath, to) == 1;
            } else {
                platform::fs::PendingFile file(thumbPath, steps);
                written =
                    file.ok() && imageio::SaveBMP(&out, file.path(), imageio::SaveTo::kInPlace) == 1 && file.Commit();
            }
            if (shown) {
                ScopedGlobal picture(Thumbnail(out.Dib, shownWidth, shownHeight));
                if (!picture || !DibToBitmap(static_cast<DibHandle>(picture.get()), *shown)) *shown = Bitmap();
            }
        }
    }
    if (!scaledPage && !fallbackPath.empty()) platform::fs::CopyFile(fallbackPath, thumbPath, true, steps);
    return written;
}

}  // namespace

bool MakeThumbnail(const std::string& pagePath, const std::string& thumbPath, DibHandle dib, int width, int height,
                   const std::string& fallbackPath, const platform::fs::FileSteps& steps, const PageLoader& load) {
    return WriteThumbnail(pagePath, thumbPath, dib, width, height, fallbackPath, steps, load, nullptr, 0, 0);
}

bool WriteThumbnailInPlace(const std::string& workPath, DibHandle dib, int width, int height) {
    return WriteThumbnail(std::string(), workPath, dib, width, height, std::string(), platform::fs::SystemFileSteps(),
                          LoadPage, nullptr, 0, 0, imageio::SaveTo::kInPlace);
}

bool MakeThumbnailAndPicture(const std::string& pagePath, const std::string& thumbPath, int width, int height,
                             int shownWidth, int shownHeight, Bitmap& picture, const std::string& fallbackPath,
                             const platform::fs::FileSteps& steps, const PageLoader& load) {
    Bitmap made;
    WriteThumbnail(pagePath, thumbPath, nullptr, width, height, fallbackPath, steps, load, &made, shownWidth,
                   shownHeight);
    if (made.Empty()) return false;
    picture = std::move(made);
    return true;
}

Bitmap FallbackBitmap() {
    constexpr int kWidth = 48, kHeight = 64, kEdge = 2;
    Bitmap b(kWidth, kHeight, Rgb(0xF4, 0xF4, 0xF4));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (x < kEdge || y < kEdge || x >= kWidth - kEdge || y >= kHeight - kEdge)
                b.At(x, y) = Rgb(0x80, 0x80, 0x80);
            // The two diagonals of the sheet, three pixels wide.
            const int along = y * kWidth / kHeight;
            if (std::abs(x - along) <= 1 || std::abs(x - (kWidth - 1 - along)) <= 1) b.At(x, y) = Rgb(0xC0, 0x30, 0x30);
        }
    return b;
}

bool EnsureFallbackPicture(const std::string& path) {
    if (pages::FileExists(path)) return true;
    const Bitmap b = FallbackBitmap();
    BITMAPINFOHEADER h{};
    h.biWidth = b.width;
    h.biHeight = b.height;
    h.biBitCount = 24;
    ScopedGlobal dib(platform::AllocDib(h, nullptr, 0));
    if (!dib) return false;
    {
        ScopedGlobalLock lock(dib.get());
        uint8_t* pixels = static_cast<uint8_t*>(lock.get()) + platform::DibPixelOffset(h);
        const int64_t stride = platform::DibStride(24, b.width);
        for (int y = 0; y < b.height; ++y) {
            uint8_t* row = pixels + stride * (b.height - 1 - y);  // stored bottom up
            for (int x = 0; x < b.width; ++x) {
                const uint32_t c = b.At(x, y);
                row[3 * x] = static_cast<uint8_t>(c);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
            }
        }
    }
    const TImageRec rec{96, 96, static_cast<DibHandle>(dib.get())};
    return imageio::SaveBMP(&rec, path) == 1;
}

Bitmap FrameThumbnail(const Bitmap& picture, int width, int height) {
    if (picture.width == width && picture.height == height) return picture;
    Bitmap out(std::max(width, 0), std::max(height, 0), kFrameFill);
    if (out.Empty()) return out;
    const int ox = (width - picture.width) / 2, oy = (height - picture.height) / 2;
    for (int y = std::max(0, oy); y < std::min(height, oy + picture.height); ++y)
        for (int x = std::max(0, ox); x < std::min(width, ox + picture.width); ++x)
            out.At(x, y) = picture.At(x - ox, y - oy);
    const int b = std::min({kFrameBorderPx, width, height});
    for (int i = 0; i < b; ++i) {
        for (int x = 0; x < width; ++x) out.At(x, i) = kFrameLight;
        for (int y = 0; y < height; ++y) out.At(i, y) = kFrameLight;
    }
    // The dark edges are drawn last and so win the top-right and
    // bottom-left corners.
    for (int i = 0; i < b; ++i) {
        for (int y = 0; y < height; ++y) out.At(width - 1 - i, y) = kFrameDark;
        for (int x = 0; x < width; ++x) out.At(x, height - 1 - i) = kFrameDark;
    }
    return out;
}

}  // namespace docketeer::pagelist
