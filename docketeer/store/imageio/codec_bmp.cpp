// BMP files: reading uncompressed 1/4/8/24/32-bit files of any row order,
// writing the packed DIB as it is behind a file header.
#include <cstring>
#include <fstream>

#include "docketeer/store/imageio/image_common.h"

namespace docketeer::imageio {

namespace {

template <typename T>
T ReadLe(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

bool LoadBmp(const std::string& path, Decoded* out) {
    std::vector<uint8_t> file;
    // A valid page never needs more than the decoded limit plus its tables.
    if (!ReadWhole(path, static_cast<uint64_t>(kMaxDecodedBytes) + 4096, &file)) return false;
    if (file.size() < 14 + 40) return false;
    const uint32_t offBits = ReadLe<uint32_t>(&file[10]);
    const uint32_t infoSize = ReadLe<uint32_t>(&file[14]);
    // Core (OS/2) headers and anything shorter than BITMAPINFOHEADER are refused.
    if (infoSize < 40 || infoSize > file.size() - 14) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, &file[14], sizeof h);
    if (h.biCompression != BI_RGB) return false;  // RLE and bit fields are not read
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    const bool topDown = h.biHeight < 0;
    const int height = topDown ? -h.biHeight : h.biHeight;
    const int width = h.biWidth;

    uint32_t entries = 0;
    if (bits <= 8) {
        entries = h.biClrUsed != 0 ? h.biClrUsed : (1u << bits);
        if (entries > (1u << bits)) return false;
    }
    const uint64_t paletteAt = 14ull + infoSize;
    if (paletteAt + 4ull * entries > file.size()) return false;

    const int64_t stride = platform::DibStride(bits, width);
    if (stride * static_cast<int64_t>(height) > kMaxDecodedBytes) return false;
    if (offBits < paletteAt || static_cast<uint64_t>(offBits) + static_cast<uint64_t>(stride) * height > file.size())
        return false;  // truncated rows

    platform::ScopedGlobal dib(
        NewDib(width, height, bits, reinterpret_cast<const RGBQUAD*>(&file[paletteAt]), entries));
    if (!dib) return false;
    {
        platform::ScopedGlobalLock lock(dib.get());
        auto* block = static_cast<uint8_t*>(lock.get());
        auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(block);
        hdr->biXPelsPerMeter = h.biXPelsPerMeter;
        hdr->biYPelsPerMeter = h.biYPelsPerMeter;
        hdr->biClrImportant = h.biClrImportant <= entries ? h.biClrImportant : 0;
        const uint8_t* src = &file[offBits];
        for (int y = 0; y < height; ++y) {
            // Stored row y is the bottom row + y in a bottom-up file, the top row + y otherwise.
            const int top = topDown ? y : height - 1 - y;
            std::memcpy(RowFromTop(block, top), src + static_cast<size_t>(stride) * y, static_cast<size_t>(stride));
        }
    }
    out->xDpi = PpmToDpi(h.biXPelsPerMeter);
    out->yDpi = PpmToDpi(h.biYPelsPerMeter);
    out->pageCount = 1;
    out->dib = std::move(dib);
    return true;
}

bool WriteBmp(const SourcePage& page, const TImageRec& rec, const std::string& path) {
    const platform::DibView& v = page.view();
    const size_t tableBytes = 4u * v.paletteEntries;
    BITMAPINFOHEADER h = *v.header;
    h.biSize = 40;
    h.biSizeImage = static_cast<DWORD>(v.pixelBytes);
    h.biXPelsPerMeter = DpiToPpm(rec.XDpi);
    h.biYPelsPerMeter = DpiToPpm(rec.YDpi);
    BITMAPFILEHEADER f{};
    f.bfType = 0x4D42;  // "BM"
    f.bfOffBits = static_cast<DWORD>(14 + 40 + tableBytes);
    const uint64_t total = f.bfOffBits + static_cast<uint64_t>(v.pixelBytes);
    if (total > 0xFFFFFFFFull) return false;
    f.bfSize = static_cast<DWORD>(total);

    TempFile temp(path);
    if (!temp.ok()) return false;
    {
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&f), sizeof f);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(v.palette), static_cast<std::streamsize>(tableBytes));
        out.write(reinterpret_cast<const char*>(v.bits), static_cast<std::streamsize>(v.pixelBytes));
        out.close();
        if (!out) return false;
    }
    return temp.Commit();
}

}  // namespace docketeer::imageio
