// Packed-DIB layout helpers shared by the page-image library and the image
// file layer: strides, colour tables, header validation, page sizes and
// allocation.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/win32/global_memory.h"
#include "platform/win32/windef.h"

namespace platform {

/// Bytes per stored row: rows are padded to a multiple of 4 bytes.
inline int64_t DibStride(int bitCount, int64_t width) {
    return ((static_cast<int64_t>(bitCount) * width + 31) / 32) * 4;
}

/// Colour-table entries: biClrUsed when set, else 2^bits up to 8 bits, else 0.
inline uint32_t DibPaletteEntries(const BITMAPINFOHEADER& h) {
    if (h.biClrUsed != 0) return h.biClrUsed;
    switch (h.biBitCount) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

/// Offset of the first pixel row: the header is always taken as 40 bytes.
inline size_t DibPixelOffset(const BITMAPINFOHEADER& h) { return sizeof(BITMAPINFOHEADER) + 4u * DibPaletteEntries(h); }

/// A resolution in dots per inch, rounded; 0 when unknown or absurd.
inline int RoundDpi(double dpi) {
    if (!(dpi > 0) || dpi > 1e6) return 0;
    return static_cast<int>(std::lround(dpi));
}
/// The header's pixels per metre as dots per inch (0 when unknown).
inline int PpmToDpi(int32_t ppm) { return RoundDpi(ppm * 0.0254); }
/// Dots per inch as the header's pixels per metre (0 when unknown).
inline int32_t DpiToPpm(double dpi) {
    return dpi > 0 && dpi <= 1e6 ? static_cast<int32_t>(std::lround(dpi / 0.0254)) : 0;
}

/// Largest page side accepted anywhere; larger headers are taken as corrupt.
constexpr int64_t kMaxDibSide = 1 << 18;

/// A checked view of a packed DIB in memory. `Open` refuses what the page
/// code cannot read safely: a short header, compressed or bit-field rows,
/// top-down rows, empty or absurd sizes, and a block shorter than the header
/// says.
struct DibView {
    const BITMAPINFOHEADER* header = nullptr;
    const RGBQUAD* palette = nullptr;
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bitCount = 0;
    uint32_t paletteEntries = 0;
    int64_t stride = 0;
    size_t pixelBytes = 0;  // stride * height

    bool Open(const void* block, size_t blockSize) {
        *this = DibView{};
        if (block == nullptr || blockSize < sizeof(BITMAPINFOHEADER)) return false;
        const auto* h = static_cast<const BITMAPINFOHEADER*>(block);
        if (h->biSize < sizeof(BITMAPINFOHEADER)) return false;
        if (h->biCompression != BI_RGB) return false;
        if (h->biWidth <= 0 || h->biHeight <= 0) return false;
        if (h->biWidth > kMaxDibSide || h->biHeight > kMaxDibSide) return false;
        switch (h->biBitCount) {
            case 1:
            case 2:
            case 4:
            case 8:
            case 16:
            case 24:
            case 32:
                break;
            default:
                return false;
        }
        const uint32_t entries = DibPaletteEntries(*h);
        if (entries > 256) return false;
        const int64_t s = DibStride(h->biBitCount, h->biWidth);
        const size_t offset = DibPixelOffset(*h);
        const uint64_t need = offset + static_cast<uint64_t>(s) * static_cast<uint64_t>(h->biHeight);
        if (need > blockSize) return false;
        header = h;
        palette = reinterpret_cast<const RGBQUAD*>(static_cast<const uint8_t*>(block) + 40);
        bits = static_cast<const uint8_t*>(block) + offset;
        width = h->biWidth;
        height = h->biHeight;
        bitCount = h->biBitCount;
        paletteEntries = entries;
        stride = s;
        pixelBytes = static_cast<size_t>(s) * static_cast<size_t>(h->biHeight);
        return true;
    }

    /// Stored row y (0 is the bottom row of the page).
    const uint8_t* Row(int y) const { return bits + static_cast<size_t>(y) * static_cast<size_t>(stride); }
};

/// Locks a handle for the scope and unlocks it on every path.
class ScopedGlobalLock {
public:
    explicit ScopedGlobalLock(HGLOBAL h) : h_(h), p_(h ? GlobalLock(h) : nullptr) {}
    ~ScopedGlobalLock() {
        if (p_ != nullptr) GlobalUnlock(h_);
    }
    ScopedGlobalLock(const ScopedGlobalLock&) = delete;
    ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;

    void* get() const { return p_; }
    size_t size() const { return p_ ? GlobalSize(h_) : 0; }

private:
    HGLOBAL h_;
    void* p_;
};

/// Size, depth and resolution of a page, as its header gives them.
struct DibShape {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int xDpi = 0;  ///< 0 when unknown
    int yDpi = 0;
};

/// The shape of the page in a handle; nothing for a null handle or a block
/// DibView refuses (top-down rows among them), so a page the page code
/// cannot read never gets a size.
inline std::optional<DibShape> ReadDibShape(HGLOBAL dib) {
    ScopedGlobalLock lock(dib);
    DibView v;
    if (!v.Open(lock.get(), lock.size())) return std::nullopt;
    return DibShape{v.width, v.height, v.bitCount, PpmToDpi(v.header->biXPelsPerMeter),
                    PpmToDpi(v.header->biYPelsPerMeter)};
}

/// Frees a handle on scope exit unless released.
class ScopedGlobal {
public:
    explicit ScopedGlobal(HGLOBAL h = nullptr) : h_(h) {}
    ~ScopedGlobal() {
        if (h_ != nullptr) GlobalFree(h_);
    }
    ScopedGlobal(ScopedGlobal&& o) noexcept : h_(o.release()) {}
    ScopedGlobal& operator=(ScopedGlobal&& o) noexcept {
        if (this != &o) {
            reset(o.release());
        }
        return *this;
    }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

    HGLOBAL get() const { return h_; }
    HGLOBAL release() {
        HGLOBAL h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HGLOBAL h = nullptr) {
        if (h_ != nullptr) GlobalFree(h_);
        h_ = h;
    }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HGLOBAL h_;
};

/// The colour table of a new page: black then white at 1 bit, the grey ramp
/// at 8 bits. Fills `pal` and returns its entries; 0 at other depths.
inline uint32_t StandardPalette(int bitCount, RGBQUAD (&pal)[256]) {
    if (bitCount == 1) {
        pal[0] = {0, 0, 0, 0};
        pal[1] = {255, 255, 255, 0};
        return 2;
    }
    if (bitCount != 8) return 0;
    for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return 256;
}

/// A new moveable, zeroed DIB of the given header and colour table with room
/// for its rows; biSize, biSizeImage and biClrUsed are written. Null when the
/// sizes are out of range or memory is short. With `zeroRows` false the rows
/// are left as allocated, for a caller that writes every byte of them (a
/// decoder reading whole rows): zeroing a large page first costs as much as
/// filling it.
inline DibHandle AllocDib(const BITMAPINFOHEADER& proto, const RGBQUAD* palette, uint32_t paletteEntries,
                          bool zeroRows = true) {
    if (proto.biWidth <= 0 || proto.biHeight <= 0 || proto.biWidth > kMaxDibSide || proto.biHeight > kMaxDibSide ||
        paletteEntries > 256)
        return nullptr;
    const int64_t stride = DibStride(proto.biBitCount, proto.biWidth);
    const uint64_t image = static_cast<uint64_t>(stride) * static_cast<uint64_t>(proto.biHeight);
    if (image > 0xFFFFFFFFull) return nullptr;
    const size_t total = 40 + 4u * paletteEntries + static_cast<size_t>(image);
    DibHandle h = GlobalAlloc(zeroRows ? GHND : GMEM_MOVEABLE, total);
    if (h == nullptr) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (!zeroRows) std::memset(p, 0, 40 + 4u * paletteEntries);
    BITMAPINFOHEADER hdr = proto;
    hdr.biSize = 40;
    hdr.biSizeImage = static_cast<DWORD>(image);
    hdr.biClrUsed = paletteEntries;
    hdr.biCompression = BI_RGB;
    if (hdr.biPlanes == 0) hdr.biPlanes = 1;
    std::memcpy(p, &hdr, 40);
    if (paletteEntries != 0 && palette != nullptr) std::memcpy(p + 40, palette, 4u * paletteEntries);
    GlobalUnlock(h);
    return h;
}

}  // namespace platform
