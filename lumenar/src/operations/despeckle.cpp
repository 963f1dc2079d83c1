#include "operations/despeckle.h"

#include <algorithm>

#include "adapters/page_edit.h"

namespace lumenar {
namespace {

constexpr int kSeedStep = 100;  // a speck stands out this much from its left and lower neighbours

// The speck search reads ink as bright values (255 = full ink), whatever the
// page stores. Both planes below give that view of their pixels.

/// 8-bit grey page: complemented on the fly.
struct GrayPlane {
    uint8_t* data;
    int64_t stride;
    int width, height;
    int Get(int x, int y) const { return 255 - data[y * stride + x]; }
    void Set(int x, int y, int v) { data[y * stride + x] = static_cast<uint8_t>(255 - v); }
};

/// 1-bit page: ink bits read as 255, paper as 0.
struct BitPlane {
    uint8_t* data;
    int64_t stride;
    int width, height;
    uint8_t inkXor;
    int Get(int x, int y) const { return (((data[y * stride + (x >> 3)] ^ inkXor) >> (7 - (x & 7))) & 1) ? 255 : 0; }
    void Set(int x, int y, int v) {
        uint8_t& b = data[y * stride + (x >> 3)];
        const uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
        const bool bit = (v > 127) != (inkXor != 0);  // ink is the 0-bit when inkXor is set
        b = bit ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
    }
};

/// Traces the speck whose first (lowest stored) row starts at seed (x, y)
/// and paints it with the seed's left neighbour when it closes within
/// `level` rows and columns without touching the preceding row or a larger
/// mark. True when it was painted.
template <class Plane>
bool RemoveSpeck(Plane& p, int x, int y, int level) {
    const int e = p.Get(x, y) - kSeedStep;
    const int paper = p.Get(x - 1, y);

    // Seed row: walk right along the speck while it does not touch the row below.
    int right = x, steps = 0;
    while (steps < level && right + 1 < p.width && p.Get(right + 1, y) > e && p.Get(right + 1, y - 1) < e) {
        ++right;
        ++steps;
    }
    if (steps >= level || right + 1 >= p.width || !(p.Get(right + 1, y - 1) < e)) return false;

    // Following rows: the span follows the speck sideways until a row of paper closes it.
    int left = x;
    for (int yy = y + 1; yy <= y + level && yy < p.height; ++yy) {
        while (left > 0 && p.Get(left - 1, yy) > e) {
            if (right - --left + 1 > level) return false;
        }
        while (right + 1 < p.width && p.Get(right + 1, yy) > e) {
            if (++right - left + 1 > level) return false;
        }
        bool closed = true;
        for (int i = left; i <= right && closed; ++i) closed = p.Get(i, yy) < e;
        if (!closed) continue;
        for (int row = y; row < yy; ++row)
            for (int i = left; i <= right; ++i) p.Set(i, row, paper);
        return true;
    }
    return false;
}

/// The part of `area` at least `level` pixels inside the image, so that a
/// speck's walk never leaves it; empty when nothing is left.
IplRect InnerArea(const IplRect& area, int width, int height, int level) {
    const int64_t x0 = std::max<int64_t>(area.x, level);
    const int64_t y0 = std::max<int64_t>(area.y, level);
    const int64_t x1 = std::min<int64_t>(int64_t{area.x} + area.width, int64_t{width} - level);
    const int64_t y1 = std::min<int64_t>(int64_t{area.y} + area.height, int64_t{height} - level);
    if (x1 <= x0 || y1 <= y0) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace

void DespeckleGray(IplImage* image, const IplRect& area, int level) {
    if (level < 1) return;
    const IplRect a = InnerArea(area, image->width, image->height, level);
    GrayPlane p{image->imageData, image->widthStep, image->width, image->height};
    for (int y = a.y; y < a.y + a.height; ++y) {
        const uint8_t* row = image->Row(y);
        const uint8_t* below = image->Row(y - 1);
        for (int x = a.x; x < a.x + a.width; ++x) {
            // In ink terms: P - left > 100 and P - below > 100.
            if (row[x - 1] - row[x] > kSeedStep && below[x] - row[x] > kSeedStep) RemoveSpeck(p, x, y, level);
        }
    }
}

void DespeckleBits(IplImage* image, const IplRect& area, int level, uint8_t inkXor) {
    if (level < 1) return;
    const IplRect a = InnerArea(area, image->width, image->height, level);
    if (a.width == 0) return;
    BitPlane p{image->imageData, image->widthStep, image->width, image->height, inkXor};
    const int xEnd = a.x + a.width;
    for (int y = a.y; y < a.y + a.height; ++y) {
        const uint8_t* row = image->Row(y);
        const uint8_t* below = image->Row(y - 1);
        // Seeds are ink pixels with paper at their left and below: found a
        // byte at a time and re-read after every removal, which may have
        // painted later pixels of the same byte.
        for (int b = a.x >> 3, last = (xEnd - 1) >> 3; b <= last; ++b) {
            int from = std::max(a.x, b * 8);  // first pixel of this byte still to visit
            const int to = std::min(xEnd, b * 8 + 8);
            while (from < to) {
                const unsigned ink = static_cast<uint8_t>(row[b] ^ inkXor);
                if (ink == 0) break;
                const unsigned before = b > 0 ? static_cast<uint8_t>(row[b - 1] ^ inkXor) : 0u;
                const unsigned inkLeft = (ink >> 1) | ((before & 1u) << 7);
                const unsigned inkBelow = static_cast<uint8_t>(below[b] ^ inkXor);
                unsigned seeds = ink & ~inkLeft & ~inkBelow & 0xFFu;
                seeds &= 0xFFu >> (from - b * 8);
                seeds &= (0xFF00u >> (to - b * 8)) & 0xFFu;
                if (seeds == 0) break;
                const int x = b * 8 + (7 - (31 - __builtin_clz(seeds)));
                RemoveSpeck(p, x, y, level);
                from = x + 1;
            }
        }
    }
}

DibHandle DenoisePage(const DibInput& in, const PageRect* rect, int level) {
    const platform::DibView& dib = in.dib();
    IplRect area = WholeImage(dib);
    if (rect != nullptr && !PageRectToRect(rect, dib, &area)) return nullptr;
    // A colour page smoothed whole is written entirely by the filter.
    const bool filterWritesAll = dib.bitCount >= 24 && rect == nullptr;
    ResultDib out = filterWritesAll ? ResultDib::SameSize(in, 0) : CopyOfPage(in);
    if (!out.ok()) return nullptr;
    switch (dib.bitCount) {
        case 1:
            DespeckleBits(out.ipl(), area, level, InkXor(dib));
            break;
        case 8:
            DespeckleGray(out.ipl(), area, level);
            break;
        default: {
            // Colour pages are smoothed rather than despeckled.
            ScopedRoi from(in.ipl(), area);
            ScopedRoi to(out.ipl(), area);
            iplFixedFilter(in.ipl(), out.ipl(), level <= 3 ? IPL_GAUSSIAN_3x3 : IPL_GAUSSIAN_5x5);
            break;
        }
    }
    return out.release();
}

}  // namespace lumenar
