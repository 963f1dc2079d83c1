// BMP files: reading the layouts common programs write (plain 1/4/8/24/32
// bits in either row order, 16 and 32-bit bit fields, RLE8 and RLE4, behind
// any header from BITMAPINFOHEADER to V5), writing the packed DIB as it is
// behind a file header.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Bit-field layouts (16 and 32 bits per pixel): where each colour lies.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0;  // the largest value, mask >> shift
    // False for a mask whose bits are not one run.
    bool Set(uint32_t m) {
        mask = m;
        if (m == 0) return true;
        while (!((m >> shift) & 1u)) ++shift;
        top = m >> shift;
        return (top & (top + 1)) == 0;
    }
    uint8_t Of(uint32_t pixel) const {
        if (top == 0) return 0;
        return static_cast<uint8_t>((uint64_t{(pixel & mask) >> shift} * 255 + top / 2) / top);
    }
};

// Rows of bit fields turned into 24-bit rows, one file row at a time.
bool ReadBitFields(int fd, uint64_t offBits, int bits, int width, int height, bool topDown, const Channel (&rgb)[3],
                   uint8_t* pixels) {
    const int64_t srcStride = platform::DibStride(bits, width), dstStride = platform::DibStride(24, width);
    std::vector<uint8_t> row(static_cast<size_t>(srcStride));
    for (int y = 0; y < height; ++y) {
        if (!ReadAt(fd, row.data(), row.size(), offBits + static_cast<uint64_t>(srcStride) * y)) return false;
        uint8_t* dst = pixels + static_cast<size_t>(dstStride) * (topDown ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = bits == 16 ? ReadLe<uint16_t>(&row[2 * static_cast<size_t>(x)])
                                          : ReadLe<uint32_t>(&row[4 * static_cast<size_t>(x)]);
            dst[3 * x] = rgb[2].Of(p);
            dst[3 * x + 1] = rgb[1].Of(p);
            dst[3 * x + 2] = rgb[0].Of(p);
        }
        std::memset(dst + 3 * static_cast<size_t>(width), 0, static_cast<size_t>(dstStride) - 3u * width);
    }
    return true;
}

// Run-length rows (RLE8 or RLE4, always bottom-up) into zeroed DIB rows;
// pixels a run or a jump puts outside the page are dropped. False for data
// that ends before its end-of-bitmap mark.
bool DecodeRle(const std::vector<uint8_t>& d, int bits, int width, int height, uint8_t* pixels) {
    const int64_t stride = platform::DibStride(bits, width);
    int64_t x = 0, y = 0;
    auto put = [&](unsigned index) {
        if (x < width && y < height) {
            uint8_t* row = pixels + stride * y;
            if (bits == 8)
                row[x] = static_cast<uint8_t>(index);
            else
                row[x / 2] |= static_cast<uint8_t>((index & 15u) << (x % 2 ? 0 : 4));
        }
        ++x;
    };
    size_t i = 0;
    while (i + 2 <= d.size()) {
        const unsigned count = d[i], value = d[i + 1];
        i += 2;
        if (count > 0) {  // a run
            for (unsigned k = 0; k < count; ++k) put(bits == 8 ? value : (k % 2 ? value & 15u : value >> 4));
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return true;
            case 2:  // jump
                if (i + 2 > d.size()) return false;
                x += d[i];
                y += d[i + 1];
                i += 2;
                break;
            default: {  // `value` pixels as they are, padded to a word
                const size_t bytes = bits == 8 ? value : (value + 1) / 2;
                if (i + bytes > d.size()) return false;
                for (unsigned k = 0; k < value; ++k)
                    put(bits == 8 ? d[i + k] : (k % 2 ? d[i + k / 2] & 15u : d[i + k / 2] >> 4));
                i += bytes + (bytes & 1);
                break;
            }
        }
    }
    return false;
}

}  // namespace

