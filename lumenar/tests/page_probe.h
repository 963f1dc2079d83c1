// Reading result pages in tests: grey values through the colour table, dark
// pixels and their bounding box, in displayed coordinates (row 0 on top).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumenar/lumenar.h"
#include "page_builder.h"

namespace lumenar::testing {

/// A page unpacked to grey (0 black .. 255 white), rows top-down.
class GreyPage {
public:
    explicit GreyPage(DibHandle h) {
        uint8_t* p = Lock(h);
        if (p == nullptr) return;
        BITMAPINFOHEADER hdr;
        std::memcpy(&hdr, p, sizeof hdr);
        width_ = hdr.biWidth;
        height_ = hdr.biHeight;
        bitCount_ = hdr.biBitCount;
        const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(p + 40);
        const uint8_t* bits = detail::Pixels(p);
        const int64_t stride = Stride(hdr.biBitCount, hdr.biWidth);
        grey_.resize(static_cast<size_t>(width_) * height_);
        for (int top = 0; top < height_; ++top) {
            const uint8_t* row = bits + (height_ - 1 - top) * stride;
            for (int x = 0; x < width_; ++x) {
                const uint32_t v = detail::Get(row, bitCount_, x);
                int g = 0;
                if (bitCount_ <= 8) {
                    const RGBQUAD& q = palette[v];
                    g = (q.rgbRed + q.rgbGreen + q.rgbBlue) / 3;
                } else {
                    g = static_cast<int>(((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) / 3);
                }
                grey_[static_cast<size_t>(top) * width_ + x] = static_cast<uint8_t>(g);
            }
        }
        GlobalUnlock(h);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int bitCount() const { return bitCount_; }
    uint8_t at(int x, int top) const { return grey_[static_cast<size_t>(top) * width_ + x]; }
    bool dark(int x, int top) const { return at(x, top) < 128; }

    /// Dark pixels in [left, right) x [top, bottom), clipped.
    int64_t CountDark(int left, int top, int right, int bottom) const {
        int64_t n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width_); ++x) n += dark(x, y);
        return n;
    }
    int64_t CountDark() const { return CountDark(0, 0, width_, height_); }

    /// Bounding box of the dark pixels (right and bottom exclusive); all zero
    /// when there are none.
    PageRect DarkBox() const {
        PageRect r{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (dark(x, y)) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        if (r.right == 0) r = PageRect{0, 0, 0, 0};
        return r;
    }

    bool SameGreyAs(const GreyPage& o) const { return width_ == o.width_ && height_ == o.height_ && grey_ == o.grey_; }

private:
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    std::vector<uint8_t> grey_;
};

/// A blank 1-bit page whose colour entry 0 has the given grey (blue byte):
/// at most 128 it is the dark entry (paper = 1-bits, entry 1 white), above it
/// the bright one (paper = 0-bits, entry 1 black).
inline DibHandle PageWithEntryZero(uint8_t blue, int width, int height) {
    const bool zeroDark = blue <= 128;
    DibHandle h = MakePage(1, width, height, Polarity::BlackZero, zeroDark ? 1u : 0u);
    if (uint8_t* p = Lock(h)) {
        const uint8_t other = zeroDark ? 255 : 0;
        const uint8_t entries[8] = {blue, blue, blue, 0, other, other, other, 0};
        std::memcpy(p + 40, entries, sizeof entries);
        GlobalUnlock(h);
    }
    return h;
}

/// A rectangle as {left, top, right, bottom}, for comparisons that print well.
inline std::array<int, 4> Corners(const PageRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace lumenar::testing
