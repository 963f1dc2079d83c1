// BMP files: reading uncompressed 1/4/8/24/32-bit files of any row order,
// writing the packed DIB as it is behind a file header.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "docketeer/store/imageio/image_common.h"

namespace docketeer::imageio {

namespace {

template <typename T>
T ReadLe(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Exactly `size` bytes from `offset`; false on a short read or an error.
bool ReadAt(int fd, void* dst, size_t size, uint64_t offset) {
    auto* p = static_cast<uint8_t*>(dst);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

bool LoadBmp(const std::string& path, Decoded* out) {
    // The headers and colour table are read first; the rows then go straight
    // into the new DIB, so a page is never held twice in memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // A valid page never needs more than the decoded limit plus its tables.
    if (fileSize > static_cast<uint64_t>(kMaxDecodedBytes) + 4096 || fileSize < 14 + 40) return false;

    uint8_t fixed[14 + 40];
    if (!ReadAt(fd, fixed, sizeof fixed, 0)) return false;
    const uint32_t offBits = ReadLe<uint32_t>(&fixed[10]);
    const uint32_t infoSize = ReadLe<uint32_t>(&fixed[14]);
    // Core (OS/2) headers and anything shorter than BITMAPINFOHEADER are refused.
    if (infoSize < 40 || infoSize > fileSize - 14) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, &fixed[14], sizeof h);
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
    if (paletteAt + 4ull * entries > fileSize) return false;
    RGBQUAD palette[256];
    if (entries != 0 && !ReadAt(fd, palette, 4u * entries, paletteAt)) return false;

    const int64_t pixelBytes = PagePixelBytes(bits, width, height);
    if (pixelBytes < 0) return false;
    const int64_t stride = platform::DibStride(bits, width);
    const auto rowBytes = static_cast<uint64_t>(pixelBytes);
    if (offBits < paletteAt || static_cast<uint64_t>(offBits) + rowBytes > fileSize) return false;  // truncated rows

    // Every row byte, padding included, comes from the file.
    platform::ScopedGlobal dib(
        NewDib(width, height, bits, entries != 0 ? palette : nullptr, entries, /*zeroRows=*/false));
    if (!dib) return false;
    {
        platform::ScopedGlobalLock lock(dib.get());
        auto* block = static_cast<uint8_t*>(lock.get());
        auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(block);
        hdr->biXPelsPerMeter = h.biXPelsPerMeter;
        hdr->biYPelsPerMeter = h.biYPelsPerMeter;
        hdr->biClrImportant = h.biClrImportant <= entries ? h.biClrImportant : 0;
        // A bottom-up file stores its rows in the DIB's own order.
        uint8_t* pixels = block + platform::DibPixelOffset(*hdr);
        if (!ReadAt(fd, pixels, static_cast<size_t>(rowBytes), offBits)) return false;
        if (topDown) {
            std::vector<uint8_t> swap(static_cast<size_t>(stride));
            for (int y = 0; y < height / 2; ++y) {
                uint8_t* a = pixels + static_cast<size_t>(stride) * y;
                uint8_t* b = pixels + static_cast<size_t>(stride) * (height - 1 - y);
                std::memcpy(swap.data(), a, swap.size());
                std::memcpy(a, b, swap.size());
                std::memcpy(b, swap.data(), swap.size());
            }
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
