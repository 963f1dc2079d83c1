// Generated test pages: drawn in normal grey (0 black .. 255 white, row 0 on
// top) with rectangles, discs and turned text-like dashes rasterised
// analytically (a pixel is inked when its centre lies inside the shape), then
// written as a packed DIB of any depth and palette polarity.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "page_builder.h"

namespace lumenar::testing {

class SyntheticPage {
public:
    SyntheticPage(int width, int height, uint8_t paper = 255)
        : width_(width), height_(height), grey_(static_cast<size_t>(width) * height, paper) {}

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t& at(int x, int y) { return grey_[static_cast<size_t>(y) * width_ + x]; }
    uint8_t at(int x, int y) const { return grey_[static_cast<size_t>(y) * width_ + x]; }

    /// [left, right) x [top, bottom), clipped to the page.
    void FillRect(int left, int top, int right, int bottom, uint8_t grey) {
        for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width_); ++x) at(x, y) = grey;
    }

    void FillDisc(double cx, double cy, double radius, uint8_t grey) {
        FillWhere(cx - radius, cy - radius, cx + radius, cy + radius, grey,
                  [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
    }

    /// A w x h rectangle centred on (cx, cy), turned clockwise as displayed.
    void FillTurnedRect(double cx, double cy, double w, double h, double angleDeg, uint8_t grey) {
        const double a = angleDeg * kPi / 180, c = std::cos(a), s = std::sin(a);
        const double ex = (std::fabs(w * c) + std::fabs(h * s)) / 2;
        const double ey = (std::fabs(w * s) + std::fabs(h * c)) / 2;
        FillWhere(cx - ex, cy - ey, cx + ex, cy + ey, grey, [&](double x, double y) {
            const double dx = x - cx, dy = y - cy;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            return std::fabs(u) <= w / 2 && std::fabs(v) <= h / 2;
        });
    }

    /// Lines of words (solid dashes of random length) filling the block
    /// [left, right) x [top, bottom), the whole block turned clockwise by
    /// angleDeg about the page centre: a positive angle makes the lines fall
    /// to the right.
    struct TextBlock {
        int left, top, right, bottom;
        int lineHeight = 22;
        int lineSpacing = 55;
        uint8_t ink = 0;
    };
    void AddTextLines(double angleDeg, const TextBlock& block, uint32_t seed = 1) {
        const double a = angleDeg * kPi / 180, c = std::cos(a), s = std::sin(a);
        const double pcx = width_ / 2.0, pcy = height_ / 2.0;
        uint32_t state = seed * 2654435761u + 1;
        auto next = [&](int lo, int hi) {
            state = state * 1664525u + 1013904223u;
            return lo + static_cast<int>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
        };
        const int width = block.right - block.left;
        for (int top = block.top; top + block.lineHeight <= block.bottom; top += block.lineSpacing) {
            int x = block.left + next(0, width / 40);
            const int end = block.right - next(0, width / 8);
            while (x < end) {
                const int len = std::min(next(25, 160), end - x);
                const double ux = x + len / 2.0 - pcx, uy = top + block.lineHeight / 2.0 - pcy;
                FillTurnedRect(pcx + ux * c - uy * s, pcy + ux * s + uy * c, len, block.lineHeight, angleDeg,
                               block.ink);
                x += len + next(15, 30);
            }
        }
    }
    /// Text over the whole page less a 150-pixel margin.
    void AddTextLines(double angleDeg, uint32_t seed = 1) {
        AddTextLines(angleDeg, TextBlock{150, 150, width_ - 150, height_ - 150}, seed);
    }

    /// The whole sheet turned clockwise by angleDeg about its centre onto a
    /// canvas centred on it (the page's own size unless given), as a scanner
    /// sees a sheet laid askew: bilinear samples of this page, `outside`
    /// where the sheet does not reach.
    SyntheticPage Turned(double angleDeg, uint8_t outside, int canvasW = 0, int canvasH = 0) const {
        if (canvasW <= 0) canvasW = width_;
        if (canvasH <= 0) canvasH = height_;
        SyntheticPage out(canvasW, canvasH, outside);
        const double a = angleDeg * kPi / 180, c = std::cos(a), s = std::sin(a);
        const double cx = width_ / 2.0, cy = height_ / 2.0;
        for (int y = 0; y < canvasH; ++y) {
            // The sheet's point under each pixel's centre, in pixel-centre
            // coordinates of the upright page, one step along the row at a time.
            const double dx = 0.5 - canvasW / 2.0, dy = y + 0.5 - canvasH / 2.0;
            double u = cx + dx * c + dy * s - 0.5, v = cy - dx * s + dy * c - 0.5;
            for (int x = 0; x < canvasW; ++x, u += c, v -= s) {
                if (u < 0 || v < 0 || u > width_ - 1 || v > height_ - 1) continue;
                const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
                const int u1 = std::min(u0 + 1, width_ - 1), v1 = std::min(v0 + 1, height_ - 1);
                const double fu = u - u0, fv = v - v0;
                const double top = at(u0, v0) + (at(u1, v0) - at(u0, v0)) * fu;
                const double bottom = at(u0, v1) + (at(u1, v1) - at(u0, v1)) * fu;
                out.at(x, y) = static_cast<uint8_t>(top + (bottom - top) * fv + 0.5);
            }
        }
        return out;
    }

    /// The page as a packed DIB: 1-bit pages ink pixels below 128 with the
    /// dark entry; 8-bit pages use the builder's grey ramp (descending for
    /// WhiteZero); 24- and 32-bit pages carry the grey in every channel.
    DibHandle ToDib(int bitCount, Polarity polarity = Polarity::BlackZero) const {
        DibHandle h = MakePage(bitCount, width_, height_, polarity);
        if (h == nullptr) return nullptr;
        uint8_t* block = Lock(h);
        uint8_t* bits = detail::Pixels(block);
        const int64_t stride = Stride(bitCount, width_);
        const bool whiteZero = polarity == Polarity::WhiteZero;
        for (int y = 0; y < height_; ++y) {
            uint8_t* row = bits + (height_ - 1 - y) * stride;
            for (int x = 0; x < width_; ++x) {
                const uint8_t g = at(x, y);
                switch (bitCount) {
                    case 1:
                        detail::Put(row, 1, x, (g < 128) == whiteZero ? 1u : 0u);
                        break;
                    case 8:
                        row[x] = whiteZero ? static_cast<uint8_t>(255 - g) : g;
                        break;
                    case 24:
                    case 32:
                        detail::Put(row, bitCount, x, g * 0x010101u);
                        break;
                    default:
                        break;
                }
            }
        }
        GlobalUnlock(h);
        return h;
    }

private:
    static constexpr double kPi = 3.14159265358979323846;

    template <typename Inside>
    void FillWhere(double x0, double y0, double x1, double y1, uint8_t grey, Inside inside) {
        const int left = std::max(0, static_cast<int>(std::floor(x0)));
        const int top = std::max(0, static_cast<int>(std::floor(y0)));
        const int right = std::min(width_ - 1, static_cast<int>(std::ceil(x1)));
        const int bottom = std::min(height_ - 1, static_cast<int>(std::ceil(y1)));
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (inside(x + 0.5, y + 0.5)) at(x, y) = grey;
    }

    int width_;
    int height_;
    std::vector<uint8_t> grey_;
};

}  // namespace lumenar::testing
