// Test pages as packed-DIB handles: any depth, size and palette polarity,
// pixels set and read by stored row (0 = bottom) or displayed row (0 = top).
// Header-only; every handle is freed by the caller (GlobalFree or PageHolder).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/dib/dib.h"
#include "platform/win32/global_memory.h"

namespace lumenar::testing {

/// Palette sense of 1-bit and 8-bit pages: which end entry 0 is.
enum class Polarity { BlackZero, WhiteZero };

struct PageSpec {
    int bitCount = 8;
    int width = 8;
    int height = 8;
    Polarity polarity = Polarity::BlackZero;
    /// Every pixel set to this value (see SetPixel for its meaning).
    uint32_t fill = 0;
    /// biSizeImage: -1 stride * height, otherwise the value stored.
    int64_t sizeImage = -1;
    int32_t xPelsPerMeter = 11811;  // 300 dpi
    int32_t yPelsPerMeter = 11811;
    /// Extra bytes after the rows (a block longer than the header needs).
    size_t slack = 0;
};

inline int64_t Stride(int bitCount, int width) { return platform::DibStride(bitCount, width); }

inline uint8_t* Lock(DibHandle h) { return static_cast<uint8_t*>(GlobalLock(h)); }

inline BITMAPINFOHEADER Header(DibHandle h) {
    BITMAPINFOHEADER hdr{};
    if (auto* p = Lock(h)) {
        std::memcpy(&hdr, p, sizeof hdr);
        GlobalUnlock(h);
    }
    return hdr;
}

/// Colour table entry i of the handle (all zero when it has none).
inline RGBQUAD PaletteEntry(DibHandle h, uint32_t i) {
    RGBQUAD q{};
    auto* p = Lock(h);
    if (p == nullptr) return q;
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    if (i < platform::DibPaletteEntries(hdr)) std::memcpy(&q, p + 40 + 4 * i, 4);
    GlobalUnlock(h);
    return q;
}

namespace detail {
inline uint8_t* Pixels(uint8_t* block) {
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, block, sizeof hdr);
    return block + platform::DibPixelOffset(hdr);
}

// value: 1/4/8-bit the stored index, 16-bit the word, 24-bit 0xRRGGBB,
// 32-bit 0xAARRGGBB (stored blue, green, red, alpha).
inline void Put(uint8_t* row, int bitCount, int x, uint32_t value) {
    switch (bitCount) {
        case 1: {
            const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
            if (value & 1u)
                row[x >> 3] |= m;
            else
                row[x >> 3] &= static_cast<uint8_t>(~m);
            break;
        }
        case 4: {
            uint8_t& b = row[x >> 1];
            b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                        : static_cast<uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
            break;
        }
        case 8:
            row[x] = static_cast<uint8_t>(value);
            break;
        case 16:
            row[2 * x] = static_cast<uint8_t>(value);
            row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
            break;
        case 24:
        case 32: {
            uint8_t* p = row + x * (bitCount / 8);
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            if (bitCount == 32) p[3] = static_cast<uint8_t>(value >> 24);
            break;
        }
        default:
            break;
    }
}

inline uint32_t Get(const uint8_t* row, int bitCount, int x) {
    switch (bitCount) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        case 8:
            return row[x];
        case 16:
            return row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
        case 24:
        case 32: {
            const uint8_t* p = row + x * (bitCount / 8);
            uint32_t v = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
            if (bitCount == 32) v |= static_cast<uint32_t>(p[3]) << 24;
            return v;
        }
        default:
            return 0;
    }
}
}  // namespace detail

/// A new page as `s` describes it; 1-bit pages get black/white (or white/black)
/// entries, 4- and 8-bit pages a grey ramp (descending for WhiteZero).
inline DibHandle MakePage(const PageSpec& s) {
    const uint32_t entries = s.bitCount <= 8 ? (1u << s.bitCount) : 0u;
    const int64_t stride = Stride(s.bitCount, s.width);
    const size_t rows = static_cast<size_t>(stride) * static_cast<size_t>(s.height);
    DibHandle h = GlobalAlloc(GHND, 40 + 4 * entries + rows + s.slack);
    if (h == nullptr) return nullptr;
    uint8_t* p = Lock(h);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = s.width;
    hdr.biHeight = s.height;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(s.bitCount);
    hdr.biCompression = BI_RGB;
    hdr.biSizeImage = static_cast<DWORD>(s.sizeImage < 0 ? static_cast<int64_t>(rows) : s.sizeImage);
    hdr.biXPelsPerMeter = s.xPelsPerMeter;
    hdr.biYPelsPerMeter = s.yPelsPerMeter;
    hdr.biClrUsed = 0;
    std::memcpy(p, &hdr, sizeof hdr);
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t level = entries == 1 ? 0 : i * 255u / (entries - 1);
        if (s.polarity == Polarity::WhiteZero) level = 255u - level;
        const uint8_t q[4] = {static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level), 0};
        std::memcpy(p + 40 + 4 * i, q, 4);
    }
    uint8_t* bits = p + 40 + 4 * entries;
    if (s.fill != 0) {
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) detail::Put(bits + y * stride, s.bitCount, x, s.fill);
    }
    GlobalUnlock(h);
    return h;
}