bool LoadBmp(const std::string& path, Decoded* out) {
    // The headers and colour table are read first; the rows then go straight
    // into the new DIB, so a page is never held twice in memory (run-length
    // data, smaller than its page, is read whole).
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

    uint8_t fixed[14 + 40 + 16];
    const size_t head = static_cast<size_t>(std::min<uint64_t>(sizeof fixed, fileSize));
    if (!ReadAt(fd, fixed, head, 0)) return false;
    const uint32_t offBits = ReadLe<uint32_t>(&fixed[10]);
    const uint32_t infoSize = ReadLe<uint32_t>(&fixed[14]);
    // Core (OS/2) headers and anything shorter than BITMAPINFOHEADER are
    // refused; the longer ones (V2 to V5) start with it.
    if (infoSize < 40 || infoSize > fileSize - 14) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, &fixed[14], sizeof h);
    const int bits = h.biBitCount;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    const bool topDown = h.biHeight < 0;
    const int height = topDown ? -h.biHeight : h.biHeight;
    const int width = h.biWidth;

    // The layouts read: plain rows of 1/4/8/24/32 bits; bit fields of 16
    // and 32 bits (16-bit plain rows are 5-5-5 bit fields); RLE8 and RLE4.
    constexpr uint32_t kAlphaBitFields = 6;
    const uint32_t compression = h.biCompression;
    const bool fields =
        ((compression == BI_BITFIELDS || compression == kAlphaBitFields) && (bits == 16 || bits == 32)) ||
        (compression == BI_RGB && bits == 16);
    const bool rle = (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4);
    const bool plain = compression == BI_RGB && (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32);
    if (!fields && !rle && !plain) return false;
    if (rle && topDown) return false;  // run-length rows are bottom-up by definition

    Channel rgb[3];
    uint64_t tableAt = 14ull + infoSize;
    if (compression == BI_RGB && bits == 16) {
        rgb[0].Set(0x7C00);
        rgb[1].Set(0x03E0);
        rgb[2].Set(0x001F);
    } else if (fields) {
        // Inside a V2 or longer header; after a 40-byte one.
        if (infoSize == 40) tableAt += compression == kAlphaBitFields ? 16 : 12;
        if (14ull + 40 + 12 > head) return false;
        for (int c = 0; c < 3; ++c)
            if (!rgb[c].Set(ReadLe<uint32_t>(&fixed[14 + 40 + 4 * c]))) return false;
    }

    uint32_t entries = 0;
    if (bits <= 8) {
        entries = h.biClrUsed != 0 ? h.biClrUsed : (1u << bits);
        if (entries > (1u << bits)) return false;
    }
    if (tableAt + 4ull * entries > fileSize) return false;
    RGBQUAD palette[256];
    if (entries != 0 && !ReadAt(fd, palette, 4u * entries, tableAt)) return false;

    const int outBits = fields ? 24 : bits;
    const int64_t pixelBytes = PagePixelBytes(outBits, width, height);
    if (pixelBytes < 0) return false;
    const int64_t stride = platform::DibStride(outBits, width);
    // What the file must hold from the first row on.
    const int64_t fileRowBytes = rle ? 2 : PagePixelBytes(bits, width, height);
    if (fileRowBytes < 0 || offBits < tableAt || static_cast<uint64_t>(offBits) + fileRowBytes > fileSize)
        return false;  // truncated rows
    std::vector<uint8_t> runs;
    if (rle) {
        runs.resize(static_cast<size_t>(fileSize - offBits));
        if (!ReadAt(fd, runs.data(), runs.size(), offBits)) return false;
    }

    // Every row byte, padding included, comes from the file, except where runs leave gaps.
    platform::ScopedGlobal dib(
        NewDib(width, height, outBits, entries != 0 ? palette : nullptr, entries, /*zeroRows=*/rle));
    if (!dib) return false;
    {
        platform::ScopedGlobalLock lock(dib.get());
        auto* block = static_cast<uint8_t*>(lock.get());
        auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(block);
        hdr->biXPelsPerMeter = h.biXPelsPerMeter;
        hdr->biYPelsPerMeter = h.biYPelsPerMeter;
        hdr->biClrImportant = h.biClrImportant <= entries ? h.biClrImportant : 0;
        uint8_t* pixels = block + platform::DibPixelOffset(*hdr);
        if (rle) {
            if (!DecodeRle(runs, bits, width, height, pixels)) return false;
        } else if (fields) {
            if (!ReadBitFields(fd, offBits, bits, width, height, topDown, rgb, pixels)) return false;
        } else {
            // A bottom-up file stores its rows in the DIB's own order.
            if (!ReadAt(fd, pixels, static_cast<size_t>(pixelBytes), offBits)) return false;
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
    }
    out->xDpi = PpmToDpi(h.biXPelsPerMeter);
    out->yDpi = PpmToDpi(h.biYPelsPerMeter);
    out->pageCount = 1;
    out->dib = std::move(dib);
    return true;
}

bool WriteBmp(const SourcePage& page, const TImageRec& rec, const std::string& path, SaveTo to) {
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

    SaveTarget temp(path, to);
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
