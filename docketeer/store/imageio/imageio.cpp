/*
 * Forms the entry points that check arguments and pass the work to the codecs. LoadFile picks a
 * loader by the file's leading bytes, while SaveImageAs picks a writer by the extension of a name.
 * The Save calls lock the page through SourcePage and turn the codec's bool into 1 or 0.
 */
#include "docketeer/store/imageio/imageio.h"

#include <algorithm>
#include <cstdint>

#include "docketeer/store/imageio/image_common.h"

namespace docketeer::imageio {

int LoadFile(const std::string& path, TImageRec* rec, int pageIndex) {
    if (rec == nullptr || pageIndex < 0 || !IsRegularFile(path)) return 0;
    Decoded d;
    bool ok = false;
    switch (Recognise(ReadHead(path, 8))) {
        case Format::kTiff:
            ok = LoadTiff(path, pageIndex, &d);
            break;
        case Format::kJpeg:
            // JPEG and BMP files count as a single page here, so an index above 0 fails without
            // decoding.
            ok = pageIndex == 0 && LoadJpeg(path, &d);
            break;
        case Format::kBmp:
            ok = pageIndex == 0 && LoadBmp(path, &d);
            break;
        case Format::kGif:
            ok = LoadGif(path, pageIndex, &d);
            break;
        case Format::kUnknown:
            break;
    }
    // The record is written after this check alone, so a failure leaves it as it was. release()
    // then hands the DIB to the caller; an older handle in rec->Dib is overwritten, not freed.
    if (!ok || !d.dib || d.pageCount < 1) return 0;
    rec->XDpi = d.xDpi;
    rec->YDpi = d.yDpi;
    rec->Dib = d.dib.release();
    return d.pageCount;
}

int LoadFileEx(const std::string& path, TImageRec* rec, int, int) { return LoadFile(path, rec, 0); }

int SaveTIF(const TImageRec* rec, const std::string& path, int compression, int append, SaveTo to) {
    switch (compression) {
        case kTiffDefault:
        case kTiffNone:
        case kTiffG4:
        case kTiffLzw:
        case kTiffJpeg:
        case kTiffPackBits:
            break;
        default:
            return 0;
    }
    SourcePage page(rec);
    if (!page.ok() || path.empty()) return 0;
    return WriteTiff(page, *rec, path, compression, append != 0, to) ? 1 : 0;
}

int SaveBMP(const TImageRec* rec, const std::string& path, SaveTo to) {
    SourcePage page(rec);
    if (!page.ok() || path.empty()) return 0;
    return WriteBmp(page, *rec, path, to) ? 1 : 0;
}

int SaveJPG(const TImageRec* rec, const std::string& path, SaveTo to) {
    SourcePage page(rec);
    if (!page.ok() || path.empty()) return 0;
    return WriteJpeg(page, *rec, path, to) ? 1 : 0;
}

int DibBitCount(DibHandle dib) {
    // Null and values negative as a signed integer get the fallback depth without being locked.
    if (dib == nullptr || reinterpret_cast<intptr_t>(dib) < 0) return 24;
    platform::ScopedGlobalLock lock(dib);
    if (lock.get() == nullptr || lock.size() < sizeof(BITMAPINFOHEADER)) return 24;
    return static_cast<const BITMAPINFOHEADER*>(lock.get())->biBitCount;
}

int SaveImageAs(const TImageRec* rec, const std::string& path, const std::string& namedAs, SaveTo to) {
    const size_t slash = namedAs.find_last_of('/');
    const size_t dot = namedAs.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/scan" has its dot at 1 and slash at 3,
    // so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    std::string ext = namedAs.substr(dot);
    // Lowers ASCII letters alone, independent of locale, so ".TIF" matches ".tif"; ".tiff" and
    // ".jpeg" match nothing below.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (ext == ".tif") {
        // This branch reads rec->Dib itself, so null must be caught here; the others leave that to
        // SourcePage.
        if (rec == nullptr) return 0;
        return SaveTIF(rec, path, DibBitCount(rec->Dib) == 1 ? kTiffG4 : kTiffLzw, 0, to);
    }
    if (ext == ".bmp") return SaveBMP(rec, path, to);
    if (ext == ".jpg") return SaveJPG(rec, path, to);
    return 0;
}

int SaveImage(const TImageRec* rec, const std::string& path) { return SaveImageAs(rec, path, path); }

}  // namespace docketeer::imageio