inline DibHandle MakePage(int bitCount, int width, int height, Polarity polarity = Polarity::BlackZero,
                          uint32_t fill = 0) {
    PageSpec s;
    s.bitCount = bitCount;
    s.width = width;
    s.height = height;
    s.polarity = polarity;
    s.fill = fill;
    return MakePage(s);
}

/// Pixel at column x of stored row y (0 = bottom row). Value as detail::Put.
inline void SetPixel(DibHandle h, int x, int y, uint32_t value) {
    uint8_t* p = Lock(h);
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    detail::Put(detail::Pixels(p) + y * Stride(hdr.biBitCount, hdr.biWidth), hdr.biBitCount, x, value);
    GlobalUnlock(h);
}

inline uint32_t GetPixel(DibHandle h, int x, int y) {
    uint8_t* p = Lock(h);
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    const uint32_t v = detail::Get(detail::Pixels(p) + y * Stride(hdr.biBitCount, hdr.biWidth), hdr.biBitCount, x);
    GlobalUnlock(h);
    return v;
}

/// Displayed coordinates: row 0 is the top of the page.
inline void SetPixelTop(DibHandle h, int x, int top, uint32_t value) {
    SetPixel(h, x, Header(h).biHeight - 1 - top, value);
}
inline uint32_t GetPixelTop(DibHandle h, int x, int top) { return GetPixel(h, x, Header(h).biHeight - 1 - top); }

/// Every pixel from fn(x, storedRow).
inline void SetEach(DibHandle h, const std::function<uint32_t(int, int)>& fn) {
    uint8_t* p = Lock(h);
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    const int64_t stride = Stride(hdr.biBitCount, hdr.biWidth);
    uint8_t* bits = detail::Pixels(p);
    for (int y = 0; y < hdr.biHeight; ++y)
        for (int x = 0; x < hdr.biWidth; ++x) detail::Put(bits + y * stride, hdr.biBitCount, x, fn(x, y));
    GlobalUnlock(h);
}

/// Pixels [x, x+w) x [y, y+h) in stored rows set to value.
inline void FillStored(DibHandle h, int x, int y, int w, int hgt, uint32_t value) {
    for (int r = y; r < y + hgt; ++r)
        for (int c = x; c < x + w; ++c) SetPixel(h, c, r, value);
}

/// The whole block, for before/after comparisons.
inline std::vector<uint8_t> Bytes(DibHandle h) {
    std::vector<uint8_t> v;
    if (auto* p = Lock(h)) {
        v.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    return v;
}

/// A way to break a valid page: its header edited, its block cut shorter.
struct Spoil {
    const char* name;
    void (*apply)(BITMAPINFOHEADER&);
    size_t cut;
};

/// Headers every export must refuse (null handle or -1) without reading out
/// of bounds.
inline const std::vector<Spoil>& MalformedPages() {
    static const std::vector<Spoil> spoils = {
        {"biSize below 40", [](BITMAPINFOHEADER& h) { h.biSize = 12; }, 0},
        {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }, 0},
        {"bit fields", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }, 0},
        {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }, 0},
        {"colour table past the end", [](BITMAPINFOHEADER& h) { h.biClrUsed = 256; }, 0},
        {"too many colours", [](BITMAPINFOHEADER& h) { h.biClrUsed = 100000; }, 0},
        {"block shorter than the rows", [](BITMAPINFOHEADER&) {}, 1},
        {"huge width", [](BITMAPINFOHEADER& h) { h.biWidth = 1 << 30; }, 0},
    };
    return spoils;
}

/// A new handle: a copy of `good` broken by `spoil`.
inline DibHandle SpoiltCopy(DibHandle good, const Spoil& spoil) {
    std::vector<uint8_t> bytes;
    if (auto* g = Lock(good)) {
        bytes.assign(g, g + GlobalSize(good));
        GlobalUnlock(good);
    }
    if (bytes.size() < 40 + spoil.cut) return nullptr;
    DibHandle h = GlobalAlloc(GHND, bytes.size() - spoil.cut);
    if (h == nullptr) return nullptr;
    uint8_t* p = Lock(h);
    std::memcpy(p, bytes.data(), bytes.size() - spoil.cut);
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    spoil.apply(hdr);
    std::memcpy(p, &hdr, sizeof hdr);
    GlobalUnlock(h);
    return h;
}

/// Frees its handle at scope exit.
class PageHolder {
public:
    explicit PageHolder(DibHandle h = nullptr) : h_(h) {}
    ~PageHolder() {
        if (h_ != nullptr) GlobalFree(h_);
    }
    PageHolder(const PageHolder&) = delete;
    PageHolder& operator=(const PageHolder&) = delete;
    PageHolder(PageHolder&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    DibHandle get() const { return h_; }
    operator DibHandle() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(DibHandle h = nullptr) {
        if (h_ != nullptr) GlobalFree(h_);
        h_ = h;
    }

private:
    DibHandle h_;
};

}  // namespace lumenar::testing
